/*
 * Checks how the control panel's state becomes the record a job runs with. Values are set on a
 * PanelModel, and read_job_options combines them with the memory limits and a thread count into a
 * JobOptions. Most number texts are carried along as typed and raise their conversion error when a
 * job asks for the value, whereas the random seed is converted during the read. The task then
 * decides whether a chart is estimated, whether a bootstrap runs and how the missing value code is
 * used.
 */
#include "shell/job_options.h"

#include <gtest/gtest.h>

#include "shell/errors.h"
#include "shell/panel_model.h"

namespace tarnwell {
namespace {

TEST(IntOption, ConvertsOnceAndKeepsTheConversionErrorForItsReader) {
    EXPECT_EQ(IntOption("12").get(), 12);
    EXPECT_EQ(IntOption(" 7 ").get(), 7);
    EXPECT_EQ(IntOption("-3").get(), -3);
    // The last text is one more than the largest 32-bit signed integer.
    for (const char* bad : {"abc", "", "3e3", "2147483648"}) {
        const IntOption o(bad);
        EXPECT_FALSE(o.ok()) << bad;
        EXPECT_EQ(o.text(), bad);
        std::string expected;
        try {
            // The expected message comes from the plain conversion. If that did not throw,
            // expected would stay empty and the comparison below would fail.
            str_to_int(bad);
        } catch (const EConvertError& e) {
            expected = e.what();
        }
        try {
            o.get();
            ADD_FAILURE() << bad << ": no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

// The record's own defaults are the control panel's: a job on a fresh panel
// runs with exactly the defaults the estimator's tests construct.
TEST(JobOptions, AFreshPanelGivesTheRecordsDefaults) {
    const PanelModel p;
    EXPECT_EQ(read_job_options(p, MemoryLimits{}, 1), JobOptions{});
}

TEST(JobOptions, EveryControlReachesItsField) {
    PanelModel p;
    // Choices count from 0, so choice 3 is the fourth task, EvaluateBootstrap.
    p.set_choice(Opt::Task, 3);
    p.set_choice(Opt::SelectEnumerationAlgorithm, 2);
    p.set_choice(Opt::SimulationType, 0);
    // Switched on before Alleles goes off, so that one bootstrap mode stays selected throughout.
    p.set_checked(Opt::ConditionOnGenotypes, true);
    p.set_checked(Opt::ConditionOnAlleles, false);
    p.set_checked(Opt::SpecifyRandomSeed, true);
    p.set_text(Opt::RandomSeedText, "42");
    p.set_text(Opt::NumberOfBootstrapReplications, "7");
    p.set_text(Opt::NRepeatedTrials, "x");
    p.set_checked(Opt::SingleTrial, true);
    p.set_checked(Opt::OutputKrtList, true);
    p.set_checked(Opt::UseMissingValue, true);
    p.set_text(Opt::MissingValueCode, "007");
    p.set_spin_value(Opt::ReducedSearchDeletion, 2);
    const MemoryLimits limits{2000, 50, 8000};

    // A thread count of 0 is raised to 1, as checked below.
    const JobOptions o = read_job_options(p, limits, 0);
    EXPECT_EQ(o.task, Task::EvaluateBootstrap);
    EXPECT_EQ(o.algorithm, Algorithm::KrtMG);
    EXPECT_EQ(o.simulation_type, SimulationType::SampleFromChart);
    EXPECT_FALSE(o.bootstrap_modes.contains(bootstrap_mode::condition_on_alleles));
    EXPECT_TRUE(o.bootstrap_modes.contains(bootstrap_mode::condition_on_genotypes));
    EXPECT_FALSE(o.bootstrap_modes.contains(bootstrap_mode::unconditional_bootstrap));
    EXPECT_EQ(o.seed, 42);
    EXPECT_EQ(o.bootstrap_replications.get(), 7);
    // The text "x" did not stop the read above; the error appears only when the value is asked
    // for.
    EXPECT_THROW(o.repeated_trials.get(), EConvertError);
    EXPECT_TRUE(o.single_trial);
    EXPECT_TRUE(o.outputs.krt_list);
    EXPECT_EQ(o.reduced_search_deletion, 2);
    EXPECT_EQ(o.limits, limits);
    EXPECT_EQ(o.threads, 1);
    // Task (4) reads the code as an allele; the chart's text is kept as typed.
    EXPECT_EQ(o.missing_code(), std::nullopt);
    EXPECT_EQ(o.missing_value_code.text(), "007");

    // A bad seed makes the read itself throw, unlike the bad number of repeated trials.
    p.set_text(Opt::RandomSeedText, "1.5");
    EXPECT_THROW(read_job_options(p, limits, 4), EConvertError);
}

TEST(JobOptions, TaskRules) {
    EXPECT_TRUE(estimates_chart(Task::Estimate));
    EXPECT_TRUE(estimates_chart(Task::Bootstrap));
    EXPECT_FALSE(estimates_chart(Task::EvaluatePartition));
    EXPECT_FALSE(estimates_chart(Task::EvaluateBootstrap));
    EXPECT_TRUE(runs_bootstrap(Task::Bootstrap));
    EXPECT_TRUE(runs_bootstrap(Task::EvaluateBootstrap));
    EXPECT_FALSE(runs_bootstrap(Task::EvaluatePartition));
    EXPECT_EQ(mode_caption(bootstrap_mode::unconditional_bootstrap), "Unconditional Bootstrap");

    JobOptions o;
    o.use_missing_value = true;
    o.missing_value_code = "12";
    o.task = Task::Bootstrap;
    // The same kind of text that gave no code under EvaluateBootstrap is converted to a number
    // under Bootstrap.
    EXPECT_EQ(o.missing_code(), 12);
    o.missing_value_code = "x";
    EXPECT_THROW(o.missing_code(), EConvertError);
}

}  // namespace
}  // namespace tarnwell
