#include "app/progress_line.h"

#include <cstdio>

namespace tarnwell {

namespace {
constexpr auto kTick = std::chrono::milliseconds(200);
}

std::string progress_line_text(const ProgressModel& progress, std::chrono::seconds elapsed) {
    auto bar = [&](const char* caption, Bar b) {
        return std::string(caption) + " " + std::to_string(progress.position(b)) + "/" +
               std::to_string(progress.max(b));
    };
    const long long s = elapsed.count();
    std::string clock =
        std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
    return bar("Bootstrap Replications", Bar::BootstrapReplications) + "  " +
           bar("Simulation Trials", Bar::SimulationTrials) + "  " + clock;
}

ProgressLine::ProgressLine(const ProgressModel& progress, bool enabled) : progress_(progress) {
    if (enabled) thread_ = std::thread([this] { run(); });
}

ProgressLine::~ProgressLine() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    erase_locked();
}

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
    while (!wake_.wait_for(lock, kTick, [this] { return stopping_; })) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - start_);
        const std::string text = progress_line_text(progress_, elapsed);
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
        std::fflush(stderr);
        shown_ = true;
    }
}

}  // namespace tarnwell
