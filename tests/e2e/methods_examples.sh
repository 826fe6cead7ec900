#!/usr/bin/env bash
# The worked examples of docs/methods.html: every block the page quotes as a
# script's output (<pre class="memo" data-example="NAME">) must appear, line
# for line, in what examples/NAME prints when run from another folder.
#   methods_examples.sh TARNWELL
set -u
export LC_ALL=C
tarnwell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
page="$repo/docs/methods.html"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell_methods.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

names=$(sed -n 's/.*<pre class="memo" data-example="\([^"]*\)">.*/\1/p' "$page")
[ -n "$names" ] || fail "the page quotes no example"
for name in $names; do
    [ -f "$repo/examples/$name" ] || { fail "the page quotes $name, which examples/ lacks"; continue; }
    # The quoted lines, with the page's character references undone.
    sed -n "/<pre class=\"memo\" data-example=\"$name\">/,/<\/pre>/p" "$page" | sed '1d;$d' |
        sed -e 's/&gt;/>/g' -e 's/&lt;/</g' -e 's/&amp;/\&/g' >"$work/quoted.txt"
    [ -s "$work/quoted.txt" ] || fail "$name: the quoted block is empty"
    mkdir -p "$work/run_$name"
    (cd "$work/run_$name" && "$tarnwell" --batch "$repo/examples/$name" >out.txt 2>err.txt)
    status=$?
    [ "$status" = 0 ] || fail "$name exited with $status: $(cat "$work/run_$name/err.txt")"
    # The quoted block must be a run of consecutive output lines.
    awk 'NR == FNR { want[++n] = $0; next }
         { line[++m] = $0 }
         END {
             for (s = 1; s + n - 1 <= m; ++s) {
                 ok = 1
                 for (i = 1; i <= n; ++i) if (line[s + i - 1] != want[i]) { ok = 0; break }
                 if (ok) exit 0
             }
             exit 1
         }' "$work/quoted.txt" "$work/run_$name/out.txt" ||
        { fail "$name: the page's quote is not what the script prints:"; diff "$work/quoted.txt" "$work/run_$name/out.txt" >&2; }
done

# A relative script name from another folder finds the script's data too.
(cd "$repo/docs" && "$tarnwell" --batch ../examples/methods_bootstrap.txt >"$work/relative.txt" 2>&1) ||
    fail "methods_bootstrap.txt run as ../examples/ from docs/: $(cat "$work/relative.txt")"

# The GENEPOP example, as the page runs it: a table of families with their
# support, the partition, and the histogram as a PDF, all in the working folder.
mkdir -p "$work/genepop"
if (cd "$work/genepop" && "$tarnwell" --batch "$repo/examples/shrimp_support.txt" \
        --save-histogram histogram.pdf >out.txt 2>err.txt); then
    [ "$(head -c 5 "$work/genepop/histogram.pdf")" = "%PDF-" ] || fail "shrimp_support.txt: histogram.pdf is not a PDF"
    [ "$(head -n 1 "$work/genepop/support.csv")" = \
      "mode,individual,label,family,family_exact,family_whole,individual_support" ] ||
        fail "shrimp_support.txt: support.csv has no header"
    [ "$(wc -l <"$work/genepop/support.csv")" = 60 ] || fail "shrimp_support.txt: support.csv lacks larvae"
    grep -q '^Condition on Alleles,1,1570,' "$work/genepop/support.csv" ||
        fail "shrimp_support.txt: support.csv does not name the larvae"
    [ "$(wc -l <"$work/genepop/families.csv")" = 60 ] || fail "shrimp_support.txt: families.csv lacks larvae"
else
    fail "shrimp_support.txt with --save-histogram: $(cat "$work/genepop/err.txt")"
fi

if [ "$failed" = 0 ]; then echo "methods_examples: all checks passed"; fi
exit "$failed"
