#!/usr/bin/env bash
# Batch-mode options around --batch SCRIPT: --save-histogram and --save-coverage
# write BMP, PNG, SVG or PDF by the file's extension after the script, at the
# size --figure-size and --figure-dpi give; a plot with nothing drawn is not
# saved (standard error says so, exit status 3); --threads takes a whole number
# of at least 1, and a picture that cannot be written makes the exit status 1.
# Nothing but the memo appears when standard error is no terminal.
set -u

if [ $# -ne 1 ]; then
    echo "usage: save_images.sh TARNWELL" >&2
    exit 2
fi
tarnwell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell_images.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'clear_memo\n' >empty.txt
# A small task (4): both plots drawn.
cat >script.txt <<'EOF2'
task 4
simulation_type 4
add_sibling_group_sizes 2 4
n_repeated_trials 3
number_of_bootstrap_replications 5
condition_on_alleles true
specify_random_seed true
random_seed_text 7
go
EOF2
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

png_size() {  # FILE: "width height" from the PNG header
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

# Figures: SVG and PDF by the extension, PNG at a chosen size and resolution.
"$tarnwell" --batch script.txt --save-histogram hist.svg --save-coverage cov.pdf >/dev/null 2>err.txt
status=$?
[ "$status" = 0 ] || fail "SVG and PDF: exit status $status: $(cat err.txt)"
starts_with hist.svg 3c3f786d6c || fail "hist.svg is not XML"
grep -q 'viewBox="0 0 799 451"' hist.svg || fail "hist.svg is not 799 x 451"
grep -q 'Partition distance to the true partition' hist.svg || fail "hist.svg's title does not name what is plotted"
starts_with cov.pdf 255044462d || fail "cov.pdf does not start with %PDF-"
grep -aq 'MediaBox \[0 0 599' cov.pdf || fail "cov.pdf's page is not 799 x 451 at 96 dpi"
"$tarnwell" --batch script.txt --save-histogram big.png --figure-size 1600x900 --save-coverage sharp.png \
    --figure-dpi 300 >/dev/null 2>err.txt
status=$?
[ "$status" = 0 ] || fail "--figure-size and --figure-dpi: exit status $status: $(cat err.txt)"
[ "$(png_size big.png)" = "1600 900" ] || fail "big.png is $(png_size big.png), not 1600 900"
[ "$(png_size sharp.png)" = "1600 900" ] || fail "sharp.png is $(png_size sharp.png), not 1600 900"
"$tarnwell" --batch script.txt --save-coverage paper.png --figure-dpi 300 >/dev/null 2>err.txt
[ "$(png_size paper.png)" = "2497 1409" ] || fail "paper.png at 300 dpi is $(png_size paper.png), not 2497 1409"
# 300 dpi is 11811 pixels per metre.
od -An -tx1 -v paper.png | tr -d ' \n' | grep -q '7048597300002e2300002e2301' || fail "paper.png does not say 300 dpi"
for bad in 0x10 10 10x 1x99999 axb; do
    "$tarnwell" --batch script.txt --figure-size "$bad" >/dev/null 2>err.txt
    [ "$?" = 2 ] || fail "--figure-size '$bad' is not a usage error"
done
for bad in 0 9 1201 x; do
    "$tarnwell" --batch script.txt --figure-dpi "$bad" >/dev/null 2>err.txt
    [ "$?" = 2 ] || fail "--figure-dpi '$bad' is not a usage error"
done

# A plot with nothing drawn is not saved: standard error says so, exit status 3.
"$tarnwell" --batch empty.txt --save-histogram none.png --save-coverage none.svg >/dev/null 2>err.txt
status=$?
[ "$status" = 3 ] || fail "empty plots gave exit status $status, expected 3"
grep -q '^tarnwell: --save-histogram none.png: nothing to draw: ' err.txt || fail "no message for the empty histogram"
grep -q '^tarnwell: --save-coverage none.svg: nothing to draw: ' err.txt || fail "no message for the empty coverage plot"
[ -e none.png ] || [ -e none.svg ] && fail "an empty plot was saved"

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
