// What the genotype importers share: the data they hand to the Genotype
// Chart, the form of a wrong line's message, and the cell rules of
// delimited text (delimiters, quotes, missing marks, a header row).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/types.h"

namespace tarnwell {

class ChartModels;

namespace import_detail {

constexpr int32_t kMissing = -1;

// What a reader hands to the chart: individuals 1..N, alleles 1..2L each.
struct ImportedData {
    StringArray labels = StringArray(1);
    IntegerMatrix alleles = IntegerMatrix(1);
    int32_t loci = 0;
    std::string counts;                       // the memo's line of counts, without its ">    "
    StringArray notes = StringArray(1);       // lines after the counts, without ">    "
    StringArray code_lines = StringArray(1);  // recoded loci, without ">    "
    IntegerArray groups;                      // estimated groups 1..N, or empty
};

// The chart as opening a file sets it, with labels in column 1, the ranges,
// the missing-value options and the memo lines. The missing code is 999
// unless an allele uses it, then one above the largest allele; Use Missing
// Value is on only when something is missing.
void put_into_chart(ChartModels& charts, const std::string& file_name, const ImportedData& d);

[[noreturn]] void wrong(const std::string& file, size_t line, size_t column,
                        const std::string& what);
std::string found(const std::string& text);
std::string count_of(int64_t n, const std::string& one, const std::string& many);

bool is_blank(char c);
bool all_digits(const std::string& t);
// A whole number that fits a cell's 32 bits; leading zeros allowed.
bool is_allele_number(const std::string& t);
std::string lower(std::string t);

// The file's lines, a UTF-8 byte-order mark at its start dropped.
std::vector<std::string> import_lines(const std::string& file_name);

struct Word {
    std::string text;
    size_t column = 0;  // from 1
};
// Runs of characters other than blanks (and the extra separator, if any).
std::vector<Word> blank_separated(const std::string& line, size_t from, char also = ' ');

// Empty, NA, N/A, -, --, ?, -9 and any number of zeros, in any case.
bool is_missing_text(const std::string& t);

// One row of a delimited table.
struct TableRow {
    size_t number = 0;  // line in the file, from 1
    StringArray cells;  // one-based
};

// The non-blank lines split at the first one's delimiter (tab, comma or
// semicolon, whichever it uses most outside quotes; blanks when none), all as
// wide as the first, with an ID column and at least one more. A cell in
// double quotes may hold the delimiter ("" is a quote).
std::vector<TableRow> read_table_rows(const std::string& file_name);

// A first row is a header when its ID cell is empty or names an ID column
// ("ID", "Sample", "Individual", ...), or when one of its other cells cannot
// be data of its column: looks_like_data says whether a cell could be a
// genotype cell, and a column whose cells below all could be shows a header
// cell that could not.
bool first_row_is_header(const std::vector<TableRow>& rows,
                         bool (*looks_like_data)(const std::string&));

// The memo's note on a header row.
std::string header_note(const TableRow& head);

}  // namespace import_detail
}  // namespace tarnwell
