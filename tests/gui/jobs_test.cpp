// Jobs in the window beyond Go and Cancel: the memory a job freed goes back
// to the system, and the progress rows count honestly.
#include <QtTest>
#include <cstdio>
#include <memory>
#include <vector>

#include "gui/job_runner.h"

using namespace tarnwell;

namespace {

// Resident memory of this process in MB; -1 where /proc is not there.
double resident_mb() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long pages = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0) : -1;
}

}  // namespace

class JobsTest : public QObject {
    Q_OBJECT

  private slots:
    void memory_after_a_job_falls_back() {
#if !defined(__GLIBC__)
        QSKIP("the allocator's pages are given back on glibc only");
#endif
        const double before = resident_mb();
        if (before < 0) QSKIP("no /proc/self/statm");
        JobRunner runner;
        // A million small blocks, all freed but the last, which pins the
        // arena's top so the allocator cannot shrink it by itself.
        static std::unique_ptr<char[]> pin;
        double peak = 0;
        QVERIFY(runner.start([&peak] {
            std::vector<std::unique_ptr<char[]>> blocks(1'000'000);
            for (auto& b : blocks) {
                b = std::make_unique<char[]>(200);
                b[0] = 1;
            }
            pin = std::move(blocks.back());
            peak = resident_mb();
        }));
        QTRY_VERIFY_WITH_TIMEOUT(!runner.busy(), 30000);
        QVERIFY2(peak > before + 150, qPrintable(QString::number(peak)));
        const double after = resident_mb();
        QVERIFY2(after < before + 60,
                 qPrintable(QStringLiteral("%1 MB before, %2 at the peak, %3 after")
                                .arg(before)
                                .arg(peak)
                                .arg(after)));
        pin.reset();
    }
};

QTEST_MAIN(JobsTest)
#include "jobs_test.moc"
