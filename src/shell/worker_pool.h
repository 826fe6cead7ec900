// The program's worker threads. A thread that waits for queued work helps run
// it, so nested use neither deadlocks nor oversubscribes the cores.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwell {

class WorkerPool {
public:
    // threads - 1 background workers; the thread that waits is the last one.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return threads_; }
    // A task gets the index of the thread that runs it: 1..threads-1 for the
    // workers, 0 for a thread helping in help_until. An urgent task goes
    // before those already queued.
    void submit(std::function<void(int)> task, bool urgent = false);
    // Runs queued tasks on the calling thread until done() holds; done() is
    // tested again whenever a task ends.
    void help_until(const std::function<bool()>& done);

private:
    void work(int index);

    int threads_;
    std::mutex mutex_;
    std::condition_variable queued_, finished_;
    std::deque<std::function<void(int)>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tarnwell
