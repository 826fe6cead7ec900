// Whole jobs through Go, with one thread and with every core:
//   task (2): 200 replicates of the 100-individual bootstrap example;
//   task (3): 50 trials, task (4): 20 trials x 100 replicates (defaults otherwise).
//   bench_tasks --benchmark_filter='Task2'
// The memo of each run is checked against the one-thread run, line for line.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "jobs/workspace.h"
#include "script/script_runner.h"

namespace tarnwell {
namespace {

// Times whole jobs by writing a script to the temporary directory and passing it to run_script(),
// with one thread and with kCores. run_job() strips the clock lines from the memo, keeps the first
// memo under the job's name, and reports an error if a later thread count gives another one. The
// one-thread run is the reference because it is registered first; if a filter leaves it out, the
// first run that does take place serves instead.
std::string write_script(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("tarnwell_bench_" + name + ".txt");
    std::ofstream(path) << text;
    return path.string();
}

// Drops the lines that begin with one of the four heads, since they would differ between any two
// runs. rfind(head, 0) can match at position 0 only, so a line with the same words further in is
// kept.
std::vector<std::string> clockless(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& l) {
        for (const char* head : {"> Started at", "> Job completed at", "> Total time for", ">Script completed at"})
            if (l.rfind(head, 0) == 0) return true;
        return false;
    });
    return lines;
}

void run_job(benchmark::State& state, const std::string& name, const std::string& script) {
    // Static because each thread count is a separate call of run_job(), and the reference memo has
    // to outlive the first.
    static std::map<std::string, std::vector<std::string>> serial_memo;
    const int threads = static_cast<int>(state.range(0));
    const std::string path = write_script(name, script);
    std::vector<std::string> memo;
    for (auto _ : state) {
        // A new workspace per iteration, so the memo holds the lines of this run alone.
        Workspace ws;
        ws.threads = threads;
        const ScriptOutcome outcome = run_script(ws, path);
        if (outcome.end != ScriptEnd::Completed) state.SkipWithError(outcome.message.c_str());
        memo = clockless(ws.memo.lines());
    }
    // emplace() stores the memo only if the name is new. On the first call it becomes the
    // reference, and later calls get the stored one back for comparison.
    auto [it, first] = serial_memo.emplace(name, memo);
    if (!first && it->second != memo) state.SkipWithError("memo differs from the first thread count's");
    state.counters["threads"] = threads;
}

// TARNWELL_EXAMPLES has to be defined as a quoted string, as it is joined to the literals beside
// it at compile time.
const std::string kBootstrapChart = std::string("open_genotype_chart " TARNWELL_EXAMPLES "/bootstrap_genotypes.txt\n"
                                    "indiv_labels_in_columns 1 to 1\ngenotypes_in_columns 2 to 13\n");
// The memos can only be compared across thread counts because every job starts from the same seed.
const std::string kSeed = "specify_random_seed true\nrandom_seed_text 20261230\n";
const std::string kGroups = "add_sibling_group_sizes 4 6\nadd_sibling_group_sizes 3 5 4\nadd_sibling_group_sizes 6 3\n";

void Task2(benchmark::State& state) {
    run_job(state, "task2", kBootstrapChart + kSeed + "task 2\nnumber_of_bootstrap_replications 200\ngo\n");
}
void Task3(benchmark::State& state) {
    run_job(state, "task3", kGroups + kSeed + "task 3\nn_repeated_trials 50\ngo\n");
}
void Task4(benchmark::State& state) {
    run_job(state, "task4", kGroups + kSeed + "task 4\nn_repeated_trials 20\nnumber_of_bootstrap_replications 100\ngo\n");
}

// hardware_concurrency() may return 0 when the number is unknown, hence the lower limit of 1. The
// constant must stay above the registrations below, which read it during static initialisation.
const int kCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
// Wall-clock time is used because the main thread's processor time would leave out work done on
// other threads.
BENCHMARK(Task2)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Task3)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Task4)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace tarnwell

BENCHMARK_MAIN();
