#include "multigen/individual_pieces.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "shell/worker_pool.h"

namespace tarnwell {

void for_each_individual(WorkerPool* pool, int32_t n, const std::function<void(int32_t)>& work) {
    if (!pool || pool->threads() < 2 || n < 2) {
        for (int32_t i = 1; i <= n; ++i) work(i);
        return;
    }
    const int32_t pieces = std::min<int32_t>(n, 4 * pool->threads());
    std::atomic<int32_t> finished{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    for (int32_t piece = 0; piece < pieces; ++piece) {
        const int32_t first = 1 + static_cast<int32_t>(int64_t{n} * piece / pieces);
        const int32_t last = static_cast<int32_t>(int64_t{n} * (piece + 1) / pieces);
        pool->submit([&, first, last](int) {
            try {
                for (int32_t i = first; i <= last; ++i) work(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failure_mutex);
                if (!failure) failure = std::current_exception();
            }
            finished.fetch_add(1, std::memory_order_release);
        });
    }
    pool->help_until([&] { return finished.load(std::memory_order_acquire) == pieces; });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tarnwell
