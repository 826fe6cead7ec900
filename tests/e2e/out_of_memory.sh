#!/usr/bin/env bash
# An allocation the system refuses ends the job with a message that says so
# and what to change, never std::bad_alloc as text and never an abort: a
# simulated data set of two million individuals under a 600 MB address space.
set -u

if [ $# -ne 1 ]; then
    echo "usage: out_of_memory.sh TARNWELL" >&2
    exit 2
fi
tarnwell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
command -v prlimit >/dev/null || { echo "prlimit is missing: nothing to test"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell_memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

echo "tree_memory 4000" >krt_proj_memory_settings.txt
printf 'task 3\nsimulation_type 3\nn_repeated_trials 1\nadd_sibling_group_sizes 200000 10\ngo\nsave_memo memo.txt\n' >script.txt
prlimit --as=600000000 "$tarnwell" --batch script.txt --threads 2 >stdout.txt 2>stderr.txt
status=$?
[ "$status" = 3 ] || fail "exit status $status, expected 3"
grep -q '^tarnwell: line 5: job not completed: Not enough memory for this job: .*Tree Mem (MB) 4000' stderr.txt ||
    fail "standard error was: $(cat stderr.txt)"
grep -q 'bad_alloc' stderr.txt && fail "std::bad_alloc shown"
grep -qx '>Unable to complete job' memo.txt || fail "the script did not go on after the job"

exit "$failed"
