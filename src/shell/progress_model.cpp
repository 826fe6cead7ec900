#include "shell/progress_model.h"

namespace tarnwell {

ProgressModel::ProgressModel() {
    for (auto& o : on_) o.store(true);
}

void ProgressModel::set_bar(Bar b, int min, int max, int step, int position) {
    auto& s = bars_[idx(b)];
    s.min.store(min, std::memory_order_relaxed);
    s.max.store(max, std::memory_order_relaxed);
    s.step.store(step, std::memory_order_relaxed);
    s.position.store(position, std::memory_order_relaxed);
}

void ProgressModel::step_it(Bar b) {
    auto& s = bars_[idx(b)];
    int p = s.position.load(std::memory_order_relaxed) + s.step.load(std::memory_order_relaxed);
    if (p > s.max.load(std::memory_order_relaxed)) p = s.min.load(std::memory_order_relaxed);
    s.position.store(p, std::memory_order_relaxed);
}

void ProgressModel::reset_positions() {
    for (auto& s : bars_) s.position.store(0, std::memory_order_relaxed);
}

}  // namespace tarnwell
