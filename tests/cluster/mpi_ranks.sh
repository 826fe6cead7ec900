#!/usr/bin/env bash
# Three ranks under mpirun give the memo and the exported distances of one
# process, byte for byte, for tasks (2), (3) and (4), and task (2)'s family
# support; a rank killed mid-run
# ends the run on rank 0 with a message naming it and status 1; a cancel stops
# every rank, rank 0 writing the partial report, and leaves no temporary file.  Usage: mpi_ranks.sh TARNWELL
set -euo pipefail
tarnwell="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
examples="$(cd "$(dirname "$0")/../../examples" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# CI runs as root; one machine stands in for several nodes.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_rmaps_base_oversubscribe=1
mpirun_n() { local n="$1"; shift; timeout 300 mpirun --oversubscribe -n "$n" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
masked() { grep -v -e '^> Started at' -e '^> Job completed at' -e '^> Total time for' -e '^>Script completed at' "$1"; }

chart="open_genotype_chart $examples/example_genotypes.txt
indiv_labels_in_columns 1 to 1
genotypes_in_columns 2 to 13
add_sibling_group_sizes 3 5
add_sibling_group_sizes 2 4 3 2
specify_random_seed true
random_seed_text 31337"
declare -A jobs=(
  [task2]="task 2
number_of_bootstrap_replications 40
condition_on_alleles true
condition_on_genotypes true
select_enumeration_algorithm 2"
  [task3]="task 3
simulation_type 3
n_repeated_trials 30"
  [task4]="task 4
simulation_type 4
n_repeated_trials 6
number_of_bootstrap_replications 8
unconditional_bootstrap true
output_bootstrap_plot_xy_data true
use_missing_value true
number_of_error_iterations 1
maximum_errors_per_locus 1"
  [support]="task 2
number_of_bootstrap_replications 30
unconditional_bootstrap true
output_family_support true"
)
for name in task2 task3 task4 support; do
  printf '%s\n%s\ngo\nexport_distances %s.csv\n' "$chart" "${jobs[$name]}" "$name" > "$name.txt"
  # The support of each family needs every replicate's partition from the ranks.
  [ "$name" = support ] && printf 'export_support %s.support.csv\n' "$name" >> "$name.txt"
  "$tarnwell" --batch "$name.txt" --threads 1 > "$name.one" 2> "$name.one.err" || fail "$name: one process"
  mv "$name.csv" "$name.one.csv"
  if [ -f "$name.support.csv" ]; then mv "$name.support.csv" "$name.one.support.csv"; fi
  mpirun_n 3 "$tarnwell" --batch "$name.txt" --threads 2 > "$name.three" 2> "$name.err" \
    || { cat "$name.err" >&2; fail "$name: three ranks"; }
  [ -s "$name.three" ] || fail "$name: no memo from three ranks"
  cmp <(masked "$name.one") <(masked "$name.three") || fail "$name: the memo differs"
  cmp "$name.one.csv" "$name.csv" || fail "$name: the exported distances differ"
  if [ "$name" = support ]; then
    cmp "$name.one.support.csv" "$name.support.csv" || fail "support: the exported support differs"
    grep -q '^(individual,family,individual_support)$' "$name.three" || fail "support: no support in the memo"
  fi
  # Rank 0 says what one process says (warnings); the others say nothing.
  cmp "$name.one.err" "$name.err" || { cat "$name.err" >&2; fail "$name: standard error differs"; }
  echo "ok: $name alike on 1 process and 3 ranks"
done

# A long job: long enough that the kill and the cancel below come while it runs,
# even on a fast quiet machine.
printf '%s\ntask 2\nnumber_of_bootstrap_replications 100000\ncondition_on_alleles true\ngo\n' "$chart" > long.txt
# Each rank's own exit status, written where the test can read it.
cat > record.sh <<'REC'
#!/usr/bin/env bash
"$@"
status=$?
echo "$status" > "status.${OMPI_COMM_WORLD_RANK:-x}"
exit "$status"
REC
chmod +x record.sh
rank_pid() {  # the pid of rank $1 of the run
  local pid
  for pid in $(pgrep -f "$tarnwell --batch long.txt"); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$tarnwell" ] || continue
    if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "OMPI_COMM_WORLD_RANK=$1"; then
      echo "$pid"; return 0
    fi
  done
  return 1
}
wait_for_rank() {
  for _ in $(seq 100); do rank_pid "$1" >/dev/null && return 0; sleep 0.1; done
  fail "rank $1 never started"
}

# mpirun must let rank 0 outlive a lost rank to say which it was.
rm -f status.*
set +e
TARNWELL_RANK_TIMEOUT=2 mpirun_n 3 --mca orte_abort_on_non_zero_status 0 \
  ./record.sh "$tarnwell" --batch long.txt --threads 1 > killed.out 2> killed.err &
run=$!
set -e
wait_for_rank 1
sleep 1.5
kill -KILL "$(rank_pid 1)"
set +e
wait "$run"
status=$?
set -e
[ "$status" -ne 0 ] || fail "a killed rank gave exit status 0"
[ "$status" -ne 124 ] || fail "a killed rank left the run hanging"
grep -q "tarnwell: rank 1 of 3 stopped answering" killed.err || { cat killed.err >&2; fail "no message naming rank 1"; }
[ "$(cat status.0)" = 1 ] || fail "rank 0 ended with status $(cat status.0 2>/dev/null), not 1"
echo "ok: a killed rank ends the run on rank 0 with status 1"

# Cancel: SIGTERM to mpirun stops every rank, rank 0 writing the partial
# report, and leaves no temporary file.
set +e
# (No timeout around mpirun here: it would signal the ranks itself too.)
mpirun --oversubscribe -n 3 "$tarnwell" --batch long.txt --threads 1 > cancel.out 2> cancel.err &
run=$!
set -e
wait_for_rank 2
sleep 1.5
kill -TERM "$run" 2>/dev/null || true
for _ in $(seq 600); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$run" 2>/dev/null; then kill -KILL "$run"; fail "mpirun still runs 60 s after the cancel"; fi
set +e
wait "$run"
set -e
for r in 0 1 2; do
  for _ in $(seq 100); do rank_pid "$r" >/dev/null || break; sleep 0.1; done
  if rank_pid "$r" >/dev/null; then fail "rank $r still runs 10 s after the cancel"; fi
done
# Rank 0 cancelled the job as a batch run does: the partial report, then the line.
grep -q '^Cancelled, [0-9]* result(s) available' cancel.out || fail "no partial report after the cancel"
grep -q 'cancelled by signal' cancel.err || { cat cancel.err >&2; fail "no cancel line on standard error"; }
leftover="$(find . -name '.*' -type f ! -name '.' | head -1)"
[ -z "$leftover" ] || fail "a cancel left $leftover"
echo "ok: a cancel stops every rank"
