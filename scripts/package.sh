#!/usr/bin/env bash
# Builds the Debian package of the program:
#   bash scripts/package.sh [build-dir]     (default build/)
# Sets up and builds in Release as build.sh does, then leaves
# tarnwell_<version>_<arch>.deb in <build-dir>/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
bash scripts/setup.sh
bash scripts/build.sh "$dir"
cpack --config "$dir/CPackConfig.cmake" -B "$dir/packages" >/dev/null
ls "$dir"/packages/*.deb
