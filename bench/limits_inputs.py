#!/usr/bin/env python3
"""Writes the inputs of the limits benchmark into a folder: one genotype chart
and one script per case, each script run from that folder with
`tarnwell --batch CASE.txt`.

    bench/limits_inputs.py DIR
"""
import os
import random
import sys


def families(rng, n, loci, alleles, sizes):
    """n offspring of families whose sizes are drawn from `sizes`."""
    rows = []
    while len(rows) < n:
        size = min(rng.choice(sizes), n - len(rows))
        parents = [[(rng.randint(1, alleles), rng.randint(1, alleles)) for _ in range(loci)]
                   for _ in range(2)]
        for _ in range(size):
            row = []
            for k in range(loci):
                a = parents[0][k][rng.randint(0, 1)]
                b = parents[1][k][rng.randint(0, 1)]
                row += sorted((a, b))
            rows.append(row)
    rng.shuffle(rows)
    return rows


def write_chart(path, rows):
    with open(path, "w") as f:
        for row in rows:
            f.write(",".join(str(v) for v in row) + "\n")


def script(chart, loci, lines):
    head = [f"open_genotype_chart {chart}", f"genotypes_in_columns 1 to {2 * loci}"]
    return "\n".join(head + lines + ["go", ""])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20261230)
    cases = {}

    write_chart(os.path.join(out, "identical300.csv"), [[1, 2]] * 300)
    cases["krt_t_identical300"] = script("identical300.csv", 1, ["select_enumeration_algorithm 2"])

    for n in (200, 1000):
        write_chart(os.path.join(out, f"fam1to30_{n}.csv"),
                    families(rng, n, 10, 10, list(range(1, 31))))
        cases[f"krt_t_fam1to30_{n}"] = script(f"fam1to30_{n}.csv", 10,
                                              ["select_enumeration_algorithm 2"])

    write_chart(os.path.join(out, "loci6x6_1000.csv"), families(rng, 1000, 6, 6, [10]))
    cases["krt_t_loci6x6_1000"] = script("loci6x6_1000.csv", 6, ["select_enumeration_algorithm 2"])
    cases["krt_g_errors_loci6x6_1000"] = script(
        "loci6x6_1000.csv", 6,
        ["number_of_error_iterations 1", "use_missing_value T", "maximum_errors_per_locus 1"])

    for n in (1000, 5000):
        write_chart(os.path.join(out, f"fam10_{n}.csv"), families(rng, n, 10, 10, [10]))
        for alg, choice in (("g", 1), ("t", 2), ("mg", 3)):
            cases[f"krt_{alg}_{n}"] = script(f"fam10_{n}.csv", 10,
                                             [f"select_enumeration_algorithm {choice}"])
    cases["krt_g_5000_tree4000"] = cases["krt_g_5000"]  # run with tree_memory 4000
    cases["bootstrap_1000"] = script("fam10_1000.csv", 10, [
        "task 2", "number_of_bootstrap_replications 8", "specify_random_seed T",
        "random_seed_text 7"])
    cases["bootstrap_1000_job1200"] = cases["bootstrap_1000"]  # run with job_memory 1200
    cases["replications_max"] = script("fam10_1000.csv", 10, [
        "task 2", "number_of_bootstrap_replications 2147483647"])
    cases["full_search_max"] = script("fam10_1000.csv", 10,
                                      ["max_sib_size_for_full_search 2147483647"])
    cases["sizes_row_max"] = "\n".join([
        "task 3", "simulation_type 3", "n_repeated_trials 1",
        "add_sibling_group_sizes 1 2147483647", "go", ""])

    # Drawn last, so that the charts above stay as they were.
    write_chart(os.path.join(out, "fam10_200.csv"), families(rng, 200, 10, 10, [10]))
    cases["krt_t_200"] = script("fam10_200.csv", 10, ["select_enumeration_algorithm 2"])

    # The 18-individual bootstrap whose replicates' passes ran for minutes,
    # from the reference data beside the repository when it is there.
    slow = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "data",
                        "slow", "bootstrap_krt_t")
    if os.path.isdir(slow):
        with open(os.path.join(slow, "data.csv")) as f:
            rows = f.read()
        with open(os.path.join(out, "bootstrap_krt_t.csv"), "w") as f:
            f.write(rows)
        with open(os.path.join(slow, "script.txt")) as f:
            cases["bootstrap_krt_t"] = f.read().replace("data.csv", "bootstrap_krt_t.csv")

    for name, text in cases.items():
        with open(os.path.join(out, name + ".txt"), "w") as f:
            f.write(text)
    with open(os.path.join(out, "tree4000"), "w") as f:
        f.write("tree_memory 4000\n")
    with open(os.path.join(out, "job1200"), "w") as f:
        f.write("job_memory 1200\n")


if __name__ == "__main__":
    main()
