#!/usr/bin/env bash
# Times a batch script with one thread and with every core, in the same run,
# alternating, and prints the medians and the speed-up. The memo of both must
# be the same apart from its clock lines.
#   bash bench/task_speedup.sh [SCRIPT] [RUNS]
# Default: the bootstrap example (task (2), 200 replicates, 100 individuals).
set -euo pipefail
cd "$(dirname "$0")/.."
script="${1:-examples/bootstrap_example.txt}"
runs="${2:-3}"
bin=build/tarnwell
cores="$(nproc)"
[ -x "$bin" ] || bash scripts/build.sh build >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

clockless() { grep -v -e '^> Started at' -e '^> Job completed at' -e '^> Total time for' -e '^>Script completed at' "$1"; }
time_one() {  # threads, output file; prints seconds
    local t0 t1
    t0=$(date +%s%N)
    "$bin" --threads "$1" --batch "$script" >"$2" || { echo "run failed" >&2; return 1; }
    t1=$(date +%s%N)
    echo "scale=3; ($t1 - $t0) / 1000000000" | bc
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

serial=() parallel=()
for ((i = 0; i < runs; ++i)); do
    serial+=("$(time_one 1 "$out/serial.txt")") || exit 1
    parallel+=("$(time_one "$cores" "$out/parallel.txt")") || exit 1
done
if ! diff <(clockless "$out/serial.txt") <(clockless "$out/parallel.txt") >/dev/null; then
    echo "memo differs between 1 and $cores threads" >&2
    exit 1
fi
s=$(printf '%s\n' "${serial[@]}" | median)
p=$(printf '%s\n' "${parallel[@]}" | median)
echo "script: $script, $runs runs each"
echo "--threads 1:        median ${s} s"
echo "--threads $cores:       median ${p} s"
echo "speed-up: $(echo "scale=2; $s / $p" | bc) (target at least $(echo "scale=1; 0.8 * $cores" | bc))"
