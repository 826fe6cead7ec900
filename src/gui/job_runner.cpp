#include "gui/job_runner.h"

#include <QMetaObject>
#include <exception>

#include "shell/errors.h"

namespace tarnwell {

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
