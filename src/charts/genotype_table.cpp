#include "charts/genotype_table.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "shell/errors.h"
#include "shell/tokens.h"
#include "charts/chart_models.h"

namespace tarnwell {

bool parse_allele(const std::string& text, int32_t& value) {
    const std::string t = trim(text);
    if (t.empty()) return false;
    int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

namespace {

// The two messages of a range the table cannot be read from, as the user sees them.
constexpr const char* kBadColumnRange = "Invalid integer in column definition";
constexpr const char* kBadRowRange = "Invalid row specification for input grid";

}  // namespace

const char* bad_row_range_message() { return kBadRowRange; }

void extract_genotype_table(ChartModels& charts, dna_type& t) {
    const std::string a_text = charts.panel.text(Opt::GenotypesInColumnsFrom);
    const std::string b_text = charts.panel.text(Opt::GenotypesInColumnsTo);
    if (!is_nonnegative_integer(a_text) || !is_nonnegative_integer(b_text))
        throw UserError(kBadColumnRange);
    const int64_t a = str_to_int(a_text), b = str_to_int(b_text);

    const std::string ra_text = charts.panel.text(Opt::GenotypesInRowsFrom);
    const std::string rb_text = charts.panel.text(Opt::GenotypesInRowsTo);
    if (!is_positive_integer(ra_text) || !is_positive_integer(rb_text))
        throw UserError(kBadRowRange);
    const int64_t ra = str_to_int(ra_text), rb = str_to_int(rb_text);

    // Ranges the table cannot hold: column 0 is the header column, an odd
    // count leaves a column without a locus, and reversed ranges give nothing.
    if (a == 0 || b < a || (b - a + 1) % 2 != 0)
        throw UserError(kBadColumnRange);
    if (rb < ra) throw UserError(kBadRowRange);

    const int64_t n = rb - ra + 1;
    const int64_t width = b - a + 1;

    // One copy of the grid instead of a lock per cell. Rows and columns past
    // the grid read as empty, so the first of them stops the loop below before
    // anything that large is allocated.
    const auto cells = charts.genotype_chart.snapshot();

    IntegerMatrix table;
    table.reserve(static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(cells.size()))) +
                  1);
    table.emplace_back();  // row 0, sized below once the rows are known to exist
    const size_t row_width =
        static_cast<size_t>(std::min<int64_t>(width, cells.empty() ? 0 : cells[0].size())) + 1;
    for (int64_t i = 1; i <= n; ++i) {
        const int64_t row = ra + i - 1;
        IntegerArray values;
        values.reserve(row_width);
        values.push_back(0);
        for (int64_t c = a; c <= b; ++c) {
            int32_t v = 0;
            if (!parse_allele(snapshot_cell(cells, c, row), v))
                throw UserError("Invalid integer in row " + std::to_string(i) + " column " +
                                std::to_string(c));
            values.push_back(v);
        }
        table.push_back(std::move(values));
    }
    table[0].assign(static_cast<size_t>(width) + 1, 0);

    const int32_t loci = static_cast<int32_t>(width / 2);
    for (int64_t i = 1; i <= n; ++i)
        for (int32_t k = 1; k <= loci; ++k)
            if (table[i][2 * k - 1] > table[i][2 * k])
                std::swap(table[i][2 * k - 1], table[i][2 * k]);

    t.individual_count = static_cast<int32_t>(n);
    t.locus_count = loci;
    t.table = std::move(table);
    rebuild_genotype_index(t);
}

void size_table(dna_type& t, int32_t rows, int32_t loci) {
    t.individual_count = rows;
    t.locus_count = loci;
    t.table.assign(static_cast<size_t>(rows) + 1, IntegerArray(2 * static_cast<size_t>(loci) + 1, 0));
}

}  // namespace tarnwell
