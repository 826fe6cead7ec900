/*
 * Formats the bars of a progress model as text and, from a thread of its own, either repaints them
 * in place on a terminal or appends them to a log at an interval. The constructor starts that
 * thread only when one of the two modes applies. run() then loops on a timed wait until the
 * destructor sets stopping_ and wakes it. One mutex covers stopping_, shown_ and the output, so
 * write() can erase the line and print without a redraw cutting in.
 */
#include "app/progress_line.h"

#include <cstdio>
#include <utility>

namespace tarnwell {

namespace {
constexpr auto kTick = std::chrono::milliseconds(200);
}

namespace {
std::string bar_text(const ProgressModel& progress, const char* caption, Bar b) {
    return std::string(caption) + " " + std::to_string(progress.position(b)) + "/" +
           std::to_string(progress.max(b));
}

// Minutes are not folded into hours: 3725 s gives 62:05, and 7 s gives 0:07.
std::string clock_text(std::chrono::seconds elapsed) {
    const long long s = elapsed.count();
    return std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
}
}  // namespace

std::string progress_line_text(const ProgressModel& progress, std::chrono::seconds elapsed) {
    return bar_text(progress, "Bootstrap Replications", Bar::BootstrapReplications) + "  " +
           bar_text(progress, "Simulation Trials", Bar::SimulationTrials) + "  " +
           clock_text(elapsed);
}

std::string progress_log_text(const ProgressModel& progress, std::chrono::seconds elapsed) {
    static constexpr std::pair<const char*, Bar> kBars[] = {
        {"KRT List Construction", Bar::KrtListConstruction},
        {"KRT List Trim", Bar::KrtListTrim},
        {"Partition", Bar::PartitionLeft},
        {"Partition", Bar::PartitionRight},
        {"Bootstrap Replications", Bar::BootstrapReplications},
        {"Simulation Trials", Bar::SimulationTrials}};
    std::string text;
    for (const auto& [caption, b] : kBars)
        if (progress.position(b) > 0) text += bar_text(progress, caption, b) + "  ";
    return text + clock_text(elapsed);
}

ProgressLine::ProgressLine(const ProgressModel& progress, bool terminal,
                           std::chrono::seconds log_interval)
    : progress_(progress), terminal_(terminal), log_interval_(log_interval) {
    if (terminal_ || log_interval_.count() > 0) thread_ = std::thread([this] { run(); });
}

ProgressLine::~ProgressLine() {
    if (!thread_.joinable()) return;
    {
        // Setting the flag under the mutex keeps it from slipping in between run()'s test and its
        // wait, where the wake-up would be lost and the join held up for a whole interval.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The mutex must be free here, since run() takes it back before its wait returns.
    thread_.join();
    std::lock_guard lock(mutex_);
    erase_locked();
}

// print runs with the mutex held, so it must not call write() on the same object.
void ProgressLine::write(const std::function<void()>& print) {
    std::lock_guard lock(mutex_);
    erase_locked();
    print();
}

void ProgressLine::erase_locked() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

void ProgressLine::run() {
    std::unique_lock lock(mutex_);
    if (!terminal_) {
        while (!wake_.wait_for(lock, log_interval_, [this] { return stopping_; })) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - start_);
            const std::string text = progress_log_text(progress_, elapsed);
            std::fprintf(stderr, "tarnwell: progress: %s\n", text.c_str());
            std::fflush(stderr);
        }
        return;
    }
    // A false result is a timeout, hence a tick; true means stopping_ is set. The mutex is held
    // during the body and released while waiting.
    while (!wake_.wait_for(lock, kTick, [this] { return stopping_; })) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - start_);
        const std::string text = progress_line_text(progress_, elapsed);
        // Clearing after the text removes the tail of a longer earlier line.
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
        std::fflush(stderr);
        shown_ = true;
    }
}

}  // namespace tarnwell
