#include "charts/chart_import.h"

#include <algorithm>
#include <map>
#include <optional>

#include "charts/import_support.h"
#include "shell/tokens.h"

namespace tarnwell {

using namespace import_detail;

namespace {

// ---- GENEPOP ----

// "Pop", in any case, alone or followed by words or a comma; an individual
// line has a label before its comma.
bool is_pop_line(const std::string& trimmed) {
    std::string t = trimmed;
    while (!t.empty() && (t.back() == ',' || is_blank(t.back()))) t.pop_back();
    if (t.find(',') != std::string::npos) return false;
    const std::vector<Word> words = blank_separated(t, 0);
    return !words.empty() && lower(words[0].text) == "pop";
}

size_t first_text_column(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    return i + 1;
}

size_t end_column(const std::string& line) {
    size_t end = line.size();
    while (end > 0 && (is_blank(line[end - 1]) || line[end - 1] == ',')) --end;
    return end + 1;
}

// The genotype words after an individual's comma; commas after it separate
// like blanks, so a trailing one is nothing.
std::vector<Word> genotype_words(const std::string& raw, size_t comma) {
    return blank_separated(raw, comma + 1, ',');
}

// A line that reads as an individual: a label, a comma, genotypes of 4 or 6 digits.
bool looks_like_individual(const std::string& raw) {
    const size_t comma = raw.find(',');
    if (comma == std::string::npos || trim(std::string_view(raw).substr(0, comma)).empty())
        return false;
    const std::vector<Word> words = genotype_words(raw, comma);
    return !words.empty() && std::all_of(words.begin(), words.end(), [](const Word& w) {
        return all_digits(w.text) && (w.text.size() == 4 || w.text.size() == 6);
    });
}

// The locus names between the title and the first Pop line, read two ways:
// as the format has them (one per line or comma-separated) and split at
// blanks too, since some programs write "L1 L2 L3".
struct LocusNames {
    StringArray as_written = StringArray(1);
    StringArray by_blanks = StringArray(1);
    size_t first_line = 0;  // from 1
};

// Leaves i at the first Pop line.
LocusNames read_locus_names(const std::vector<std::string>& lines, const std::string& file_name,
                            size_t& i) {
    LocusNames names;
    bool pop = false;
    for (i = 1; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (t.empty()) continue;
        if (is_pop_line(t)) {
            pop = true;
            break;
        }
        if (names.first_line == 0) names.first_line = i + 1;
        for (size_t start = 0;;) {
            const size_t comma = t.find(',', start);
            const std::string name = trim(std::string_view(t).substr(start, comma - start));
            if (!name.empty()) {
                names.as_written.push_back(name);
                for (const Word& w : blank_separated(name, 0)) names.by_blanks.push_back(w.text);
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    if (!pop) {
        for (size_t j = 1; j < lines.size(); ++j)
            if (looks_like_individual(lines[j]))
                wrong(file_name, j + 1, first_text_column(lines[j]),
                      "expected a Pop line before the first individual, " + found(trim(lines[j])));
        wrong(file_name, lines.size() + 1, 1,
              "expected a Pop line after the locus names, found the end of the file");
    }
    if (high(names.as_written) == 0)
        wrong(file_name, i + 1, 1, "expected locus names before the first Pop line");
    return names;
}

// Individuals above the first Pop line (the first population's Pop line left
// out) are read as locus names, and the first individual below it then has
// too few genotypes for them. Such a file is wrong either way; this names the
// line where the Pop line was missed rather than the count it led to.
// names_line, the line of the first locus name, is names whatever it holds.
void check_individuals_among_names(const std::vector<std::string>& lines, size_t names_line,
                                   size_t first_pop, int32_t loci, const std::string& file_name) {
    size_t j = names_line;
    while (j < first_pop && !looks_like_individual(lines[j])) ++j;
    if (j == first_pop) return;
    for (size_t i = first_pop + 1; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (t.empty() || is_pop_line(t)) continue;
        const size_t comma = lines[i].find(',');
        if (comma == std::string::npos ||
            static_cast<int32_t>(genotype_words(lines[i], comma).size()) == loci)
            return;
        break;
    }
    wrong(file_name, j + 1, first_text_column(lines[j]),
          "expected a Pop line before the first individual, " + found(trim(lines[j])));
}

// The names as written, unless they hold blanks and only the names split at
// blanks match the first individual's genotypes.
StringArray choose_locus_names(const LocusNames& names, const std::vector<std::string>& lines,
                               size_t first_pop) {
    if (high(names.by_blanks) == high(names.as_written)) return names.as_written;
    for (size_t i = first_pop + 1; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (t.empty() || is_pop_line(t)) continue;
        const size_t comma = lines[i].find(',');
        if (comma == std::string::npos) break;
        const int32_t n = static_cast<int32_t>(genotype_words(lines[i], comma).size());
        return n == high(names.by_blanks) && n != high(names.as_written) ? names.by_blanks
                                                                          : names.as_written;
    }
    return names.as_written;
}

// The alleles 1..2L of one individual's genotypes, one word of 4 or 6 digits
// per locus; allele 0 is missing. names_line is the line of the first locus
// name (read_locus_names stops the import when there is none).
IntegerArray read_genepop_genotypes(const std::string& raw, size_t comma, size_t number,
                                    const StringArray& loci, size_t names_line,
                                    const std::string& file_name) {
    const size_t l = static_cast<size_t>(high(loci));
    const std::vector<Word> genotypes = genotype_words(raw, comma);
    const std::string expected =
        "expected " + count_of(high(loci), "genotype", "genotypes") +
        ", one per locus named from line " + std::to_string(names_line) + ", found " +
        std::to_string(genotypes.size());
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

void import_genepop(ChartModels& charts, const std::string& file_name) {
    const std::vector<std::string> lines = import_lines(file_name);
    if (lines.empty()) wrong(file_name, 1, 1, "expected a title line, found an empty file");

    size_t i = 0;  // the first Pop line, once the names are read
    const LocusNames names = read_locus_names(lines, file_name, i);
    const StringArray loci = choose_locus_names(names, lines, i);
    check_individuals_among_names(lines, names.first_line, i, high(loci), file_name);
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
        d.alleles.push_back(
            read_genepop_genotypes(raw, comma, number, loci, names.first_line, file_name));
        d.labels.push_back(label);
    }
    if (high(d.labels) == 0)
        wrong(file_name, lines.size() + 1, 1,
              "expected an individual after the Pop line, found the end of the file");

    d.counts = count_of(high(d.labels), "individual", "individuals") + ", " +
               count_of(d.loci, "locus", "loci") + ", " +
               count_of(pops, "population", "populations");
    put_into_chart(charts, file_name, d);
}

// ---- Delimited tables ----

namespace {

enum class PairKind { None, Two, Three };

// "a/b" or "a-b" with both parts present; a leading minus ("-9") is no
// separator. A cell with a second separator holds three alleles.
PairKind split_pair(const std::string& t, std::string& a, std::string& b) {
    const size_t slash = t.find('/');
    const char sep = slash != std::string::npos ? '/' : '-';
    const size_t at = slash != std::string::npos ? slash : t.find('-', 1);
    if (at == std::string::npos) return PairKind::None;
    a = trim(std::string_view(t).substr(0, at));
    b = trim(std::string_view(t).substr(at + 1));
    if (a.empty() || b.empty()) return PairKind::None;
    if (b.find(sep, sep == '-' ? 1 : 0) != std::string::npos) return PairKind::Three;
    return PairKind::Two;
}

// A missing mark, or a cell that holds alleles in either shape.
PairKind genotype_cell_kind(const std::string& t) {
    std::string a, b;
    return is_missing_text(t) ? PairKind::None : split_pair(t, a, b);
}

// Could be a genotype cell of a numbered column: a number, a missing mark,
// or a pair of those.
bool numbered_genotype_cell(const std::string& t) {
    if (is_missing_text(t) || is_allele_number(t)) return true;
    std::string a, b;
    return split_pair(t, a, b) == PairKind::Two && (is_missing_text(a) || is_allele_number(a)) &&
           (is_missing_text(b) || is_allele_number(b));
}

struct Place {
    size_t line = 0;
    size_t column = 0;
    std::string text;
};

// One column per locus when the genotype cells hold pairs, two per locus
// when none does; a table of both names the cell that made it one of pairs.
// A cell of three alleles is wrong in either.
bool genotypes_as_pairs(const std::vector<TableRow>& rows, size_t first_data,
                        const std::string& file_name) {
    const int32_t width = high(rows[0].cells);
    std::optional<Place> first_pair, first_single;
    for (size_t r = first_data; r < rows.size(); ++r)
        for (int32_t c = 2; c <= width; ++c) {
            const std::string& t = rows[r].cells[c];
            if (is_missing_text(t)) continue;
            const Place here{rows[r].number, static_cast<size_t>(c), t};
            switch (genotype_cell_kind(t)) {
                case PairKind::Three:
                    wrong(file_name, here.line, here.column,
                          "expected two alleles, found three in \"" + t + "\"");
                case PairKind::Two:
                    if (!first_pair) first_pair = here;
                    break;
                case PairKind::None:
                    if (!first_single) first_single = here;
                    break;
            }
        }
    if (first_pair && first_single)
        wrong(file_name, first_pair->line, first_pair->column,
              "\"" + first_pair->text +
                  "\" reads as two alleles, which makes this a table of one column per locus "
                  "(a/b or a-b), but line " +
                  std::to_string(first_single->line) + " column " +
                  std::to_string(first_single->column) + " holds \"" + first_single->text +
                  "\", one allele");
    return first_pair.has_value();
}

// The last column of a table with one column too many, when it holds what a
// job writes there: a group number 1..N for every individual, every number up
// to the largest used. A saved chart carries its estimate that way.
bool last_column_holds_groups(const std::vector<TableRow>& rows, size_t first_data) {
    const int32_t width = high(rows[0].cells);
    const int64_t n = static_cast<int64_t>(rows.size() - first_data);
    std::vector<bool> used(static_cast<size_t>(n) + 1, false);
    int64_t top = 0;
    for (size_t r = first_data; r < rows.size(); ++r) {
        const std::string& t = rows[r].cells[width];
        if (!is_allele_number(t)) return false;
        const int64_t g = std::stoll(t);
        if (g < 1 || g > n) return false;
        used[static_cast<size_t>(g)] = true;
        top = std::max(top, g);
    }
    return std::all_of(used.begin() + 1, used.begin() + top + 1, [](bool u) { return u; });
}

// Each data row's label into d.labels and its allele texts [1..2L] as read,
// "" for missing, into the result.
StringMatrix read_allele_texts(const std::vector<TableRow>& rows, size_t first_data, bool pairs,
                               int32_t loci, ImportedData& d, const std::string& file_name) {
    StringMatrix texts(1);
    const int32_t last = pairs ? loci + 1 : 2 * loci + 1;
    for (size_t r = first_data; r < rows.size(); ++r) {
        const TableRow& row = rows[r];
        if (row.cells[1].empty()) wrong(file_name, row.number, 1, "expected the individual's ID");
        StringArray alleles(1);
        for (int32_t c = 2; c <= last; ++c) {
            const std::string& t = row.cells[c];
            if (is_missing_text(t)) {
                alleles.insert(alleles.end(), pairs ? 2 : 1, "");
                continue;
            }
            if (!pairs) {
                alleles.push_back(t);
                continue;
            }
            std::string a, b;
            split_pair(t, a, b);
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

void import_table(ChartModels& charts, const std::string& file_name) {
    const std::vector<TableRow> rows = read_table_rows(file_name);
    const int32_t width = high(rows[0].cells);
    const bool header = first_row_is_header(rows, numbered_genotype_cell);
    const size_t first_data = header ? 1 : 0;
    if (first_data == rows.size())
        wrong(file_name, rows.size() + 1, 1, "expected individuals after the header row");
    const bool pairs = genotypes_as_pairs(rows, first_data, file_name);

    ImportedData d;
    if (header) d.notes.push_back(header_note(rows[0]));
    bool groups = false;
    if (pairs) {
        d.loci = width - 1;
    } else if ((width - 1) % 2 == 0) {
        d.loci = (width - 1) / 2;
    } else if (width >= 4 && last_column_holds_groups(rows, first_data)) {
        groups = true;
        d.loci = (width - 2) / 2;
        d.notes.push_back("Column " + std::to_string(width) + " read as the estimated groups");
    } else {
        wrong(file_name, rows[first_data].number, static_cast<size_t>(width),
              "expected an ID column and two columns per locus (or one per locus as a/b), found " +
                  std::to_string(width - 1) + " columns after the ID");
    }
    const StringMatrix texts = read_allele_texts(rows, first_data, pairs, d.loci, d, file_name);
    const int32_t n = high(d.labels);
    for (int32_t i = 1; i <= n; ++i) d.alleles.push_back(IntegerArray(2 * d.loci + 1, kMissing));
    if (groups) {
        d.groups.assign(1, 0);
        for (size_t r = first_data; r < rows.size(); ++r)
            d.groups.push_back(std::stoi(rows[r].cells[width]));
    }
    for (int32_t k = 1; k <= d.loci; ++k) {
        const std::string table = code_locus(texts, k, d);
        if (table.empty()) continue;
        const std::string name = header ? header_locus_name(rows[0].cells, k, pairs) : "";
        d.code_lines.push_back("Locus " + std::to_string(k) +
                               (name.empty() ? "" : " (" + name + ")") + " allele codes: " + table);
    }
    d.counts = count_of(n, "individual", "individuals") + ", " + count_of(d.loci, "locus", "loci");
    put_into_chart(charts, file_name, d);
}

}  // namespace tarnwell
