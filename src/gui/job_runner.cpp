#include "gui/job_runner.h"

#include <QMetaObject>
#include <cstdlib>
#include <exception>

#include "shell/errors.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnwell {

namespace {
// A large job frees its trees and lists, but the allocator keeps the pages
// for later, and the idle window would hold gigabytes; give them back.
void release_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
}  // namespace

JobRunner::JobRunner(QObject* parent) : QObject(parent) {
    qRegisterMetaType<tarnwell::JobEnd>();
}

JobRunner::~JobRunner() {
    wait();
}

bool JobRunner::start(std::function<void()> job) {
    if (busy_) return false;
    wait();
    busy_ = true;
    running_.store(true);
    emit busyChanged(true);
    thread_ = std::thread([this, job = std::move(job)] {
        JobEnd end;
        try {
            job();
        } catch (const Cancelled&) {
            end.cancelled = true;
        } catch (const std::exception& e) {
            end.error = QString::fromStdString(e.what());
        } catch (...) {
            end.error = QStringLiteral("Unknown error");
        }
        release_free_memory();
        running_.store(false);
        QMetaObject::invokeMethod(
            this, [this, end] { ended(end); }, Qt::QueuedConnection);
    });
    return true;
}

void JobRunner::wait() {
    if (thread_.joinable()) thread_.join();
}

void JobRunner::ended(const JobEnd& end) {
    wait();
    busy_ = false;
    emit busyChanged(false);
    emit finished(end);
}

}  // namespace tarnwell
