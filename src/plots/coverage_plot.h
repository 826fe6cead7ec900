// The bootstrap coverage plot of repeated simulation trials.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "partition/distance_records.h"
#include "shell/job_options.h"
#include "shell/types.h"

namespace tarnwell {

class Canvas;

// Nominal levels i / 1000 and observed coverages, i = 1..1000; element 0 unused.
struct CoverageCurve {
    RealArray nominal;
    RealArray observed;
};

// The mode's coverage curve; none when it has no trial or a trial without
// any bootstrap distance, where the coverage is undefined.
std::optional<CoverageCurve> coverage_curve(const boot_summary& trials);

struct ModeCurve {
    std::string caption;  // the mode's check box
    CoverageCurve curve;
};
// The curves of the given modes that are defined, in mode order.
std::vector<ModeCurve> coverage_curves(const boot_summaries& summaries, const BootstrapModes& modes);

// The identity line, the curves in the styles of their rank, and the legend.
void draw_coverage_plot(Canvas& image, const std::vector<ModeCurve>& curves);
// The XY listing of "Output Bootstrap Plot XY Data ", heading first.
std::vector<std::string> coverage_xy_lines(const std::vector<ModeCurve>& curves);

}  // namespace tarnwell
