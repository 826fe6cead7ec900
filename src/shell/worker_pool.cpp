#include "shell/worker_pool.h"

#include <chrono>
#include <exception>
#include <new>
#include <system_error>

namespace tarnwell {

WorkerPool::WorkerPool(int threads, const ThreadStart& start)
    : threads_(threads < 1 ? 1 : threads), requested_(threads_) {
    int started = 1;
    // Room for every worker first: a started thread must never be dropped
    // unjoined because the list could not grow.
    try {
        workers_.reserve(static_cast<size_t>(requested_ - 1));
    } catch (const std::exception&) {
        threads_ = 1;
        return;
    }
    for (int i = 1; i < requested_; ++i) {
        try {
            std::function<void()> body = [this, i] { work(i); };
            workers_.push_back(start ? start(std::move(body)) : std::thread(std::move(body)));
        } catch (const std::system_error&) {
            break;  // out of threads or of memory for their stacks
        } catch (const std::bad_alloc&) {
            break;
        }
        ++started;
    }
    threads_ = started;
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

// Runs a task with the lock released; an exception it lets out is kept.
void WorkerPool::run(std::function<void(int)>& task, int index) {
    try {
        task(index);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stray_) stray_ = std::current_exception();
    }
}

void WorkerPool::rethrow_stray(std::unique_lock<std::mutex>& lock) {
    if (!stray_) return;
    std::exception_ptr e = std::move(stray_);
    stray_ = nullptr;
    lock.unlock();
    std::rethrow_exception(e);
}

void WorkerPool::work(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        run(task, index);
        task = nullptr;
        lock.lock();
        finished_.notify_all();
    }
}

void WorkerPool::help_until(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done()) {
        rethrow_stray(lock);
        if (!tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            run(task, 0);
            task = nullptr;
            lock.lock();
            finished_.notify_all();
            continue;
        }
        // done() may turn on outside a task (a flag); look again now and then.
        finished_.wait_for(lock, std::chrono::milliseconds(20));
    }
    rethrow_stray(lock);
}

}  // namespace tarnwell
