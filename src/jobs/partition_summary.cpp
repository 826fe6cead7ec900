/*
 * Turns a finished partition into three things: the record the exports later read, one memo line
 * per group, and group numbers in a column of the Genotype Chart. partition_summary produces them
 * in that order from the same partition, with row and column ranges taken from the texts of the
 * option panel. Groups, members and individuals count from 1, and individual i sits i - 1 rows
 * below the first genotype row. The record is stored whatever the options say; the memo lines and
 * the chart column depend on them.
 */
#include "jobs/partition_summary.h"

#include <algorithm>

#include "jobs/workspace.h"
#include "shell/errors.h"
#include "shell/tokens.h"

namespace tarnwell {

namespace {

// The genotype rows r0..r1 when both boxes hold valid numbers inside the grid.
bool genotype_rows(const Workspace& ws, int32_t& r0, int32_t& r1) {
    const std::string a = ws.panel.text(Opt::GenotypesInRowsFrom);
    const std::string b = ws.panel.text(Opt::GenotypesInRowsTo);
    if (!is_positive_integer(a) || !is_positive_integer(b)) return false;
    r0 = str_to_int(a);
    r1 = str_to_int(b);
    // r0 is at least 1 here, as its text has passed as a positive integer, and the last usable row
    // is one less than the row count because rows are numbered from 0. Both outputs may already be
    // overwritten when this yields false, so use them after true alone.
    return r1 >= r0 && r1 <= ws.genotype_chart.row_count() - 1;
}

// Kept for the exports: the partition, and each individual's label from the
// label columns whether or not the summary shows labels.
void record_estimate(Workspace& ws, const partition_type& partition, bool chart_rows) {
    Workspace::EstimateRecord record;
    record.partition = partition;
    // The number of individuals is the highest member number, not a count of members: groups {1,
    // 4} and {2} give 4.
    for (int32_t g = 1; g <= high(partition); ++g) {
        const arctype& members = partition[static_cast<size_t>(g)].members;
        for (int32_t m = 1; m <= high(members); ++m)
            record.individuals = std::max(record.individuals, members[static_cast<size_t>(m)]);
    }
    const std::string c0_text = ws.panel.text(Opt::IndivLabelsInColumnsFrom);
    const std::string c1_text = ws.panel.text(Opt::IndivLabelsInColumnsTo);
    int32_t r0 = 0, r1 = 0;
    if (chart_rows && is_positive_integer(c0_text) && is_positive_integer(c1_text) &&
        genotype_rows(ws, r0, r1)) {
        const int32_t c0 = str_to_int(c0_text), c1 = str_to_int(c1_text);
        const GridModel& grid = ws.genotype_chart;
        if (c1 >= c0 && c1 <= grid.col_count() - 1) {
            // Slot 0 is a filler so that labels[i] belongs to individual i; four individuals give
            // five entries. With unusable columns or rows the list stays empty, which the exports
            // turn into blank labels.
            record.labels.assign(1, "");
            for (int32_t i = 1; i <= record.individuals; ++i) {
                std::string label;
                for (int32_t c = c0; c <= c1; ++c) label += grid.cell(c, r0 + i - 1);
                record.labels.push_back(std::move(label));
            }
        }
    }
    ws.last_estimate = std::move(record);
}

}  // namespace

// Built piece by piece: g++ 12 warns falsely (-Wrestrict) on "(" + to_string(g).
std::string group_head(int32_t g) {
    std::string line = "(";
    line += std::to_string(g);
    line += ")";
    return line;
}


void partition_summary(Workspace& ws, const partition_type& partition, bool labels, bool chart_rows,
                       std::string_view header) {
    const PanelModel& p = ws.panel;
    const GridModel& grid = ws.genotype_chart;
    const int32_t groups = high(partition);
    // Comes first because a return below could skip it, and because the labels must be read before
    // group numbers go into the chart: the group column may lie among the label columns.
    record_estimate(ws, partition, chart_rows);

    const std::string c0_text = p.text(Opt::IndivLabelsInColumnsFrom);
    const std::string c1_text = p.text(Opt::IndivLabelsInColumnsTo);
    // Blank or non-numeric column texts fall back to member numbers, whereas numeric ones outside
    // the chart lead to skipped() and no group lines at all.
    const bool labelled = chart_rows && labels &&
                          is_positive_integer(c0_text) && is_positive_integer(c1_text);
    // One line per group: its number, then each member by label or by number.
    auto write_groups = [&](auto member_text) {
        ws.append_line(std::string(header));
        for (int32_t g = 1; g <= groups; ++g) {
            std::string line = group_head(g);
            const arctype& members = partition[static_cast<size_t>(g)].members;
            for (int32_t m = 1; m <= high(members); ++m) {
                line += ' ';
                line += member_text(members[static_cast<size_t>(m)]);
            }
            ws.append_line(line);
        }
    };
    int32_t r0 = 0, r1 = 0;
    // The memo stays as it is, but the user learns why the partition is missing.
    auto skipped = [&]() {
        if (!ws.warn) return;
        ws.warn("the labelled partition summary was skipped: \"Indiv labels in columns:\" " + c0_text +
                " to " + c1_text + " and \"Genotypes in rows:\" " + p.text(Opt::GenotypesInRowsFrom) +
                " to " + p.text(Opt::GenotypesInRowsTo) +
                " must lie within the Genotype Chart (columns 1 to " + std::to_string(grid.col_count() - 1) +
                ", rows 1 to " + std::to_string(grid.row_count() - 1) + ")");
    };
    if (labelled) {
        const int32_t c0 = str_to_int(c0_text);
        const int32_t c1 = str_to_int(c1_text);
        // genotype_rows is tested last and sets r0, which the lambda takes by reference. With
        // columns 2 to 3 and r0 = 5, the label of member 4 joins the two cells of row 8.
        if (c1 >= c0 && c1 <= grid.col_count() - 1 && genotype_rows(ws, r0, r1))
            write_groups([&](int32_t member) {
                std::string label;
                for (int32_t c = c0; c <= c1; ++c) label += grid.cell(c, r0 + member - 1);
                return label;
            });
        else
            skipped();
    } else {
        write_groups([](int32_t member) { return std::to_string(member); });
    }

    const std::string c_text = p.text(Opt::EstimatedSgLabelsInColumn);
    if (!chart_rows || !is_positive_integer(c_text)) return;
    const int32_t c = str_to_int(c_text);
    // The rows are checked here too, since the branch that lists members by number has not read
    // them and r0 would still be 0.
    if (c > grid.col_count() - 1 || !genotype_rows(ws, r0, r1)) return;
    // Touches the rows of the partition's members and no others; with r0 = 2, member 4 of group 3
    // puts "3" in row 5.
    for (int32_t g = 1; g <= groups; ++g) {
        const arctype& members = partition[static_cast<size_t>(g)].members;
        for (int32_t m = 1; m <= high(members); ++m)
            ws.genotype_chart.set_cell(c, r0 + members[static_cast<size_t>(m)] - 1, std::to_string(g));
    }
}

}  // namespace tarnwell
