// Jobs in the window beyond Go and Cancel: the memory a job freed goes back
// to the system, and the progress rows count honestly.
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <vector>

#include "charts/chart_files.h"
#include "gui/app_windows.h"
#include "gui/box_answerer.h"
#include "gui/control_panel.h"
#include "gui/fresh_settings.h"
#include "gui/grid_view.h"
#include "gui/job_runner.h"
#include "gui/main_window.h"
#include "gui/output_windows.h"
#include "jobs/workspace.h"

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
        QCOMPARE(panel.bar(Bar::BootstrapReplications)->text(), QString());  // nothing run yet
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

    // The memo reads well: a fixed-width face, Find and Clear; the Output
    // Grid's columns fit what they hold.
    void memo_and_grid_read_well() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        OutputMemoWindow& memo = w.output_memo();
        const QFontMetrics face(memo.memo()->font());
        QCOMPARE(face.horizontalAdvance(QStringLiteral("iiii")),
                 face.horizontalAdvance(QStringLiteral("MMMM")));
        ws.memo.append("alpha");
        ws.memo.append("beta gamma");
        ws.memo.append("beta");
        QTRY_COMPARE(memo.memo()->blockCount(), 3);
        w.main_window().find_in_memo();
        QVERIFY(memo.find_box()->isVisible());
        memo.find_box()->setText(QStringLiteral("beta"));
        QVERIFY(memo.find_next());
        QCOMPARE(memo.memo()->textCursor().blockNumber(), 1);
        QVERIFY(memo.find_next());
        QCOMPARE(memo.memo()->textCursor().blockNumber(), 2);
        QVERIFY(memo.find_next());  // from the top again
        QCOMPARE(memo.memo()->textCursor().blockNumber(), 1);
        w.main_window().clear_memo();
        QCOMPARE(ws.memo.size(), size_t{0});
        QTRY_COMPARE(memo.memo()->toPlainText(), QString());

        ws.output_grid.set_cell(2, 1, "a long text in one cell");
        QTableView* grid = w.output_grid().grid();
        QTRY_VERIFY(grid->columnWidth(1) > 100);
        QCOMPARE(grid->columnWidth(0), 36);
    }

    // A failed Go says what to change, and selects the cell it names.
    void go_messages_name_the_fix() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        open_genotype_chart(ws, TARNWELL_EXAMPLES "/example_genotypes.txt");
        ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, "1");
        ws.panel.set_text(Opt::IndivLabelsInColumnsTo, "1");
        ws.panel.set_text(Opt::GenotypesInColumnsFrom, "2");
        ws.panel.set_text(Opt::GenotypesInColumnsTo, "12");
        BoxAnswerer boxes;
        auto go = [&]() -> QString {
            panel.go();
            for (int i = 0; i < 6000 && (w.runner().busy() || boxes.texts.isEmpty()); ++i)
                QTest::qWait(10);
            return boxes.texts.isEmpty() ? QString() : boxes.texts.takeLast();
        };
        QString text = go();
        QVERIFY(text.startsWith("Invalid integer in column definition\n\n"));
        QVERIFY2(text.contains("\"Genotypes in columns\" 2 to 12 takes 11 columns"),
                 qPrintable(text));
        QVERIFY(text.contains("Set it to 3 to 12, or to 2 to 11."));

        ws.panel.set_text(Opt::GenotypesInColumnsTo, "13");
        ws.panel.set_choice(Opt::Task, 1);
        ws.panel.set_text(Opt::NumberOfBootstrapReplications, "99999999999");
        text = go();
        QVERIFY(text.startsWith("'99999999999' is not a valid integer value\n\n"));
        QVERIFY2(text.contains("\"Number of Bootstrap Replications\""), qPrintable(text));

        ws.panel.set_choice(Opt::Task, 0);
        ws.genotype_chart.set_cell(4, 5, "x");
        text = go();
        QVERIFY(text.startsWith("Invalid integer in row 5 column 4"));
        QCOMPARE(panel.pages()->tabText(panel.pages()->currentIndex()),
                 QStringLiteral("Genotype Chart"));
        const QModelIndex at = panel.chart_view(Page::GenotypeChart)->currentIndex();
        QCOMPARE(at.row() + 1, 5);
        QCOMPARE(at.column() + 1, 4);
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
