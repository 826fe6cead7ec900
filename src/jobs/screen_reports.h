// The screens' memo lines, as task (1) and a single trial write them.
#pragma once
#include "partition/screens.h"

namespace tarnwell {

class Workspace;

// Marks the flagged genotypes missing in the chart too, unless the
// individuals are not the chart's rows.
void write_error_screen(Workspace& ws, const ReassignmentList& records, bool chart_rows = true);
void write_alternative_assignments(Workspace& ws, const ReassignmentList& records);
void write_hsg_pairs(Workspace& ws, const PairArray& pairs);
void write_nonexcluded_parents(Workspace& ws, const QuadList& parents, int32_t groups,
                               int32_t loci);

}  // namespace tarnwell
