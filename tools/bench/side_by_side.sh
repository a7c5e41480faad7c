#!/bin/sh
# Times two builds of brinehollow-bench on one core, alternating, and prints
# each row's best of the rounds and the ratio new / old.
#   tools/bench/side_by_side.sh OLD_BENCH NEW_BENCH CPU ROUNDS [BENCH OPTIONS...]
set -u
old=$1
new=$2
cpu=$3
rounds=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only the times are compared: a bench that can skip its counting run does.
skip() {
    if "$1" --help 2>/dev/null | grep -q -- '--no-counts'; then
        echo --no-counts
    fi
}
old_skip=$(skip "$old")
new_skip=$(skip "$new")
i=0
while [ $i -lt "$rounds" ]; do
    taskset -c "$cpu" "$old" --no-brute --no-bullet $old_skip --load-triangles 0 --csv "$@" 2>/dev/null |
        grep '^ours_ms,' | sed 's/^/old,/' >>"$work/all"
    taskset -c "$cpu" "$new" --no-brute --no-bullet $new_skip --load-triangles 0 --csv "$@" 2>/dev/null |
        grep '^ours_ms,' | sed 's/^/new,/' >>"$work/all"
    i=$((i + 1))
done
awk -F, '
    { key = $3 "," $4; if (!(key in order)) { order[key] = ++n; keys[n] = key }
      v = $5 + 0; if (!((key, $1) in best) || v < best[key, $1]) best[key, $1] = v }
    END { print "balls,step,old ms,new ms,new / old"
          for (i = 1; i <= n; ++i) { k = keys[i]
              printf "%s,%.5g,%.5g,%.3f\n", k, best[k, "old"], best[k, "new"], best[k, "new"] / best[k, "old"] } }
' "$work/all"
