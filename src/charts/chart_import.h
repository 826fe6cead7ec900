// Genotypes in the field's common file formats read into the Genotype Chart:
// GENEPOP files and delimited tables. The chart gets the individuals' labels
// in column 1 and two integer columns per locus, and the range boxes and the
// missing-value options are set so that a job can run at once.
#pragma once
#include <string>

namespace tarnwell {

class Workspace;

// Both read and check the whole file before the chart changes. A line that
// is wrong throws UserError naming the file, the line, the column and what
// was expected; the chart and the panel are then as they were.
//
// GENEPOP: a title line, locus names (one per line, comma-separated, or
// separated by blanks when the genotypes say so), Pop lines ("Pop,"
// included), individual lines "label , genotypes" of 4 or 6 digits per
// locus, a trailing comma allowed; 00 or 000 is a missing allele. Columns in
// messages count characters.
void import_genepop(Workspace& ws, const std::string& file_name);

// A table separated by tabs, commas, semicolons or blanks (whichever the
// first line uses), with an optional header row (recognised by its cells and
// said in the memo), an ID column and either two columns per locus or one
// column per locus holding a/b or a-b; a last column of group numbers, as a
// saved chart carries its estimate, goes into the estimated-groups column.
// Empty, 0, -9, NA, N/A, -, -- and ? are missing, whole or as one allele of
// a pair; a cell of three alleles is an error. A locus with allele names
// that are not whole numbers is recoded to 1, 2, ... in the order the names
// first appear, and the codes are written to the memo. Columns in messages
// count table columns.
void import_table(Workspace& ws, const std::string& file_name);

}  // namespace tarnwell
