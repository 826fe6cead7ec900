#!/usr/bin/env bash
# The run record: --run-record writes it to standard error before the memo's
# first job (version, command line, the script and each file read with their
# SHA-256, each job's task, threads and seed), save_run_record saves the same
# lines, and the clock seed it shows repeats a clock-seeded run exactly with
# --seed, on another thread count. Without the option standard error is quiet.
#   run_record.sh TARNWELL
set -u
export LC_ALL=C
tarnwell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell_record.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$repo/examples/example_genotypes.txt" chart.txt
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}
mask() {
    sed -E -e 's/^(> Started at |> Job completed at |>Script completed at ).*/\1<time>/' \
        -e 's/^(> Total time for (job|algorithm) \(ms\): )[0-9]+$/\1<ms>/' "$1"
}

# Two jobs without a seed: the second continues the sequence of the first.
cat >script.txt <<'EOF2'
open_genotype_chart chart.txt
indiv_labels_in_columns 1 to 1
genotypes_in_columns 2 to 13
task 2
number_of_bootstrap_replications 15
condition_on_alleles true
go
unconditional_bootstrap true
go
save_run_record record.txt
EOF2

"$tarnwell" --batch script.txt --run-record --threads 2 >both.txt 2>&1
status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat both.txt)"
grep '^tarnwell: record: ' both.txt | sed 's/^tarnwell: record: //' >stderr_record.txt
first_record=$(grep -n '^tarnwell: record: ' both.txt | head -n 1 | cut -d: -f1)
first_job=$(grep -n '^> ============$' both.txt | head -n 1 | cut -d: -f1)
[ -n "$first_record" ] && [ -n "$first_job" ] && [ "$first_record" -lt "$first_job" ] ||
    fail "the record does not come before the first job"
version=$("$tarnwell" --version | cut -d' ' -f2)
grep -qx "Tarnwell $version run record" stderr_record.txt || fail "no version line"
grep -qx "command line: $tarnwell --batch script.txt --run-record --threads 2" stderr_record.txt ||
    fail "no command line: $(grep command stderr_record.txt)"
grep -qx "script: script.txt sha256 $(sha256sum script.txt | cut -d' ' -f1)" stderr_record.txt ||
    fail "the script's hash is not sha256sum's"
grep -qx "line 1: read chart.txt sha256 $(sha256sum chart.txt | cut -d' ' -f1)" stderr_record.txt ||
    fail "the chart's line or hash is wrong"
grep -q '^line 7: job 1: (2) Bootstrap Partition, 2 threads, no seed given: the generator stood at [0-9]*$' \
    stderr_record.txt || fail "no line for job 1"
grep -q '^line 9: job 2: (2) Bootstrap Partition, 2 threads, no seed given' stderr_record.txt ||
    fail "no line for job 2"
diff -u record.txt stderr_record.txt >&2 || fail "save_run_record saved other lines than standard error shows"

# The clock seed repeats the run, on three threads.
seed=$(sed -n 's/^clock seed: \([0-9]*\) .*/\1/p' record.txt)
[ -n "$seed" ] || fail "no clock seed in the record"
"$tarnwell" --batch script.txt --seed "$seed" --threads 3 >again.txt 2>err.txt ||
    fail "the rerun failed: $(cat err.txt)"
[ -s err.txt ] && fail "standard error is not quiet without --run-record: $(cat err.txt)"
grep -v '^tarnwell: ' both.txt >first_stdout.txt
diff -u <(mask first_stdout.txt) <(mask again.txt) >&2 || fail "--seed $seed did not repeat the clock-seeded run"
grep -qx "start seed: $seed (--seed)" record.txt || fail "the rerun's record does not name --seed"

for bad in -1 x 4294967296 ""; do
    "$tarnwell" --batch script.txt --seed "$bad" >/dev/null 2>&1
    [ "$?" = 2 ] || fail "--seed '$bad' is not a usage error"
done

if [ "$failed" = 0 ]; then echo "run_record: all checks passed"; fi
exit "$failed"
