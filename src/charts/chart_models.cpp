/*
 * Builds the starting state of the chart models: the panel's rules are hooked on first, then both
 * charts get 10 data rows and 8 data columns with panel texts to match, and the Sibling Group
 * Sizes grid gets its headers.
 */
#include "charts/chart_models.h"

#include <tuple>

#include "charts/chart_rules.h"

namespace tarnwell {

ChartModels::ChartModels() {
    install_chart_rules(*this);

    // Chart grids: for each of the two charts, rows, columns, column width.
    for (auto [grid, rows, cols, width] :
         {std::tuple{&genotype_chart, Opt::GenotypeRows, Opt::GenotypeColumns, Opt::GenotypeColWidth},
          std::tuple{&allele_chart, Opt::AlleleRows, Opt::AlleleColumns, Opt::AlleleColWidth}}) {
        // Grid counts include the header row and column, so 11 rows read as 10 in the panel and 9
        // columns as 8.
        grid->set_row_count(11);
        panel.set_text(rows, "10");
        grid->set_col_count(9);
        panel.set_text(cols, "8");
        grid->set_default_col_width(45);
        panel.set_text(width, "45");
        if (grid == &genotype_chart) relabel_genotype_chart(*this);
        else relabel_allele_chart(*this);
    }

    for (int r = 1; r < sibling_group_sizes.row_count(); ++r)
        sibling_group_sizes.set_cell(0, r, std::to_string(r));
    const char* heads[] = {"N", "Gr1", "Gr2", "Gr3", "Gr4", "Gr5"};
    for (int c = 1; c <= 6; ++c) sibling_group_sizes.set_cell(c, 0, heads[c - 1]);
}

}  // namespace tarnwell
