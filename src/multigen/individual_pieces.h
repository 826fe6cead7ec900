// Work per individual shared out over the pool in pieces of consecutive
// individuals. Each individual's result lands in its own slot, so the outcome
// is the same for every thread count; once all pieces are done, the failure
// of the first piece that failed (in piece order) is rethrown.
#pragma once
#include <cstdint>
#include <functional>

namespace tarnwell {

class WorkerPool;

// Calls work(i) for i = 1..n; on the calling thread alone without a pool of two or more.
void for_each_individual(WorkerPool* pool, int32_t n, const std::function<void(int32_t)>& work);

}  // namespace tarnwell
