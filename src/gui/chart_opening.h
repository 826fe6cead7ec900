// Opening a genotype file from the window (File > Open, a recent file, a file
// dropped on the Genotype Chart page, File > Import): what the file holds
// decides how it is read, not its name or the dialog's filter.
#pragma once
#include <QString>

class QWidget;

namespace tarnwell {

class Workspace;

enum class GenotypeFileKind { Genepop, Table, SnpMatrix, Colony };

// A SNP matrix with PLINK's --recode A header; a COLONY .DAT file by its
// first four lines; GENEPOP when a line after the title is a Pop line; a
// table otherwise.
GenotypeFileKind genotype_file_kind(const QString& path);

// Reads a GENEPOP file through the importer and anything else as a chart
// file; for a chart whose first column holds text that is not a number,
// offers (once, in a box that can be declined) to take it as labels. Adds
// the file to the recent files. A failure is shown in the error box and
// leaves the chart as it was; false then.
bool open_genotype_file(Workspace& ws, QWidget* parent, const QString& path);

// File > Import: GENEPOP, a SNP matrix, a COLONY file or a table, by what the file holds.
bool import_genotype_file(Workspace& ws, QWidget* parent, const QString& path);

// The first data column of the Genotype Chart holds text that is not a
// number (a label), and the chart has columns past it.
bool first_column_holds_labels(const Workspace& ws);

}  // namespace tarnwell
