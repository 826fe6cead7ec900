/*
 * Blocks SIGINT and SIGTERM and collects them with sigwait on a dedicated thread, where, unlike in
 * a signal handler, it may lock a mutex and call the workspace.
 */
#include "app/signal_stop.h"

#include <pthread.h>

#include <csignal>

#include "jobs/workspace.h"

namespace tarnwell {

namespace {
sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

SignalStop::SignalStop(bool second_ends) : second_ends_(second_ends) {
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this] { run(); });
}

SignalStop::~SignalStop() {
    ending_.store(true);
    // This only wakes sigwait; ending_ is already set, so run() returns instead of counting a
    // signal.
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

void SignalStop::attach(Workspace* ws) {
    std::lock_guard lock(mutex_);
    ws_ = ws;
    // Catches up on a signal that came before the workspace was attached.
    if (ws_ && signal_.load() != 0) ws_->request_stop();
}

void SignalStop::run() {
    const sigset_t set = stop_signals();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (ending_.load()) return;
        if (signal_.load() != 0) {
            if (!second_ends_) continue;
            // A second signal: what it would have done without us.
            std::signal(sig, SIG_DFL);
            // While blocked, the raised signal would merely stay pending.
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            std::raise(sig);
            return;
        }
        signal_.store(sig);
        std::lock_guard lock(mutex_);
        if (ws_) ws_->request_stop();
    }
}

}  // namespace tarnwell
