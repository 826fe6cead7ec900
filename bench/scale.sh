#!/bin/bash
# The scale table: each construction at N = 200 to 5000 with one thread and
# with every core, one process per run (peak memory is the run's own), then
# the speed-up and the growth exponent between successive N.
#   bench/scale.sh BUILD_DIR [TREE_MEMORY]
set -u
bench="${1:?build directory}/bench_scale"
tree_memory="${2:-4000}"
cores=$(nproc)
printf "%-6s %-4s %10s %10s %8s %10s %10s\n" N alg "1 thr (s)" "$cores thr (s)" speedup "peak1 MB" "peakN MB"
declare -A last
for n in 200 500 1000 2000 5000; do
    for alg in g t mg; do
        one=$(timeout 600 "$bench" "$n" "$alg" 1 "$tree_memory") || one=""
        all=$(timeout 600 "$bench" "$n" "$alg" "$cores" "$tree_memory") || all=""
        [ -z "$one" ] && [ -z "$all" ] && { echo "$n $alg: did not complete"; continue; }
        read -r _ _ _ t1 m1 _ c1 <<<"${one:-x x x nan nan x a}"
        read -r _ _ _ tn mn _ cn <<<"${all:-x x x nan nan x b}"
        [ -n "$one" ] && [ -n "$all" ] && [ "$c1" != "$cn" ] && echo "$n $alg: partitions differ"
        sp=$(awk -v a="$t1" -v b="$tn" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
        growth=""
        if [ -n "${last[$alg]:-}" ]; then
            read -r pn pt <<<"${last[$alg]}"
            growth=$(awk -v n="$n" -v t="$tn" -v pn="$pn" -v pt="$pt" \
                'BEGIN { if (pt > 0 && t > 0) printf "N^%.2f", log(t / pt) / log(n / pn) }')
        fi
        last[$alg]="$n $tn"
        printf "%-6s %-4s %10s %10s %8s %10s %10s %s\n" "$n" "$alg" "$t1" "$tn" "$sp" "$m1" "$mn" "$growth"
    done
done
