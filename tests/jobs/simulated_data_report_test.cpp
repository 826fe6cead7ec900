/*
 * Checks how a simulated sample is reported: the true partition as memo lines, and the data as a
 * new genotype chart with panel fields to match. Both tests pass small hand-made partitions
 * straight to the writing functions, with no simulation run. The chart test starts from a larger,
 * filled chart with other field values, so anything left over from it shows.
 */
#include "jobs/simulated_data_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "table_fixture.h"
#include "test_support.h"

namespace tarnwell {
namespace {

using Lines = std::vector<std::string>;

TEST(WriteTruePartition, OneLinePerGroupWithFamilyWhenGiven) {
    const partition_type truth = make_partition({{1, 2, 3}, {4, 5, 6}, {7}});
    // Indexed by group number with a filler at 0: groups 1 and 2 belong to family 1, group 3 to
    // family 2.
    const IntegerArray families{0, 1, 1, 2};
    Workspace ws;
    write_true_partition(ws, truth, &families);
    // Without families the same lines appear with no HSG part.
    write_true_partition(ws, truth, nullptr);
    EXPECT_EQ(ws.memo.lines(),
              (Lines{"True Partition =", "(1) 1 2 3 HSG 1", "(2) 4 5 6 HSG 1", "(3) 7 HSG 2",
                     "True Partition =", "(1) 1 2 3", "(2) 4 5 6", "(3) 7"}));
}

TEST(WriteSimulatedChart, DataGroupsFamiliesAndRangesReplaceTheChart) {
    Workspace ws;
    // An earlier chart, wider and longer, with labels and an estimate.
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 8; ++c) ws.genotype_chart.set_cell(c, r, "old");
    // These values differ from the ones expected below (0, 0 and 7), so each field must really be
    // rewritten.
    ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, "7");
    ws.panel.set_text(Opt::IndivLabelsInColumnsTo, "7");
    ws.panel.set_text(Opt::EstimatedSgLabelsInColumn, "8");

    // Three individuals at two loci; groups {1, 3} and {2} of families 1 and 2.
    const dna_type table =
        testing_tables::make_table({{{1, 2}, {5, 9}}, {{3, 3}, {7, 8}}, {{2, 4}, {5, 5}}});
    write_simulated_chart(ws, table, make_partition({{1, 3}, {2}}), IntegerArray{0, 1, 2});
    mark_chart_simulated(ws);

    const GridModel& g = ws.genotype_chart;
    // One label column, two per locus for two loci, two group columns and one for the estimate: 1
    // + 4 + 2 + 1 = 8.
    EXPECT_EQ(g.col_count(), 8);  // columns 0..7
    EXPECT_EQ(g.row_count(), 4);  // rows 0..3
    EXPECT_EQ(g.snapshot(), (std::vector<std::vector<std::string>>{
                                {"", "L 1a", "L 1b", "L 2a", "L 2b", "GrId1", "GrId2", "EGrID"},
                                {"1", "1", "2", "5", "9", "1", "1", ""},
                                {"2", "3", "3", "7", "8", "2", "2", ""},
                                {"3", "2", "4", "5", "5", "1", "1", ""}}));
    const PanelModel& p = ws.panel;
    // The ranges follow the new layout: genotypes in 1 to 4, groups in 5 to 6, estimate in 7. The
    // row and column boxes leave out index 0, hence 3 and 7 against counts of 4 and 8.
    const std::pair<Opt, const char*> boxes[] = {
        {Opt::IndivLabelsInColumnsFrom, "0"},  {Opt::IndivLabelsInColumnsTo, "0"},
        {Opt::GroupLabelsInColumnsFrom, "5"},  {Opt::GroupLabelsInColumnsTo, "6"},
        {Opt::GenotypesInColumnsFrom, "1"},    {Opt::GenotypesInColumnsTo, "4"},
        {Opt::EstimatedSgLabelsInColumn, "7"}, {Opt::GenotypesInRowsFrom, "1"},
        {Opt::GenotypesInRowsTo, "3"},         {Opt::GenotypeRows, "3"},
        {Opt::GenotypeColumns, "7"},           {Opt::GenotypeGridTitle, "Simulated Data"},
    };
    for (const auto& [id, text] : boxes) EXPECT_EQ(p.text(id), text) << option_info(id).caption;
}

}  // namespace
}  // namespace tarnwell
