#include "shell/memory_budget.h"

#include <algorithm>
#include <chrono>

namespace tarnwell {

JobMemory::JobMemory(uint64_t total, uint64_t own) : total_(std::max(total, own)), own_(own) {}

void JobMemory::begin(int64_t ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.emplace(ticket, 0);
}

void JobMemory::end(int64_t ticket) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = running_.find(ticket);
        if (it == running_.end()) return;
        held_ -= it->second;
        running_.erase(it);
    }
    room_.notify_all();
}

// Keeps room for the oldest to grow to its own limit, so that whatever the
// others hold the oldest always goes on and the total is never passed; when
// the oldest ends, the next one has that room (the total was kept with the
// room of a full estimate to spare).
bool JobMemory::fits(int64_t ticket, uint64_t n) const {
    if (running_.empty() || running_.begin()->first == ticket) return true;
    const uint64_t oldest = running_.begin()->second;
    const uint64_t reserve = own_ > oldest ? own_ - oldest : 0;
    return held_ + n + reserve <= total_;
}

void JobMemory::take(int64_t ticket, uint64_t n, const std::function<void()>& poll) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool waited = false;
    while (!fits(ticket, n)) {
        if (!waited) ++waits_;
        waited = true;
        room_.wait_for(lock, std::chrono::milliseconds(20));
        if (poll) {
            lock.unlock();
            poll();
            lock.lock();
        }
    }
    held_ += n;
    peak_ = std::max(peak_, held_);
    auto it = running_.find(ticket);
    if (it != running_.end()) it->second += n;
}

void JobMemory::give_back(int64_t ticket, uint64_t n) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = running_.find(ticket);
        if (it == running_.end()) return;  // ended: given back then
        n = std::min(n, it->second);
        it->second -= n;
        held_ -= n;
    }
    room_.notify_all();
}

uint64_t JobMemory::held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

uint64_t JobMemory::peak() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

int64_t JobMemory::waits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
}

void MemoryAccount::hold(Table t, uint64_t bytes) {
    const uint64_t was = held_[t];
    if (bytes == was) return;
    if (bytes > was) {
        if (job) job->take(ticket, bytes - was, poll);
        total_ += bytes - was;
    } else {
        if (job) job->give_back(ticket, was - bytes);
        total_ -= was - bytes;
    }
    held_[t] = bytes;
}

void MemoryAccount::release_all() {
    for (int t = 0; t < kTables; ++t) hold(static_cast<Table>(t), 0);
}

}  // namespace tarnwell
