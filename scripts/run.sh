#!/usr/bin/env bash
# The main job: set up, build, then estimate the bundled example.
#   bash scripts/run.sh          batch run of examples/estimate_example.txt
#   bash scripts/run.sh --gui    the window (needs a display)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build

if [ "${1:-}" = "--gui" ] && [ -n "${DISPLAY:-}" ]; then
    exec build/tarnwell
elif [ -f examples/estimate_example.txt ]; then
    exec build/tarnwell --batch examples/estimate_example.txt
else
    exec build/tarnwell --version
fi
