// Task (2) through Go: the memo and the generator after the job are the same
// for every thread count, also when the job is cancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "script/script_runner.h"
#include "shared_data.h"
#include "jobs/go_command.h"
#include "shell/option_table.h"
#include "sibgroups/krt_t.h"
#include "test_support.h"

namespace tarnwell {
namespace {

// What a run leaves behind for comparison. The seed is compared next to the memo because two runs
// could print the same lines and still leave the generator in different states.
struct JobResult {
    std::vector<std::string> memo;
    uint32_t seed_after = 0;
};

// The lines that carry clock readings are the same text for every run here.
std::vector<std::string> masked(std::vector<std::string> lines) {
    // The whole line is replaced by its head, not removed, so the number of lines and their
    // positions stay as they were and tests may count back from the end of the memo.
    for (auto& l : lines)
        for (const char* head : {"> Started at", "> Job completed at", "> Total time for", ">Script completed at"})
            if (l.rfind(head, 0) == 0) l = head;
    return lines;
}

// TARNWELL_EXAMPLES has to expand to a string literal, since it is joined with its neighbours at
// compile time.
const std::string kExampleChart =
    "open_genotype_chart " TARNWELL_EXAMPLES "/example_genotypes.txt\n"
    "indiv_labels_in_columns 1 to 1\n"
    "genotypes_in_columns 2 to 13\n";

// Writes a script of settings without a go, runs it, applies the texts to the panel and only then
// starts the job itself. The chart and the settings are pasted in as they are, so each must end
// its last line with a newline. A negative cancel_after means no cancel; 0 is a real value and
// cancels at the first chance.
JobResult run_bootstrap(int threads, const std::string& settings, int cancel_after = -1,
                        const std::vector<std::pair<Opt, std::string>>& texts = {},
                        const std::string& chart = kExampleChart) {
    const auto dir = fresh_test_dir("bootstrap_task");
    write_whole_file(dir / "job.txt",
                     chart +
                     "task 2\n"
                     "specify_random_seed true\n"
                     "random_seed_text 4242\n" +
                         settings);
    Workspace ws;
    ws.threads = threads;
    if (cancel_after >= 0) {
        // The hook is stored in the workspace it refers to, so the reference stays valid as long
        // as the hook does. It watches the replications bar: with cancel_after 5, the first call
        // that sees position 5 or more requests the cancel, and cancel_pending() keeps later calls
        // from repeating a request that still waits.
        ws.process_events = [&ws, cancel_after] {
            if (ws.progress.position(Bar::BootstrapReplications) >= cancel_after && !ws.cancel_pending())
                ws.request_cancel();
        };
    }
    // This only loads the settings. A failure here is reported with the script's own message,
    // apart from differences in the job's memo.
    const ScriptOutcome outcome = run_script(ws, (dir / "job.txt").string());
    EXPECT_EQ(outcome.end, ScriptEnd::Completed) << outcome.message;
    // Set after the script and before go, so these texts are the ones the job starts with.
    for (const auto& [id, text] : texts) ws.panel.set_text(id, text);
    go(ws);
    // The seed is read after go has returned, so it shows where the whole job left the generator.
    return JobResult{masked(ws.memo.lines()), ws.random.random_seed};
}

// KRT-T writes a memo line per estimate, so the replicates' lines must come in order.
TEST(BootstrapTask, SameMemoAndGeneratorForEveryThreadCount) {
    // Algorithm 2 is chosen for its enumeration lines, and all three modes are switched on so that
    // the order is checked across modes as well as within one.
    const std::string settings =
        "number_of_bootstrap_replications 12\nselect_enumeration_algorithm 2\n"
        "condition_on_alleles true\ncondition_on_genotypes true\nunconditional_bootstrap true\n";
    const JobResult serial = run_bootstrap(1, settings);
    // 39 lines: each of the three modes has 13, one more than its 12 replicates. The count is
    // taken on the serial memo only, since the parallel memos must equal it line for line.
    EXPECT_EQ(std::count_if(serial.memo.begin(), serial.memo.end(),
                            [](const std::string& l) { return l.rfind(">Triplet enumeration", 0) == 0; }),
              3 * 13);
    // The serial run is the reference. Two threads share the 12 replicates evenly, eight do not.
    for (int threads : {2, 8}) {
        const JobResult parallel = run_bootstrap(threads, settings);
        EXPECT_EQ(parallel.memo, serial.memo) << threads << " threads";
        EXPECT_EQ(parallel.seed_after, serial.seed_after) << threads << " threads";
    }
    // Three reports, then the end line and the completion lines.
    int titles = 0;
    // Each comparison adds 0 or 1, and a line can equal at most one of the titles, so the sum is
    // the number of title lines.
    for (const auto& l : serial.memo)
        titles += l == "> Condition on Alleles" || l == "> Condition on Genotypes" || l == "> Unconditional Bootstrap";
    EXPECT_EQ(titles, 3);
    ASSERT_GE(serial.memo.size(), 3u);
    // The size check before this keeps the unsigned subtraction from wrapping. A job that runs to
    // its end writes "> end" with a space, while a cancelled one writes ">end".
    EXPECT_EQ(serial.memo[serial.memo.size() - 3], "> end");
}

// Genotyping errors in the data: distances vary, error iterations write missing codes.
TEST(BootstrapTask, ReferenceDataWithErrorIterationsAlikeForEveryThreadCount) {
    REQUIRE_SHARED_DATA("colony_sim/offspring.csv");
    const std::string path = shared_data("colony_sim/offspring.csv");
    // The chart text ends with a newline because run_bootstrap puts "task 2" directly behind it.
    // Columns 1 to 40 hold two alleles per locus, thus 20 loci.
    const std::string chart = "open_genotype_chart " + path +
                              "\ngenotypes_in_columns 1 to 40\ngenotypes_in_rows 1 to 61\n";
    const std::string settings =
        "number_of_bootstrap_replications 8\nunconditional_bootstrap true\n"
        "use_missing_value true\nnumber_of_error_iterations 1\nmaximum_errors_per_locus 1\n";
    const JobResult serial = run_bootstrap(1, settings, -1, {}, chart);
    // Shows that a distance table was written at all; otherwise two memos without a report would
    // also compare equal.
    EXPECT_NE(std::find(serial.memo.begin(), serial.memo.end(), "(value,count,cumulative frequency)"),
              serial.memo.end());
    // Six threads for eight replicates, so the work cannot be split evenly.
    const JobResult parallel = run_bootstrap(6, settings, -1, {}, chart);
    EXPECT_EQ(parallel.memo, serial.memo);
    EXPECT_EQ(parallel.seed_after, serial.seed_after);
}

// Every replicate's estimate refined by likelihood, its moves scored on the pool.
TEST(BootstrapTask, RefinedEstimatesAlikeForEveryThreadCount) {
    REQUIRE_SHARED_DATA("colony_sim/offspring.csv");
    const std::string chart = "open_genotype_chart " + shared_data("colony_sim/offspring.csv") +
                              "\ngenotypes_in_columns 1 to 40\ngenotypes_in_rows 1 to 61\n";
    const std::string settings = "number_of_bootstrap_replications 6\nrefine_by_likelihood true\n";
    const JobResult serial = run_bootstrap(1, settings, -1, {}, chart);
    // The memo names the option when it is on. Without this check the comparison below would pass
    // just as well if the setting had been ignored and nothing refined.
    EXPECT_NE(std::find(serial.memo.begin(), serial.memo.end(), ">    Refine by Likelihood"), serial.memo.end());
    const JobResult parallel = run_bootstrap(5, settings, -1, {}, chart);
    EXPECT_EQ(parallel.memo, serial.memo);
    EXPECT_EQ(parallel.seed_after, serial.seed_after);
}

// The cancel comes at position 5 of 30. With several threads, replicates beyond the fifth may
// already be under way, and the equal memo and seed require that they leave no trace in the
// result.
TEST(BootstrapTask, CancelReportsTheReplicatesDoneAlikeForEveryThreadCount) {
    const std::string settings = "number_of_bootstrap_replications 30\nmissing_value_code 999\n";
    const JobResult serial = run_bootstrap(1, settings, 5);
    const auto& m = serial.memo;
    const auto it = std::find(m.begin(), m.end(), ">Task Cancelled");
    ASSERT_NE(it, m.end());
    // Four lines from the cancel line on keep it + 1, it + 2 and end - 3 inside the memo.
    ASSERT_GE(m.end() - it, 4);
    EXPECT_EQ(*(it + 1), "Cancelled, 5 result(s) available");
    EXPECT_EQ(*(it + 2), "> Condition on Alleles");
    // The completion lines follow the end line here too, hence the third line from the end.
    EXPECT_EQ(*(m.end() - 3), ">end");
    for (int threads : {2, 8}) {
        const JobResult parallel = run_bootstrap(threads, settings, 5);
        EXPECT_EQ(parallel.memo, serial.memo) << threads << " threads";
        EXPECT_EQ(parallel.seed_after, serial.seed_after) << threads << " threads";
    }
}

// With cancel_after 0 the hook's condition holds at its first call, as the bar's position is then
// already at least 0, so the cancel is requested before a replicate has been counted.
TEST(BootstrapTask, CancelDuringTheFirstEstimateReportsNoResult) {
    const JobResult serial = run_bootstrap(1, "number_of_bootstrap_replications 5\n", 0);
    const auto& m = serial.memo;
    const auto it = std::find(m.begin(), m.end(), ">Task Cancelled");
    ASSERT_NE(it, m.end());
    // Exactly six lines: the cancel line, the count, the title, the end line and two more after
    // it. A table for zero results would make the tail longer and fail here.
    ASSERT_EQ(m.end() - it, 6);
    EXPECT_EQ(*(it + 1), "Cancelled, 0 result(s) available");
    EXPECT_EQ(*(it + 2), "> Condition on Alleles");
    EXPECT_EQ(*(it + 3), ">end");
    const JobResult parallel = run_bootstrap(4, "number_of_bootstrap_replications 5\n", 0);
    EXPECT_EQ(parallel.memo, serial.memo);
    EXPECT_EQ(parallel.seed_after, serial.seed_after);
}

// 18 individuals whose replicates' merge passes ran for minutes: a replicate
// meets KRT-T's work limit, with the limits a job has, and the job ends with
// its message within a second, alike for every thread count.
TEST(BootstrapTask, ARunawayReplicateEndsAtTheWorkLimit) {
    REQUIRE_SHARED_DATA("slow/bootstrap_krt_t/data.csv");
    // One memo per thread count, kept outside the loop so that the two can be compared after both
    // workspaces are gone.
    std::vector<std::vector<std::string>> memos;
    for (int threads : {1, 3}) {
        const auto dir = fresh_test_dir("bootstrap_runaway");
        // This script holds its own go, unlike those of run_bootstrap, so the job runs inside
        // run_script and its failure arrives as a failed job and through the error callback.
        write_whole_file(dir / "job.txt",
                         "open_genotype_chart " + shared_data("slow/bootstrap_krt_t/data.csv") +
                             "\ngenotypes_in_columns 1 to 6\ntask 2\nselect_enumeration_algorithm 2\n"
                             "unlimited_triplet_iterations F\nmaximum_triplet_iterations 4\n"
                             "use_missing_value T\nnumber_of_error_iterations 2\n"
                             "maximum_errors_per_locus 2\nnumber_of_bootstrap_replications 5\n"
                             "condition_on_alleles F\ncondition_on_genotypes T\n"
                             "specify_random_seed T\nrandom_seed_text 1325173014\ngo\n");
        Workspace ws;
        ws.threads = threads;
        std::vector<std::string> errors;
        ScriptOptions options;
        // The callback holds errors by reference, so the vector has to outlive the run_script call
        // below.
        options.on_job_error = [&errors](const std::string& m) { errors.push_back(m); };
        const ScriptOutcome outcome = run_script(ws, (dir / "job.txt").string(), options);
        EXPECT_EQ(outcome.failed_jobs, 1);
        // The whole vector is compared, so a second message, or a different one, fails as well as
        // none.
        EXPECT_EQ(errors, std::vector<std::string>{kKrtTStoppedMessage});
        memos.push_back(masked(ws.memo.lines()));
    }
    EXPECT_EQ(memos[0], memos[1]);
}

// The count 0 is put on the panel as text after the script. The end line must follow the title at
// once, with no table between them.
TEST(BootstrapTask, NoReplicateGivesTheTitleAlone) {
    const JobResult r =
        run_bootstrap(3, "", -1, {{Opt::NumberOfBootstrapReplications, "0"}});
    const auto it = std::find(r.memo.begin(), r.memo.end(), "> Condition on Alleles");
    ASSERT_NE(it, r.memo.end());
    EXPECT_EQ(*(it + 1), "> end");
}

// A script run on a fresh workspace: the memo, and the files it wrote.
struct ScriptRun {
    std::vector<std::string> memo;
    // Contents in the order of the names asked for: files[0] belongs to the first name.
    std::vector<std::string> files;
};

// Runs a script in two halves on one workspace, split before its first go, and reads back the
// files it exported. The exports are added at the end and so run after the job. The script must
// contain a go line: without one the second substr throws std::out_of_range. It must also end with
// a newline, as the export commands are appended directly.
ScriptRun run_with_exports(const std::string& script, int threads, const std::vector<std::string>& files,
                           const std::function<void(Workspace&)>& before_go = {}) {
    const auto dir = fresh_test_dir("family_support");
    std::string text = script;
    for (const std::string& f : files) {
        // The name up to its first dot picks the command: "support.csv" gives "export_support"
        // followed by the full path.
        const std::string word = f.substr(0, f.find('.'));
        text += "export_" + word + " " + (dir / f).string() + "\n";
    }
    // Setup ends just before go and rest begins with it, so before_go sees a workspace with all
    // settings made and the job not yet started.
    const size_t go_at = text.find("go\n");
    const std::string setup = text.substr(0, go_at), rest = text.substr(go_at);
    // Both halves share this workspace, so the chart and options from the setup are still there
    // when the job starts.
    Workspace ws;
    ws.threads = threads;
    write_whole_file(dir / "setup.txt", setup);
    EXPECT_EQ(run_script(ws, (dir / "setup.txt").string()).end, ScriptEnd::Completed);
    if (before_go) before_go(ws);
    write_whole_file(dir / "rest.txt", rest);
    const ScriptOutcome outcome = run_script(ws, (dir / "rest.txt").string());
    EXPECT_EQ(outcome.end, ScriptEnd::Completed) << outcome.message;
    ScriptRun run{masked(ws.memo.lines()), {}};
    // Read only after the second script has ended, since that is the one that writes them.
    for (const std::string& f : files) run.files.push_back(read_whole_file(dir / f));
    return run;
}

// The memo's shares of one table: the lines after its heading, up to the next
// line that is not a row.
std::vector<std::vector<std::string>> support_rows(const std::vector<std::string>& memo,
                                                   const std::string& heading, size_t from = 0) {
    // A missing heading gives an empty result, not a failure, so callers check the number of rows
    // before they index them.
    std::vector<std::vector<std::string>> rows;
    auto it = std::find(memo.begin() + static_cast<long>(from), memo.end(), heading);
    if (it == memo.end()) return rows;
    // A row is a line that starts with a digit, so an empty line, a title or the next heading ends
    // the table. The cast is needed because isdigit is undefined for negative char values.
    for (++it; it != memo.end() && !it->empty() && std::isdigit(static_cast<unsigned char>((*it)[0])); ++it) {
        std::vector<std::string> cells;
        std::istringstream in(*it);
        // Cells are split at white space, so a family row of four values gives four strings.
        for (std::string c; in >> c;) cells.push_back(c);
        rows.push_back(cells);
    }
    return rows;
}

// The caller puts the line that opens the chart in front. The closing go is where run_with_exports
// cuts. Two modes are on, so tables and export blocks are expected twice.
const std::string kShrimpSupport =
    "genotypes_in_rows 1 to 59\ngenotypes_in_columns 1 to 14\nuse_missing_value true\n"
    "missing_value_code 999\ntask 2\nnumber_of_bootstrap_replications 20\n"
    "specify_random_seed true\nrandom_seed_text 7\ncondition_on_alleles true\n"
    "unconditional_bootstrap true\noutput_family_support true\ngo\n";

// The shrimp larvae: the estimate bootstrapped is shown and kept for export,
// each mode's table is followed by its support, and memo and files are the
// same for every thread count.
TEST(BootstrapTask, FamilySupportOfShrimpDataAlikeForEveryThreadCount) {
    REQUIRE_SHARED_DATA("shrimp/offspring.csv");
    const std::string script = "open_genotype_chart " + shared_data("shrimp/offspring.csv") + "\n" + kShrimpSupport;
    const std::vector<std::string> files = {"support.csv", "distances.csv", "partition.csv"};
    const ScriptRun serial = run_with_exports(script, 1, files);
    const auto& m = serial.memo;
    // The estimate is shown once for the whole job, not once per mode, and its families stand
    // before the first mode's title.
    const auto estimate = std::find(m.begin(), m.end(), "Estimated Partition =");
    ASSERT_NE(estimate, m.end());
    EXPECT_EQ(std::count(m.begin(), m.end(), "Estimated Partition ="), 1);
    EXPECT_EQ(*(estimate + 14), "> Condition on Alleles");  // the 13 families, then the first mode
    EXPECT_EQ(std::count(m.begin(), m.end(), "(family,size,family_exact,family_whole)"), 2);
    // The search starts at the top of the memo, so this reads the first mode's table only: 13
    // rows, not 26.
    const auto families = support_rows(m, "(family,size,family_exact,family_whole)");
    ASSERT_EQ(families.size(), 13u);
    const auto individuals = support_rows(m, "(individual,family,individual_support)");
    ASSERT_EQ(individuals.size(), 59u);
    EXPECT_EQ(individuals[0][0], "1");

    // One line per individual and mode, the header first; the partition is task (2)'s.
    EXPECT_EQ(std::count(serial.files[0].begin(), serial.files[0].end(), '\n'), 1 + 2 * 59);
    // A match at position 0 pins the header and the first row to the start of the file. The two
    // commas after individual 1 enclose an empty label.
    EXPECT_EQ(serial.files[0].rfind("mode,individual,label,family,family_exact,family_whole,individual_support\n"
                                    "Condition on Alleles,1,,",
                                    0),
              0u);
    // The second mode's block reaches the last individual, 59.
    EXPECT_NE(serial.files[0].find("\nUnconditional Bootstrap,59,,"), std::string::npos);
    EXPECT_EQ(serial.files[1].rfind("mode,value,count,cumulative_frequency\nCondition on Alleles,", 0), 0u);
    EXPECT_NE(serial.files[1].find("\nUnconditional Bootstrap,"), std::string::npos);
    // The partition does not depend on the mode, so it has one header and 59 lines, where the
    // support file has 1 + 2 * 59 = 119.
    EXPECT_EQ(std::count(serial.files[2].begin(), serial.files[2].end(), '\n'), 1 + 59);

    for (int threads : {3, 8}) {
        const ScriptRun parallel = run_with_exports(script, threads, files);
        EXPECT_EQ(parallel.memo, serial.memo) << threads << " threads";
        EXPECT_EQ(parallel.files, serial.files) << threads << " threads";
    }
}

// Simulated families of 8 (a single trial's chart), then one planted error:
// two members of the first family get alleles no parent has at the first
// locus, so the estimate holds them as a family of their own. Its replicates
// keep that family less often than any other, and its two members stay with
// it less often than anyone else stays with theirs.
TEST(BootstrapTask, FamilySupportOfAPlantedErrorIsTheWeakest) {
    // Two jobs in one text: the first go simulates 4 families of 8, 32 individuals with 6 loci in
    // columns 1 to 12, and the second bootstraps that chart with 100 replicates.
    const std::string simulate =
        "task 4\nsingle_trial true\nsimulation_type 3\nnumber_of_loci 6\nalleles_per_locus 6\n"
        "add_sibling_group_sizes 4 8\nnumber_of_bootstrap_replications 1\nspecify_random_seed true\n"
        "random_seed_text 7\ngo\n"
        "genotypes_in_columns 1 to 12\ngroup_labels_in_columns 0 to 0\ntask 2\n"
        "number_of_bootstrap_replications 100\nrandom_seed_text 11\noutput_family_support true\ngo\n";
    // set_cell takes the column first: columns 1 and 2 are the first locus, rows 1 and 2 the two
    // members. Both get the same pair 7 and 8, so they still fit each other.
    const auto plant = [](Workspace& ws) {
        for (int32_t row = 1; row <= 2; ++row) {
            ws.genotype_chart.set_cell(1, row, "7");
            ws.genotype_chart.set_cell(2, row, "8");
        }
    };
    // The first go only makes the chart; the planting comes before the second.
    const size_t second = simulate.find("genotypes_in_columns");
    const auto dir = fresh_test_dir("planted_error");
    write_whole_file(dir / "simulate.txt", simulate.substr(0, second));
    std::vector<ScriptRun> runs;
    for (int threads : {1, 4}) {
        Workspace ws;
        ws.threads = threads;
        ASSERT_EQ(run_script(ws, (dir / "simulate.txt").string()).end, ScriptEnd::Completed);
        plant(ws);
        // Drops the simulation's lines, so that the tables read and compared below come from the
        // bootstrap alone.
        ws.memo.clear();
        write_whole_file(dir / "bootstrap.txt", simulate.substr(second) +
                                                     "export_support " + (dir / "s.csv").string() + "\n");
        ASSERT_EQ(run_script(ws, (dir / "bootstrap.txt").string()).end, ScriptEnd::Completed);
        runs.push_back({masked(ws.memo.lines()), {read_whole_file(dir / "s.csv")}});
    }
    EXPECT_EQ(runs[1].memo, runs[0].memo);
    EXPECT_EQ(runs[1].files, runs[0].files);

    const auto& m = runs[0].memo;
    const auto families = support_rows(m, "(family,size,family_exact,family_whole)");
    const auto individuals = support_rows(m, "(individual,family,individual_support)");
    // 4 families of 8. The check also covers the fixed indexes used below.
    ASSERT_EQ(individuals.size(), 32u);
    // Cell 1 of an individual's row is its family number. It is looked up here because the number
    // given to the planted family is not fixed by the test.
    const std::string planted = individuals[0][1];
    ASSERT_EQ(individuals[1][1], planted) << "the two planted members share a family";
    // Shares are at most 1, so the minimum over the other families starts there and can only fall.
    double planted_exact = 0, planted_whole = 0, others_exact = 1, others_whole = 1;
    for (const auto& f : families) {
        ASSERT_EQ(f.size(), 4u);
        if (f[0] == planted) {
            EXPECT_EQ(f[1], "2");
            planted_exact = std::stod(f[2]);
            planted_whole = std::stod(f[3]);
        } else {
            others_exact = std::min(others_exact, std::stod(f[2]));
            others_whole = std::min(others_whole, std::stod(f[3]));
        }
    }
    // Compared with the smallest share among the other families, so the planted one must be
    // strictly below every one of them.
    EXPECT_LT(planted_exact, others_exact);
    EXPECT_LT(planted_whole, others_whole);
    double others_stay = 1;
    // Starts at index 2 to leave out the planted pair at 0 and 1, which are then each held against
    // the smallest value of the other 30.
    for (size_t i = 2; i < individuals.size(); ++i) others_stay = std::min(others_stay, std::stod(individuals[i][2]));
    for (size_t i = 0; i < 2; ++i) EXPECT_LT(std::stod(individuals[i][2]), others_stay);
}

// A single trial's bootstrap counts the support too (it shows its estimate
// as the trial does), alike for every thread count; with the option off
// nothing of it appears.
TEST(BootstrapTask, FamilySupportOfASingleTrialAndOff) {
    // 3 families of 5 and 2 of 3 make 21 individuals. Only the genotype mode is named, yet two
    // tables are expected, since the allele mode is on unless a script turns it off.
    const std::string script =
        "task 4\nsingle_trial true\nsimulation_type 3\nadd_sibling_group_sizes 3 5\n"
        "add_sibling_group_sizes 2 3\nnumber_of_bootstrap_replications 12\ncondition_on_genotypes true\n"
        "specify_random_seed true\nrandom_seed_text 3\noutput_family_support true\ngo\n";
    const ScriptRun serial = run_with_exports(script, 1, {"support.csv"});
    EXPECT_EQ(std::count(serial.memo.begin(), serial.memo.end(), "Estimated Partition ="), 1);
    EXPECT_EQ(std::count(serial.memo.begin(), serial.memo.end(), "(individual,family,individual_support)"), 2);
    // A header and 21 lines for each of the two modes: 43.
    EXPECT_EQ(std::count(serial.files[0].begin(), serial.files[0].end(), '\n'), 1 + 2 * 21);
    const ScriptRun parallel = run_with_exports(script, 5, {"support.csv"});
    EXPECT_EQ(parallel.memo, serial.memo);
    EXPECT_EQ(parallel.files, serial.files);

    std::string off = script;
    // 26 is the length of "output_family_support true", so the newline behind it stays and the go
    // line remains a line of its own.
    off.replace(off.find("output_family_support true"), 26, "output_family_support false");
    // The distances are exported here, since the support is switched off in this run.
    const ScriptRun without = run_with_exports(off, 1, {"distances.csv"});
    for (const std::string& line : without.memo) {
        EXPECT_NE(line, "(family,size,family_exact,family_whole)");
        EXPECT_NE(line, "(individual,family,individual_support)");
    }
}

// A cancel among the replicates: the support of those taken up follows the
// partial table, alike for every thread count.
TEST(BootstrapTask, FamilySupportOfTheReplicatesDoneAtACancel) {
    const std::string settings = "number_of_bootstrap_replications 30\noutput_family_support true\n";
    const JobResult serial = run_bootstrap(1, settings, 5);
    const auto& m = serial.memo;
    const auto it = std::find(m.begin(), m.end(), "Cancelled, 5 result(s) available");
    ASSERT_NE(it, m.end());
    // The search stops at the cancel line, so the estimate must have been shown before it.
    EXPECT_NE(std::find(m.begin(), it, "Estimated Partition ="), it);
    // Searching from the cancel line on makes sure that the tables found belong to the partial
    // report.
    const auto support = std::find(it, m.end(), "(family,size,family_exact,family_whole)");
    ASSERT_NE(support, m.end());
    EXPECT_NE(std::find(support, m.end(), "(individual,family,individual_support)"), m.end());
    // Shares of the five replicates taken up: multiples of 0.2.
    const auto rows = support_rows(m, "(family,size,family_exact,family_whole)",
                                   static_cast<size_t>(it - m.begin()));
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
        for (size_t k = 2; k < 4; ++k) {
            // Cells 2 and 3 are the two family shares. A share of 0.6 gives 3, while one taken
            // over 6 replicates, such as 0.5, gives 2.5 and fails. The tolerance allows for
            // rounding in the product.
            const double fifths = std::stod(row[k]) * 5;
            EXPECT_NEAR(fifths, std::round(fifths), 1e-9) << row[k];
        }
    // The number of replicates under way at the cancel can differ with the thread count; what is
    // reported may not.
    for (int threads : {2, 8}) {
        const JobResult parallel = run_bootstrap(threads, settings, 5);
        EXPECT_EQ(parallel.memo, serial.memo) << threads << " threads";
        EXPECT_EQ(parallel.seed_after, serial.seed_after) << threads << " threads";
    }
}

}  // namespace
}  // namespace tarnwell
