// The two formats of other programs' data: a SNP matrix of 0/1/2 codes and
// the offspring of a COLONY .DAT file, read under the rules of the other
// importers (whole file checked first, file, line and column in messages).
#include <algorithm>

#include "charts/chart_import.h"
#include "charts/import_support.h"
#include "shell/tokens.h"

namespace tarnwell {

using namespace import_detail;

// ---- SNP matrix ----

namespace {

// Copies of allele 2: 0, 1 or 2; -1 missing; -2 anything else. Zero is a
// genotype here, not a missing mark.
int snp_value(const std::string& t) {
    // Must come before the missing test, because is_missing_text counts any run of zeros as
    // missing. The all_digits check below serves the same end: "00" is not taken as missing but
    // ends as -2.
    if (t == "0" || t == "1" || t == "2") return t[0] - '0';
    if (t == "-9" || (is_missing_text(t) && !all_digits(t))) return -1;
    return -2;
}

bool snp_cell(const std::string& t) {
    return snp_value(t) != -2;
}

// PLINK's --recode A: FID IID PAT MAT SEX PHENOTYPE, then one column per SNP.
bool plink_header(const StringArray& head) {
    static const char* const kNames[] = {"fid", "iid", "pat", "mat", "sex", "phenotype"};
    // Six fixed columns and at least one SNP; this also keeps the cell accesses below within the
    // row.
    if (high(head) < 7) return false;
    for (int c = 1; c <= 6; ++c)
        if (lower(head[c]) != kNames[c - 1]) return false;
    return true;
}

}  // namespace

// Decides the layout from the first row, then converts and checks each data row into d. The chart
// is touched only by the last call, so a wrong cell in the final row still leaves it as it was.
void import_snp_matrix(ChartModels& charts, const std::string& file_name) {
    const std::vector<TableRow> rows = read_table_rows(file_name);
    const int32_t width = high(rows[0].cells);
    const bool plink = plink_header(rows[0].cells);
    const bool header = plink || first_row_is_header(rows, snp_cell);
    const size_t first_data = header ? 1 : 0;
    // A header with no rows below it is reported at the line after the last one read.
    if (first_data == rows.size())
        wrong(file_name, rows.size() + 1, 1, "expected individuals after the header row");
    const int32_t id_column = plink ? 2 : 1, first_snp = plink ? 7 : 2;

    ImportedData d;
    // A PLINK table of 10 columns has SNPs in columns 7 to 10, so 10 - 7 + 1 = 4 loci; a plain one
    // of 10 columns has 9.
    d.loci = width - first_snp + 1;
    if (header) d.notes.push_back(header_note(rows[0]));
    if (plink) d.notes.push_back("Columns FID, PAT, MAT, SEX and PHENOTYPE not read");
    d.notes.push_back("Each SNP has alleles 1 and 2: 0 is 1/1, 1 is 1/2, 2 is 2/2");
    for (size_t r = first_data; r < rows.size(); ++r) {
        const TableRow& row = rows[r];
        if (row.cells[id_column].empty())
            wrong(file_name, row.number, static_cast<size_t>(id_column),
                  "expected the individual's ID");
        IntegerArray alleles(1);
        for (int32_t c = first_snp; c <= width; ++c) {
            const int v = snp_value(row.cells[c]);
            if (v == -2)
                wrong(file_name, row.number, static_cast<size_t>(c),
                      "expected a SNP genotype 0, 1 or 2, or -9 or NA for a missing one, " +
                          found(row.cells[c]));
            // The pair comes out smaller allele first: 0 pushes 1 and 1, 1 pushes 1 and 2, 2
            // pushes 2 and 2. A missing genotype marks both alleles, never one alone.
            alleles.push_back(v < 0 ? kMissing : (v == 2 ? 2 : 1));
            alleles.push_back(v < 0 ? kMissing : (v == 0 ? 1 : 2));
        }
        d.labels.push_back(row.cells[id_column]);
        d.alleles.push_back(std::move(alleles));
    }
    d.counts = count_of(high(d.labels), "individual", "individuals") + ", " +
               count_of(d.loci, "SNP", "SNPs");
    put_into_chart(charts, file_name, d);
}

// ---- COLONY .DAT ----

namespace {

// A line of the file without its comment (from "!"), as words.
struct DatLine {
    size_t number = 0;
    std::vector<Word> words;
};

bool all_of_words(const DatLine& l, bool (*test)(const std::string&)) {
    return std::all_of(l.words.begin(), l.words.end(), [test](const Word& w) { return test(w.text); });
}

bool is_marker_type(const std::string& t) {
    return t == "0" || t == "1";
}

// Asks for a digit as well, so that signs or a point alone cannot pass as a rate.
bool is_rate(const std::string& t) {
    return is_decimal(t) && t.find_first_of("0123456789") != std::string::npos;
}

// Reads only the first word and ignores others on the line. The digit check comes before
// std::stoll, which would throw its own exception on text that is not a number.
size_t count_at(const std::string& file_name, const DatLine& l, const std::string& what) {
    const std::string t = l.words.empty() ? "" : l.words[0].text;
    if (!is_allele_number(t) || std::stoll(t) < 1)
        wrong(file_name, l.number, l.words.empty() ? 1 : l.words[0].column,
              "expected " + what + ", a whole number of at least 1, " + found(t));
    return static_cast<size_t>(std::stoll(t));
}

}  // namespace

// Finds the marker block by its shape, checks it, then reads exactly n offspring lines after it;
// lines beyond those are not looked at.
void import_colony(ChartModels& charts, const std::string& file_name) {
    std::vector<DatLine> lines;
    const std::vector<std::string> raw = import_lines(file_name);
    for (size_t i = 0; i < raw.size(); ++i) {
        // Cutting from "!" to the end leaves the columns of the remaining words unchanged. Lines
        // left without words are dropped, so indexes into lines count content lines while number
        // keeps the place in the file.
        const std::string text = raw[i].substr(0, raw[i].find('!'));
        DatLine l{i + 1, blank_separated(text, 0, ',')};
        if (!l.words.empty()) lines.push_back(std::move(l));
    }
    if (lines.size() < 4)
        wrong(file_name, raw.size() + 1, 1,
              "expected the data set name, the output name, the number of offspring and the "
              "number of loci, found the end of the file");
    // The first two content lines, the names, only have to be there; their text is not used.
    const size_t n = count_at(file_name, lines[2], "the number of offspring");
    const size_t l = count_at(file_name, lines[3], "the number of loci");

    // The marker block: names, types (0 codominant, 1 dominant), dropout
    // rates and error rates, one line each, the offspring right after it.
    // The settings before it differ between versions, so the block is found
    // by its shape; failing that, the first names and types line shows what is wrong.
    auto names_and_types_at = [&](size_t m) {
        return m + 1 < lines.size() && lines[m].words.size() == l &&
               lines[m + 1].words.size() == l && all_of_words(lines[m + 1], is_marker_type);
    };
    // Names and types alone can match by chance, above all with one locus, where any line followed
    // by a lone 0 or 1 fits. The full test wants, for l = 2, five successive lines of 2, 2, 2, 2
    // and 5 words.
    auto block_at = [&](size_t m) {
        return names_and_types_at(m) && m + 4 < lines.size() && lines[m + 2].words.size() == l &&
               lines[m + 3].words.size() == l && all_of_words(lines[m + 2], is_rate) &&
               all_of_words(lines[m + 3], is_rate) && lines[m + 4].words.size() == 2 * l + 1;
    };
    // The search starts right after the number of loci and the first full match wins. If none is
    // found, the second search settles for names and types, so that the checks below can name the
    // faulty line.
    size_t m = 4;
    while (m + 1 < lines.size() && !block_at(m)) ++m;
    if (m + 1 >= lines.size())
        for (m = 4; m + 1 < lines.size() && !names_and_types_at(m);) ++m;
    if (m + 1 >= lines.size())
        wrong(file_name, raw.size() + 1, 1,
              "expected the marker block (a line of " + std::to_string(l) +
                  " marker names, then their types 0 or 1) after line " +
                  std::to_string(lines[3].number) + ", found none");
    const DatLine& names = lines[m];
    const DatLine& types = lines[m + 1];
    for (size_t k = 0; k < l; ++k)
        if (types.words[k].text != "0")
            wrong(file_name, types.number, types.words[k].column,
                  "marker " + names.words[k].text +
                      " is dominant (type 1); only codominant markers (type 0) can be read");
    // After a full match these checks cannot fail; they serve a block found by its names and types
    // only.
    for (size_t j = m + 2; j <= m + 3; ++j) {
        const std::string what = j == m + 2 ? "allelic dropout rates" : "other typing-error rates";
        if (j >= lines.size())
            wrong(file_name, raw.size() + 1, 1,
                  "expected " + std::to_string(l) + " " + what + ", found the end of the file");
        if (lines[j].words.size() != l || !all_of_words(lines[j], is_rate))
            wrong(file_name, lines[j].number, 1,
                  "expected " + std::to_string(l) + " " + what + " after the marker types");
    }

    ImportedData d;
    d.loci = static_cast<int32_t>(l);
    const size_t first = m + 4;
    for (size_t i = first; i < first + n; ++i) {
        if (i >= lines.size())
            wrong(file_name, raw.size() + 1, 1,
                  "expected " + count_of(static_cast<int64_t>(n), "offspring", "offspring") +
                      ", found " + std::to_string(i - first));
        const DatLine& o = lines[i];
        const std::string expected = "expected an offspring ID and " + std::to_string(2 * l) +
                                     " alleles (two per locus), found " +
                                     std::to_string(o.words.size()) + " words";
        // Too few words point just past the last one, too many at the first extra one: with 2 loci
        // and 7 words that is o.words[5], the sixth. back() is valid because lines without words
        // were dropped.
        if (o.words.size() < 2 * l + 1)
            wrong(file_name, o.number, o.words.back().column + o.words.back().text.size(), expected);
        if (o.words.size() > 2 * l + 1) wrong(file_name, o.number, o.words[2 * l + 1].column, expected);
        IntegerArray alleles(1);
        for (size_t c = 1; c <= 2 * l; ++c) {
            const Word& w = o.words[c];
            // Has to precede std::stoi, which it keeps from failing or overflowing. For the
            // message, words 1 and 2 map to names.words[0], words 3 and 4 to names.words[1].
            if (!is_allele_number(w.text))
                wrong(file_name, o.number, w.column,
                      "expected an allele of locus " + names.words[(c - 1) / 2].text +
                          " as a whole number (0 for missing), " + found(w.text));
            const int32_t v = std::stoi(w.text);
            alleles.push_back(v == 0 ? kMissing : v);
        }
        d.labels.push_back(o.words[0].text);
        d.alleles.push_back(std::move(alleles));
    }
    d.counts = count_of(static_cast<int64_t>(n), "individual", "individuals") + ", " +
               count_of(d.loci, "locus", "loci");
    d.notes.push_back("Only the marker and offspring blocks are read: the run settings, the "
                      "candidate parents and the known relationships of the file are ignored");
    put_into_chart(charts, file_name, d);
}

}  // namespace tarnwell
