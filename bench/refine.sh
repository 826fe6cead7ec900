#!/bin/bash
# The refinement by likelihood against the constructions alone, on the data
# sets refine_data makes (3 seeds each) and the simulated reference data with
# typing errors. One process per run, each capped in memory and time; the
# refined run repeats the construction, so its extra time is the refinement's.
#   bench/refine.sh BUILD_DIR OUT_DIR [THREADS] [SETS...]
# REFINE_ALGS picks the constructions (1 KRT-G, 2 KRT-T, 3 KRT-MG; default all),
# REFINE_TIMEOUT the cap in seconds (300).
# Prints one line per run: set, construction, refine, distance to the truth,
# algorithm time (ms), for a refined run the refinement alone (ms, from the
# construction's exported estimate, on as many threads), and status; OUT_DIR
# keeps the data, scripts and memos.
set -u
build=$(cd "${1:?build directory}" && pwd)
out=$(mkdir -p "${2:?output directory}" && cd "$2" && pwd)
threads="${3:-4}"
shift 3 2>/dev/null || shift $#
tarnwell="$build/tarnwell"
data="$build/refine_data"
shared="$(cd "$(dirname "$0")/.." && pwd)/../shared/data"
cap="prlimit --as=4000000000 timeout ${REFINE_TIMEOUT:-300}"

[ -d "$out/data" ] || "$data" make "$out/data"
if [ -f "$shared/colony_sim/offspring.csv" ] && [ ! -d "$out/data/colony_sim" ]; then
    mkdir -p "$out/data/colony_sim"
    cp "$shared/colony_sim/offspring.csv" "$out/data/colony_sim/chart.csv"
    awk -F, 'NR > 1 { print $1 "," $3 }' "$shared/colony_sim/truth.csv" |
        sed '1i row,family' >"$out/data/colony_sim/truth.csv"
    echo "61 20 0" >"$out/data/colony_sim/info.txt"
fi

sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=($(ls "$out/data"))
printf "%-16s %-6s %-6s %8s %10s %10s %s\n" set alg refine distance "alg ms" "refine ms" status
for set in "${sets[@]}"; do
    dir="$out/data/$set"
    read -r n loci missing <"$dir/info.txt"
    for alg in ${REFINE_ALGS:-3 1 2}; do
        name=$([ $alg = 1 ] && echo G || ([ $alg = 2 ] && echo T || echo MG))
        for refine in F T; do
            run="$out/runs/${set}_${name}_${refine}"
            mkdir -p "$run"
            {
                echo "open_genotype_chart $dir/chart.csv"
                echo "genotypes_in_rows 1 to $n"
                echo "genotypes_in_columns 1 to $((2 * loci))"
                [ "$missing" = 1 ] && echo "use_missing_value T" && echo "missing_value_code 999"
                echo "select_enumeration_algorithm $alg"
                echo "refine_by_likelihood $refine"
                echo "go"
            } >"$run/script.txt"
            $cap "$tarnwell" --batch "$run/script.txt" --threads "$threads" \
                --export-partition "$run/partition.csv" >"$run/memo.txt" 2>"$run/stderr.txt"
            rc=$?
            ms=$(sed -n 's/^> Total time for algorithm (ms): //p' "$run/memo.txt" | tail -1)
            status=ok
            [ $rc = 124 ] && status=timeout
            [ $rc != 0 ] && [ $rc != 124 ] && status="exit $rc"
            grep -q "^>Unable to complete job" "$run/memo.txt" && status="failed: $(grep -m1 -v '^>' "$run/stderr.txt" | cut -c1-60)"
            dist=-
            [ -s "$run/partition.csv" ] && [ -n "$ms" ] && dist=$("$data" distance "$dir/truth.csv" "$run/partition.csv")
            alone=-
            start="$out/runs/${set}_${name}_F/partition.csv"
            if [ "$refine" = T ] && [ -s "$start" ]; then
                alone=$($cap "$data" time "$dir/chart.csv" "$loci" "$start" "$threads" $([ "$missing" = 1 ] && echo 1) |
                    sed -n 's/ ms,.*//p')
            fi
            printf "%-16s %-6s %-6s %8s %10s %10s %s\n" "$set" "$name" "$refine" "$dist" "${ms:--}" "${alone:--}" "$status"
            # A construction that did not end leaves nothing to refine.
            [ "$refine" = F ] && [ "$status" != ok ] && break
        done
    done
done
