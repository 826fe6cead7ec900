#include "charts/allele_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/errors.h"
#include "shell/workspace.h"

namespace tarnwell {
namespace {

void fill(GridModel& g, const std::vector<std::vector<std::string>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            g.set_cell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
}

void set_ranges(Workspace& ws, const char* r1, const char* r2, const char* c1, const char* c2) {
    ws.panel.set_text(Opt::LociInRowsFrom, r1);
    ws.panel.set_text(Opt::LociInRowsTo, r2);
    ws.panel.set_text(Opt::AlleleFreqInColumnsFrom, c1);
    ws.panel.set_text(Opt::AlleleFreqInColumnsTo, c2);
}

template <class F>
std::string error_of(F f) {
    try {
        f();
    } catch (const UserError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(AlleleTable, CodesAreColumnPositionsAndGapsAreSkipped) {
    Workspace ws;
    fill(ws.allele_chart, {{"0.2", "0.3", "0.5"}, {"0.5", "", " 0.5 "}});
    set_ranges(ws, "1", "2", "1", "3");
    AlleleFrequencyTable t = extract_allele_frequency_table(ws);
    ASSERT_EQ(t.locus_count(), 2);
    EXPECT_EQ(t.codes[1], (IntegerArray{0, 1, 2, 3}));
    EXPECT_EQ(t.frequencies[1], (std::vector<double>{0, 0.2, 0.3, 0.5}));
    EXPECT_EQ(t.codes[2], (IntegerArray{0, 1, 3}));
    EXPECT_EQ(t.frequencies[2], (std::vector<double>{0, 0.5, 0.5}));

    // A range starting further in renumbers the codes; frequencies stay unscaled.
    Workspace w2;
    fill(w2.allele_chart, {{"x", ".5", "5.", "2"}});
    set_ranges(w2, "1", "1", "2", "4");
    t = extract_allele_frequency_table(w2);
    EXPECT_EQ(t.codes[1], (IntegerArray{0, 1, 2, 3}));
    EXPECT_EQ(t.frequencies[1], (std::vector<double>{0, 0.5, 5, 2}));
}

TEST(AlleleTable, MessagesInTheOrderOfTheChecks) {
    struct Case {
        const char *r1, *r2, *c1, *c2, *message;
    } cases[] = {
        {"0", "2", "0", "3", "Invalid row specifications for Allele Chart"},
        {"1", "2", "1", "", "Invalid column specifications for Allele Chart"},
        {"3", "2", "4", "3", "Start Row > End Row for Allele Chart"},
        {"1", "2", "4", "3", "Start Column > End Column for Allele Chart"},
        {"1", "3", "1", "3", "Invalid allele frequencies in Allele Chart"},  // row 3 all zeros
        {"4", "4", "1", "3", "Invalid allele frequencies in Allele Chart"},  // empty row
        {"5", "5", "1", "3", "Invalid allele frequencies in Allele Chart"},  // a lone "."
        {"1", "2000000000", "1", "2000000000", "Invalid allele frequencies in Allele Chart"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        fill(ws.allele_chart,
             {{"0.2", "0.3", "0.5"}, {"1", "1", "1"}, {"0", "0.0", "0"}, {}, {"0.5", ".", "0.5"}});
        set_ranges(ws, c.r1, c.r2, c.c1, c.c2);
        EXPECT_EQ(error_of([&] { extract_allele_frequency_table(ws); }), c.message)
            << c.r1 << ".." << c.r2 << " " << c.c1 << ".." << c.c2;
    }
}

void fill_sizes(Workspace& ws, const std::vector<std::vector<std::string>>& rows) {
    fill(ws.sibling_group_sizes, rows);
}

TEST(GroupSizes, FamiliesRepeatTheirRowsShape) {
    Workspace ws;
    fill_sizes(ws, {{"2", "3", "2"}, {"", "5", "5"}, {"1", "4", "0", "x"}});
    GroupSizePartition p = extract_group_size_partition(ws);
    ASSERT_EQ(high(p.groups), 5);
    const std::vector<IntegerArray> expected = {
        {0, 1, 2, 3}, {0, 4, 5}, {0, 6, 7, 8}, {0, 9, 10}, {0, 11, 12, 13, 14}};
    for (int g = 1; g <= 5; ++g) {
        EXPECT_EQ(p.groups[g].members, expected[g - 1]);
        EXPECT_EQ(p.groups[g].score, 0.0L);
    }
    EXPECT_EQ(p.families, (IntegerArray{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(p.individual_count, 14);
}

TEST(GroupSizes, FamilyNumbersCountFamiliesWithoutGroups) {
    Workspace ws;
    fill_sizes(ws, {{"2"}, {"1", "", "", "", "", "3"}});
    GroupSizePartition p = extract_group_size_partition(ws);
    ASSERT_EQ(high(p.groups), 1);
    EXPECT_EQ(p.groups[1].members, (IntegerArray{0, 1, 2, 3}));
    EXPECT_EQ(p.families, (IntegerArray{0, 3}));
}

TEST(GroupSizes, NothingCountedIsAnError) {
    const char* msg = "Invalid partition in Sibling Group Sizes grid";
    Workspace empty;
    EXPECT_EQ(error_of([&] { extract_group_size_partition(empty); }), msg);
    Workspace no_n;
    fill_sizes(no_n, {{"", "3", "2"}, {"0", "4"}, {"2"}});
    EXPECT_EQ(error_of([&] { extract_group_size_partition(no_n); }), msg);
    // More individuals than 32-bit numbers can hold.
    Workspace huge;
    fill_sizes(huge, {{"1", "1", "2147483647"}});
    EXPECT_EQ(error_of([&] { extract_group_size_partition(huge); }), msg);
}

}  // namespace
}  // namespace tarnwell
