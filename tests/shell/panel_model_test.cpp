/*
 * Checks the option panel's model through its public calls. compute_enable_flags maps task,
 * algorithm, simulation type and the single-trial box to numbered flags, and PanelModel holds the
 * control values, applies its rules on a change and then reports to observers. The flag table is
 * pinned first on the bare function; the later tests each start from a fresh model, change it
 * through the setters and read back values, flags and group states. The last one reads while a
 * second thread writes.
 */
#include "shell/panel_model.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace tarnwell {
namespace {

// Lists the numbers of the set flags, so a table row names just those that are on and a mismatch
// prints as two short sets. Flag numbers are one-based; index 0 is not read.
std::set<int> on_flags(const EnableFlags& f) {
    std::set<int> s;
    for (int i = 1; i <= 14; ++i)
        if (f[i]) s.insert(i);
    return s;
}

// task, algorithm and simulation type zero-based, as the controls hold them.
TEST(EnableFlags, Combinations) {
    struct Case {
        int task, algorithm, sim_type;
        bool single;
        std::set<int> flags;
    };
    // The rows add up from separate parts. Algorithm 1 adds flag 3 and algorithm 2 adds flag 2;
    // for tasks 2 and 3, type 0 adds 12 and types 2 and 3 add 13 and 14. So {3, 2, 3, true} has 1,
    // 8 and 11 from the task, 2 from the algorithm, 13 and 14 from the type, and 4 to 7, 9 and 10
    // from the single trial.
    const Case cases[] = {
        {0, 0, 2, false, {4, 5, 6, 7, 9, 10}},  // start-up state
        {0, 1, 2, false, {3, 4, 5, 6, 7, 9, 10}},
        {0, 2, 2, false, {2, 4, 5, 6, 7, 9, 10}},
        {0, 0, 0, true, {4, 5, 6, 7, 9, 10}},  // single trial matters only for simulations
        {1, 0, 2, false, {1}},
        {1, 0, 2, true, {1}},
        {1, 2, 0, false, {1, 2}},
        {2, 0, 0, false, {11, 12}},
        {2, 0, 1, false, {11}},  // type (2) enables none of the three captions
        {2, 0, 2, false, {11, 13, 14}},
        {2, 0, 3, false, {11, 13, 14}},
        {2, 0, 0, true, {4, 5, 6, 7, 9, 10, 11, 12}},
        {2, 0, 1, true, {4, 5, 6, 7, 9, 10, 11}},
        {2, 1, 2, true, {3, 4, 5, 6, 7, 9, 10, 11, 13, 14}},
        {3, 0, 2, false, {1, 8, 11, 13, 14}},
        {3, 0, 1, false, {1, 8, 11}},
        {3, 0, 0, true, {1, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {3, 2, 3, true, {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(on_flags(compute_enable_flags(c.task, c.algorithm, c.sim_type, c.single)), c.flags)
            << "task " << c.task << " alg " << c.algorithm << " sim " << c.sim_type << " single "
            << c.single;
}

TEST(PanelModel, StartUpStateAndDefaults) {
    PanelModel p;
    EXPECT_EQ(p.choice(Opt::Task), 0);
    EXPECT_EQ(p.choice(Opt::SimulationType), 2);
    EXPECT_TRUE(p.checked(Opt::ConditionOnAlleles));
    EXPECT_FALSE(p.checked(Opt::SingleTrial));
    EXPECT_EQ(p.text(Opt::RandomSeedText), "1234567890");
    EXPECT_EQ(p.text(Opt::CancelCaption), "Cancel");
    EXPECT_EQ(p.spin_value(Opt::ReducedSearchDeletion), 1);

    // Group state is looked up by the group's caption, so these strings have to match the model's
    // captions exactly.
    for (const char* g : {"Bootstrap Options", "KRT Algorithm Options", "Triplet Enumeration Options",
                          "Simulation Type", "Sample From Individuals", "Frequency Properties",
                          "Sibling Group Sizes"})
        EXPECT_FALSE(p.group_enabled(g)) << g;
    EXPECT_FALSE(p.enabled(Opt::OutputBootstrapPlotXyData));
    for (Opt o : {Opt::OutputGenotypeErrorScreen, Opt::OutputAlternativeSgAssignments,
                  Opt::OutputNonexcludedHsgs, Opt::OutputNonexcludedParents, Opt::OutputKrtList,
                  Opt::UseLabelsForPartitionSummary})
        EXPECT_TRUE(p.enabled(o)) << option_info(o).caption;
    // Controls inside a greyed group stay usable.
    EXPECT_TRUE(p.enabled(Opt::SingleTrial));
    EXPECT_TRUE(p.enabled(Opt::NumberOfBootstrapReplications));
    EXPECT_TRUE(p.group_enabled("Output Options"));
}

TEST(PanelModel, EnablingRuleFollowsEveryChange) {
    PanelModel p;
    // Algorithm 0 and type 2 still stand from start-up, so this gives the table row {3, 0, 2,
    // false}.
    p.set_choice(Opt::Task, 3);
    EXPECT_EQ(on_flags(p.enable_flags()), (std::set<int>{1, 8, 11, 13, 14}));
    EXPECT_TRUE(p.enabled(Opt::OutputBootstrapPlotXyData));
    EXPECT_FALSE(p.enabled(Opt::OutputKrtList));
    // For task 3 a single trial adds flags 4 to 7, 9 and 10, and the KRT list output becomes
    // usable with them.
    p.set_checked(Opt::SingleTrial, true);
    EXPECT_TRUE(p.enabled(Opt::OutputKrtList));
    // Type 0 trades flags 13 and 14 for flag 12, so one group opens as the other closes.
    p.set_choice(Opt::SimulationType, 0);
    EXPECT_TRUE(p.group_enabled("Sample From Individuals"));
    EXPECT_FALSE(p.group_enabled("Frequency Properties"));
    p.set_choice(Opt::SelectEnumerationAlgorithm, 1);
    EXPECT_TRUE(p.group_enabled("Triplet Enumeration Options"));
    // The steps have led to task 3, algorithm 1, type 0 and single trial on. Equality with the
    // bare function shows that no flag is left over from an earlier step.
    EXPECT_EQ(p.enable_flags(), compute_enable_flags(3, 1, 0, true));
    // A disabled check box keeps its state and can still be set by the program.
    p.set_checked(Opt::OutputBootstrapPlotXyData, true);
    p.set_choice(Opt::Task, 0);
    EXPECT_TRUE(p.checked(Opt::OutputBootstrapPlotXyData));
    EXPECT_FALSE(p.enabled(Opt::OutputBootstrapPlotXyData));
}

TEST(PanelModel, BootstrapModeRuleKeepsOneModeOn) {
    PanelModel p;
    // Alone, "Condition on Alleles" cannot be turned off.
    p.set_checked(Opt::ConditionOnAlleles, false);
    EXPECT_TRUE(p.checked(Opt::ConditionOnAlleles));
    // With another mode on it can.
    p.set_checked(Opt::UnconditionalBootstrap, true);
    // Order matters: the unconditional mode has to be on before this call, or the rule would put
    // the box straight back.
    p.set_checked(Opt::ConditionOnAlleles, false);
    EXPECT_FALSE(p.checked(Opt::ConditionOnAlleles));
    EXPECT_TRUE(p.checked(Opt::UnconditionalBootstrap));
    EXPECT_FALSE(p.checked(Opt::ConditionOnGenotypes));
    // Turning the last mode off brings "Condition on Alleles" back.
    p.set_checked(Opt::UnconditionalBootstrap, false);
    EXPECT_TRUE(p.checked(Opt::ConditionOnAlleles));
    // Any combination with a mode on stays as set.
    p.set_checked(Opt::ConditionOnGenotypes, true);
    // The modes do not exclude each other. "Condition on Alleles" is still on from the step
    // before, so all three end up on.
    p.set_checked(Opt::UnconditionalBootstrap, true);
    EXPECT_TRUE(p.checked(Opt::ConditionOnAlleles));
    EXPECT_TRUE(p.checked(Opt::ConditionOnGenotypes));
    EXPECT_TRUE(p.checked(Opt::UnconditionalBootstrap));
}

TEST(PanelModel, ObserversSeeEachChangeOnceAndNotUnchangedValues) {
    PanelModel p;
    std::vector<Opt> seen;
    // The observer stays registered for the whole test, so seen also collects the later changes
    // until it is cleared.
    p.add_observer([&](Opt id) { seen.push_back(id); });
    p.set_text(Opt::SampleSize, "10");  // unchanged
    p.set_checked(Opt::SingleTrial, false);
    p.set_choice(Opt::Task, 0);
    EXPECT_TRUE(seen.empty());
    p.set_text(Opt::SampleSize, "12");
    p.set_choice(Opt::Task, 1);
    EXPECT_EQ(seen, (std::vector<Opt>{Opt::SampleSize, Opt::Task}));
    // An observer sees the rules' result already applied and may read the model.
    bool flag1 = false;
    // This callback reads the model from inside a notification, so the setter must have finished
    // its update and must allow such a read before it calls observers.
    p.add_observer([&](Opt id) {
        if (id == Opt::Task) flag1 = p.enable_flags()[1];
    });
    p.set_choice(Opt::Task, 3);
    EXPECT_TRUE(flag1);
    // The rule's own correction is reported too.
    seen.clear();
    // The box ends where it began, yet observers must hear of it: a view that already shows it
    // cleared has to draw the tick again. The number of reports is left open, only their id is
    // fixed.
    p.set_checked(Opt::ConditionOnAlleles, false);
    ASSERT_FALSE(seen.empty());
    for (Opt o : seen) EXPECT_EQ(o, Opt::ConditionOnAlleles);
    EXPECT_TRUE(p.checked(Opt::ConditionOnAlleles));
}

TEST(PanelModel, SpinValuesStayInRangeAndNonNumbersReadAsMinimum) {
    PanelModel p;
    p.set_spin_value(Opt::ReducedSearchDeletion, 2);
    EXPECT_EQ(p.text(Opt::ReducedSearchDeletion), "2");
    EXPECT_EQ(p.spin_value(Opt::ReducedSearchDeletion), 2);
    // Values are stored as text and clamped on the way in: 7 is held as "2" here, and 0 below
    // becomes "1".
    p.set_spin_value(Opt::ReducedSearchDeletion, 7);
    EXPECT_EQ(p.text(Opt::ReducedSearchDeletion), "2");
    p.set_spin_value(Opt::GenotypeColWidth, 0);
    EXPECT_EQ(p.text(Opt::GenotypeColWidth), "1");
    // set_text takes any text, so the range is applied when the number is read: "abc" gives this
    // field's minimum, 2.
    p.set_text(Opt::GenotypeRows, "abc");
    EXPECT_EQ(p.spin_value(Opt::GenotypeRows), 2);
}

TEST(PanelModel, ReadsFromAnotherThreadWhileWritten) {
    PanelModel p;
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // The writer stores only non-empty numbers and the start-up text is not empty either,
            // so an empty read would mean a half-made change was seen.
            p.set_text(Opt::SampleSize, std::to_string(i));
            p.set_choice(Opt::Task, i % 4);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        std::string t = p.text(Opt::SampleSize);
        EXPECT_FALSE(t.empty());
        (void)p.enable_flags();
    }
    // The join comes before the final read, which makes "1999" the certain last value, and before
    // the model that the thread refers to is destroyed.
    writer.join();
    EXPECT_EQ(p.text(Opt::SampleSize), "1999");
}

}  // namespace
}  // namespace tarnwell
