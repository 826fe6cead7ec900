#!/usr/bin/env bash
# Long batch runs. SIGINT and SIGTERM cancel the job as the Cancel button
# does: the bootstrap's partial report is written, standard error names the
# line, the exit status is 128 plus the signal, and the lines after it do not
# run. A standard error that is no terminal gets a progress line now and then.
set -u

if [ $# -ne 1 ]; then
    echo "usage: signals.sh TARNWELL" >&2
    exit 2
fi
tarnwell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell_signals.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

cat >bootstrap.txt <<SCRIPT
open_genotype_chart $repo/examples/bootstrap_genotypes.txt
indiv_labels_in_columns 1 to 1
genotypes_in_columns 2 to 13
task 2
number_of_bootstrap_replications 1000000
go
save_memo after.txt
SCRIPT
cat >estimate.txt <<SCRIPT
open_genotype_chart $repo/examples/bootstrap_genotypes.txt
indiv_labels_in_columns 1 to 1
genotypes_in_columns 2 to 13
task 3
simulation_type 1
sample_size 60
n_repeated_trials 1000000
go
save_memo after.txt
SCRIPT

# Polls up to a minute until PATTERN is in FILE; fails when PID ends first.
# A loaded machine may take seconds to start a job, so the waits are for
# what the run wrote, never for a fixed time.
wait_for_line() {
    local pid=$1 pattern=$2 file=$3
    for _ in $(seq 1 1200); do
        grep -qE "$pattern" "$file" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -qE "$pattern" "$file" 2>/dev/null
}

# Runs SCRIPT, sends SIGNAL once the memo shows the job under way (and,
# with ready=PATTERN, once standard error holds a line matching it).
run_and_signal() {
    local script=$1 signal=$2
    TARNWELL_PROGRESS_INTERVAL=${interval:-0} "$tarnwell" --batch "$script" --threads 2 \
        >memo.txt 2>stderr.txt &
    local pid=$!
    if ! wait_for_line "$pid" '^> Started at' memo.txt ||
        { [ -n "${ready:-}" ] && ! wait_for_line "$pid" "$ready" stderr.txt; }; then
        fail "$script: the job was not under way within a minute; standard error was: $(cat stderr.txt)"
        kill -KILL "$pid" 2>/dev/null
        wait "$pid"
        return 1
    fi
    # A job that can neither end nor reach another line on its own: any
    # moment after its start is a fair one for the signal.
    sleep 0.3
    kill "-$signal" "$pid"
    # A signal that is lost would leave a million replicates to run: fail instead.
    for _ in $(seq 1 1200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "$script: still running a minute after SIG$signal"
        kill -KILL "$pid"
    fi
    wait "$pid"
}

run_and_signal bootstrap.txt INT
status=$?
[ "$status" = 130 ] || fail "SIGINT: exit status $status, expected 130"
grep -qx '>Task Cancelled' memo.txt || fail "SIGINT: no >Task Cancelled in the memo"
grep -qE '^Cancelled, [0-9]+ result\(s\) available$' memo.txt || fail "SIGINT: no partial report"
grep -qx '> Condition on Alleles' memo.txt || fail "SIGINT: the report has no table title"
grep -qx '>end' memo.txt || fail "SIGINT: the partial report has no >end"
[ "$(tail -n 1 stderr.txt)" = "tarnwell: line 6: cancelled by signal" ] ||
    fail "SIGINT: standard error was: $(cat stderr.txt)"
[ -e after.txt ] && fail "SIGINT: the line after go ran"

run_and_signal estimate.txt TERM
status=$?
[ "$status" = 143 ] || fail "SIGTERM: exit status $status, expected 143"
grep -qx '>Task Cancelled' memo.txt || fail "SIGTERM: no >Task Cancelled in the memo"
# (Before it, the warning that type 1 without group labels measures nothing.)
[ "$(tail -n 1 stderr.txt)" = "tarnwell: line 8: cancelled by signal" ] ||
    fail "SIGTERM: standard error was: $(cat stderr.txt)"
[ -e after.txt ] && fail "SIGTERM: the line after go ran"

# A line a second here (a minute by default): bar, count/total, elapsed.
# The signal waits for the first line that names the replicates.
progress='^tarnwell: progress: (.* )?Bootstrap Replications [0-9]+/1000000  (.*  )?[0-9]+:[0-9][0-9]$'
interval=1 ready=$progress run_and_signal bootstrap.txt INT
grep -qE "$progress" stderr.txt ||
    fail "no progress line, standard error was: $(cat stderr.txt)"
[ "$(tail -n 1 stderr.txt)" = "tarnwell: line 6: cancelled by signal" ] ||
    fail "progress: standard error ends: $(tail -n 1 stderr.txt)"

exit "$failed"
