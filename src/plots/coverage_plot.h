// The bootstrap coverage plot of repeated simulation trials.
#pragma once
#include "resample/boot_records.h"

namespace tarnwell {

class Workspace;

// Curves of the checked modes on the coverage image, and the XY listing
// when "Output Bootstrap Plot XY Data " is checked.
void draw_coverage_plot(Workspace& ws, const boot_summaries& summaries);

}  // namespace tarnwell
