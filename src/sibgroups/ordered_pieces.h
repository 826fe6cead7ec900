// Work split into pieces on the worker pool whose results are taken in the
// serial order, so that a parallel construction gives the serial result.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "shell/errors.h"
#include "shell/worker_pool.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell {

// Runs work(r, stop) for the pieces r = 0..count-1 on the pool and take(r) on
// the job's thread in piece order, so the result is the serial one. A piece
// polls stop and the cancel request now and then; a cancel or an error stops
// every piece before this returns, and a cancel is reported as the serial
// search's check would report it.
template <class Work, class Take>
void ordered_pieces(EstimatorContext& ctx, WorkerPool& pool, size_t count, Work&& work, Take&& take) {
    struct State {
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };
    std::vector<State> state(count);
    std::atomic<bool> stop{false};
    for (size_t r = 0; r < count; ++r)
        pool.submit([&, r](int) {
            try {
                work(r, stop);
            } catch (...) {
                state[r].error = std::current_exception();
            }
            state[r].done.store(true, std::memory_order_release);
        });
    auto wait_all = [&] {
        stop.store(true);
        pool.help_until([&] {
            for (const State& s : state)
                if (!s.done.load(std::memory_order_acquire)) return false;
            return true;
        });
    };
    try {
        for (size_t r = 0; r < count; ++r) {
            pool.help_until([&] { return state[r].done.load(std::memory_order_acquire); });
            if (state[r].error) std::rethrow_exception(state[r].error);
            take(r);
        }
    } catch (const Cancelled&) {
        wait_all();
        ctx.cancel_check();  // writes ">Task Cancelled" as the serial search would
        throw;
    } catch (...) {
        wait_all();
        throw;
    }
}

// A piece's look at the stop flag and the cancel request, every 16384 tests.
struct PiecePoll {
    const EstimatorContext& ctx;
    const std::atomic<bool>& stop;
    int32_t tests = 0;
    void operator()() {
        if (++tests < (1 << 14)) return;
        tests = 0;
        if (stop.load(std::memory_order_relaxed) || ctx.cancel_requested()) throw Cancelled();
    }
};

// Runs of [first, last) of about equal work, where item i costs cost(i).
template <class Cost>
std::vector<std::pair<int32_t, int32_t>> split_by_cost(int32_t first, int32_t last, int32_t pieces,
                                                       Cost&& cost) {
    int64_t total = 0;
    for (int32_t i = first; i < last; ++i) total += cost(i);
    const int64_t share = std::max<int64_t>(1, total / std::max(pieces, 1));
    std::vector<std::pair<int32_t, int32_t>> runs;
    int32_t start = first;
    int64_t sum = 0;
    for (int32_t i = first; i < last; ++i) {
        sum += cost(i);
        if (sum >= share || i == last - 1) {
            runs.emplace_back(start, i + 1);
            start = i + 1;
            sum = 0;
        }
    }
    return runs;
}

}  // namespace tarnwell
