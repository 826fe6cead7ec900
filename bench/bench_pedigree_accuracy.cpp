// Accuracy and time of the pedigree command on simulated three-generation
// samples (a fifth founders, two generations of disjoint random couples, 10
// equally frequent alleles, sex unknown, the true frequencies given): one
// line per run, "N loci set errors ages search right of seconds", where
// right counts the individuals whose parent pair (founders: none) is the
// true one. Runs the command as a user would, through its files.
//   bench_pedigree_accuracy N LOCI SET ERRORS(0|1) AGES(0|1) best|literal THREADS
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "../tests/multigen/pedigree_sim.h"
#include "multigen/pedigree_command.h"

using namespace tarnwell;

int main(int argc, char** argv) {
    if (argc != 8) {
        std::cerr << "usage: bench_pedigree_accuracy N LOCI SET ERRORS AGES best|literal THREADS\n";
        return 2;
    }
    const int32_t n = std::stoi(argv[1]), loci = std::stoi(argv[2]);
    const unsigned set = static_cast<unsigned>(std::stoi(argv[3]));
    const bool errors = std::stoi(argv[4]) != 0, ages = std::stoi(argv[5]) != 0;
    const std::string search = argv[6], threads = argv[7];
    const unsigned seed = 1000u * static_cast<unsigned>(n) + 10u * static_cast<unsigned>(loci) + set;
    pedigree_sim::Sample s = pedigree_sim::simulate(n, loci, 10, seed);
    if (errors) pedigree_sim::add_errors(s, 0.01, 10, seed + 7);

    char dir_template[] = "/tmp/tarnwell_pedigree_bench.XXXXXX";
    const std::filesystem::path dir = mkdtemp(dir_template);
    const std::string chart = (dir / "chart.dat").string(), freqs = (dir / "freqs.txt").string();
    const std::string ages_file = (dir / "ages.csv").string(), out_file = (dir / "out.csv").string();
    pedigree_sim::write_files(s, chart, freqs);
    std::vector<std::string> args = {"--pedigree", chart, "--frequencies", freqs, "--seed",
                                     std::to_string(seed), "--threads", threads};
    if (search == "literal") {
        args.push_back("--literal");
    } else {
        args.insert(args.end(), {"--output", out_file});
        // Extra options for the default search, e.g. to try its settings.
        if (const char* extra = std::getenv("PEDIGREE_BENCH_OPTIONS")) {
            std::istringstream words(extra);
            for (std::string w; words >> w;) args.push_back(w);
        }
        if (ages) {
            pedigree_sim::write_ages(s, ages_file);
            args.insert(args.end(), {"--ages", ages_file});
        }
    }
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const int status = run_pedigree_command(args, out, err);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        std::cerr << err.str();
        return 1;
    }
    // Both outputs give individual, parent 1, parent 2 first.
    std::istringstream text(search == "literal" ? out.str() : [&] {
        std::ifstream f(out_file);
        std::stringstream b;
        b << f.rdbuf();
        return b.str();
    }());
    std::string line;
    if (search != "literal") std::getline(text, line);
    int32_t right = 0;
    for (int32_t i = 1; i <= n && std::getline(text, line); ++i) {
        // Blanks or commas; an empty CSV cell is an unknown parent.
        std::vector<std::string> cells(1);
        for (char c : line) {
            if (c == ',' || (c == ' ' && search == "literal"))
                cells.emplace_back();
            else
                cells.back() += c;
        }
        const std::vector<int32_t> parents = {cells[1].empty() ? 0 : std::stoi(cells[1]),
                                              cells[2].empty() ? 0 : std::stoi(cells[2])};
        int32_t p = parents[0], q = parents[1];
        if (p > q) std::swap(p, q);
        Pair truth = s.parents[i];
        if (truth.first > truth.second) std::swap(truth.first, truth.second);
        right += Pair{p, q} == truth ? 1 : 0;
    }
    std::filesystem::remove_all(dir);
    std::printf("%d %d %u %d %d %s %d %d %.2f\n", n, loci, set, errors ? 1 : 0, ages ? 1 : 0,
                search.c_str(), right, n, seconds);
    return 0;
}
