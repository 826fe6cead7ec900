/*
 * Changes the range and position of progress bars through relaxed atomics, so a reader on another
 * thread may briefly see a new range beside an old position.
 */
#include "shell/progress_model.h"

namespace tarnwell {

ProgressModel::ProgressModel() {
    for (auto& o : on_) o.store(true);
}

void ProgressModel::set_bar(Bar b, int min, int max, int step, int position) {
    auto& s = bars_[idx(b)];
    if (max < min) max = min;
    s.min.store(min, std::memory_order_relaxed);
    s.max.store(max, std::memory_order_relaxed);
    s.step.store(step, std::memory_order_relaxed);
    // Comes after the new range is stored, since set_position clamps against it.
    set_position(b, position);
}

void ProgressModel::step_it(Bar b) {
    auto& s = bars_[idx(b)];
    int p = s.position.load(std::memory_order_relaxed) + s.step.load(std::memory_order_relaxed);
    int lo = s.min.load(std::memory_order_relaxed), hi = s.max.load(std::memory_order_relaxed);
    // With a range of 0..100, step 30 and position 90, the sum 120 wraps to 0.
    if (p > hi) p = lo;
    if (p < lo) p = lo;
    s.position.store(p, std::memory_order_relaxed);
}

void ProgressModel::reset_positions() {
    for (int b = 0; b < kBars; ++b) set_position(static_cast<Bar>(b), 0);
}

}  // namespace tarnwell
