#include "jobs/reports.h"

#include "plots/coverage_plot.h"
#include "plots/distance_report.h"
#include "shell/workspace.h"

namespace tarnwell {

void report_distances(Workspace& ws, const result_type& results, const std::string& title,
                      bool histogram) {
    ws.append_line("> " + title);
    summary_type summary;
    build_distance_summary(results, summary);
    for (const std::string& line : distance_summary_lines(summary)) ws.append_line(line);
    ws.last_distances = Workspace::DistanceRecord{title, results};
    if (histogram && ws.histogram_image) draw_histogram(*ws.histogram_image, histogram_axes(title), summary);
}

void report_coverage(Workspace& ws, const boot_summaries& summaries, const BootstrapModes& modes,
                     bool xy_listing) {
    const std::vector<ModeCurve> curves = coverage_curves(summaries, modes);
    if (ws.coverage_image) draw_coverage_plot(*ws.coverage_image, curves);
    if (!xy_listing) return;
    for (const std::string& line : coverage_xy_lines(curves)) ws.append_line(line);
}

}  // namespace tarnwell
