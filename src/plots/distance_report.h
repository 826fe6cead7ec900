// The report lines of a list of partition distances, and the histogram.
#pragma once
#include <string>

#include "partition/distance_records.h"

namespace tarnwell {

class Workspace;
class Canvas;
struct AxisType;

// The table's lines and the mean distance; nothing for an empty table.
void write_distance_summary(Workspace& ws, const summary_type& summary);
// The histogram of the table on the image: one bar per entry, the share of
// the results as its height. An empty table leaves the axes and texts alone.
void draw_histogram(Canvas& image, const AxisType& axes, const summary_type& summary);
// "> " + title, the table and the mean; the histogram when asked for.
void report_distances(Workspace& ws, const result_type& results, const std::string& title,
                      bool histogram);

}  // namespace tarnwell
