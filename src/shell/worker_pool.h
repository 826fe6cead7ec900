// The program's worker threads. A thread that waits for queued work helps run
// it, so nested use neither deadlocks nor oversubscribes the cores.
#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwell {

class WorkerPool {
public:
    // Starts a thread running the function, or throws as std::thread does.
    using ThreadStart = std::function<std::thread(std::function<void()>)>;

    // threads - 1 background workers; the thread that waits is the last one.
    // Workers the system will not start are done without: the pool then has
    // the threads it got (one at least, the waiting thread).
    explicit WorkerPool(int threads, const ThreadStart& start = {});
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return threads_; }
    // The threads asked for; more than threads() when some could not start.
    int requested() const { return requested_; }
    // A task gets the index of the thread that runs it: 1..threads-1 for the
    // workers, 0 for a thread helping in help_until. An urgent task goes
    // before those already queued. Tasks should catch their own exceptions;
    // one that escapes is rethrown by the next help_until instead.
    void submit(std::function<void(int)> task, bool urgent = false);
    // Runs queued tasks on the calling thread until done() holds; done() is
    // tested again whenever a task ends.
    void help_until(const std::function<bool()>& done);

private:
    void work(int index);
    void run(std::function<void(int)>& task, int index);
    void rethrow_stray(std::unique_lock<std::mutex>& lock);

    int threads_;
    int requested_;
    std::mutex mutex_;
    std::condition_variable queued_, finished_;
    std::deque<std::function<void(int)>> tasks_;
    bool stopping_ = false;
    std::exception_ptr stray_;  // escaped a task; guarded by mutex_
    std::vector<std::thread> workers_;
};

}  // namespace tarnwell
