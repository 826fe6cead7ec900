#!/usr/bin/env bash
# A project that takes Tarnwell in with add_subdirectory gets the library and
# none of our tests or benchmarks.
#   subproject_test.sh
set -u
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/host"
cat >"$work/host/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(host LANGUAGES CXX)
add_subdirectory("$repo" tarnwell)
CMAKE
cmake -S "$work/host" -B "$work/build" -DTARNWELL_APP=OFF >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; echo "the host project does not configure" >&2; exit 1; }
targets=$(cmake --build "$work/build" --target help 2>/dev/null)
grep -q 'tarnwell_core' <<<"$targets" || { echo "no tarnwell_core target in the host project" >&2; exit 1; }
if grep -Eq 'tests_|bench_' <<<"$targets"; then
    echo "the host project builds our tests or benchmarks:" >&2
    grep -E 'tests_|bench_' <<<"$targets" >&2
    exit 1
fi
exit 0
