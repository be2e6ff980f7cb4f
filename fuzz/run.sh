#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset, clang-14, in build-fuzz/) and runs them, as many at
# once as there are CPUs (or FUZZ_JOBS), each starting from its corpus under fuzz/corpus/. The
# arguments go to every libFuzzer run; the default is a short run of 20 seconds a target:
#
#   bash fuzz/run.sh                         every target for 20 s
#   bash fuzz/run.sh -runs=2000000           every target for two million executions
#   FUZZ_TARGETS="email_check web_host" bash fuzz/run.sh -max_total_time=60
#   FUZZ_JOBS=1 bash fuzz/run.sh             one target after the other
#
# New inputs go to build-fuzz/runs/<target>/, never into the repository's corpus; a finding is kept
# as build-fuzz/findings/<target>-crash-... and the script fails. A finding worth keeping is copied
# into fuzz/corpus/<target>/ once fixed, so that every build replays it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
if (($# == 0)); then
    set -- -max_total_time=20
fi

if [ ! -f build-fuzz/build.ninja ]; then
    cmake --preset fuzz
fi
cmake --build --preset fuzz

# The file targets write every input to a temporary file: on a disk-backed /tmp each truncation is a
# journal write, which made elf_section fifteen times slower. Memory-backed /dev/shm, where there is one.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

# AddressSanitizer holds back 256 MiB of freed memory by default, so that nearly every allocation
# takes fresh pages: a page fault and a fill each. Qt allocates on every call, and with a quarantine
# of 16 MiB the settings target ran 2.5 times as fast. A use after free within one input (4 KiB at
# most) is still caught. An ASAN_OPTIONS of the caller's own is taken as it is.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}

# Under AddressSanitizer the settings target's memory grows by about a kilobyte an execution (580 MiB
# after 390,000); the same inputs replayed 300,000 times without it stay at 11 MiB. libFuzzer's
# default limit of 2 GiB would end a two-million run with a false finding, so the limit is 8 GiB.
# A limit given as an argument comes later and wins.

targets=${FUZZ_TARGETS:-$(sed -n '/^set(QUORVANE_FUZZ_TARGETS/,/)/{s/^ \+\([a-z_0-9]\+\).*/\1/p}' fuzz/CMakeLists.txt)}
mkdir -p build-fuzz/runs build-fuzz/findings

# One target's run; its line (and, for a finding, the finding's first lines) once it is over.
fuzz_one() {
    local target=$1 work log start result runs
    shift
    work=build-fuzz/runs/$target
    mkdir -p "$work"
    log=build-fuzz/runs/$target.log
    start=$(date +%s)
    # The corpus folder comes first: libFuzzer writes what it finds into the first one only.
    if build-fuzz/fuzz/fuzz_"$target" -rss_limit_mb=8192 "$@" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$target-" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
        result=ok
    else
        result=FINDING
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    printf '%-18s %-8s %12s executions %6s s\n' "$target" "$result" "${runs:-?}" "$(($(date +%s) - start))"
    if [ "$result" != ok ]; then
        grep -m 5 -E 'ERROR|property broken|runtime error' "$log" || tail -n 20 "$log"
        return 1
    fi
}

# The targets run side by side, one a CPU (FUZZ_JOBS to choose), each for the time it is given: on
# one after the other, nineteen targets of 20 s took six minutes and a half whatever the machine.
jobs=${FUZZ_JOBS:-$(nproc)}
status=0
running=0
for target in $targets; do
    if ((running >= jobs)); then
        wait -n || status=1
        running=$((running - 1))
    fi
    fuzz_one "$target" "$@" &
    running=$((running + 1))
done
while ((running > 0)); do
    wait -n || status=1
    running=$((running - 1))
done
exit "$status"
