#!/bin/sh
# Runs two builds of brinehollow-sim over the scenarios of the CI's digest
# test and says which give different results (their CSV, status and --stats
# figures), so that a change meant to keep every result can show that it does.
#   tools/sim/compare_runs.sh OLD_SIM NEW_SIM [REPOSITORY]
# Status 0 when every scenario gives the same bytes, 1 otherwise.
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_SIM NEW_SIM [REPOSITORY]" >&2
    exit 2
fi
repo=${3:-$(dirname "$0")/../..}
exec python3 "$repo/tests/soak/sim_digests.py" --sim "$2" --compare "$1"
