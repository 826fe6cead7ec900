#!/usr/bin/env bash
# Builds in Release and runs every test, then runs the core tests again built
# with AddressSanitizer and UndefinedBehaviorSanitizer. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
# A test that hangs fails instead of stalling the run.
timeout_s="${TARNWELL_TEST_TIMEOUT:-300}"
bash scripts/setup.sh

bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs" --timeout "$timeout_s"

# The cluster build (MPI): several ranks under mpirun give what one process gives.
bash scripts/build.sh build-mpi -DTARNWELL_MPI=ON -DTARNWELL_TESTS=OFF -DTARNWELL_BENCH=OFF
bash tests/cluster/mpi_ranks.sh build-mpi/tarnwell

# -O1 keeps the sanitized build quick to compile and its tests quick to run;
# the Debug type keeps assertions on.
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
    -DTARNWELL_SANITIZE=ON -DTARNWELL_APP=OFF -DTARNWELL_BENCH=OFF
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout "$timeout_s"

# Work on several threads under ThreadSanitizer: a race fails the run.
bash scripts/tsan.sh

# The readers and the script runner under libFuzzer, briefly: a finding fails the run.
bash scripts/fuzz.sh "${TARNWELL_FUZZ_SECONDS:-20}"
