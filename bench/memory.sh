#!/bin/bash
# Peak resident memory against the memory limits: the scale rows of the limits
# benchmark (KRT-G, KRT-MG and KRT-T at N = 1000 and 5000) on one thread and
# on all, and the bootstrap at N = 1000 on 1 and 4 threads (on 4 also with a
# job total of 1200 MB, which runs fewer estimates at once). Every run is
# capped (address space and time) by bench/limits.sh.
#   bench/memory.sh TARNWELL [ALL_THREADS]
# ALL_THREADS defaults to nproc. Columns as bench/limits.sh prints them; the
# "limit" column is Tree Mem (MB); the job total, which bounds the bootstrap's
# estimates between them, is twice it by default.
set -u
tarnwell=$1
all=${2:-$(nproc)}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export LIMITS_CAP=${LIMITS_CAP:-6000000000}
export LIMITS_TIMEOUT=${LIMITS_TIMEOUT:-120}
scale=(krt_g_1000 krt_mg_1000 krt_t_1000 krt_g_5000 krt_mg_5000 krt_t_5000)
echo "== 1 thread"
bash "$here/limits.sh" "$tarnwell" 1 "${scale[@]}" bootstrap_1000
echo "== $all threads"
bash "$here/limits.sh" "$tarnwell" "$all" "${scale[@]}"
echo "== 4 threads"
bash "$here/limits.sh" "$tarnwell" 4 bootstrap_1000 bootstrap_1000_job1200
