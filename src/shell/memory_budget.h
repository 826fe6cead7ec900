// One job's memory: what each estimate's tables hold, and the room the
// estimates running at once share. An estimate's own limits never depend on
// the others, so its result is the same however many run beside it; only when
// it runs does: an estimate that would take the job past its total waits until
// the older ones give room back, and the oldest running never waits.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace tarnwell {

class JobMemory {
  public:
    // total: bytes the estimates may hold between them; own: the most one
    // estimate may hold. Less than own in total still lets one run at a time.
    JobMemory(uint64_t total, uint64_t own);

    // Estimates by their number in submission order, from submission (not
    // yet running) to their end.
    void begin(int64_t ticket);
    void end(int64_t ticket);
    // Takes n bytes for ticket. While they do not fit beside what the others
    // hold and the room kept for the oldest to reach its own limit, waits,
    // calling poll now and then (it throws to stop the wait).
    void take(int64_t ticket, uint64_t n, const std::function<void()>& poll);
    void give_back(int64_t ticket, uint64_t n);

    uint64_t total() const { return total_; }
    uint64_t held() const;
    uint64_t peak() const;
    // How many times an estimate waited for room.
    int64_t waits() const;

  private:
    bool fits(int64_t ticket, uint64_t n) const;

    const uint64_t total_, own_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::map<int64_t, uint64_t> running_;  // ticket: bytes held
    uint64_t held_ = 0, peak_ = 0;
    int64_t waits_ = 0;
};

// What one estimate's tables hold, by table, taken from the job's room as
// they grow and given back as they shrink. Without a job it only keeps count.
class MemoryAccount {
  public:
    enum Table { TreeTables, LevelLists, KrtStore, PartitionList, Terms, Refinement, kTables };

    // Bytes the tables counted against "Tree Mem (MB)" may hold (the tree and
    // its lists, KRT-T's level lists, the refinement's tables).
    uint64_t tree_limit = 0;
    JobMemory* job = nullptr;
    int64_t ticket = 0;
    // Called while waiting for room (a cancel check).
    std::function<void()> poll;

    // Table t holds bytes from now on.
    void hold(Table t, uint64_t bytes);
    void release_all();
    uint64_t held() const { return total_; }
    uint64_t held(Table t) const { return held_[t]; }

  private:
    std::array<uint64_t, kTables> held_{};
    uint64_t total_ = 0;
};

}  // namespace tarnwell
