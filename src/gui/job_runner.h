// Runs one job at a time (Go or a whole script) on its own thread, so the
// window stays live; tells the window, on the UI thread, when it starts and
// how it ended.
#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace tarnwell {

struct JobEnd {
    bool cancelled = false;
    QString error;  // empty when the job ended without an error
};

class JobRunner : public QObject {
    Q_OBJECT

  public:
    explicit JobRunner(QObject* parent = nullptr);
    // Waits for a running job.
    ~JobRunner() override;

    bool busy() const { return busy_; }
    // True from start until the job's function has returned; readable from
    // any thread (busy() follows it on the UI thread, a little later).
    bool running() const { return running_.load(); }
    // False (and nothing runs) while another job runs. The job's exceptions
    // are caught on its thread and reported through finished.
    bool start(std::function<void()> job);
    // Blocks until the running job, if any, has ended (its finished signal is
    // still delivered through the event loop).
    void wait();

  signals:
    void busyChanged(bool busy);
    void finished(const tarnwell::JobEnd& end);

  private:
    void ended(const JobEnd& end);
    std::thread thread_;
    std::atomic<bool> running_{false};
    bool busy_ = false;
};

}  // namespace tarnwell

Q_DECLARE_METATYPE(tarnwell::JobEnd)
