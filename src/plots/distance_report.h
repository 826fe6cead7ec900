// The report lines of a list of partition distances, and the histogram.
#pragma once
#include <string>
#include <vector>

#include "partition/distance_records.h"
#include "plots/axes.h"

namespace tarnwell {

class Canvas;

// The table's lines and the mean distance; none for an empty table.
std::vector<std::string> distance_summary_lines(const summary_type& summary);
// The histogram's axes: only the origin, the lengths and the three texts are read.
AxisType histogram_axes(const std::string& title);
// The histogram's title in a figure: "Partition distance, condition on
// alleles" for a bootstrap mode's caption, and the like.
std::string histogram_figure_title(const std::string& report_title);
// The histogram of the table on the image: one bar per entry, the share of
// the results as its height. An empty table leaves the axes and texts alone.
void draw_histogram(Canvas& image, const AxisType& axes, const summary_type& summary);

}  // namespace tarnwell
