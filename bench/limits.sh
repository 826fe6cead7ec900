#!/bin/bash
# Resident memory and time of the limits inputs (bench/limits_inputs.py), one
# process per case under an address-space cap and a time bound, so that an
# input that runs away is stopped and shows as such.
#   bench/limits.sh TARNWELL THREADS [CASE ...]
# Prints per case: exit status (9: stopped at the time bound), wall seconds,
# peak resident MB, the tree memory limit in force (MB), and the last line
# tarnwell wrote to standard error. The scale rows are the krt_{g,mg,t}_{1000,5000}
# cases; run them with 1 thread and with all:
#   bench/limits.sh build/tarnwell 1 krt_g_1000 krt_mg_1000 krt_t_1000 krt_g_5000 ...
set -u
tarnwell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
threads=${2:?threads}
shift 2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cap=${LIMITS_CAP:-3000000000}
bound=${LIMITS_TIMEOUT:-60}
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell_limits.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/limits_inputs.py" "$work"
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
    cases=(krt_t_identical300 krt_t_fam1to30_200 krt_t_fam1to30_1000 krt_t_loci6x6_1000
           bootstrap_krt_t krt_g_errors_loci6x6_1000 krt_g_1000 krt_mg_1000 krt_t_200 krt_t_1000
           krt_g_5000 krt_mg_5000 krt_t_5000 krt_g_5000_tree4000 bootstrap_1000 replications_max
           full_search_max sizes_row_max)
fi
printf "%-28s %4s %8s %8s %6s  %s\n" case exit seconds "peak MB" "limit" "last line on standard error"
for c in "${cases[@]}"; do
    # bootstrap_krt_t needs the reference data beside the repository.
    [ -f "$work/$c.txt" ] || { printf "%-28s  not there\n" "$c"; continue; }
    dir="$work/run_$c"
    mkdir -p "$dir"
    cp "$work"/*.csv "$work/$c.txt" "$dir"/
    [[ $c == *tree4000 ]] && cp "$work/tree4000" "$dir/krt_proj_memory_settings.txt"
    [[ $c == *job1200 ]] && cp "$work/job1200" "$dir/krt_proj_memory_settings.txt"
    # The time bound ends tarnwell itself, so that time still reports its peak.
    (cd "$dir" && exec /usr/bin/time -f "%e %M" -o time.txt \
        prlimit --as="$cap" "$tarnwell" --batch "$c.txt" --threads "$threads" \
        >memo.txt 2>err.txt) &
    timer=$!
    # Its own output goes nowhere: a sleep left behind must not hold a pipe open.
    (sleep "$bound"; kill -KILL $(cat /proc/$timer/task/$timer/children 2>/dev/null) 2>/dev/null) >/dev/null 2>&1 &
    killer=$!
    wait "$timer"
    kill "$killer" 2>/dev/null
    wait "$killer" 2>/dev/null
    status=$(grep -oE 'non-zero status [0-9]+|signal [0-9]+' "$dir/time.txt" | head -1)
    [ -z "$status" ] && status=0
    status=${status##* }
    read -r secs kb < <(tail -1 "$dir/time.txt" | grep -E '^[0-9.]+ [0-9]+$' || echo "- 0")
    last=$(tail -1 "$dir/err.txt" | cut -c1-110)
    limit=1000
    [[ $c == *tree4000 ]] && limit=4000
    printf "%-28s %4s %8s %8s %6s  %s\n" "$c" "$status" "$secs" "$((kb / 1024))" "$limit" "$last"
done
