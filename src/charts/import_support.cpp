/*
 * Turns the text of a data file into checked cells and, as a last step, into the chart.
 * read_table_rows takes its lines from import_lines, picks one delimiter from the first non-blank
 * line, splits the lines with it and insists on equal widths, which first_row_is_header then
 * relies on. A reader fills an ImportedData from such rows, or from blank_separated words, and
 * hands it to put_into_chart. Input that breaks a rule leaves through wrong as a UserError, so a
 * reader that finishes its checks first leaves the chart untouched on failure.
 */
#include "charts/import_support.h"

#include <algorithm>
#include <cctype>

#include "charts/chart_files.h"
#include "shell/errors.h"
#include "shell/safe_file.h"
#include "shell/tokens.h"
#include "charts/chart_models.h"

namespace tarnwell::import_detail {

// Goes over the alleles twice: the code for missing ones depends on the whole data set, so it must
// be known before the first cell is written.
void put_into_chart(ChartModels& charts, const std::string& file_name, const ImportedData& d) {
    const int32_t n = high(d.labels);
    int32_t top = 0;
    bool uses_999 = false;
    int64_t missing = 0;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t c = 1; c <= 2 * d.loci; ++c) {
            const int32_t v = d.alleles[i][c];
            if (v == kMissing) {
                ++missing;
            } else {
                top = std::max(top, v);
                uses_999 = uses_999 || v == 999;
            }
        }
    // Alleles 120 and 999 give the code 1000; 120 and 1500 keep 999, since only an actual 999
    // would clash.
    const int32_t code = uses_999 ? top + 1 : 999;

    std::vector<std::vector<std::string>> cells(static_cast<size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) {
        std::vector<std::string>& row = cells[static_cast<size_t>(i)];
        // Cell 0 is a filler, so the label lands in column 1 and locus k in columns 2k and 2k + 1.
        row.push_back("");
        row.push_back(d.labels[i]);
        for (int32_t c = 1; c <= 2 * d.loci; ++c)
            row.push_back(std::to_string(d.alleles[i][c] == kMissing ? code : d.alleles[i][c]));
        // The estimated groups go back where a job writes them, the column after the genotypes.
        if (high(d.groups) == n) row.push_back(std::to_string(d.groups[i]));
    }
    // With 3 loci the value passed is 7, the label and six alleles; a groups column would be the
    // eighth and is not counted in it.
    load_genotype_chart(charts, std::move(cells), n, 2 * d.loci + 1, 1, file_name);
    charts.panel.set_text(Opt::MissingValueCode, std::to_string(code));
    charts.panel.set_checked(Opt::UseMissingValue, missing > 0);
    charts.append_line(">    " + d.counts);
    for (int32_t k = 1; k <= high(d.notes); ++k) charts.append_line(">    " + d.notes[k]);
    if (missing > 0)
        charts.append_line(">    Missing alleles: " + std::to_string(missing) + ", written as " +
                       std::to_string(code));
    for (int32_t k = 1; k <= high(d.code_lines); ++k) charts.append_line(">    " + d.code_lines[k]);
}

// Does not return, and callers use the checked value right after it. The column is whatever the
// caller counts in: cells for delimited tables, characters for files read as words.
void wrong(const std::string& file, size_t line, size_t column, const std::string& what) {
    throw UserError("File " + file + " line " + std::to_string(line) + " column " +
                    std::to_string(column) + ": " + what);
}

std::string found(const std::string& text) {
    return "found \"" + text + "\"";
}

std::string count_of(int64_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool is_blank(char c) {
    // Without the cast, bytes above 127, as in UTF-8 names, would be negative where char is signed
    // and would pass for blanks.
    return static_cast<unsigned char>(c) <= 32;
}

bool all_digits(const std::string& t) {
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool is_allele_number(const std::string& t) {
    if (!all_digits(t)) return false;
    // Counts digits after the leading zeros, so 000123 has 3. At most nine keeps the value to
    // 999999999, which std::stoi can convert without overflow; 1000000000 is refused although 32
    // bits could hold it.
    const size_t first = t.find_first_not_of('0');
    return first == std::string::npos || t.size() - first <= 9;
}

std::string lower(std::string t) {
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t;
}

std::vector<std::string> import_lines(const std::string& file_name) {
    std::vector<std::string> lines = read_file_lines(file_name);
    // Left in place, the mark would become part of the first cell or word.
    if (!lines.empty() && lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0) lines[0].erase(0, 3);
    return lines;
}

std::vector<Word> blank_separated(const std::string& line, size_t from, char also) {
    std::vector<Word> out;
    auto sep = [also](char c) { return is_blank(c) || c == also; };
    size_t i = from;
    while (i < line.size()) {
        while (i < line.size() && sep(line[i])) ++i;
        // Separators at the end of the line must not add an empty word.
        if (i == line.size()) break;
        const size_t start = i;
        while (i < line.size() && !sep(line[i])) ++i;
        out.push_back({line.substr(start, i - start), start + 1});
    }
    return out;
}

bool is_missing_text(const std::string& t) {
    const std::string l = lower(t);
    if (l.empty() || l == "na" || l == "n/a" || l == "-" || l == "--" || l == "?" || l == "-9")
        return true;
    return all_digits(t) && t.find_first_not_of('0') == std::string::npos;
}

namespace {

// Cells between delimiters, trimmed. delimiter 0: runs of blanks separate.
StringArray split_cells(const std::string& line, char delimiter) {
    StringArray out(1);
    if (delimiter == 0) {
        for (const Word& w : blank_separated(line, 0)) out.push_back(w.text);
        return out;
    }
    // Each pass takes one cell and stops on its delimiter. The blank skipping tests for the
    // delimiter first, because a tab is itself a blank and empty cells between tabs would
    // otherwise vanish.
    size_t i = 0;
    for (;;) {
        while (i < line.size() && line[i] != delimiter && is_blank(line[i])) ++i;
        std::string cell;
        if (i < line.size() && line[i] == '"') {
            // A doubled quote adds one quote character and a single one closes the cell; text from
            // there to the next delimiter is dropped. A quote left open takes the rest of the
            // line, delimiters included.
            for (++i; i < line.size(); ++i) {
                if (line[i] != '"') {
                    cell.push_back(line[i]);
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    cell.push_back('"');
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            while (i < line.size() && line[i] != delimiter) ++i;
        } else {
            const size_t start = i;
            while (i < line.size() && line[i] != delimiter) ++i;
            cell = line.substr(start, i - start);
        }
        out.push_back(trim(cell));
        if (i >= line.size()) break;
        ++i;  // past the delimiter; a delimiter at the end leaves an empty cell
    }
    return out;
}

// The first line's most frequent of tab, comma and semicolon outside quotes;
// blanks when it has none.
char detect_delimiter(const std::string& line) {
    int64_t counts[3] = {0, 0, 0};
    const char candidates[3] = {'\t', ',', ';'};
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        for (int k = 0; k < 3; ++k) counts[k] += c == candidates[k];
    }
    char best = 0;
    int64_t most = 0;
    // Only a strictly larger count wins, so a tie goes to the earlier candidate: tab before comma
    // before semicolon.
    for (int k = 0; k < 3; ++k)
        if (counts[k] > most) {
            most = counts[k];
            best = candidates[k];
        }
    return best;
}

// An ID column's name: a word such as "ID" or "Sample", alone or in a name
// like "sample_id"; a label with a digit is an individual's.
bool names_id_column(const std::string& cell) {
    if (std::any_of(cell.begin(), cell.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    static const char* const kWords[] = {"id",     "iid",   "ind",   "indiv", "individual",
                                         "sample", "name",  "label", "offspring"};
    const std::string l = lower(cell);
    // Compares whole runs of letters: "sample_id" gives "sample" and "id" and matches, "Idaho"
    // does not. A plural "s" is accepted.
    for (size_t i = 0; i < l.size();) {
        while (i < l.size() && !std::isalpha(static_cast<unsigned char>(l[i]))) ++i;
        const size_t start = i;
        while (i < l.size() && std::isalpha(static_cast<unsigned char>(l[i]))) ++i;
        const std::string word = l.substr(start, i - start);
        for (const char* w : kWords)
            if (word == w || word == std::string(w) + "s") return true;
    }
    return false;
}

}  // namespace

std::vector<TableRow> read_table_rows(const std::string& file_name) {
    std::vector<TableRow> rows;
    char delimiter = 0;
    const std::vector<std::string> lines = import_lines(file_name);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (trim(lines[i]).empty()) continue;
        if (rows.empty()) delimiter = detect_delimiter(lines[i]);
        rows.push_back({i + 1, split_cells(lines[i], delimiter)});
    }
    if (rows.empty()) wrong(file_name, 1, 1, "expected a table, found an empty file");
    const int32_t width = high(rows[0].cells);
    // The message points at the first cell missing or in excess: with a width of 5, a row of 3
    // cells gives column 4 and a row of 7 gives column 6.
    for (const TableRow& r : rows)
        if (high(r.cells) != width)
            wrong(file_name, r.number, static_cast<size_t>(std::min(width, high(r.cells)) + 1),
                  "expected " + count_of(width, "column", "columns") + " as on line " +
                      std::to_string(rows[0].number) + ", found " + std::to_string(high(r.cells)));
    if (width < 2)
        wrong(file_name, rows[0].number, 1,
              "expected an ID column and genotype columns, found 1 column");
    return rows;
}

// Needs rows as read_table_rows returns them: at least one, all equally wide, with two or more
// cells.
bool first_row_is_header(const std::vector<TableRow>& rows,
                         bool (*looks_like_data)(const std::string&)) {
    const StringArray& head = rows[0].cells;
    if (head[1].empty() || names_id_column(head[1])) return true;
    for (int32_t c = 2; c <= high(head); ++c) {
        if (looks_like_data(head[c])) continue;
        // A column with nothing but missing marks below proves nothing about its first cell, so
        // any demands one real value. It also keeps a table of a single row from being taken for a
        // header by this test.
        bool column_is_data = true, any = false;
        for (size_t r = 1; r < rows.size() && column_is_data; ++r) {
            const std::string& t = rows[r].cells[c];
            column_is_data = looks_like_data(t);
            any = any || !is_missing_text(t);
        }
        if (column_is_data && any) return true;
    }
    return false;
}

std::string header_note(const TableRow& head) {
    return "Line " + std::to_string(head.number) + " read as the header row";
}

}  // namespace tarnwell::import_detail
