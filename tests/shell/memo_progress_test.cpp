/*
 * Checks the two models behind the job display: a memo that stores lines and a set of progress
 * bars. The memo passes each appended line to its observers and reports a clear separately. A bar
 * is set up with minimum, maximum, step and position, and then moved by steps or set directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/memo_model.h"
#include "shell/progress_model.h"

namespace tarnwell {
namespace {

TEST(MemoModel, KeepsLinesExactlyAndTellsObservers) {
    MemoModel m;
    std::vector<std::string> seen;
    int clears = 0;
    m.add_observer([&](const std::string& l) { seen.push_back(l); }, [&] { ++clears; });
    m.add_observer([](const std::string&) {});  // no clear observer
    m.append("> Job started");
    m.append(">    Single Trial ");
    m.append("");
    EXPECT_EQ(m.lines(), (std::vector<std::string>{"> Job started", ">    Single Trial ", ""}));
    EXPECT_EQ(seen, m.lines());
    m.clear();
    // Clearing must also cope with the second observer, which gave no callback for it.
    EXPECT_EQ(m.size(), 0u);
    EXPECT_EQ(clears, 1);
}

TEST(ProgressModel, StepWrapsToMinimumPastTheMaximum) {
    ProgressModel p;
    p.set_bar(Bar::PartitionLeft, 0, 3, 1, 0);
    p.step_it(Bar::PartitionLeft);
    p.step_it(Bar::PartitionLeft);
    p.step_it(Bar::PartitionLeft);
    EXPECT_EQ(p.position(Bar::PartitionLeft), 3);
    p.step_it(Bar::PartitionLeft);
    EXPECT_EQ(p.position(Bar::PartitionLeft), 0);
    // From 5 a step of 10 reaches 15; the next would reach 25, past 20, so the bar returns to its
    // minimum of 5, not to 0.
    p.set_bar(Bar::KrtListTrim, 5, 20, 10, 5);
    p.step_it(Bar::KrtListTrim);
    EXPECT_EQ(p.position(Bar::KrtListTrim), 15);
    p.step_it(Bar::KrtListTrim);
    EXPECT_EQ(p.position(Bar::KrtListTrim), 5);
    // Other bars are untouched.
    EXPECT_EQ(p.position(Bar::PartitionRight), 0);
}

TEST(ProgressModel, PositionsStayInRangeAndRowsStartOn) {
    ProgressModel p;
    p.set_bar(Bar::SimulationTrials, 0, 50, 1, 0);
    p.set_position(Bar::SimulationTrials, 70);
    EXPECT_EQ(p.position(Bar::SimulationTrials), 50);
    p.set_position(Bar::SimulationTrials, -3);
    EXPECT_EQ(p.position(Bar::SimulationTrials), 0);
    // The starting position is limited as well: 250 becomes 200.
    p.set_bar(Bar::BootstrapReplications, 0, 200, 1, 250);
    EXPECT_EQ(p.position(Bar::BootstrapReplications), 200);
    EXPECT_EQ(p.max(Bar::BootstrapReplications), 200);
    p.reset_positions();
    EXPECT_EQ(p.position(Bar::BootstrapReplications), 0);
    for (int r = 0; r < ProgressModel::kRows; ++r) EXPECT_TRUE(p.on(static_cast<ProgressRow>(r)));
    p.set_on(ProgressRow::KrtListTrim, false);
    EXPECT_FALSE(p.on(ProgressRow::KrtListTrim));
}

}  // namespace
}  // namespace tarnwell
