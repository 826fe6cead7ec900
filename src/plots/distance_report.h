// Lists of partition distances, their frequency table, the report lines and
// the histogram.
#pragma once
#include <string>
#include <vector>

#include "shell/types.h"

namespace tarnwell {

class Workspace;
class Canvas;
struct AxisType;

// Element 0 holds 0; entry r is the distance of replicate or trial r.
using result_type = IntegerArray;

struct summary_entry {
    int32_t value = 0;
    int32_t count = 0;
    double cumulative_frequency = 0.0;
};
// Entries 1..K, one per value from the smallest to the largest; element 0 unused.
using summary_type = std::vector<summary_entry>;

// Replaces the summary with the table of the results; no results, no entries.
void build_distance_summary(const result_type& results, summary_type& summary);
// The table's lines and the mean distance; nothing for an empty table.
void write_distance_summary(Workspace& ws, const summary_type& summary);
// The histogram of the table on the image: one bar per entry, the share of
// the results as its height. An empty table leaves the axes and texts alone.
void draw_histogram(Canvas& image, const AxisType& axes, const summary_type& summary);
// "> " + title, the table and the mean; the histogram when asked for.
void report_distances(Workspace& ws, const result_type& results, const std::string& title,
                      bool histogram);

}  // namespace tarnwell
