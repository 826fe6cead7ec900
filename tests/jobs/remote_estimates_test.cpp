// Replicates and trials run in another process: what crosses is exact, and a
// job whose units come back out of order, some run here and some there, writes
// the memo and leaves the generator as a run on one thread does.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "shell/wire.h"
#include "charts/allele_table.h"
#include "resample/portable_unit.h"
#include "script/script_runner.h"
#include "shell/errors.h"
#include "shell/job_options.h"
#include "sibgroups/estimator_context.h"
#include "test_support.h"

namespace tarnwell {
namespace {

// Row 0 and entry 0 of each row are fillers, so individuals and alleles count from 1. Two loci of
// two alleles make 1 + 2 * 2 = 5 entries per row. The genotype index is derived from the table, so
// it is rebuilt once the rows are in place.
dna_type small_table() {
    dna_type t;
    t.individual_count = 3;
    t.locus_count = 2;
    t.table = {{0, 0, 0, 0, 0}, {0, 1, 2, 3, 3}, {0, 1, 1, 2, 4}, {0, 2, 5, 999, 999}};
    rebuild_genotype_index(t);
    return t;
}

TEST(PortableUnit, UnitOutcomeAndSettingsCrossUnchanged) {
    PortableUnit unit;
    unit.kind = PortableUnit::Kind::Trial;
    unit.further_estimates = 2;
    unit.table = std::make_shared<dna_type>(small_table());
    // Unit 0 is a filler, so two groups give the size of 3 expected below; member lists likewise
    // start with a filler 0.
    partition_type truth(1);
    truth.push_back(partitionunit{-12.5L, {0, 1, 3}});
    // 0.1 has no exact binary form, so a score that crossed as rounded text or in a narrower type
    // could come back changed. The exact comparison on the outcome's estimate would show it.
    truth.push_back(partitionunit{0.1L, {0, 2}});
    unit.reference = std::make_shared<const partition_type>(truth);

    const PortableUnit back = decode_unit(encode_unit(unit));
    EXPECT_EQ(back.kind, unit.kind);
    EXPECT_EQ(back.further_estimates, 2);
    // Neither flag was set above, so these two lines also pin their default of true.
    EXPECT_TRUE(back.needs_index);
    EXPECT_TRUE(back.return_table);
    EXPECT_EQ(back.table->table, unit.table->table);
    ASSERT_EQ(back.reference->size(), 3u);
    EXPECT_EQ((*back.reference)[1].score, -12.5L);
    EXPECT_EQ((*back.reference)[2].members, (arctype{0, 2}));
    EXPECT_FALSE(back.return_estimate);
    // The copy shares the table and the reference with the trial unit; just the fields that tell a
    // replicate apart are changed.
    PortableUnit replicate = unit;
    replicate.kind = PortableUnit::Kind::Replicate;
    replicate.further_estimates = 0;
    replicate.return_estimate = true;
    EXPECT_TRUE(decode_unit(encode_unit(replicate)).return_estimate);

    PortableOutcome o;
    o.failure = PortableFailure::UserError;
    o.message = "Maximum Partition List Size exceeded";
    // The empty second line must survive, since the receiver puts these lines into the memo as
    // they are.
    o.lines = {">Triplet enumeration", ""};
    o.answer.distance = 7;
    o.answer.further = {truth};
    o.answer.table_after = unit.table->table;
    const PortableOutcome ob = decode_outcome(encode_outcome(o));
    EXPECT_EQ(ob.failure, o.failure);
    EXPECT_EQ(ob.message, o.message);
    EXPECT_EQ(ob.lines, o.lines);
    EXPECT_EQ(ob.answer.distance, 7);
    ASSERT_EQ(ob.answer.further.size(), 1u);
    EXPECT_EQ(ob.answer.further[0][1].members, truth[1].members);
    EXPECT_EQ(ob.answer.table_after, o.answer.table_after);
    // The estimate was not filled in, and must arrive empty rather than as a partition holding
    // only the filler.
    EXPECT_TRUE(ob.answer.estimate.empty());
    o.answer.estimate = truth;  // a replicate's estimate, for the families' support
    const PortableOutcome oe = decode_outcome(encode_outcome(o));
    ASSERT_EQ(oe.answer.estimate.size(), 3u);
    EXPECT_EQ(oe.answer.estimate[1].members, truth[1].members);
    EXPECT_EQ(oe.answer.estimate[2].score, truth[2].score);

    // Every field away from its default: the record comes back whole.
    JobOptions s;
    s.task = Task::EvaluateBootstrap;
    s.algorithm = Algorithm::KrtMG;
    s.threads = 5;
    s.limits = MemoryLimits{77, 88, 99};
    s.seed = -4;
    s.bootstrap_modes = BootstrapModes{};
    s.bootstrap_modes.insert(bootstrap_mode::unconditional_bootstrap);
    s.reduced_search_deletion = 0;
    s.simulation_type = SimulationType::Zipf;
    s.missing_value_code = "-1";
    s.number_of_error_iterations = "2";
    // Text that is no number must not make the encoding or decoding fail. The error stays with the
    // field and is raised when get() is called, as the last check of this test shows.
    s.maximum_errors_per_locus = "x7";  // keeps its conversion error
    s.bootstrap_replications = "33";
    s.unlimited_triplet_iterations = false;
    s.use_suggested_settings = false;
    s.outputs.krt_list = true;
    s.outputs.labels_for_partition_summary = true;
    s.outputs.family_support = true;
    s.single_trial = true;
    s.use_missing_value = true;
    s.sample_size = "44";
    s.refine_by_likelihood = true;
    s.genotype_error_rate = 0.025L;
    s.refine_threshold = 3.5L;
    s.use_allele_chart_frequencies = true;
    auto f = std::make_shared<AlleleFrequencyTable>();
    // Locus 0 and entry 0 are fillers; locus 1 has codes 3 and 7 with frequencies 0.25 and 0.75,
    // which are exact in binary and can be compared with ==.
    f->codes = {{0}, {0, 3, 7}};
    f->frequencies = {{0}, {0, 0.25, 0.75}};
    s.refine_frequencies = f;
    JobOptions sb;
    int32_t tree_memory = 0;
    // The tree memory is no member of the settings record; it travels beside it and returns
    // through its own argument.
    decode_settings(encode_settings(s, 1234), sb, tree_memory);
    EXPECT_EQ(tree_memory, 1234);
    ASSERT_NE(sb.refine_frequencies, nullptr);
    EXPECT_EQ(sb.refine_frequencies->codes, f->codes);
    EXPECT_EQ(sb.refine_frequencies->frequencies, f->frequencies);
    // The contents were compared just above. Equality of the records looks at the pointer, so a
    // decoded copy would make them differ without this line.
    sb.refine_frequencies = s.refine_frequencies;  // the same table, not the same pointer
    EXPECT_TRUE(sb == s);
    EXPECT_THROW(sb.maximum_errors_per_locus.get(), EConvertError);
}

TEST(PortableUnit, CutMessagesAreRefused) {
    PortableUnit unit;
    unit.table = std::make_shared<dna_type>(small_table());
    unit.reference = std::make_shared<const partition_type>(1);
    std::vector<char> bytes = encode_unit(unit);
    // Cuts are tried at nothing, inside the first bytes, and one byte short of the end.
    for (size_t keep : {size_t{0}, size_t{3}, bytes.size() - 1}) {
        const std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_THROW(decode_unit(cut), std::runtime_error) << keep;
    }
    // A surplus byte is refused as well: decoding has to use up the message exactly.
    bytes.push_back(0);
    EXPECT_THROW(decode_unit(bytes), std::runtime_error);
}

TEST(PortableUnit, EachFailureComesBackAsItsOwnKind) {
    // Throws, converts the exception inside the handler, where it is still the current one, and
    // passes the outcome through the bytes. If nothing is thrown, a default outcome is returned,
    // and the checks below would then fail.
    auto outcome_of = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return decode_outcome(encode_outcome(outcome_of_current_exception()));
        }
        return PortableOutcome{};
    };
    const PortableOutcome user = outcome_of([] { throw UserError("bad chart"); });
    EXPECT_THROW(rethrow_outcome(user), UserError);
    EXPECT_THROW(rethrow_outcome(outcome_of([] { throw EConvertError("'x' is not a number"); })),
                 EConvertError);
    EXPECT_THROW(rethrow_outcome(outcome_of([] { throw Cancelled(); })), Cancelled);
    EXPECT_THROW(rethrow_outcome(outcome_of([] { throw std::bad_alloc(); })), std::bad_alloc);
    try {
        rethrow_outcome(user);
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "bad chart");
    }
    // A default outcome means success, so there is nothing to rethrow.
    EXPECT_NO_THROW(rethrow_outcome(PortableOutcome{}));
}

// Another process, played here: it takes every other unit offered (at most
// three at once), runs what it holds when asked, newest first, and answers
// through the same bytes a cluster sends.
class ElsewhereProcess : public RemoteEstimates {
public:
    void begin(const JobOptions& settings, int32_t tree_memory) override {
        int32_t tm = 0;
        // The settings are taken from the decoded bytes and not from the caller's object, so a
        // field lost on the way shows up as a different memo.
        decode_settings(encode_settings(settings, tree_memory), settings_, tm);
        context_ = std::make_unique<EstimatorContext>(settings_, tm);
        ++jobs;
    }
    bool offer(int64_t u, const PortableUnit& unit) override {
        // The count advances only while there is room. From an empty start, offers 0, 2 and 4 are
        // taken and 1 and 3 refused; later offers are then refused uncounted until a collect,
        // after which offer 5 is refused and 6 taken.
        if (held_.size() >= 3 || (offers_++ % 2) == 1) return false;
        held_.emplace_back(u, encode_unit(unit));
        return true;
    }
    void collect(const std::function<void(int64_t, PortableOutcome&&)>& take) override {
        // The list is moved out first, so a unit offered from within take would join a fresh list
        // and not the one being walked.
        auto held = std::move(held_);
        held_.clear();
        std::reverse(held.begin(), held.end());
        for (auto& [u, bytes] : held) {
            PortableOutcome o;
            // Memo lines produced by the unit go into this outcome instead of a memo. The pointer
            // refers to a local, so it is reset below before the outcome goes out of scope.
            context_->held_lines = &o.lines;
            try {
                o.answer = run_portable(*context_, decode_unit(bytes));
            } catch (...) {
                // Assigning the failure replaces the whole outcome, so the lines written before
                // the exception are set aside and put back.
                auto lines = std::move(o.lines);
                o = outcome_of_current_exception();
                o.lines = std::move(lines);
            }
            context_->held_lines = nullptr;
            ++ran;
            take(u, decode_outcome(encode_outcome(o)));
        }
    }
    int64_t capacity() const override { return 3; }
    void end() override { held_.clear(); }

    int jobs = 0;
    int ran = 0;

private:
    JobOptions settings_;
    std::unique_ptr<EstimatorContext> context_;
    std::vector<std::pair<int64_t, std::vector<char>>> held_;
    int64_t offers_ = 0;
};

// Cuts lines that carry a time down to their fixed beginning, so two runs can be compared. A
// search with rfind from position 0 matches at the start of the line only.
std::vector<std::string> masked(std::vector<std::string> lines) {
    for (auto& l : lines)
        for (const char* head : {"> Started at", "> Job completed at", "> Total time for", ">Script completed at"})
            if (l.rfind(head, 0) == 0) l = head;
    return lines;
}

struct JobRun {
    std::vector<std::string> memo;
    uint32_t seed_after = 0;
};

// Runs one complete job from a script with a fixed seed. The settings go before the final go
// command, and a null remote keeps all units in this process.
JobRun run_job(const std::string& settings, int threads, RemoteEstimates* remote) {
    const auto dir = fresh_test_dir("portable_unit");
    write_whole_file(dir / "job.txt",
                     "open_genotype_chart " TARNWELL_EXAMPLES "/example_genotypes.txt\n"
                     "indiv_labels_in_columns 1 to 1\ngenotypes_in_columns 2 to 13\n"
                     "add_sibling_group_sizes 3 5\nadd_sibling_group_sizes 2 4 3 2\n"
                     "specify_random_seed true\nrandom_seed_text 9191\n" +
                         settings + "go\n");
    Workspace ws;
    ws.threads = threads;
    ws.remote = remote;
    const ScriptOutcome outcome = run_script(ws, (dir / "job.txt").string());
    EXPECT_EQ(outcome.end, ScriptEnd::Completed) << outcome.message;
    return JobRun{masked(ws.memo.lines()), ws.random.random_seed};
}

TEST(PortableUnit, JobsWithUnitsElsewhereMatchOneThread) {
    const char* cases[] = {
        "task 2\nnumber_of_bootstrap_replications 9\ncondition_on_genotypes true\n",
        "task 2\nselect_enumeration_algorithm 2\nnumber_of_bootstrap_replications 6\n",
        "task 2\nnumber_of_bootstrap_replications 5\nrefine_by_likelihood true\n",
        "task 2\nnumber_of_bootstrap_replications 8\nunconditional_bootstrap true\n"
        "output_family_support true\n",
        "task 4\nsingle_trial true\nnumber_of_bootstrap_replications 6\noutput_family_support true\n",
        "task 3\nsimulation_type 3\nn_repeated_trials 10\n",
        "task 4\nsimulation_type 4\nn_repeated_trials 3\nnumber_of_bootstrap_replications 5\n"
        "unconditional_bootstrap true\noutput_bootstrap_plot_xy_data true\n",
        "task 4\nn_repeated_trials 3\nnumber_of_bootstrap_replications 4\n"
        "use_missing_value true\nnumber_of_error_iterations 1\nmaximum_errors_per_locus 1\n",
    };
    for (const char* settings : cases) {
        const JobRun alone = run_job(settings, 1, nullptr);
        // Equal memos would also pass if the support listing were missing from both, so its
        // heading is looked for in the one-thread memo.
        if (std::string(settings).find("output_family_support") != std::string::npos) {
            EXPECT_NE(std::find(alone.memo.begin(), alone.memo.end(), "(individual,family,individual_support)"),
                      alone.memo.end())
                << settings;
        }
        for (int threads : {1, 3}) {
            // A new helper for each run restarts the pattern of accepted offers and the counters.
            ElsewhereProcess elsewhere;
            const JobRun shared = run_job(settings, threads, &elsewhere);
            EXPECT_EQ(shared.memo, alone.memo) << settings << threads << " threads";
            EXPECT_EQ(shared.seed_after, alone.seed_after) << settings << threads << " threads";
            EXPECT_GE(elsewhere.jobs, 1) << settings;
            // Without a unit run by the helper, the comparison would say nothing about remote
            // work.
            EXPECT_GT(elsewhere.ran, 0) << settings;
        }
    }
}

}  // namespace
}  // namespace tarnwell
