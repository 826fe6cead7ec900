// What a single simulation trial shows of its data set: the true partition in
// the Output Memo, and the simulated data written into the Genotype Chart.
#pragma once
#include "charts/genotype_table.h"
#include "shell/types.h"
#include "sibgroups/group_records.h"

namespace tarnwell {

class Workspace;

// "True Partition =" and one line per group; with families, each line ends in
// " HSG " and the group's family number.
void write_true_partition(Workspace& ws, const partition_type& truth, const IntegerArray* families);

// Replaces the chart by the table, with each individual's true group and
// family in the two columns after the genotypes and an emptied estimated-label
// column; the range boxes and sizes are set through the panel so its rules run.
void write_simulated_chart(Workspace& ws, const dna_type& table, const partition_type& truth,
                           const IntegerArray& families);

// Relabel, "Grid Title" "Simulated Data", relabel again.
void mark_chart_simulated(Workspace& ws);

}  // namespace tarnwell
