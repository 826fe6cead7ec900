// The reports the drivers write: the memo lines of a distance list or of the
// coverage, and the pictures drawn on the workspace's images.
#pragma once
#include <string>

#include "partition/distance_records.h"
#include "shell/job_options.h"

namespace tarnwell {

class Workspace;

// "> " + title, the table and the mean; the histogram when asked for. Kept as
// the last distances for the export.
void report_distances(Workspace& ws, const result_type& results, const std::string& title,
                      bool histogram);

// The coverage plot of the given modes, and its XY listing when asked for.
void report_coverage(Workspace& ws, const boot_summaries& summaries, const BootstrapModes& modes,
                     bool xy_listing);

}  // namespace tarnwell
