#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS (default 60) on a
# copy of its seed corpus in tests/fuzz/corpus/. Fails on any finding; the
# input that caused it is left in build-fuzz/findings/.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/setup.sh
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNWELL_FUZZ=ON -DTARNWELL_TESTS=OFF -DTARNWELL_APP=OFF -DTARNWELL_BENCH=OFF >/dev/null
findings="$PWD/build-fuzz/findings"
mkdir -p "$findings"
status=0
for target in build-fuzz/fuzz_*; do
    name=$(basename "$target")
    corpus_name=${name#fuzz_}
    work=$(mktemp -d)
    cp -R "tests/fuzz/corpus/$corpus_name/." "$work/" 2>/dev/null || true
    log="$findings/$name.log"
    if ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        "$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=4096 \
        -artifact_prefix="$findings/$name-" -print_final_stats=1 "$work" >"$log" 2>&1; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
        speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
        echo "$name: $runs runs, $speed per second, no finding"
    else
        echo "$name: FINDING, see $log" >&2
        tail -n 40 "$log" >&2
        status=1
    fi
    rm -rf "$work"
done
exit "$status"
