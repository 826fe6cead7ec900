// Genotypes in the field's common file formats read into the Genotype Chart:
// GENEPOP files and delimited tables. The chart gets the individuals' labels
// in column 1 and two integer columns per locus, and the range boxes and the
// missing-value options are set so that a job can run at once.
#pragma once
#include <string>

namespace tarnwell {

class ChartModels;

// Both read and check the whole file before the chart changes. A line that
// is wrong throws UserError naming the file, the line, the column and what
// was expected; the chart and the panel are then as they were.
//
// GENEPOP: a title line, locus names (one per line, comma-separated, or
// separated by blanks when the genotypes say so), Pop lines ("Pop,"
// included), individual lines "label , genotypes" of 4 or 6 digits per
// locus, a trailing comma allowed; 00 or 000 is a missing allele. Columns in
// messages count characters.
void import_genepop(ChartModels& charts, const std::string& file_name);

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
void import_table(ChartModels& charts, const std::string& file_name);

// A SNP matrix: an ID column, then one column per SNP holding the copies of
// allele 2 (0, 1 or 2; -9 or NA missing), separated as a table is, with or
// without a header row; PLINK's --recode A layout (FID IID PAT MAT SEX
// PHENOTYPE, then the SNPs) takes IID as the ID. Each SNP becomes a locus
// of alleles 1 and 2.
void import_snp_matrix(ChartModels& charts, const std::string& file_name);

// The offspring genotypes of a COLONY .DAT file: the numbers of offspring and
// loci (lines 3 and 4), the marker block (names, types, dropout and error
// rates) and the offspring lines after it, ID and two alleles per locus, 0
// missing; comments after "!" and everything else are ignored, and the memo
// says so. Only codominant markers are read.
void import_colony(ChartModels& charts, const std::string& file_name);

}  // namespace tarnwell
