/*
 * Keeps the lines of text and tells observers of each change: append and clear alter the list
 * under the mutex, copy the observer list and call the copies.
 */
#include "shell/memo_model.h"

namespace tarnwell {

void MemoModel::append(const std::string& line) {
    std::vector<LineObserver> obs;
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        // The copy lets the calls run after the lock is gone, so an observer may itself call
        // lines, size or add_observer without deadlocking on mutex_.
        obs = line_observers_;
    }
    for (auto& o : obs) o(line);
}

void MemoModel::clear() {
    std::vector<ClearObserver> obs;
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
        obs = clear_observers_;
    }
    for (auto& o : obs)
        if (o) o();
}

std::vector<std::string> MemoModel::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

size_t MemoModel::size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

void MemoModel::add_observer(LineObserver on_line, ClearObserver on_clear) {
    std::lock_guard lock(mutex_);
    line_observers_.push_back(std::move(on_line));
    clear_observers_.push_back(std::move(on_clear));
}

}  // namespace tarnwell
