#!/usr/bin/env bash
# The start-up figure as it is reported: `rounds` runs (5 by default) of perf_startup, each 15
# alternating starts of the program and of a bare Qt window on a virtual X display of its own,
# with the program built as it ships (the default preset: optimised, with Debian's hardening).
# Prints each round's medians and ratio, then the median of the rounds' ratios.
#
#   bash perf/startup/run.sh [rounds] [starts per round]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
rounds=${1:-5}
starts=${2:-15}
build=$here/build
[ -f "$build/CMakeCache.txt" ] || cmake --preset default -S "$here" >/dev/null
cmake --build "$build" --target quorvane perf_startup >/dev/null
ratios=()
for round in $(seq "$rounds"); do
    out=$(xvfb-run -a "$build/perf/startup/perf_startup" "$build/bin/quorvane" "$starts")
    program=$(awk '/^program +median/ {print $3}' <<<"$out")
    bare=$(awk '/^bare Qt window median/ {print $5}' <<<"$out")
    ratio=$(awk '/^ratio/ {print $2}' <<<"$out")
    printf 'round %d: program %s ms, bare Qt window %s ms, ratio %s (load %s)\n' \
        "$round" "$program" "$bare" "$ratio" "$(cut -d' ' -f1 /proc/loadavg)"
    ratios+=("$ratio")
done
printf '%s\n' "${ratios[@]}" | sort -n |
    awk '{r[NR] = $1} END {m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2;
                          printf "median ratio of %d rounds: %.2f\n", NR, m}'
