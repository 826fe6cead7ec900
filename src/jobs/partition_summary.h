// The estimated partition as memo lines (by numbers or by labels), and each
// individual's group number written back into the Genotype Chart.
#pragma once
#include <string>
#include <string_view>

#include "shell/partition_records.h"

namespace tarnwell {

class Workspace;

// Unusable option values skip the labelled lines or the label column
// silently; nothing here stops a job. labels: "Use Labels for Partition
// Summary". Without chart_rows the individuals are not the chart's rows:
// members by number, nothing written into the chart. The refinement's
// partition comes with its own header line.
void partition_summary(Workspace& ws, const partition_type& partition, bool labels,
                       bool chart_rows = true, std::string_view header = "Estimated Partition =");

// "(" + g + ")", the start of every group's line in the memo.
std::string group_head(int32_t g);

}  // namespace tarnwell
