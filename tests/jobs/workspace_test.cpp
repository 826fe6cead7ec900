#include "jobs/workspace.h"

#include <gtest/gtest.h>

#include "shell/errors.h"

namespace tarnwell {
namespace {

TEST(Workspace, LimitsInForceShowInTheSystemBoxes) {
    Workspace ws;
    ws.set_limits(MemoryLimits{4000, 5000, 7000});
    EXPECT_EQ(ws.limits, (MemoryLimits{4000, 5000, 7000}));
    EXPECT_EQ(ws.panel.text(Opt::TreeMem), "4000");
    EXPECT_EQ(ws.panel.text(Opt::MaxKrt), "5000");  // the box each construction reads
    EXPECT_EQ(ws.panel.text(Opt::MaxPartitionList), "7000");
}

TEST(Workspace, StartUpState) {
    Workspace ws;
    EXPECT_EQ(ws.panel.text(Opt::TreeMem), "1000");
    EXPECT_EQ(ws.panel.text(Opt::MaxKrt), "3000");
    EXPECT_EQ(ws.panel.text(Opt::MaxPartitionList), "6000");

    for (GridModel* g : {&ws.genotype_chart, &ws.allele_chart}) {
        EXPECT_EQ(g->row_count(), 11);  // header row + 10 data rows
        EXPECT_EQ(g->col_count(), 9);   // header column + 8 data columns
        EXPECT_EQ(g->default_col_width(), 45);
    }
    for (Opt o : {Opt::GenotypeRows, Opt::AlleleRows}) EXPECT_EQ(ws.panel.text(o), "10");
    for (Opt o : {Opt::GenotypeColumns, Opt::AlleleColumns}) EXPECT_EQ(ws.panel.text(o), "8");
    for (Opt o : {Opt::GenotypeColWidth, Opt::AlleleColWidth}) EXPECT_EQ(ws.panel.text(o), "45");

    const GridModel& s = ws.sibling_group_sizes;
    ASSERT_EQ(s.row_count(), 101);
    ASSERT_EQ(s.col_count(), 7);
    const char* heads[] = {"N", "Gr1", "Gr2", "Gr3", "Gr4", "Gr5"};
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(s.cell(c, 0), heads[c - 1]);
    for (int r = 1; r <= 100; ++r) EXPECT_EQ(s.cell(0, r), std::to_string(r));
    EXPECT_EQ(s.cell(0, 0), "");
    EXPECT_EQ(s.cell(1, 1), "");

    EXPECT_EQ(ws.output_grid.col_count(), 20);
    EXPECT_EQ(ws.output_grid.row_count(), 20);
    EXPECT_EQ(ws.output_grid.default_col_width(), 36);

    EXPECT_EQ(ws.panel.enable_flags(), compute_enable_flags(0, 0, 2, false));
    EXPECT_LT(ws.random.random_seed, 86400000u);  // seeded from the clock
    EXPECT_EQ(ws.memo.size(), 0u);
    EXPECT_FALSE(ws.cancel_pending());
}

TEST(Workspace, OnBoxesReachTheProgressRows) {
    Workspace ws;
    ws.panel.set_checked(Opt::OnKrtListTrim, false);
    EXPECT_FALSE(ws.progress.on(ProgressRow::KrtListTrim));
    EXPECT_TRUE(ws.progress.on(ProgressRow::Partition));
    ws.panel.set_checked(Opt::OnKrtListTrim, true);
    EXPECT_TRUE(ws.progress.on(ProgressRow::KrtListTrim));
}

TEST(Workspace, CancelProtocol) {
    Workspace ws;
    int events = 0;
    ws.process_events = [&] { ++events; };
    EXPECT_NO_THROW(ws.cancel_check());
    EXPECT_EQ(events, 1);
    EXPECT_EQ(ws.memo.size(), 0u);

    ws.request_cancel();
    EXPECT_TRUE(ws.cancel_pending());
    EXPECT_EQ(ws.panel.text(Opt::CancelCaption), "<Cancel>");
    EXPECT_THROW(ws.cancel_check(), Cancelled);
    EXPECT_EQ(ws.memo.lines(), std::vector<std::string>{">Task Cancelled"});
    // The check clears the request it acted on.
    EXPECT_FALSE(ws.cancel_pending());
    EXPECT_EQ(ws.panel.text(Opt::CancelCaption), "Cancel");
    EXPECT_NO_THROW(ws.cancel_check());

    // A click that arrives while events are processed is seen by the same check.
    ws.process_events = [&] { ws.request_cancel(); };
    EXPECT_THROW(ws.cancel_check(), Cancelled);
    ws.process_events = nullptr;

    // Go's clear forgets a request made between jobs.
    ws.request_cancel();
    ws.clear_cancel();
    EXPECT_NO_THROW(ws.cancel_check());
    EXPECT_EQ(ws.memo.size(), 2u);

    // A cancel is not a job error: handlers of job errors do not catch it.
    EXPECT_FALSE((std::is_base_of_v<std::runtime_error, Cancelled>));
}

}  // namespace
}  // namespace tarnwell
