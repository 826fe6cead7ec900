#!/usr/bin/env bash
# Times a task (4) run on one process of 3 threads and on 1, 2 and 4 MPI ranks
# of 3 threads each (ranks on one machine stand in for nodes; not bound to
# cores, as each rank runs threads of its own), in turn, and
# prints the medians and the speed-ups. Every run's memo must be the same apart
# from its clock lines.
#   bash bench/cluster_speedup.sh [RUNS] [TRIALS] [REPLICATES]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
trials="${2:-48}"
replicates="${3:-25}"
bin=build-mpi/tarnwell
[ -x "$bin" ] || bash scripts/build.sh build-mpi -DTARNWELL_MPI=ON -DTARNWELL_TESTS=OFF -DTARNWELL_BENCH=OFF >/dev/null
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cat > "$out/job.txt" <<JOB
* Task (4): $trials trials of 100 individuals (20 families of 5), $replicates replicates each.
task 4
simulation_type 3
add_sibling_group_sizes 20 5
n_repeated_trials $trials
number_of_bootstrap_replications $replicates
condition_on_alleles true
specify_random_seed true
random_seed_text 4711
go
JOB

clockless() { grep -v -e '^> Started at' -e '^> Job completed at' -e '^> Total time for' -e '^>Script completed at' "$1"; }
time_one() {  # label, command...; prints seconds
    local label="$1" t0 t1
    shift
    t0=$(date +%s%N)
    "$@" >"$out/$label.txt" 2>"$out/$label.err" || { cat "$out/$label.err" >&2; echo "run $label failed" >&2; return 1; }
    t1=$(date +%s%N)
    echo "scale=3; ($t1 - $t0) / 1000000000" | bc
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

labels=(one rank1 rank2 rank4)
declare -A times
for ((i = 0; i < runs; ++i)); do
    times[one]+="$(time_one one "$bin" --threads 3 --batch "$out/job.txt") "
    for n in 1 2 4; do
        times[rank$n]+="$(time_one "rank$n" mpirun --oversubscribe --bind-to none -n "$n" "$bin" --threads 3 --batch "$out/job.txt") "
    done
done
for l in "${labels[@]:1}"; do
    cmp -s <(clockless "$out/one.txt") <(clockless "$out/$l.txt") || { echo "the memo of $l differs" >&2; exit 1; }
done
base=$(printf '%s\n' ${times[one]} | median)
echo "task (4): $trials trials x $replicates replicates, N = 100; $runs runs each; $(nproc) cores"
printf '%-28s median %7.2f s\n' "one process, 3 threads" "$base"
for n in 1 2 4; do
    m=$(printf '%s\n' ${times[rank$n]} | median)
    printf '%-28s median %7.2f s   speed-up %5.2f\n' "$n rank(s) x 3 threads" "$m" "$(echo "scale=4; $base / $m" | bc)"
done
