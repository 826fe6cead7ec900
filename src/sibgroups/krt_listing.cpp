// The KRT list on the Output Grid.
#include <string>

#include "shell/errors.h"
#include "shell/tokens.h"
#include "shell/grid_model.h"
#include "shell/job_host.h"
#include "shell/panel_model.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

void clear_output_grid(EstimatorContext& ctx) {
    if (!ctx.host) return;
    ctx.host->job_output_grid().clear_all();
}

// Row r gets its own number in column 0 and the members from column 1 on. Cells past the last
// member are left as they were, so a shorter KRT written over a longer one needs clear_output_grid
// first.
void show_krt_row(EstimatorContext& ctx, int32_t r, const arctype& members) {
    if (!ctx.host) return;
    JobHost& host = *ctx.host;
    GridModel& grid = host.job_output_grid();
    const int32_t n = high(members);
    // The grid only grows here, so a short KRT never cuts off the columns of a longer one.
    if (grid.row_count() < r + 1) grid.set_row_count(r + 1);
    if (grid.col_count() < n + 1) grid.set_col_count(n + 1);
    grid.set_cell(0, r, std::to_string(r));
    for (int32_t c = 1; c <= n; ++c) grid.set_cell(c, 0, std::to_string(c));

    const PanelModel& panel = host.job_panel();
    const std::string from = panel.text(Opt::IndivLabelsInColumnsFrom);
    const std::string to = panel.text(Opt::IndivLabelsInColumnsTo);
    // Both texts must pass this test before str_to_int reads them below; otherwise the row shows
    // plain member numbers.
    const bool label_mode = ctx.settings.outputs.labels_for_partition_summary &&
                            is_positive_integer(from) && is_positive_integer(to);
    if (!label_mode) {
        for (int32_t c = 1; c <= n; ++c) grid.set_cell(c, r, std::to_string(members[c]));
        return;
    }
    const GridModel& chart = host.job_genotype_chart();
    const int32_t c1 = str_to_int(from), c2 = str_to_int(to);
    // Indices start at 0, so the last column is col_count() - 1. A bad range leaves the row with
    // its number but no members.
    if (c2 < c1 || c2 > chart.col_count() - 1) return;
    const std::string rows_from = panel.text(Opt::GenotypesInRowsFrom);
    const std::string rows_to = panel.text(Opt::GenotypesInRowsTo);
    if (!is_positive_integer(rows_from) || !is_positive_integer(rows_to)) return;
    const int32_t g1 = str_to_int(rows_from), g2 = str_to_int(rows_to);
    if (g2 < g1 || g2 > chart.row_count() - 1) return;
    for (int32_t c = 1; c <= n; ++c) {
        // Member 1 sits on chart row g1: with g1 = 3, member 5 is read from row 7.
        const int32_t row = g1 + members[c] - 1;
        std::string label;
        for (int32_t col = c1; col <= c2; ++col) label += chart.cell(col, row);
        grid.set_cell(c, r, label);
    }
}

void show_krt_list(EstimatorContext& ctx, const nodetype& krt_list) {
    if (!ctx.host) return;
    GridModel& grid = ctx.host->job_output_grid();
    const int32_t k = high(krt_list);
    // Sizing all rows once spares show_krt_row from growing them one by one; row 0 holds the
    // column numbers, hence k + 1.
    if (grid.row_count() < k + 1) grid.set_row_count(k + 1);
    for (int32_t i = 1; i <= k; ++i) show_krt_row(ctx, i, krt_list[i].list);
}

}  // namespace tarnwell
