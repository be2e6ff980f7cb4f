#!/bin/sh
# A stand-in for `memassess report --json --progress`, for the memory report window's tests. What it
# does is chosen by QUORVANE_FAKE_REPORT; the report it prints is memoryreport.json beside it.
here=$(dirname "$0")
report="$here/memoryreport.json"
progress() { printf '%s\n' "$1" >&2; }
case "$QUORVANE_FAKE_REPORT" in
good | slow-good)
    progress '{"event": "step", "fraction": 0.02, "stage": "probe"}'
    progress '{"event": "step", "fraction": 0.1, "stage": "level", "level": "L1", "threads": 1}'
    progress '{"event": "level", "level": {"level": "L1", "size_per_thread_bytes": 24576, "one_thread": {"read_mb_per_s": 180000.0, "latency_ns": 1.2}, "all_threads": {"read_mb_per_s": 351000.0}}}'
    progress '{"event": "something new", "fraction": 0.5}'
    progress 'a plain line the window ignores'
    progress '{"event": "sweep", "point": {"size_bytes": 4096, "read_mb_per_s": 180000.0, "latency_ns": 1.2}}'
    progress '{"event": "step", "fraction": 0.9, "stage": "sweep", "size_bytes": 1048576}'
    [ "$QUORVANE_FAKE_REPORT" = slow-good ] && sleep 1
    cat "$report" ;;
steps)
    # The cache search has no fraction; the first level's step comes a second later.
    progress '{"event": "step", "fraction": 0, "stage": "probe"}'
    sleep 1
    progress '{"event": "step", "fraction": 0.25, "stage": "level", "level": "L1", "threads": 1}'
    sleep 2
    cat "$report" ;;
flood-events)
    # A hostile tool: far more levels and points than a report has, then a pause to look.
    i=0
    while [ $i -lt 2000 ]; do
        progress '{"event": "level", "level": {"level": "L1", "size_per_thread_bytes": 24576, "one_thread": {"read_mb_per_s": 180000.0}, "all_threads": {"read_mb_per_s": 351000.0}}}'
        progress "{\"event\": \"sweep\", \"point\": {\"size_bytes\": $((4096 + i)), \"read_mb_per_s\": 1000.0}}"
        progress "{\"event\": \"sweep\", \"point\": {\"size_bytes\": $((8192 + i)), \"read_mb_per_s\": 1000.0}}"
        progress "{\"event\": \"sweep\", \"point\": {\"size_bytes\": $((16384 + i)), \"read_mb_per_s\": 1000.0}}"
        progress '{"event": "step", "fraction": 0.5, "stage": "sweep", "size_bytes": 4096}'
        i=$((i + 1))
    done
    echo flooded >"$QUORVANE_FAKE_PID_FILE"
    sleep 2
    cat "$report" ;;
slow)
    echo $$ >"$QUORVANE_FAKE_PID_FILE"
    progress '{"event": "step", "fraction": 0.02, "stage": "probe"}'
    exec sleep 60 ;;
wrapper)
    # A wrapper whose child measures: the child's id is the one written.
    sleep 60 &
    echo $! >"$QUORVANE_FAKE_PID_FILE"
    progress '{"event": "step", "fraction": 0.02, "stage": "probe"}'
    wait ;;
fail) echo "memassess: cannot allocate 256 MiB" >&2; exit 3 ;;
crash) kill -SEGV $$ ;;
malformed) printf '{"schema_version": 1, "command": "report", "levels": [' ;;
nan) sed 's/"latency_ns": 95.0/"latency_ns": NaN/' "$report" ;;
huge) sed 's/"memory_performance_mb_per_s": 15678.12/"memory_performance_mb_per_s": 1e400/' "$report" ;;
string) sed 's/"read_mb_per_s": 12000.0/"read_mb_per_s": "fast"/' "$report" ;;
second-schema) sed -e 's/"schema_version": 1/"schema_version": 2/' \
    -e 's/^ "run_time_s": 14.2,/ "loaded_latency": [{"others_idle": true, "others_read_mb_per_s": 0.00, "latency_ns": 110.0}, {"others_idle": false, "wait_per_64_kib_ns": 8000, "others_read_mb_per_s": 40000.00, "latency_ns": 125.0}, {"others_idle": false, "wait_per_64_kib_ns": 0, "others_read_mb_per_s": 150000.00, "latency_ns": 260.0}],\n "run_time_s": 14.2,/' "$report" ;;
newer) sed 's/"schema_version": 1/"schema_version": 3/' "$report" ;;
one-thread) sed 's/^ "threads": 2,/ "threads": 1,/' "$report" ;;
flood) head -c 10485760 /dev/zero | tr '\0' '7' ;;
flood-errors) head -c 10485760 /dev/zero | tr '\0' '{' >&2; cat "$report" ;;
*) echo "memassess: unknown mode" >&2; exit 2 ;;
esac
