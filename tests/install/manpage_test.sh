#!/usr/bin/env bash
# docs/tarnwell.1 is what scripts/manpage.sh makes from the program's --help;
# after a change of --help, run: bash scripts/manpage.sh build/tarnwell > docs/tarnwell.1
#   manpage_test.sh TARNWELL
set -u
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bash "$repo/scripts/manpage.sh" "$1" | diff -u "$repo/docs/tarnwell.1" - >&2 ||
    { echo "docs/tarnwell.1 is not made from the current --help (above: - page, + made)" >&2; exit 1; }
