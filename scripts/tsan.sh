#!/usr/bin/env bash
# Builds the core tests with ThreadSanitizer and runs those whose work runs on
# several threads (the worker pool, replicates and trials, the constructions).
# A reported race fails the run. The long reference-data cases are left out:
# they take the same paths as the small ones.
#   bash scripts/tsan.sh [CTEST_REGEX]
set -euo pipefail
cd "$(dirname "$0")/.."
pattern="${1:-BootstrapTask|SimulationTask|Threads|Parallel|WorkerPool}"
bash scripts/setup.sh
bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=-fsanitize=thread -O1 -g" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DTARNWELL_APP=OFF -DTARNWELL_BENCH=OFF >/dev/null
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}" \
    ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -R "$pattern" -E ReferenceData --timeout 600
