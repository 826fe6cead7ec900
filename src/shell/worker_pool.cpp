#include "shell/worker_pool.h"

#include <chrono>

namespace tarnwell {

WorkerPool::WorkerPool(int threads) : threads_(threads < 1 ? 1 : threads) {
    for (int i = 1; i < threads_; ++i) workers_.emplace_back([this, i] { work(i); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (auto& t : workers_) t.join();
}

void WorkerPool::submit(std::function<void(int)> task, bool urgent) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (urgent)
            tasks_.push_front(std::move(task));
        else
            tasks_.push_back(std::move(task));
    }
    queued_.notify_one();
}

void WorkerPool::work(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task(index);
        lock.lock();
        finished_.notify_all();
    }
}

void WorkerPool::help_until(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done()) {
        if (!tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task(0);
            lock.lock();
            finished_.notify_all();
            continue;
        }
        // done() may turn on outside a task (a flag); look again now and then.
        finished_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

}  // namespace tarnwell
