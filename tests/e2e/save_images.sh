#!/usr/bin/env bash
# Batch-mode options around --batch SCRIPT: --save-histogram and --save-coverage
# write BMP or PNG by the file's extension after the script, --threads takes a
# whole number of at least 1, and a picture that cannot be written makes the
# exit status 1. Nothing but the memo appears when standard error is no terminal.
set -u

if [ $# -ne 1 ]; then
    echo "usage: save_images.sh TARNWELL" >&2
    exit 2
fi
tarnwell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell_images.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'clear_memo\n' >script.txt
failed=0

fail() {
    echo "FAIL: $*" >&2
    failed=1
}

starts_with() {  # FILE HEX: the file's first bytes are HEX
    [ -f "$1" ] && [ "$(head -c $((${#2} / 2)) "$1" | od -An -tx1 | tr -d ' \n')" = "$2" ]
}

"$tarnwell" --save-histogram out.bmp --batch script.txt --threads 2 --save-coverage cov.png \
    >stdout.txt 2>stderr.txt
status=$?
[ "$status" = 0 ] || fail "exit status $status with both pictures, expected 0"
starts_with out.bmp 424d || fail "out.bmp does not start with BM"
starts_with cov.png 89504e470d0a1a0a || fail "cov.png does not start with the PNG signature"
grep -q '^>Script completed at ' stdout.txt || fail "the memo is not on standard output"
[ -s stderr.txt ] && fail "standard error is not empty: $(cat stderr.txt)"

for bad in 0 -1 2x ""; do
    "$tarnwell" --batch script.txt --threads "$bad" --save-histogram bad.bmp >/dev/null 2>err.txt
    status=$?
    [ "$status" = 2 ] || fail "--threads '$bad' gave exit status $status, expected 2"
    grep -q -- '--threads takes a whole number of at least 1' err.txt || fail "--threads '$bad': no message"
    [ -e bad.bmp ] && fail "--threads '$bad' still ran the script"
done

"$tarnwell" --batch script.txt --save-histogram missing/out.png --save-coverage kept.bmp \
    >/dev/null 2>err.txt
status=$?
[ "$status" = 1 ] || fail "an unwritable picture gave exit status $status, expected 1"
grep -q '^tarnwell: Cannot write file missing/out.png: ' err.txt || fail "no message naming missing/out.png"
starts_with kept.bmp 424d || fail "the other picture was not written"

if [ "$failed" = 0 ]; then echo "save_images: all checks passed"; fi
exit "$failed"
