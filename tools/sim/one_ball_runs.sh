#!/bin/sh
# Runs two builds of brinehollow-sim on one ball at a time, on the room, the
# slopes and the shipped course, at 0.05, 1/60 and 1/300 s, seeds 1 to 8,
# and names the runs whose CSV differ. A ball alone meets no other ball, so
# a change to how balls meet one another must keep all of these.
#   tools/sim/one_ball_runs.sh OLD_SIM NEW_SIM [REPOSITORY]
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_SIM NEW_SIM [REPOSITORY]" >&2
    exit 2
fi
old=$1
new=$2
repo=${3:-$(dirname "$0")/../..}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
same=0
differ=0
for level in "$repo/tests/soak/levels/room.txt" "$repo/tests/soak/levels/slopes.txt" "$repo/assets/ship.txt"; do
    for dt in 0.05 0.016666666666666666 0.0033333333333333335; do
        for seed in 1 2 3 4 5 6 7 8; do
            "$old" "$level" --kind1 1 --seed $seed --dt $dt --frames 1200 --every 10 >"$work/old.csv" 2>/dev/null
            "$new" "$level" --kind1 1 --seed $seed --dt $dt --frames 1200 --every 10 >"$work/new.csv" 2>/dev/null
            if cmp -s "$work/old.csv" "$work/new.csv"; then
                same=$((same + 1))
            else
                differ=$((differ + 1))
                echo "DIFFERENT: $(basename "$level") --kind1 1 --seed $seed --dt $dt --frames 1200"
            fi
        done
    done
done
echo "$same runs the same, $differ different"
[ $differ -eq 0 ]
