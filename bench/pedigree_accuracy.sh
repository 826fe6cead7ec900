#!/usr/bin/env bash
# The pedigree benchmark: accuracy and time of the default search and of the
# literal one on simulated three-generation samples (bench_pedigree_accuracy
# says how they are made), over N, loci, data sets, genotyping errors and
# ages. One line per run, "N loci set errors ages search right of seconds";
# then the table of parent pairs right of all, per setting.
#   bash bench/pedigree_accuracy.sh BUILD_DIR best|literal [THREADS] [JOBS] [MAX_N]
# THREADS: threads per run (default 4); JOBS: runs at once (default 1);
# MAX_N: the largest N run (default 1000; the literal search takes minutes
# at N = 200 and grows as N^3, so give it 200).
set -euo pipefail
build="${1:?build folder}"
search="${2:?best or literal}"
threads="${3:-4}"
jobs="${4:-1}"
max_n="${5:-1000}"
runs=$(mktemp)
for n in 50 100 200 500 1000; do
    [ "$n" -le "$max_n" ] || continue
    for loci in 10 20; do
        for errors in 0 1; do
            # The literal search takes no ages.
            for ages in 0 1; do
                [ "$search" = literal ] && [ "$ages" = 1 ] && continue
                for set in 1 2 3; do
                    echo "$n $loci $set $errors $ages"
                done
            done
        done
    done
done >"$runs"
results=$(mktemp)
xargs -P "$jobs" -L 1 sh -c "prlimit --as=4000000000 \"$build/bench_pedigree_accuracy\" \$0 \$1 \$2 \$3 \$4 $search $threads" <"$runs" | tee "$results"
echo
echo "N loci errors ages search right/of (3 sets) median_seconds max_seconds"
sort -n -k1,1 -k2,2 -k4,4 -k5,5 "$results" | awk '
    { key = $1 " " $2 " " $4 " " $5 " " $6; right[key] += $7; of[key] += $8;
      t[key] = t[key] " " $9; if (!(key in order)) { order[key] = ++count; keys[count] = key } }
    END { for (i = 1; i <= count; ++i) { k = keys[i]; split(substr(t[k], 2), v, " ");
          m = 0; for (j in v) ++m;
          for (a = 2; a <= m; ++a) { x = v[a] + 0; b = a - 1; while (b >= 1 && v[b] + 0 > x) { v[b + 1] = v[b]; --b } v[b + 1] = x }
          med = v[int((m + 1) / 2)];
          printf "%s %d/%d %.2f %.2f\n", k, right[k], of[k], med, v[m] } }'
rm -f "$runs" "$results"
