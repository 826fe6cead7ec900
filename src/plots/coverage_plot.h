// The bootstrap coverage plot of repeated simulation trials.
#pragma once
#include <optional>

#include "partition/distance_records.h"
#include "shell/job_options.h"
#include "shell/types.h"

namespace tarnwell {

class Workspace;

// Nominal levels i / 1000 and observed coverages, i = 1..1000; element 0 unused.
struct CoverageCurve {
    RealArray nominal;
    RealArray observed;
};

// The mode's coverage curve; none when it has no trial or a trial without
// any bootstrap distance, where the coverage is undefined.
std::optional<CoverageCurve> coverage_curve(const boot_summary& trials);

// Curves of the given modes on the coverage image, and the XY listing
// when xy_listing ("Output Bootstrap Plot XY Data ").
void draw_coverage_plot(Workspace& ws, const boot_summaries& summaries, const BootstrapModes& modes,
                        bool xy_listing);

}  // namespace tarnwell
