/*
 * Calls the work for each index from 1 to n, in a plain loop when split_on yields no pool,
 * otherwise in runs of consecutive, equally weighted indices.
 */
#include "multigen/individual_pieces.h"

#include "shell/parallel.h"

namespace tarnwell {

void for_each_individual(WorkerPool* pool, int32_t n, const std::function<void(int32_t)>& work) {
    pool = split_on(pool, n, 2);
    if (!pool) {
        for (int32_t i = 1; i <= n; ++i) work(i);
        return;
    }
    const auto runs = split_by_cost(1, n + 1, pieces_for(*pool), [](int32_t) { return int64_t{1}; });
    run_all(pool, runs.size(), [&](size_t r) {
        for (int32_t i = runs[r].first; i < runs[r].second; ++i) work(i);
    });
}

}  // namespace tarnwell
