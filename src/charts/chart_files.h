// Reading the Genotype Chart and the Allele Chart from text files and
// writing them back.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

class ChartModels;

// One line of a chart file (already trimmed) as cells for columns 1, 2, ...;
// columns_needed is the number of data columns the line makes room for (one
// more than the cells when the line ends with a separator).
std::vector<std::string> read_chart_line(std::string_view line, int& columns_needed);

// Replace the chart by the file and set the range boxes to take all of it.
// A file that cannot be read throws UserError naming it; the chart is then
// unchanged.
void open_genotype_chart(ChartModels& charts, const std::string& file_name);
void open_allele_chart(ChartModels& charts, const std::string& file_name);

// The Genotype Chart as opening a file sets it, from cells [row][col] (row 0
// and column 0 empty) of rows rows, the widest n cells wide: the first
// label_columns columns are individual labels, the rest genotypes, and one
// more column takes the estimated groups. Writes ">File <name> read.".
void load_genotype_chart(ChartModels& charts, std::vector<std::vector<std::string>> cells, int rows,
                         int n, int label_columns, const std::string& file_name);

// Write the chart, comma-separated, CR LF line ends. The old file stays
// intact when the write fails (UserError naming the file, no log line).
void save_genotype_chart(ChartModels& charts, const std::string& file_name);
void save_allele_chart(ChartModels& charts, const std::string& file_name);

}  // namespace tarnwell
