#include "charts/chart_import.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "charts/chart_files.h"
#include "shell/errors.h"
#include "shell/safe_file.h"
#include "shell/tokens.h"
#include "shell/types.h"
#include "shell/workspace.h"

namespace tarnwell {

namespace {

constexpr int32_t kMissing = -1;

// What a reader hands to the chart: individuals 1..N, alleles 1..2L each.
struct ImportedData {
    StringArray labels = StringArray(1);
    IntegerMatrix alleles = IntegerMatrix(1);
    int32_t loci = 0;
    std::string counts;                       // the memo's line of counts, without its ">    "
    StringArray code_lines = StringArray(1);  // recoded loci, without ">    "
};

[[noreturn]] void wrong(const std::string& file, size_t line, size_t column,
                        const std::string& what) {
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
    return static_cast<unsigned char>(c) <= 32;
}

bool all_digits(const std::string& t) {
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A whole number that fits a cell's 32 bits; leading zeros allowed.
bool is_allele_number(const std::string& t) {
    if (!all_digits(t)) return false;
    const size_t first = t.find_first_not_of('0');
    return first == std::string::npos || t.size() - first <= 9;
}

std::string lower(std::string t) {
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t;
}

// The missing code is 999 unless an allele uses it, then one above the
// largest allele; Use Missing Value is on only when something is missing.
void put_into_chart(Workspace& ws, const std::string& file_name, const ImportedData& d) {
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
    const int32_t code = uses_999 ? top + 1 : 999;

    std::vector<std::vector<std::string>> cells(static_cast<size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) {
        std::vector<std::string>& row = cells[static_cast<size_t>(i)];
        row.push_back("");
        row.push_back(d.labels[i]);
        for (int32_t c = 1; c <= 2 * d.loci; ++c)
            row.push_back(std::to_string(d.alleles[i][c] == kMissing ? code : d.alleles[i][c]));
    }
    load_genotype_chart(ws, std::move(cells), n, 2 * d.loci + 1, 1, file_name);
    ws.panel.set_text(Opt::MissingValueCode, std::to_string(code));
    ws.panel.set_checked(Opt::UseMissingValue, missing > 0);
    ws.append_line(">    " + d.counts);
    if (missing > 0)
        ws.append_line(">    Missing alleles: " + std::to_string(missing) + ", written as " +
                       std::to_string(code));
    for (int32_t k = 1; k <= high(d.code_lines); ++k) ws.append_line(">    " + d.code_lines[k]);
}

// ---- GENEPOP ----

struct Word {
    std::string text;
    size_t column = 0;  // from 1
};

std::vector<Word> blank_separated(const std::string& line, size_t from) {
    std::vector<Word> out;
    size_t i = from;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i == line.size()) break;
        const size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        out.push_back({line.substr(start, i - start), start + 1});
    }
    return out;
}

// "Pop", in any case, alone or followed by words; an individual line always has a comma.
bool is_pop_line(const std::string& trimmed) {
    if (trimmed.find(',') != std::string::npos) return false;
    const std::vector<Word> words = blank_separated(trimmed, 0);
    return !words.empty() && lower(words[0].text) == "pop";
}

size_t first_text_column(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    return i + 1;
}

size_t end_column(const std::string& line) {
    size_t end = line.size();
    while (end > 0 && is_blank(line[end - 1])) --end;
    return end + 1;
}

// Line 1 is the title; locus names, comma-separated over one or more lines,
// follow until the first Pop line. Leaves i at that Pop line.
StringArray read_locus_names(const std::vector<std::string>& lines, const std::string& file_name,
                             size_t& i) {
    StringArray loci(1);
    bool pop = false;
    for (i = 1; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (t.empty()) continue;
        if (is_pop_line(t)) {
            pop = true;
            break;
        }
        for (size_t start = 0;;) {
            const size_t comma = t.find(',', start);
            const std::string name = trim(std::string_view(t).substr(start, comma - start));
            if (!name.empty()) loci.push_back(name);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    if (!pop)
        wrong(file_name, lines.size() + 1, 1,
              "expected a Pop line after the locus names, found the end of the file");
    if (high(loci) == 0)
        wrong(file_name, i + 1, 1, "expected locus names before the first Pop line");
    return loci;
}

// The alleles 1..2L of one individual's genotypes, one word of 4 or 6 digits
// per locus; allele 0 is missing.
IntegerArray read_genepop_genotypes(const std::string& raw, size_t comma, size_t number,
                                    const StringArray& loci, const std::string& file_name) {
    const size_t l = static_cast<size_t>(high(loci));
    const std::vector<Word> genotypes = blank_separated(raw, comma + 1);
    const std::string expected = "expected " + count_of(high(loci), "genotype", "genotypes") +
                                 ", one per locus, found " + std::to_string(genotypes.size());
    if (genotypes.size() < l) wrong(file_name, number, end_column(raw), expected);
    if (genotypes.size() > l) wrong(file_name, number, genotypes[l].column, expected);

    IntegerArray alleles(1);
    for (size_t k = 0; k < l; ++k) {
        const Word& w = genotypes[k];
        if (!all_digits(w.text) || (w.text.size() != 4 && w.text.size() != 6))
            wrong(file_name, number, w.column,
                  "expected the genotype of locus " + loci[k + 1] +
                      " as 4 or 6 digits (two alleles of 2 or 3 digits), " + found(w.text));
        const size_t half = w.text.size() / 2;
        for (const std::string& a : {w.text.substr(0, half), w.text.substr(half)}) {
            const int32_t v = std::stoi(a);
            alleles.push_back(v == 0 ? kMissing : v);
        }
    }
    return alleles;
}

}  // namespace

void import_genepop(Workspace& ws, const std::string& file_name) {
    const std::vector<std::string> lines = read_file_lines(file_name);
    if (lines.empty()) wrong(file_name, 1, 1, "expected a title line, found an empty file");

    size_t i = 0;  // the first Pop line, once the names are read
    const StringArray loci = read_locus_names(lines, file_name, i);
    ImportedData d;
    d.loci = high(loci);
    int32_t pops = 1;
    for (++i; i < lines.size(); ++i) {
        const std::string& raw = lines[i];
        const size_t number = i + 1;
        const std::string t = trim(raw);
        if (t.empty()) continue;
        if (is_pop_line(t)) {
            ++pops;
            continue;
        }
        const size_t comma = raw.find(',');
        if (comma == std::string::npos)
            wrong(file_name, number, first_text_column(raw),
                  "expected an individual as \"label , genotypes\" or a Pop line, " + found(t));
        const std::string label = trim(std::string_view(raw).substr(0, comma));
        if (label.empty())
            wrong(file_name, number, first_text_column(raw),
                  "expected the individual's label before the comma");
        d.alleles.push_back(read_genepop_genotypes(raw, comma, number, loci, file_name));
        d.labels.push_back(label);
    }
    if (high(d.labels) == 0)
        wrong(file_name, lines.size() + 1, 1,
              "expected an individual after the Pop line, found the end of the file");

    d.counts = count_of(high(d.labels), "individual", "individuals") + ", " +
               count_of(d.loci, "locus", "loci") + ", " +
               count_of(pops, "population", "populations");
    put_into_chart(ws, file_name, d);
}

// ---- Delimited tables ----

namespace {

struct TableRow {
    size_t number = 0;  // line in the file, from 1
    StringArray cells;  // one-based
};

// Cells between delimiters, trimmed; a cell in double quotes may hold the
// delimiter ("" is a quote). delimiter 0: runs of blanks separate.
StringArray split_cells(const std::string& line, char delimiter) {
    StringArray out(1);
    if (delimiter == 0) {
        for (const Word& w : blank_separated(line, 0)) out.push_back(w.text);
        return out;
    }
    size_t i = 0;
    for (;;) {
        while (i < line.size() && line[i] != delimiter && is_blank(line[i])) ++i;
        std::string cell;
        if (i < line.size() && line[i] == '"') {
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

// The first line's most frequent of tab, comma and semicolon; blanks when it has none.
char detect_delimiter(const std::string& line) {
    char best = 0;
    int64_t most = 0;
    for (char c : {'\t', ',', ';'}) {
        const int64_t n = std::count(line.begin(), line.end(), c);
        if (n > most) {
            most = n;
            best = c;
        }
    }
    return best;
}

bool is_missing_text(const std::string& t) {
    if (t.empty() || t == "-9" || t == "NA" || t == "?") return true;
    return all_digits(t) && t.find_first_not_of('0') == std::string::npos;
}

// "a/b" or "a-b" with both parts present; a leading minus ("-9") is no separator.
bool split_pair(const std::string& t, std::string& a, std::string& b) {
    size_t at = t.find('/');
    if (at == std::string::npos) at = t.find('-', 1);
    if (at == std::string::npos) return false;
    a = trim(std::string_view(t).substr(0, at));
    b = trim(std::string_view(t).substr(at + 1));
    return !a.empty() && !b.empty();
}

// A first row is a header when none of its genotype cells looks like data
// (a number, a missing mark, an a/b pair) and none recurs in its column below:
// allele names recur, column names do not.
bool first_row_is_header(const std::vector<TableRow>& rows) {
    if (rows.size() < 2) return false;
    const StringArray& head = rows[0].cells;
    bool any = false;
    for (int32_t c = 2; c <= high(head); ++c) {
        const std::string& t = head[c];
        if (t.empty()) continue;
        std::string a, b;
        if (is_allele_number(t) || is_missing_text(t) || split_pair(t, a, b)) return false;
        for (size_t r = 1; r < rows.size(); ++r)
            if (rows[r].cells[c] == t) return false;
        any = true;
    }
    return any;
}

// The non-blank lines split at the first one's delimiter, all as wide as the
// first, with an ID column and at least one genotype column.
std::vector<TableRow> read_table_rows(const std::string& file_name) {
    std::vector<TableRow> rows;
    char delimiter = 0;
    const std::vector<std::string> lines = read_file_lines(file_name);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (trim(lines[i]).empty()) continue;
        if (rows.empty()) delimiter = detect_delimiter(lines[i]);
        rows.push_back({i + 1, split_cells(lines[i], delimiter)});
    }
    if (rows.empty()) wrong(file_name, 1, 1, "expected a table, found an empty file");
    const int32_t width = high(rows[0].cells);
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

// One column per locus when some data cell holds a pair; otherwise two
// columns per locus, which the width must allow.
bool genotypes_as_pairs(const std::vector<TableRow>& rows, size_t first_data,
                        const std::string& file_name) {
    const int32_t width = high(rows[0].cells);
    bool pairs = false;
    for (size_t r = first_data; r < rows.size() && !pairs; ++r)
        for (int32_t c = 2; c <= width && !pairs; ++c) {
            std::string a, b;
            pairs = !is_missing_text(rows[r].cells[c]) && split_pair(rows[r].cells[c], a, b);
        }
    if (!pairs && (width - 1) % 2 != 0)
        wrong(file_name, rows[first_data].number, static_cast<size_t>(width),
              "expected an ID column and two columns per locus (or one per locus as a/b), found " +
                  std::to_string(width - 1) + " columns after the ID");
    return pairs;
}

// Each data row's label into d.labels and its allele texts [1..2L] as read,
// "" for missing, into the result.
StringMatrix read_allele_texts(const std::vector<TableRow>& rows, size_t first_data, bool pairs,
                               const std::string& file_name, ImportedData& d) {
    const int32_t width = high(rows[0].cells);
    StringMatrix texts(1);
    for (size_t r = first_data; r < rows.size(); ++r) {
        const TableRow& row = rows[r];
        if (row.cells[1].empty()) wrong(file_name, row.number, 1, "expected the individual's ID");
        StringArray alleles(1);
        for (int32_t c = 2; c <= width; ++c) {
            const std::string& t = row.cells[c];
            if (!pairs) {
                alleles.push_back(is_missing_text(t) ? "" : t);
                continue;
            }
            std::string a, b;
            if (!is_missing_text(t) && !split_pair(t, a, b))
                wrong(file_name, row.number, static_cast<size_t>(c),
                      "expected two alleles as a/b or a-b, or a missing value, " + found(t));
            alleles.push_back(is_missing_text(a) ? "" : a);
            alleles.push_back(is_missing_text(b) ? "" : b);
        }
        d.labels.push_back(row.cells[1]);
        texts.push_back(std::move(alleles));
    }
    return texts;
}

// Locus k's alleles into d.alleles: whole numbers stay; when any allele of
// the locus has another name, all are numbered 1, 2, ... in order of first
// appearance and the returned table ("name = code, ...") says how; it is
// empty when the whole numbers stay.
std::string code_locus(const StringMatrix& texts, int32_t k, ImportedData& d) {
    const int32_t n = high(d.labels);
    bool names = false;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t c : {2 * k - 1, 2 * k})
            names = names || (!texts[i][c].empty() && !is_allele_number(texts[i][c]));
    std::map<std::string, int32_t> codes;
    std::string table;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t c : {2 * k - 1, 2 * k}) {
            const std::string& t = texts[i][c];
            if (t.empty()) continue;
            if (!names) {
                d.alleles[i][c] = std::stoi(t);
                continue;
            }
            // "120" and "0120" are one allele.
            const std::string key = is_allele_number(t) ? std::to_string(std::stoi(t)) : t;
            auto [it, added] = codes.emplace(key, static_cast<int32_t>(codes.size()) + 1);
            if (added)
                table += (table.empty() ? "" : ", ") + key + " = " + std::to_string(it->second);
            d.alleles[i][c] = it->second;
        }
    return table;
}

// Locus k's name in the header row: its column, or the first named of its two.
std::string header_locus_name(const StringArray& head, int32_t k, bool pairs) {
    if (pairs) return head[k + 1];
    return !head[2 * k].empty() ? head[2 * k] : head[2 * k + 1];
}

}  // namespace

void import_table(Workspace& ws, const std::string& file_name) {
    const std::vector<TableRow> rows = read_table_rows(file_name);
    const int32_t width = high(rows[0].cells);
    const bool header = first_row_is_header(rows);
    const size_t first_data = header ? 1 : 0;
    if (first_data == rows.size())
        wrong(file_name, rows.size() + 1, 1, "expected individuals after the header row");
    const bool pairs = genotypes_as_pairs(rows, first_data, file_name);

    ImportedData d;
    d.loci = pairs ? width - 1 : (width - 1) / 2;
    const StringMatrix texts = read_allele_texts(rows, first_data, pairs, file_name, d);
    const int32_t n = high(d.labels);
    for (int32_t i = 1; i <= n; ++i) d.alleles.push_back(IntegerArray(2 * d.loci + 1, kMissing));
    for (int32_t k = 1; k <= d.loci; ++k) {
        const std::string table = code_locus(texts, k, d);
        if (table.empty()) continue;
        const std::string name = header ? header_locus_name(rows[0].cells, k, pairs) : "";
        d.code_lines.push_back("Locus " + std::to_string(k) +
                               (name.empty() ? "" : " (" + name + ")") + " allele codes: " + table);
    }
    d.counts = count_of(n, "individual", "individuals") + ", " + count_of(d.loci, "locus", "loci");
    put_into_chart(ws, file_name, d);
}

}  // namespace tarnwell
