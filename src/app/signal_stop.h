// SIGINT and SIGTERM in batch mode. The first asks the workspace to stop, as
// the Cancel button does, for the running job and the rest of the script; a
// second one ends the process at once, as it would without this.
#pragma once
#include <atomic>
#include <mutex>
#include <thread>

namespace tarnwell {

class Workspace;

class SignalStop {
  public:
    // Blocks the two signals in the calling thread, and so in every thread it
    // makes later; make it before any other thread. Without second_ends a
    // second signal changes nothing (under mpirun, which sends its own SIGTERM
    // after passing the user's on, and ends the ranks itself if need be).
    explicit SignalStop(bool second_ends = true);
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    // The workspace to stop; null to let go of it before it goes away.
    void attach(Workspace* ws);
    // The signal that came first, 0 when none did.
    int signal() const { return signal_.load(); }

  private:
    void run();

    std::atomic<int> signal_{0};
    const bool second_ends_;
    std::atomic<bool> ending_{false};
    std::mutex mutex_;
    Workspace* ws_ = nullptr;
    std::thread thread_;
};

}  // namespace tarnwell
