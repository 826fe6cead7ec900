#!/usr/bin/env bash
# Runs one end-to-end case: tarnwell --batch on the case's script.txt in a
# scratch copy of the case folder, then compares the memo with expected.txt.
#
# A case folder holds:
#   script.txt           the script (leave it out to test an unreadable one)
#   expected.txt         the expected memo: standard output, or the file named
#                        in memo_file (required)
#   memo_file            optional: name of a memo file the script saves; it is
#                        compared instead of standard output
#   expected_exit        optional: the exit status (default 0)
#   expected_stderr.txt  optional: the expected standard error, exactly
#   expected_files/      optional: files the script must write (masked likewise)
#   and any input files the script reads. The repository's examples/ folder is
#   copied beside them, so scripts may name examples/... as from the root.
#
# Times and elapsed milliseconds are masked on both sides before comparing.
set -u

if [ $# -ne 2 ]; then
    echo "usage: run_case.sh TARNWELL CASEDIR" >&2
    exit 2
fi
tarnwell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_dir=$(cd "$2" && pwd)
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell_e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/
rm -rf "$work/expected_files"
cp -R "$repo/examples" "$work/examples"

mask() {
    sed -E \
        -e 's/^(> Started at ).*/\1<time>/' \
        -e 's/^(> Job completed at ).*/\1<time>/' \
        -e 's/^(> Total time for (job|algorithm) \(ms\): )[0-9]+$/\1<ms>/' \
        -e 's/^(>Script completed at ).*/\1<time>/' \
        "$1"
}

cd "$work"
"$tarnwell" --batch script.txt >"$work/.stdout" 2>"$work/.stderr"
status=$?
failed=0

want_status=0
[ -f "$case_dir/expected_exit" ] && want_status=$(tr -d ' \r\n' <"$case_dir/expected_exit")
if [ "$status" != "$want_status" ]; then
    echo "exit status $status, expected $want_status" >&2
    failed=1
fi

memo="$work/.stdout"
if [ -f "$case_dir/memo_file" ]; then
    memo="$work/$(tr -d '\r\n' <"$case_dir/memo_file")"
    if [ ! -f "$memo" ]; then
        echo "the script did not write $(basename "$memo")" >&2
        failed=1
    fi
fi
if [ -f "$memo" ]; then
    if ! diff -u <(mask "$case_dir/expected.txt") <(mask "$memo") >&2; then
        echo "memo differs from expected.txt (above: - expected, + actual)" >&2
        failed=1
    fi
fi

if [ -f "$case_dir/expected_stderr.txt" ]; then
    if ! diff -u "$case_dir/expected_stderr.txt" "$work/.stderr" >&2; then
        echo "standard error differs from expected_stderr.txt" >&2
        failed=1
    fi
fi

if [ -d "$case_dir/expected_files" ]; then
    while IFS= read -r -d '' f; do
        rel=${f#"$case_dir/expected_files/"}
        if [ ! -f "$work/$rel" ]; then
            echo "the script did not write $rel" >&2
            failed=1
        elif ! diff -u <(mask "$f") <(mask "$work/$rel") >&2; then
            echo "written file $rel differs from expected_files/$rel" >&2
            failed=1
        fi
    done < <(find "$case_dir/expected_files" -type f -print0)
fi

if [ "$failed" -ne 0 ]; then
    echo "--- standard error of tarnwell:" >&2
    cat "$work/.stderr" >&2
fi
exit "$failed"
