// Jobs in the window beyond Go and Cancel: the memory a job freed goes back
// to the system, and the progress rows count honestly.
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <vector>

#include "gui/app_windows.h"
#include "gui/control_panel.h"
#include "gui/fresh_settings.h"
#include "gui/job_runner.h"
#include "shell/workspace.h"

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

    // Task (4): the replicates bar counts those of every trial and ends full;
    // each bar shows its count.
    void the_task_4_bar_ends_full() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        ws.panel.set_choice(Opt::Task, 3);
        ws.panel.set_choice(Opt::SimulationType, 2);
        ws.panel.set_text(Opt::NRepeatedTrials, "3");
        ws.panel.set_text(Opt::NumberOfBootstrapReplications, "4");
        ws.panel.set_checked(Opt::ConditionOnGenotypes, true);  // two modes
        ws.sibling_group_sizes.set_cell(1, 1, "3");
        ws.sibling_group_sizes.set_cell(2, 1, "4");
        panel.go();
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 60000);
        QVERIFY(ws.memo.lines().back().rfind("> Total time for job (ms): ", 0) == 0);
        QCOMPARE(ws.progress.max(Bar::BootstrapReplications), 3 * 2 * 4);
        QCOMPARE(ws.progress.position(Bar::BootstrapReplications), 24);
        QProgressBar* replicates = panel.bar(Bar::BootstrapReplications);
        QCOMPARE(replicates->value(), replicates->maximum());
        QCOMPARE(replicates->text(), QStringLiteral("24 / 24"));
        QCOMPARE(panel.bar(Bar::SimulationTrials)->text(), QStringLiteral("3 / 3"));

        // A bar below 3 % still shows that it moved; an empty one shows empty.
        ws.progress.set_bar(Bar::KrtListTrim, 0, 1000, 1, 1);
        ws.progress.set_bar(Bar::KrtListConstruction, 0, 0, 1, 0);
        panel.sample_progress();
        QProgressBar* trim = panel.bar(Bar::KrtListTrim);
        QCOMPARE(trim->value(), trim->maximum() * 3 / 100);
        QCOMPARE(trim->text(), QStringLiteral("1 / 1000"));
        QCOMPARE(panel.bar(Bar::KrtListConstruction)->value(), 0);
    }

    // While replicates run, their bar says how long is left.
    void replicates_show_the_time_left() {
        ControlPanel::Pace pace;
        using C = ControlPanel::Pace::Clock;
        const C::time_point t0 = C::now();
        QVERIFY(!pace.seconds_left(0, 100, t0));
        QVERIFY(!pace.seconds_left(0, 100, t0 + std::chrono::seconds(2)));  // no step yet
        QCOMPARE(*pace.seconds_left(10, 100, t0 + std::chrono::seconds(5)), 45LL);
        QVERIFY(!pace.seconds_left(100, 100, t0 + std::chrono::seconds(50)));  // done
        // A new range starts the pace over.
        QVERIFY(!pace.seconds_left(0, 40, t0 + std::chrono::seconds(51)));
        QCOMPARE(*pace.seconds_left(20, 40, t0 + std::chrono::seconds(61)), 10LL);
    }
};

QTEST_MAIN(JobsTest)
#include "jobs_test.moc"
