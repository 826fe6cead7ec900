/*
 * Finds the first chart cell that is not an allele and turns its position and surroundings into
 * advice for a batch user. An empty chart is handled before the ranges are looked at. After that
 * the chosen range is scanned row by row on one snapshot, and the first bad cell decides the
 * outcome. No result means either that the scan met no bad cell or that no specific advice fits.
 */
#include "script/chart_hints.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "charts/genotype_table.h"
#include "jobs/workspace.h"
#include "shell/tokens.h"

namespace tarnwell {

namespace {

using Cells = std::vector<std::vector<std::string>>;

// As the genotype table reads a cell.
bool is_allele(const std::string& text) {
    int32_t unused = 0;
    return parse_allele(text, unused);
}

bool is_blank(const std::string& text) {
    return trim(text).empty();
}

// A range box pair as numbers; false when the table would refuse it anyway.
bool read_range(const PanelModel& p, Opt from, Opt to, int64_t& a, int64_t& b) {
    // The limit of nine characters keeps stoll and the later range arithmetic from overflowing. a
    // and b may already be set when false is returned for a reversed range or a start at 0.
    const std::string ta = p.text(from), tb = p.text(to);
    if (!is_nonnegative_integer(ta) || !is_nonnegative_integer(tb)) return false;
    if (ta.size() > 9 || tb.size() > 9) return false;
    a = std::stoll(ta);
    b = std::stoll(tb);
    return a >= 1 && b >= a;
}

// Phrased as the script command with its range, for example genotypes_in_rows 2 to 11.
std::string range_text(const char* command, int64_t a, int64_t b) {
    return std::string(command) + " " + std::to_string(a) + " to " + std::to_string(b);
}

}  // namespace

std::optional<std::string> genotype_chart_hint(const Workspace& ws) {
    const Cells cells = ws.genotype_chart.snapshot();
    // The last row and column that hold anything.
    int64_t last_row = 0, last_col = 0;
    // Row 0 and column 0 are not counted as data, so last_row stays 0 when the chart holds
    // nothing.
    for (size_t r = 1; r < cells.size(); ++r)
        for (size_t c = 1; c < cells[r].size(); ++c)
            if (!is_blank(cells[r][c])) {
                last_row = std::max<int64_t>(last_row, static_cast<int64_t>(r));
                last_col = std::max<int64_t>(last_col, static_cast<int64_t>(c));
            }
    const PanelModel& p = ws.panel;
    if (last_row == 0) {
        const std::string title = p.text(Opt::GenotypeGridTitle);
        if (!title.empty())
            return "the Genotype Chart is empty: " + title +
                   " holds no rows; a chart file has one individual per line";
        return "the Genotype Chart is empty: open a chart file with open_genotype_chart FILE "
               "before go";
    }

    // Unusable ranges get no hint. A locus takes two columns, so columns 3 to 8 make three loci,
    // while 3 to 7 is an odd count and ends here.
    int64_t ra = 0, rb = 0, ca = 0, cb = 0;
    if (!read_range(p, Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo, ra, rb)) return {};
    if (!read_range(p, Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo, ca, cb) ||
        (cb - ca + 1) % 2 != 0)
        return {};

    auto row_is_numbers = [&](int64_t r) {
        for (int64_t c = ca; c <= cb; ++c)
            if (!is_allele(snapshot_cell(cells, c, r))) return false;
        return true;
    };
    // Rows and columns in the order the table reads them: the first bad cell.
    for (int64_t r = ra; r <= rb; ++r) {
        for (int64_t c = ca; c <= cb; ++c) {
            // The lookup comes before the checks against last_row and last_col, so r and c may lie
            // past the grid here.
            const std::string& cell = snapshot_cell(cells, c, r);
            if (is_allele(cell)) continue;
            const std::string where =
                "chart row " + std::to_string(r) + ", column " + std::to_string(c);
            // Both range checks must precede the blank check, or a cell past the data would be
            // reported as an empty genotype. With data up to row 11, rows 2 to 12 go past it and
            // rows 12 to 20 start past it.
            if (r > last_row)
                return range_text("genotypes_in_rows", ra, rb) +
                       (r == ra ? " starts past chart row " : " goes past chart row ") +
                       std::to_string(last_row) + ", the last that holds data";
            if (c > last_col)
                return range_text("genotypes_in_columns", ca, cb) +
                       (c == ca ? " starts past column " : " goes past column ") +
                       std::to_string(last_col) + ", the last that holds data";
            if (is_blank(cell))
                return where +
                       " is empty: every individual needs two alleles at every locus; write the "
                       "missing-value code there (see missing_value_code) and turn "
                       "use_missing_value on, or leave the row out of genotypes_in_rows";
            // Text in the first row is judged by the row below. If that row is all alleles, the
            // first is taken for a header and rows 1 to 11 become 2 to 11. If the same column
            // fails there too, it is taken for a label column.
            if (r == ra && r < rb) {
                if (row_is_numbers(r + 1))
                    return "chart row " + std::to_string(r) +
                           " is not numbers (a header row?): point genotypes_in_rows past it, " +
                           range_text("genotypes_in_rows", r + 1, rb);
                if (!is_allele(snapshot_cell(cells, c, r + 1)))
                    return "column " + std::to_string(c) +
                           " holds text (labels?): point genotypes_in_columns past it and "
                           "indiv_labels_in_columns or group_labels_in_columns at it";
            }
            // Text anywhere else fits neither pattern, and later cells are not examined.
            return {};
        }
    }
    return {};
}

}  // namespace tarnwell
