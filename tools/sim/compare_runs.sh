#!/bin/sh
# Runs two builds of brinehollow-sim over the same scenarios and compares
# their CSV byte for byte (and the --stats figures), so that a change meant
# to keep every result can show that it does.
#   tools/sim/compare_runs.sh OLD_SIM NEW_SIM [REPOSITORY]
# Status 0 when every scenario gives the same bytes, 1 otherwise.
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_SIM NEW_SIM [REPOSITORY]" >&2
    exit 2
fi
old=$1
new=$2
repo=${3:-$(dirname "$0")/../..}
ship=$repo/assets/ship.txt
room=$repo/tests/soak/levels/room.txt
slopes=$repo/tests/soak/levels/slopes.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
count=0
compare() {
    name=$1
    shift
    count=$((count + 1))
    "$old" "$@" >"$work/old.csv" 2>"$work/old.err"
    old_status=$?
    "$new" "$@" >"$work/new.csv" 2>"$work/new.err"
    new_status=$?
    # The wall time of the steps differs from run to run; the rest may not.
    # Figures that only one of the two builds prints are left out.
    grep -v '^step time: ' "$work/old.err" >"$work/old.all"
    grep -v '^step time: ' "$work/new.err" >"$work/new.all"
    awk -F': ' 'NR == FNR { keys[$1] = 1; next } $1 in keys' "$work/new.all" "$work/old.all" >"$work/old.figures"
    awk -F': ' 'NR == FNR { keys[$1] = 1; next } $1 in keys' "$work/old.all" "$work/new.all" >"$work/new.figures"
    if [ $old_status -ne $new_status ] || ! cmp -s "$work/old.csv" "$work/new.csv" ||
        ! cmp -s "$work/old.figures" "$work/new.figures"; then
        echo "DIFFERENT: $name (status $old_status / $new_status)"
        cmp "$work/old.csv" "$work/new.csv" | head -1
        failed=1
    else
        echo "same: $name ($(wc -l <"$work/new.csv") lines)"
    fi
}

compare "ship, 300 + 300 random balls, seed 3" "$ship" --kind1 300 --kind2 300 --seed 3 --stats
compare "ship, the same without the cull" "$ship" --kind1 300 --kind2 300 --seed 3 --no-cull
compare "ship, 20 random balls, dt 0.05, every 50" "$ship" --kind1 10 --kind2 10 --dt 0.05 --every 50 --stats
compare "ship, dt 1/60, 600 frames, every 50" "$ship" --kind1 5 --kind2 5 --seed 7 \
    --dt 0.016666666666666666 --frames 600 --every 50
compare "ship, explicit balls" "$ship" --frames 600 --every 50 --stats \
    --ball 1,0,40,0,5,0,3 --ball 2,1,60,0.5,-5,0,-3 --ball 1,-20,30,10,40,-10,0 --ball 2,-20,30,10,-40,10,0
compare "ship, explicit balls without the cull" "$ship" --frames 300 --no-cull \
    --ball 1,0,40,0,5,0,3 --ball 2,1,60,0.5,-5,0,-3 --ball 1,-20,30,10,40,-10,0 --ball 2,-20,30,10,-40,10,0
compare "ship, 1000 balls, dt 0.05" "$ship" --kind1 500 --kind2 500 --dt 0.05 --frames 200 --seed 5
compare "room, 200 balls, dt 0.05" "$room" --kind1 100 --kind2 100 --dt 0.05 --seed 11 --stats --every 50
compare "room, the same without the cull" "$room" --kind1 100 --kind2 100 --dt 0.05 --seed 11 --no-cull
compare "slopes, 200 balls" "$slopes" --kind1 100 --kind2 100 --seed 13 --stats --every 50
compare "slopes, 50 balls without the cull, dt 0.05" "$slopes" --kind1 25 --kind2 25 --dt 0.05 --no-cull

if [ $failed -ne 0 ]; then
    echo "some of $count scenarios differ"
    exit 1
fi
echo "all $count scenarios give the same bytes"
