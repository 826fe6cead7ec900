// Work shared out on the worker pool: whether to share it, how finely, how
// often a piece looks at the cancel request, and the fan-outs whose results
// are taken in the serial order, so that they never depend on the thread
// count. An exception thrown in a piece ends up on the thread that waits for
// it, as the same exception object, once every piece has stopped.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "shell/errors.h"
#include "shell/worker_pool.h"

namespace tarnwell {

// Pieces a split aims at per thread: enough that one slow piece does not keep
// the other threads waiting.
inline constexpr int kPiecesPerThread = 8;
// Steps a piece makes between two looks at its stop flag and the cancel request.
inline constexpr int32_t kCancelPollInterval = 1 << 14;
// Units a queue of estimates lets wait per thread: enough to keep every
// thread busy, few enough that their tables stay small.
inline constexpr int kQueuedPerThread = 4;

// The CPUs this process may run on: its affinity mask, lowered to a cgroup
// CPU quota where one is set (cgroup v2 cpu.max, v1 cfs quota); at least 1.
int available_cpus();
// The quota part, read from /proc/self/cgroup's text and the cgroup files
// under root: the CPUs the quota allows, rounded up, or 0 for no quota.
int cpus_allowed_by_quota(const std::string& root, const std::string& proc_self_cgroup);

// Whether a job on this many threads shares its work out.
inline bool runs_in_parallel(int threads) { return threads > 1; }
// The pool to split work of `size` items on, or null to do it on the calling
// thread: no pool, one thread, or fewer items than `few`.
inline WorkerPool* split_on(WorkerPool* pool, int64_t size = 1, int64_t few = 0) {
    return pool && runs_in_parallel(pool->threads()) && size >= few ? pool : nullptr;
}
inline int32_t pieces_for(const WorkerPool& pool) { return kPiecesPerThread * pool.threads(); }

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

// Runs f(i) for i = 0..count-1 on the pool, or in turn on this thread
// without one. Every piece runs to its end; then the exception of the first
// piece (in index order) that threw is rethrown.
template <class F>
void run_all(WorkerPool* pool, size_t count, F&& f) {
    if (!pool) {
        for (size_t i = 0; i < count; ++i) f(i);
        return;
    }
    std::vector<std::exception_ptr> errors(count);
    std::atomic<size_t> finished{0};
    for (size_t i = 0; i < count; ++i)
        pool->submit([&f, &finished, &errors, i](int) {
            try {
                f(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
            finished.fetch_add(1, std::memory_order_release);
        });
    pool->help_until([&] { return finished.load(std::memory_order_acquire) == count; });
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

// f(r, pieces) for the pieces r = 0..pieces-1 of the pool's usual number.
template <class F>
void in_pieces(WorkerPool& pool, F&& f) {
    const int32_t pieces = pieces_for(pool);
    run_all(&pool, static_cast<size_t>(pieces), [&f, pieces](size_t r) { f(static_cast<int32_t>(r), pieces); });
}

// Runs work(r, stop) for the pieces r = 0..count-1 on the pool and take(r)
// on this thread in piece order, so the result is the serial one. A piece
// polls stop (and the cancel request) now and then. A cancel or an error,
// in a piece or in take, stops every piece before it leaves here; on a
// cancel on_cancel() runs first, once all have stopped.
template <class Work, class Take, class OnCancel>
void ordered_pieces(WorkerPool& pool, size_t count, Work&& work, Take&& take, OnCancel&& on_cancel) {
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
        on_cancel();
        throw;
    } catch (...) {
        wait_all();
        throw;
    }
}

// A piece's look at its stop flag and at the cancel request, every
// kCancelPollInterval calls; throws Cancelled when either is up.
class PiecePoll {
  public:
    using Requested = bool (*)(const void* source);
    PiecePoll(const std::atomic<bool>& stop, Requested requested, const void* source)
        : stop_(stop), requested_(requested), source_(source) {}
    void operator()() {
        if (++steps_ < kCancelPollInterval) return;
        steps_ = 0;
        if (stop_.load(std::memory_order_relaxed) || (requested_ && requested_(source_))) throw Cancelled();
    }

  private:
    const std::atomic<bool>& stop_;
    Requested requested_;
    const void* source_;
    int32_t steps_ = 0;
};

}  // namespace tarnwell
