/*
 * Tabulates distances by value, with counts and running shares of the total.
 */
#include "partition/distance_records.h"

#include <algorithm>

namespace tarnwell {

void build_distance_summary(const result_type& results, summary_type& summary) {
    summary.assign(1, summary_entry{});
    const int32_t n = high(results);
    if (n == 0) return;
    const auto [lo, hi] = std::minmax_element(results.begin() + 1, results.end());
    const int32_t low = *lo;
    // Gaps get entries with count 0, so value v sits at v - low + 1: distances 3 and 5 give three
    // entries.
    for (int32_t v = low; v <= *hi; ++v) summary.push_back({v, 0, 0.0});
    for (int32_t r = 1; r <= n; ++r) ++summary[results[r] - low + 1].count;
    int64_t running = 0;
    for (int32_t c = 1; c <= high(summary); ++c) {
        running += summary[c].count;
        summary[c].cumulative_frequency = static_cast<double>(running) / n;
    }
}

}  // namespace tarnwell
