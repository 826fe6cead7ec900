#include "charts/chart_files.h"

#include <algorithm>

#include "charts/chart_rules.h"
#include "shell/output_files.h"
#include "shell/safe_file.h"
#include "shell/tokens.h"
#include "charts/chart_models.h"

namespace tarnwell {

namespace {

using Cells = std::vector<std::vector<std::string>>;  // [row][col]

struct ChartText {
    Cells cells;             // row 0 and column 0 empty
    int rows = 0;            // R, the non-empty lines
    int widest_row_cells = 0;  // n, the cells of the widest of them
    int columns_needed = 0;  // data columns the widest line makes room for
};

// The whole file is read before the chart is touched, so a file that cannot
// be read leaves the chart as it was.
ChartText read_chart_file(const std::string& file_name) {
    ChartText out;
    out.cells.emplace_back();
    for (const std::string& raw : read_file_lines(file_name)) {
        std::string line = trim(raw);
        if (line.empty()) continue;
        int needed = 0;
        std::vector<std::string> row = read_chart_line(line, needed);
        out.widest_row_cells = std::max(out.widest_row_cells, static_cast<int>(row.size()));
        out.columns_needed = std::max(out.columns_needed, needed);
        row.insert(row.begin(), std::string());
        out.cells.push_back(std::move(row));
        ++out.rows;
    }
    return out;
}

void save_chart(ChartModels& charts, const GridModel& g, const std::string& file_name,
                const std::string& log_line) {
    // The same rows as a saved Output Grid, with CR LF ends; labels that hold
    // a delimiter are quoted.
    write_file_atomically(file_name, chart_file_lines(g), "\r\n");
    charts.append_line(log_line + file_name);
}

// Word characters of a chart file cell; every other character separates cells.
bool is_chart_char(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    switch (c) {
        case '-':
        case '_':
        case ';':
        case ':':
        case '\\':
        case '.':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<std::string> read_chart_line(std::string_view line, int& columns_needed) {
    std::vector<std::string> cells;
    std::string current;
    int column = 1;
    columns_needed = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (is_chart_char(ch)) {
            current.push_back(ch);
            if (i + 1 == line.size()) {
                columns_needed = std::max(columns_needed, column);
                cells.push_back(std::move(current));
                current.clear();
                ++column;
            }
        } else {
            if (!current.empty()) {
                columns_needed = std::max(columns_needed, column);
                cells.push_back(std::move(current));
                current.clear();
                ++column;
            }
            // A separator makes room for the column it leads into.
            columns_needed = std::max(columns_needed, column);
        }
    }
    return cells;
}

void open_genotype_chart(ChartModels& charts, const std::string& file_name) {
    ChartText text = read_chart_file(file_name);
    // The widest line sets the width, so a short last line cuts no column off
    // the others and the estimated-label column never lands on data.
    load_genotype_chart(charts, std::move(text.cells), text.rows, text.widest_row_cells, 0, file_name);
}

void load_genotype_chart(ChartModels& charts, std::vector<std::vector<std::string>> cells, int rows,
                         int n, int label_columns, const std::string& file_name) {
    GridModel& g = charts.genotype_chart;
    PanelModel& p = charts.panel;
    const std::string labels_to = std::to_string(label_columns);
    const std::string labels_from = label_columns > 0 ? "1" : "0";

    g.clear_all();
    if (rows == 0) {
        // Nothing to take the layout from: an empty chart, every range at 0.
        g.set_row_count(1);
        g.set_col_count(1);
        for (Opt id : {Opt::IndivLabelsInColumnsFrom, Opt::IndivLabelsInColumnsTo,
                       Opt::GroupLabelsInColumnsFrom, Opt::GroupLabelsInColumnsTo,
                       Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo,
                       Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo,
                       Opt::EstimatedSgLabelsInColumn, Opt::GenotypeColumns, Opt::GenotypeRows})
            p.set_text(id, "0");
    } else {
        g.replace_cells(std::move(cells));
        g.set_row_count(rows + 1);
        g.set_col_count(n + 1);
        p.set_text(Opt::IndivLabelsInColumnsFrom, labels_from);
        p.set_text(Opt::IndivLabelsInColumnsTo, labels_to);
        p.set_text(Opt::GroupLabelsInColumnsFrom, "0");
        p.set_text(Opt::GroupLabelsInColumnsTo, "0");
        p.set_text(Opt::GenotypesInColumnsFrom, std::to_string(label_columns + 1));
        p.set_text(Opt::GenotypesInColumnsTo, std::to_string(n));
        p.set_text(Opt::GenotypeColumns, std::to_string(n));
        p.set_text(Opt::GenotypeRows, std::to_string(rows));
        p.set_text(Opt::GenotypesInRowsFrom, "1");
        p.set_text(Opt::GenotypesInRowsTo, std::to_string(rows));
        p.set_text(Opt::EstimatedSgLabelsInColumn, std::to_string(n + 1));
        p.set_text(Opt::GenotypeColumns, std::to_string(n + 1));
        // The file's columns and one more for the estimated group labels.
        g.set_col_count(n + 2);
    }
    relabel_genotype_chart(charts);
    charts.append_line(">File " + file_name + " read.");
    p.set_text(Opt::GenotypeGridTitle, file_name);
    relabel_genotype_chart(charts);
}

void open_allele_chart(ChartModels& charts, const std::string& file_name) {
    ChartText text = read_chart_file(file_name);
    GridModel& g = charts.allele_chart;
    PanelModel& p = charts.panel;

    g.clear_all();
    g.set_row_count(std::max(2, text.rows + 1));
    g.set_col_count(std::max(2, text.columns_needed + 1));
    g.replace_cells(std::move(text.cells));
    const int rows = g.row_count(), cols = g.col_count();

    p.set_text(Opt::LociInRowsFrom, "1");
    p.set_text(Opt::LociInRowsTo, std::to_string(rows - 1));
    p.set_text(Opt::AlleleFreqInColumnsFrom, "1");
    p.set_text(Opt::AlleleFreqInColumnsTo, std::to_string(cols - 1));
    set_spin_value_and_apply(charts, Opt::AlleleColumns, cols - 1);
    set_spin_value_and_apply(charts, Opt::AlleleRows, rows - 1);

    charts.append_line(">File " + file_name + " read.");
    p.set_text(Opt::AlleleGridTitle, file_name);
    relabel_allele_chart(charts);
}

void save_genotype_chart(ChartModels& charts, const std::string& file_name) {
    save_chart(charts, charts.genotype_chart, file_name, ">Save Genotype Chart to file ");
}

void save_allele_chart(ChartModels& charts, const std::string& file_name) {
    save_chart(charts, charts.allele_chart, file_name, ">Save Allele Chart to file ");
}

}  // namespace tarnwell
