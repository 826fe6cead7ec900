/*
 * Runs estimate_partition on small hand-made genotype tables and checks what it leaves behind: the
 * partition, the genotype table it may change in place, and the memo and output grid of the
 * workspace. With error iterations, a construction can flag genotypes, which are overwritten with
 * the missing value 999 before the next construction runs on the changed table. The tests
 * therefore count constructions through the memo and compare tables as well as groups. The last
 * test instead reads a data file and holds the pipeline against direct calls of run_krt_g and
 * run_krt_t.
 */
#include "sibgroups/pipeline.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "jobs/workspace.h"
#include "sibgroups/krt_g.h"
#include "sibgroups/krt_t.h"
#include "krt_fixture.h"
#include "shared_data.h"

namespace tarnwell {
namespace {

using namespace testing_krt;

// Reading starts at column 1, because column 0 holds the number of the row, and stops at the first
// empty cell. A row whose cell 1 is empty gives an empty vector, and a gap hides whatever stands
// to its right.
std::vector<std::string> row_of(const GridModel& grid, int r) {
    std::vector<std::string> cells;
    for (int c = 1; c < grid.col_count() && !grid.cell(c, r).empty(); ++c) cells.push_back(grid.cell(c, r));
    return cells;
}

// The memo is the only trace of how often the table was partitioned. A line counts when it begins
// with the heading, since rfind with position 0 can match nowhere else; the tests that use this
// count all run KrtT.
int constructions(const Workspace& ws) {
    int n = 0;
    for (const auto& line : ws.memo.lines())
        if (line.rfind(">Triplet enumeration", 0) == 0) ++n;
    return n;
}

// A family of four whose fourth member carries a typing error at locus 2:
// (7,7) where its sibs show (3,3), (4,4) and (3,4).
const std::vector<std::vector<Genotype>> kOneError = {
    {{1, 2}, {3, 3}, {5, 6}},
    {{1, 2}, {4, 4}, {5, 6}},
    {{1, 2}, {3, 4}, {5, 6}},
    {{1, 2}, {7, 7}, {5, 6}},
};

JobOptions error_settings(Algorithm algorithm, std::string iterations,
                                 std::string max_errors) {
    JobOptions s;
    s.task = Task::Estimate;
    s.algorithm = algorithm;
    s.use_missing_value = true;
    s.missing_value_code = "999";
    // Both limits stay text, so a case can pass "-1" or "2147483647" just as an option would hold
    // it.
    s.number_of_error_iterations = std::move(iterations);
    s.maximum_errors_per_locus = std::move(max_errors);
    return s;
}

struct ErrorCase {
    const char* name;
    const char* iterations;
    const char* max_errors;
    bool show;
    // Showing the list can cost one construction more, as only the last one writes to the grid.
    // With two iterations allowed and an error found in the first, the second finds none and ends
    // the search: 2 hidden, 3 shown.
    int constructions;
    bool blanked;
    std::vector<std::vector<int32_t>> groups;
};

TEST(EstimatePartition, ErrorIterations) {
    const std::vector<ErrorCase> cases = {
        {"E = 0: one construction, no search", "0", "1", false, 1, false, {{1, 2, 3}, {4}}},
        {"E = 0 with the list shown", "0", "1", true, 1, false, {{1, 2, 3}, {4}}},
        {"error found, then none: ends after the second", "2", "1", false, 2, true, {{1, 2, 3, 4}}},
        {"error found, then none, shown: a third to show", "2", "1", true, 3, true, {{1, 2, 3, 4}}},
        {"nothing found: ends after the first", "2", "0", false, 1, false, {{1, 2, 3}, {4}}},
        {"nothing found, shown: one more to show", "2", "0", true, 2, false, {{1, 2, 3}, {4}}},
        {"a negative count searches nothing", "-1", "1", false, 1, false, {{1, 2, 3}, {4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        // A leftover from an earlier job, placed outside the cells this small result fills, so
        // only clearing the grid can remove it.
        ws.output_grid.set_cell(5, 5, "old");
        EstimatorContext ctx(error_settings(Algorithm::KrtT, c.iterations, c.max_errors), &ws);
        dna_type t = make_table(kOneError);
        partition_type p;
        estimate_partition(ctx, t, all_rows(t.individual_count), c.show, p);
        EXPECT_EQ(constructions(ws), c.constructions);
        EXPECT_EQ(groups_of(p), c.groups);
        // Individuals and columns count from 1, and locus l takes columns 2l-1 and 2l, so
        // individual 4 at locus 2 sits in columns 3 and 4. Both alleles must be blanked together.
        EXPECT_EQ(t.table[4][3], c.blanked ? 999 : 7);
        EXPECT_EQ(t.table[4][4], c.blanked ? 999 : 7);
        EXPECT_EQ(t.table[4][1], 1);  // other loci untouched
        // The index describes the table as it now is.
        dna_type fresh = t;
        // Blanking changes genotypes, so an index built beforehand would be stale. Rebuilding on a
        // copy gives the expected index without repairing the one under test.
        rebuild_genotype_index(fresh);
        EXPECT_EQ(t.genotype_list, fresh.genotype_list);
        EXPECT_EQ(t.genotype_of_individual, fresh.genotype_of_individual);
        // The grid is cleared first; the last construction lists its KRT.
        EXPECT_EQ(ws.output_grid.cell(5, 5), "");
        if (c.show) {
            // Once (7,7) is blanked, individual 4 no longer conflicts with its sibs and joins
            // their row; otherwise the row stops at 3.
            const std::vector<std::string> want =
                c.blanked ? std::vector<std::string>{"1", "2", "3", "4"}
                          : std::vector<std::string>{"1", "2", "3"};
            EXPECT_EQ(row_of(ws.output_grid, 1), want);
        } else {
            EXPECT_EQ(ws.output_grid.cell(1, 1), "");
        }
    }
}

// Iteration 1 flags 3 and 5 at locus 1 and 2 at locus 2; only with those
// blanked does 6 show its error at locus 2.
const std::vector<std::vector<Genotype>> kTwoRounds = {
    {{2, 3}, {4, 4}, {1, 6}}, {{2, 3}, {4, 5}, {1, 6}}, {{1, 3}, {4, 4}, {3, 6}},
    {{1, 6}, {2, 6}, {1, 2}}, {{1, 3}, {2, 6}, {2, 3}}, {{3, 6}, {5, 6}, {2, 3}},
};

TEST(EstimatePartition, ErrorsFoundInEveryIteration) {
    struct C {
        const char* iterations;
        int constructions;
        std::vector<std::pair<int, int>> blanked;  // (individual, locus)
        std::vector<std::vector<int32_t>> groups;
    };
    // One iteration blanks three genotypes and leaves 6 apart; the second, working on that table,
    // blanks 6 at locus 2 and joins all six. The shown list adds one construction to each count.
    for (const C& c : std::vector<C>{
             {"1", 2, {{3, 1}, {5, 1}, {2, 2}}, {{1, 2, 3, 4, 5}, {6}}},
             {"2", 3, {{3, 1}, {5, 1}, {2, 2}, {6, 2}}, {{1, 2, 3, 4, 5, 6}}},
         }) {
        SCOPED_TRACE(c.iterations);
        Workspace ws;
        EstimatorContext ctx(error_settings(Algorithm::KrtT, c.iterations, "1"), &ws);
        dna_type t = make_table(kTwoRounds);
        const dna_type before = t;
        partition_type p;
        estimate_partition(ctx, t, all_rows(t.individual_count), true, p);
        EXPECT_EQ(constructions(ws), c.constructions);
        EXPECT_EQ(groups_of(p), c.groups);
        dna_type want = before;
        // Starting from the untouched copy, this blanks exactly the listed genotypes, so comparing
        // whole tables also catches a genotype blanked by mistake. For (6, 2) it sets columns 3
        // and 4.
        for (auto [x, l] : c.blanked) want.table[x][2 * l - 1] = want.table[x][2 * l] = 999;
        EXPECT_EQ(t.table, want.table);
        // Only the last construction lists its KRTs: the grid is what one
        // construction on the final table shows.
        Workspace once;
        // Zero iterations and the already blanked table make this a single plain construction,
        // whose grid can hold no rows from earlier rounds.
        EstimatorContext direct(error_settings(Algorithm::KrtT, "0", "1"), &once);
        partition_type q;
        run_krt_t(direct, t, all_rows(t.individual_count), true, q);
        EXPECT_EQ(ws.output_grid.snapshot(), once.output_grid.snapshot());
        // Two empty grids would also compare equal, so this makes sure something was listed.
        EXPECT_FALSE(ws.output_grid.cell(1, 1).empty());
    }
}

// The largest count with the KRT list shown: one more round after the last
// must not wrap the counter round.
TEST(EstimatePartition, TheLargestErrorIterationCountEnds) {
    Workspace ws;
    EstimatorContext ctx(error_settings(Algorithm::KrtG, "2147483647", "1"), &ws);
    dna_type t = make_table({{{1, 2}}, {{1, 3}}, {{2, 3}}, {{4, 4}}});
    partition_type p;
    estimate_partition(ctx, t, all_rows(4), true, p);
    // Parents (1,2) and (1,3) can produce the first three genotypes. A (4,4) child needs a 4 from
    // both parents, which leaves room for only one genotype without a 4, so it stays apart.
    EXPECT_EQ(high(p), 2);
}

TEST(EstimatePartition, ShownKrtsUseLabelsWhenAsked) {
    struct C {
        const char* from;
        const char* to;
        std::vector<std::string> row;
    };
    // Labels join the chart columns from first to last, so 1 to 2 gives "Ax". The reversed range 2
    // to 1 joins nothing and leaves the cells empty, while a start of 0 falls back to the
    // individuals' numbers.
    for (const C& c : std::vector<C>{{"1", "1", {"A", "B", "C"}},
                                     {"1", "2", {"Ax", "Bx", "Cx"}},
                                     {"2", "1", {}},
                                     {"0", "1", {"1", "2", "3"}}}) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        Workspace ws;
        ws.panel.set_text(Opt::GenotypesInRowsFrom, "1");
        ws.panel.set_text(Opt::GenotypesInRowsTo, "4");
        ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, c.from);
        ws.panel.set_text(Opt::IndivLabelsInColumnsTo, c.to);
        for (int r = 1; r <= 4; ++r) {
            ws.genotype_chart.set_cell(1, r, std::string(1, static_cast<char>('A' + r - 1)));
            ws.genotype_chart.set_cell(2, r, "x");
        }
        JobOptions s = error_settings(Algorithm::KrtT, "0", "0");
        s.outputs.labels_for_partition_summary = true;
        EstimatorContext ctx(s, &ws);
        dna_type t = make_table(kOneError);
        partition_type p;
        estimate_partition(ctx, t, all_rows(t.individual_count), true, p);
        // The row number is written even when the labels come out empty, which tells the reversed
        // range apart from a list that was never shown.
        EXPECT_EQ(ws.output_grid.cell(0, 1), "1");
        EXPECT_EQ(row_of(ws.output_grid, 1), c.row);
    }
}

TEST(EstimatePartition, KrtGBlanksTheSameGenotype) {
    for (Algorithm algorithm : {Algorithm::KrtG, Algorithm::KrtMG}) {
        SCOPED_TRACE(static_cast<int>(algorithm));
        // Without a workspace there is no memo or grid to inspect, so the result is judged by the
        // partition and the table alone.
        EstimatorContext ctx(error_settings(algorithm, "2", "1"), nullptr);
        dna_type t = make_table(kOneError);
        partition_type p;
        estimate_partition(ctx, t, all_rows(t.individual_count), false, p);
        EXPECT_EQ(groups_of(p), (std::vector<std::vector<int32_t>>{{1, 2, 3, 4}}));
        EXPECT_EQ(t.table[4][3], 999);
    }
}

// Each line is one individual with two cells per locus, and blank lines are skipped. Cells must
// start with a number, as std::stoi throws otherwise, so a header line of text would end the test.
dna_type read_chart(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<Genotype>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::vector<int32_t> v;
        std::string cell;
        while (std::getline(ss, cell, ',')) v.push_back(std::stoi(cell));
        std::vector<Genotype> row;
        // Testing k + 1 < size avoids subtracting from an unsigned zero on a blank line. An
        // unpaired last cell is dropped: 1,2,3,4,5 gives (1,2) and (3,4).
        for (size_t k = 0; k + 1 < v.size(); k += 2) row.push_back({v[k], v[k + 1]});
        if (!row.empty()) rows.push_back(row);
    }
    return make_table(rows);
}

TEST(EstimatePartition, WithoutErrorIterationsMatchesTheConstructionCalledDirectly) {
    REQUIRE_SHARED_DATA("shrimp/offspring.csv");
    const dna_type data = read_chart(std::string(TARNWELL_SHARED_DATA) + "/shrimp/offspring.csv");
    for (Algorithm algorithm : {Algorithm::KrtG, Algorithm::KrtT, Algorithm::KrtMG}) {
        SCOPED_TRACE(static_cast<int>(algorithm));
        JobOptions s;
        s.algorithm = algorithm;
        // Separate contexts keep anything the first run leaves in its context from reaching the
        // second.
        EstimatorContext a(s, nullptr), b(s, nullptr);
        // The pipeline takes a table it may write to, so it gets a copy; data stays as read for
        // the direct call and for the final check that nothing was blanked.
        dna_type t = data;
        partition_type via_pipeline, direct;
        estimate_partition(a, t, all_rows(t.individual_count), false, via_pipeline);
        if (algorithm == Algorithm::KrtT)
            run_krt_t(b, data, all_rows(data.individual_count), false, direct);
        else
            run_krt_g(b, data, all_rows(data.individual_count), false, direct);
        EXPECT_EQ(groups_of(via_pipeline), groups_of(direct));
        EXPECT_EQ(t.table, data.table);
    }
}

}  // namespace
}  // namespace tarnwell
