/*
 * Keeps the two charts' sizes and header labels in step with the panel's options. A changed option
 * reaches the observer, which resizes the grid through the size rule or only relabels it, and a
 * resize relabels too. Code that sets a size itself goes through set_spin_value_and_apply, which
 * ends in the same rule. Row 0 and column 0 hold the headers, so a data count is the grid's count
 * less one. Clearing, rotating and the typing filters build on the same models.
 */
#include "charts/chart_rules.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "shell/tokens.h"
#include "charts/chart_models.h"

namespace tarnwell {

namespace {

// The positive-integer check without the conversion error: relabel runs on
// every keystroke, and a digit string too long for 32 bits simply names no
// cell of the grid. Returns 0 when the text fails the check.
int64_t positive_value(const std::string& text) {
    // One character that is no digit fails the whole text: "12a", "-3" and "1.5" give 0, as do "0"
    // and an empty text, while " 007 " gives 7.
    const std::string t = trim(text);
    int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 0;
        // Held at 2^40, so ten times the value plus a digit still fits 64 bits however long the
        // text is. The held value exceeds any int, so it lies past the last row or column of every
        // grid.
        v = std::min<int64_t>(v * 10 + (c - '0'), INT64_C(1) << 40);
    }
    return v;
}

// A checked range may still run backwards or past the grid; usable() tests that. The two are kept
// apart because the genotype headers treat an unchecked locus range differently from one that
// merely does not fit.
struct Range {
    int64_t a = 0, b = 0;
    bool checked = false;  // both ends pass the positive-integer check
};

Range read_range(const ChartModels& charts, Opt from, Opt to) {
    Range r{positive_value(charts.panel.text(from)), positive_value(charts.panel.text(to))};
    r.checked = r.a > 0 && r.b > 0;
    return r;
}

// Since a checked start is at least 1, a usable range lies wholly within 1..last, and the callers
// can cast its ends to int.
bool usable(const Range& r, int last) {
    return r.checked && r.b >= r.a && r.b <= last;
}

// Cells are addressed column first, then row. Starting at 1 leaves the corner cell alone.
void empty_header_row(GridModel& g, int cols) {
    for (int c = 1; c < cols; ++c) g.set_cell(c, 0, "");
}

void empty_header_column(GridModel& g, int rows) {
    for (int r = 1; r < rows; ++r) g.set_cell(0, r, "");
}

// Transposes the data cells and swaps the two counts, then writes the new counts into the spin
// edits. Headers are not carried over, since they follow from the panel's ranges and are rebuilt
// by relabel.
void rotate(ChartModels& charts, GridModel& g, Opt rows_spin, Opt cols_spin,
            void (*relabel)(ChartModels&)) {
    const int old_rows = g.row_count(), old_cols = g.col_count();
    // Hidden cells are transposed with the rest, so growing the grid later
    // shows them where they belong.
    auto old = g.stored_cells();
    std::vector<std::vector<std::string>> cells;
    for (size_t r = 1; r < old.size(); ++r)
        for (size_t c = 1; c < old[r].size(); ++c) {
            // Skipping empty cells keeps the new rows only as long as their last filled cell. The
            // cell at 2, 3 moves to 3, 2, growing the outer list to 4 and that row to 3.
            if (old[r][c].empty()) continue;
            if (cells.size() <= c) cells.resize(c + 1);
            if (cells[c].size() <= r) cells[c].resize(r + 1);
            cells[c][r] = std::move(old[r][c]);
        }
    // The grid takes its new shape before the spin edits are written, because they accept a count
    // above their maximum only when the grid already holds it. With 11 rows and 9 columns, the
    // spin edits end at 8 rows and 10 columns.
    g.set_col_count(old_rows);
    g.set_row_count(old_cols);
    g.replace_cells(std::move(cells));
    set_spin_value_and_apply(charts, rows_spin, old_cols - 1);
    set_spin_value_and_apply(charts, cols_spin, old_rows - 1);
    relabel(charts);
}

// Data rows or columns the grid of a Rows or Columns spin edit holds now.
int held_count(const ChartModels& charts, Opt spin) {
    switch (spin) {
        case Opt::GenotypeRows: return charts.genotype_chart.row_count() - 1;
        case Opt::GenotypeColumns: return charts.genotype_chart.col_count() - 1;
        case Opt::AlleleRows: return charts.allele_chart.row_count() - 1;
        case Opt::AlleleColumns: return charts.allele_chart.col_count() - 1;
        default: return 0;
    }
}

}  // namespace

// A value below the option's minimum leaves the size as it is, though a row or column option still
// relabels. Options that are not size options are ignored.
void apply_size_rule(ChartModels& charts, Opt spin) {
    GridModel* g = nullptr;
    bool genotype = false;
    switch (spin) {
        case Opt::GenotypeRows:
        case Opt::GenotypeColumns:
        case Opt::GenotypeColWidth:
            g = &charts.genotype_chart;
            genotype = true;
            break;
        case Opt::AlleleRows:
        case Opt::AlleleColumns:
        case Opt::AlleleColWidth:
            g = &charts.allele_chart;
            break;
        default:
            return;
    }
    const OptionInfo& info = option_info(spin);
    // A typed value beyond the spin edit's maximum is held there, as the
    // control itself would, rather than sizing a grid of billions of cells.
    // A grid that already holds more (a long file just read) keeps its size
    // when its own count is written back into the spin edit.
    int cap = info.max;
    // If the maximum were 100 and the grid held 250 data rows, a typed 300 would give 250 and a
    // typed 40 would give 40.
    if (spin == Opt::GenotypeRows || spin == Opt::AlleleRows)
        cap = std::max(cap, g->row_count() - 1);
    else if (spin == Opt::GenotypeColumns || spin == Opt::AlleleColumns)
        cap = std::max(cap, g->col_count() - 1);
    const int value = std::min(charts.panel.spin_value(spin), cap);
    switch (spin) {
        case Opt::GenotypeRows:
        case Opt::AlleleRows:
            if (value >= info.min) g->set_row_count(value + 1);
            break;
        case Opt::GenotypeColumns:
        case Opt::AlleleColumns:
            if (value >= info.min) g->set_col_count(value + 1);
            break;
        default:
            if (value >= info.min) g->set_default_col_width(value);
            return;  // the width changes no header
    }
    if (genotype)
        relabel_genotype_chart(charts);
    else
        relabel_allele_chart(charts);
}

// Relies on install_chart_rules having run: when the text changes, only the observer resizes the
// grid.
void set_spin_value_and_apply(ChartModels& charts, Opt spin, int value) {
    const OptionInfo& info = option_info(spin);
    // A count the grid already holds (a long file, a rotated chart) is shown as
    // it is, so the size rule never cuts the grid below its own data.
    const std::string text = std::to_string(std::clamp(value, info.min, std::max(info.max, held_count(charts, spin))));
    // With the text already right, the rule is called directly, so the grid is brought to the size
    // even though no option changes.
    if (charts.panel.text(spin) == text)
        apply_size_rule(charts, spin);
    else
        charts.panel.set_text(spin, text);  // the observer runs the rule
}

// The observer keeps a reference to charts, so charts must stay at its address for as long as its
// panel can notify. Call this once per ChartModels, as each call adds another observer.
void install_chart_rules(ChartModels& charts) {
    charts.panel.add_observer([&charts](Opt id) {
        switch (id) {
            case Opt::GenotypeRows:
            case Opt::GenotypeColumns:
            case Opt::GenotypeColWidth:
            case Opt::AlleleRows:
            case Opt::AlleleColumns:
            case Opt::AlleleColWidth:
                apply_size_rule(charts, id);
                break;
            case Opt::GenotypesInColumnsFrom:
            case Opt::GenotypesInColumnsTo:
            case Opt::IndivLabelsInColumnsFrom:
            case Opt::IndivLabelsInColumnsTo:
            case Opt::GroupLabelsInColumnsFrom:
            case Opt::GroupLabelsInColumnsTo:
                relabel_genotype_chart(charts);
                break;
            default:
                break;
        }
    });
}

// Rebuilds all headers from the panel's current texts. Labels are written in a fixed order, so
// where ranges overlap the later one wins: individual, group, locus, then estimated group.
void relabel_genotype_chart(ChartModels& charts) {
    GridModel& g = charts.genotype_chart;
    const int rows = g.row_count(), cols = g.col_count();
    const int last_row = rows - 1, last_col = cols - 1;

    empty_header_column(g, rows);
    Range r = read_range(charts, Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo);
    if (usable(r, last_row))
        for (int64_t i = r.a; i <= r.b; ++i)
            g.set_cell(0, static_cast<int>(i), std::to_string(i - r.a + 1));

    empty_header_row(g, cols);
    Range id = read_range(charts, Opt::IndivLabelsInColumnsFrom, Opt::IndivLabelsInColumnsTo);
    if (usable(id, last_col))
        for (int64_t c = id.a; c <= id.b; ++c)
            g.set_cell(static_cast<int>(c), 0, "Id" + std::to_string(c - id.a + 1));
    Range gr = read_range(charts, Opt::GroupLabelsInColumnsFrom, Opt::GroupLabelsInColumnsTo);
    if (usable(gr, last_col))
        for (int64_t c = gr.a; c <= gr.b; ++c)
            g.set_cell(static_cast<int>(c), 0, "GrId" + std::to_string(c - gr.a + 1));

    Range loci = read_range(charts, Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo);
    // An unchecked locus range blanks the Id and GrId labels as well. A checked one that is
    // reversed, too wide or of odd length only goes without locus labels.
    if (loci.checked) {
        if (loci.b >= loci.a && loci.b <= last_col && (loci.b - loci.a + 1) % 2 == 0) {
            const int a = static_cast<int>(loci.a);
            const int64_t count = (loci.b - loci.a + 1) / 2;
            // Columns 2 to 5 hold two loci: k = 1 labels columns 2 and 3 "L 1a" and "L 1b", k = 2
            // labels 4 and 5.
            for (int k = 1; k <= count; ++k) {
                g.set_cell(a + 2 * k - 2, 0, "L " + std::to_string(k) + "a");
                g.set_cell(a + 2 * k - 1, 0, "L " + std::to_string(k) + "b");
            }
        }
    } else {
        empty_header_row(g, cols);
    }

    // Written last, so it survives the blanking above and replaces any other label in its column.
    int64_t sg = positive_value(charts.panel.text(Opt::EstimatedSgLabelsInColumn));
    if (sg > 0 && sg <= last_col) g.set_cell(static_cast<int>(sg), 0, "EGrID");
}

// Labels count from the start of the range: loci in rows 3 to 5 become "L 1" to "L 3", and
// frequencies in columns 2 to 4 become 1 to 3.
void relabel_allele_chart(ChartModels& charts) {
    GridModel& g = charts.allele_chart;
    const int rows = g.row_count(), cols = g.col_count();

    empty_header_column(g, rows);
    Range loci = read_range(charts, Opt::LociInRowsFrom, Opt::LociInRowsTo);
    if (usable(loci, rows - 1))
        for (int64_t r = loci.a; r <= loci.b; ++r)
            g.set_cell(0, static_cast<int>(r), "L " + std::to_string(r - loci.a + 1));

    empty_header_row(g, cols);
    Range freq = read_range(charts, Opt::AlleleFreqInColumnsFrom, Opt::AlleleFreqInColumnsTo);
    if (usable(freq, cols - 1))
        for (int64_t c = freq.a; c <= freq.b; ++c)
            g.set_cell(static_cast<int>(c), 0, std::to_string(c - freq.a + 1));
}

// A grid name other than the two tested here changes nothing.
void clear_chart(ChartModels& charts, const std::string& grid_name, bool with_confirmation) {
    // Without an asker the answer is No, so a front end that sets none must pass false to clear.
    if (with_confirmation && !(charts.confirm && charts.confirm("Do you really want to clear the grid?")))
        return;
    if (grid_name == "GenotypeGrid") {
        charts.genotype_chart.clear_data();
        for (Opt id :
             {Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo, Opt::IndivLabelsInColumnsFrom,
              Opt::IndivLabelsInColumnsTo, Opt::GroupLabelsInColumnsFrom,
              Opt::GroupLabelsInColumnsTo, Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo,
              Opt::EstimatedSgLabelsInColumn})
            charts.panel.set_text(id, "0");
        charts.panel.set_text(Opt::GenotypeGridTitle, "");
        // The observer ignores the genotype row range and the estimated-group column, so their
        // labels go only with this call.
        relabel_genotype_chart(charts);
    } else if (grid_name == "AlleleFrequencyGrid") {
        charts.allele_chart.clear_data();
        for (Opt id : {Opt::LociInRowsFrom, Opt::LociInRowsTo, Opt::AlleleFreqInColumnsFrom,
                       Opt::AlleleFreqInColumnsTo})
            charts.panel.set_text(id, "0");
        // No range option of this chart is watched by the observer, so the headers have to be
        // rebuilt here.
        relabel_allele_chart(charts);
    }
}

void rotate_genotype_chart(ChartModels& charts) {
    rotate(charts, charts.genotype_chart, Opt::GenotypeRows, Opt::GenotypeColumns, relabel_genotype_chart);
}

void rotate_allele_chart(ChartModels& charts) {
    rotate(charts, charts.allele_chart, Opt::AlleleRows, Opt::AlleleColumns, relabel_allele_chart);
}

// Drops signs and points and closes the gaps: "-12.5" becomes "125".
std::string digits_filter(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

// Keeps the first point only, so "1.2.3" becomes "1.23"; signs and exponents are dropped, and a
// lone "." stays.
std::string number_filter(const std::string& text) {
    std::string out;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            out.push_back(c);
        } else if (c == '.' && !point) {
            out.push_back(c);
            point = true;
        }
    }
    return out;
}

// Grids are told apart by address, so pass the member of charts itself; any other grid gets its
// text back unfiltered. Sibling group sizes are always filtered to digits, the charts only while
// their validation option is checked.
std::string filter_typed_text(const ChartModels& charts, const GridModel& grid, const std::string& text) {
    if (&grid == &charts.sibling_group_sizes) return digits_filter(text);
    if (&grid == &charts.genotype_chart)
        return charts.panel.checked(Opt::NumericalValidationGenotypeChart) ? number_filter(text) : text;
    if (&grid == &charts.allele_chart)
        return charts.panel.checked(Opt::NumericalValidationAlleleChart) ? number_filter(text) : text;
    return text;
}

}  // namespace tarnwell
