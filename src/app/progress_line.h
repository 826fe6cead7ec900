// A one-line view of the bootstrap and trial bars on a terminal's standard
// error while a batch script runs, redrawn from a timer thread. Other output
// to the terminal goes through write(), which takes the line away first so
// the two never mix; the next tick draws it again.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "shell/progress_model.h"

namespace tarnwell {

// "Bootstrap Replications 12/200  Simulation Trials 3/10  0:07"
std::string progress_line_text(const ProgressModel& progress, std::chrono::seconds elapsed);
// For a log: every bar under way, "KRT List Construction 3/10  Bootstrap Replications 12/200  1:00".
std::string progress_log_text(const ProgressModel& progress, std::chrono::seconds elapsed);

class ProgressLine {
  public:
    // On a terminal the line is redrawn in place; otherwise, with a log
    // interval, a whole line is written every interval so that a cluster log
    // shows a live job; with neither nothing is shown.
    ProgressLine(const ProgressModel& progress, bool terminal,
                 std::chrono::seconds log_interval = std::chrono::seconds{0});
    ~ProgressLine();  // stops the thread and clears the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Runs `print` with the line taken away.
    void write(const std::function<void()>& print);

  private:
    void run();
    void erase_locked();

    const ProgressModel& progress_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool terminal_;
    std::chrono::seconds log_interval_;
    bool stopping_ = false;
    bool shown_ = false;
    std::thread thread_;
};

}  // namespace tarnwell
