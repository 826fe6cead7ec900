#!/usr/bin/env bash
# Standard output that cannot be written ends a batch run with status 1: a
# full disk says so on standard error, a reader that went away (| head) ends
# it quietly, and neither is a signal.
set -u

if [ $# -ne 1 ]; then
    echo "usage: output_failures.sh TARNWELL" >&2
    exit 2
fi
tarnwell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell_output.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# go writes a whole job log each time: far more than a pipe holds.
for i in $(seq 1 200); do echo "go"; done >jobs.txt
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

if [ -w /dev/full ]; then
    "$tarnwell" --batch jobs.txt >/dev/full 2>stderr.txt
    status=$?
    [ "$status" = 1 ] || fail "/dev/full: exit status $status, expected 1"
    grep -q '^tarnwell: cannot write the memo to standard output: No space left on device$' stderr.txt ||
        fail "/dev/full: no message, stderr was: $(cat stderr.txt)"
fi

"$tarnwell" --batch jobs.txt 2>stderr.txt | head -n 1 >/dev/null
status=${PIPESTATUS[0]}
[ "$status" = 1 ] || fail "closed pipe: exit status $status, expected 1 (141 would be the signal)"
# The jobs' own reports may come before the reader leaves; no word on the pipe itself.
! grep -qv '^tarnwell: line [0-9]*: ' stderr.txt || fail "closed pipe: a message: $(grep -v '^tarnwell: line' stderr.txt)"

exit "$failed"
