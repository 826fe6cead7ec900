// The reports the drivers write: the memo lines of a distance list or of the
// coverage, and the pictures drawn on the workspace's images.
#pragma once
#include <string>

#include "partition/distance_records.h"
#include "partition/family_support.h"
#include "shell/job_options.h"

namespace tarnwell {

class Workspace;

// "> " + title, the table and the mean; the histogram when asked for. Kept
// among the job's distances for the export.
void report_distances(Workspace& ws, const result_type& results, const std::string& title,
                      bool histogram);

// The support of a mode's families, after its distance table:
//   (family,size,family_exact,family_whole)
//   one line per family
//   (individual,family,individual_support)
//   one line per individual
// with the shares to four places. Nothing without a replicate. Kept among
// the job's support tables for export_support, with the labels of the last
// estimate when it covers the same individuals.
void report_support(Workspace& ws, const FamilySupport& support, const std::string& mode);

// The coverage plot of the given modes, and its XY listing when asked for.
void report_coverage(Workspace& ws, const boot_summaries& summaries, const BootstrapModes& modes,
                     bool xy_listing);

}  // namespace tarnwell
