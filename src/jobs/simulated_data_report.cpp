/*
 * Shows a simulated data set: its true groups as memo lines, and its genotypes with their true
 * labels in the Genotype Chart. Group and family numbers are one-based indexes into the partition
 * and the families array, and a group's members are individual numbers, which serve directly as
 * chart rows.
 */
#include "jobs/simulated_data_report.h"

#include <string>
#include <utility>

#include "charts/chart_rules.h"
#include "jobs/partition_summary.h"
#include "jobs/workspace.h"

namespace tarnwell {

void write_true_partition(Workspace& ws, const partition_type& truth,
                          const IntegerArray* families) {
    ws.append_line("True Partition =");
    for (int32_t g = 1; g <= high(truth); ++g) {
        std::string line = group_head(g);
        const arctype& members = truth[g].members;
        for (int32_t j = 1; j <= high(members); ++j) {
            line += ' ';
            line += std::to_string(members[j]);
        }
        // Null leaves the suffix out; otherwise the array needs an entry for each group of truth.
        if (families) {
            line += " HSG ";
            line += std::to_string((*families)[g]);
        }
        ws.append_line(line);
    }
}

void write_simulated_chart(Workspace& ws, const dna_type& table, const partition_type& truth,
                           const IntegerArray& families) {
    const int32_t n = table.individual_count;
    const int32_t width = 2 * table.locus_count;
    PanelModel& p = ws.panel;
    GridModel& g = ws.genotype_chart;

    // The individual and group label ranges are emptied before the sizes change; the group range
    // is set again only once the new cells are in place, so no rule run in between meets the old
    // chart's label columns.
    p.set_text(Opt::IndivLabelsInColumnsFrom, "0");
    p.set_text(Opt::IndivLabelsInColumnsTo, "0");
    p.set_text(Opt::GroupLabelsInColumnsFrom, "0");
    p.set_text(Opt::GroupLabelsInColumnsTo, "0");
    p.set_text(Opt::GenotypesInColumnsFrom, "1");
    p.set_text(Opt::GenotypesInColumnsTo, std::to_string(width));
    set_spin_value_and_apply(ws, Opt::GenotypeRows, n);
    set_spin_value_and_apply(ws, Opt::GenotypeColumns, width + 3);
    // The spin edits hold their range; the grid takes the data set whole.
    g.set_col_count(width + 4);
    // One more than the individuals, because row 0 is not data. Likewise with 5 loci the genotypes
    // take columns 1 to 10, group 11, family 12 and estimated label 13, so 14 columns.
    g.set_row_count(n + 1);

    // One replacement instead of a notification per cell; cells outside the
    // written block keep their text.
    auto cells = g.stored_cells();
    // The stored cells may cover less than the grid, so they grow to fit before being indexed;
    // they are never cut.
    if (cells.size() < static_cast<size_t>(n) + 1) cells.resize(static_cast<size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) {
        auto& row = cells[i];
        if (row.size() < static_cast<size_t>(width) + 4) row.resize(static_cast<size_t>(width) + 4);
        for (int32_t c = 1; c <= width; ++c) row[c] = std::to_string(table.table[i][c]);
    }
    // Each member must lie in 1..n, as it picks the row to label.
    for (int32_t k = 1; k <= high(truth); ++k) {
        const arctype& members = truth[k].members;
        for (int32_t j = 1; j <= high(members); ++j) {
            auto& row = cells[members[j]];
            row[width + 1] = std::to_string(k);
            row[width + 2] = std::to_string(families[k]);
            row[width + 3].clear();
        }
    }
    g.replace_cells(std::move(cells));

    p.set_text(Opt::GroupLabelsInColumnsFrom, std::to_string(width + 1));
    p.set_text(Opt::GroupLabelsInColumnsTo, std::to_string(width + 2));
    p.set_text(Opt::EstimatedSgLabelsInColumn, std::to_string(width + 3));
    p.set_text(Opt::GenotypesInRowsFrom, "1");
    p.set_text(Opt::GenotypesInRowsTo, std::to_string(n));
}

// Also used for a trial sampled from the chart, where write_simulated_chart does not run first.
void mark_chart_simulated(Workspace& ws) {
    relabel_genotype_chart(ws);
    ws.panel.set_text(Opt::GenotypeGridTitle, "Simulated Data");
    relabel_genotype_chart(ws);
}

}  // namespace tarnwell
