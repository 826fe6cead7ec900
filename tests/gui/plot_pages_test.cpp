// The plot pages and "Run Script" on the offscreen platform: the pictures
// white at start, redrawn while a job draws and after seeded task (2) and
// task (4) runs; the popup menus' clipboard and file commands; a script run
// from its button, its settings then shown by the widgets and its errors.
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "charts/chart_files.h"
#include "gui/app_windows.h"
#include "gui/box_answerer.h"
#include "gui/control_panel.h"
#include "gui/fresh_settings.h"
#include "gui/grid_view.h"
#include "gui/job_runner.h"
#include "gui/plot_view.h"
#include "gui/qimage_canvas.h"
#include "jobs/workspace.h"
#include "plots/plot_area.h"

using namespace tarnwell;

namespace {

// Counts by exact QRgb value, alpha included, so even a faintly grey pixel adds one. An untouched
// picture must therefore give 0, and the tests ask for more than 500 as proof that a plot was
// really drawn.
int pixels_not_white(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ++n;
    return n;
}

// Matches the exact colour only: a pixel blended at the edge of a line is not counted. Callers
// should therefore ask for more than 0, not for a precise number.
int pixels_of(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour) ++n;
    return n;
}

// Presses the real Go button, then runs the event loop until the runner is idle, for up to 60
// seconds. The pictures may be compared only after this wait, since the job draws while the runner
// is busy.
void run_go(AppWindows& w) {
    QTest::mouseClick(w.control_panel().go_button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 60000);
}

// Creates the file or replaces what it held. The QFile closes as the function returns, so the
// bytes are on disk before a script or chart command opens the path.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Each slot is one test with its own Workspace and windows, so no chart, option or picture passes
// from one to the next. The Workspace is declared before the AppWindows that refer to it, and so
// is destroyed after them.
class PlotPagesTest : public QObject {
    Q_OBJECT

  private slots:
    void pictures_white_at_start_and_drawn_by_seeded_jobs() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        PlotView* histogram = panel.histogram_view();
        PlotView* coverage = panel.coverage_view();
        QCOMPARE(histogram->objectName(), QStringLiteral("Image2"));
        QCOMPARE(coverage->objectName(), QStringLiteral("Image1"));
        // Checked before any job has run: both views must already hold a full-size white picture,
        // so that the later pixel counts measure only what a job drew.
        for (PlotView* v : {histogram, coverage}) {
            QCOMPARE(v->size(), QSize(799, 451));
            QCOMPARE(v->picture().size(), QSize(799, 451));
            QCOMPARE(pixels_not_white(v->picture()), 0);
        }
        // At its own size, each page shows its picture whole.
        panel.resize(ControlPanel::kClientWidth, ControlPanel::kClientHeight);
        // Page 1 holds the histogram and page 2 the coverage plot. A view on a hidden page has no
        // visible region, so its page is made current and the events are processed before the
        // check.
        for (int page : {1, 2}) {
            panel.pages()->setCurrentIndex(page);
            QCoreApplication::processEvents();
            PlotView* v = page == 1 ? histogram : coverage;
            QVERIFY(v->isVisible());
            // The visible region equals the whole widget only when no parent or scroll area cuts
            // off part of it.
            QVERIFY(v->visibleRegion().boundingRect() == v->rect());
        }

        // Task (2), seeded: the histogram of the bootstrap distances.
        open_genotype_chart(ws, TARNWELL_EXAMPLES "/example_genotypes.txt");
        // Column 1 holds the labels and columns 2 to 13 the genotypes: 12 columns, an even number,
        // as the check at Go requires.
        ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, "1");
        ws.panel.set_text(Opt::IndivLabelsInColumnsTo, "1");
        ws.panel.set_text(Opt::GenotypesInColumnsFrom, "2");
        ws.panel.set_text(Opt::GenotypesInColumnsTo, "13");
        // With the seed fixed, the second run below can be compared with the first pixel by pixel.
        ws.panel.set_checked(Opt::SpecifyRandomSeed, true);
        // Choices count from 0 while the tasks are numbered from 1: choice 1 is task (2), and
        // choice 3 further down is task (4).
        ws.panel.set_choice(Opt::Task, 1);
        ws.panel.set_text(Opt::NumberOfBootstrapReplications, "5");
        run_go(w);
        // A QImage kept by value stays as it is when the view takes a newer picture, so this one
        // still shows the first run after the second.
        const QImage first = histogram->picture();
        QVERIFY(pixels_not_white(first) > 500);
        QVERIFY(first == w.histogram_image().snapshot());
        // Task (2) must draw on the histogram alone; a canvas mixed up with the other would show
        // here.
        QCOMPARE(pixels_not_white(coverage->picture()), 0);
        run_go(w);  // the same seed draws the same picture
        QVERIFY(histogram->picture() == first);

        // Task (4), uniform frequencies, a few small trials: the coverage plot.
        ws.panel.set_choice(Opt::Task, 3);
        ws.panel.set_choice(Opt::SimulationType, 2);
        ws.panel.set_text(Opt::NRepeatedTrials, "3");
        ws.panel.set_text(Opt::NumberOfBootstrapReplications, "5");
        // Cells are addressed column first, then row: this fills columns 1, 2 and 3 of row 1 with
        // group sizes 8, 4 and 4.
        for (int c = 1; c <= 3; ++c) ws.sibling_group_sizes.set_cell(c, 1, c == 1 ? "8" : "4");
        run_go(w);
        const QImage plot = coverage->picture();
        QVERIFY(pixels_not_white(plot) > 500);
        QVERIFY(pixels_of(plot, qRgb(0, 0, 255)) > 0);  // a mode's curve
        QVERIFY(plot == w.coverage_image().snapshot());
    }

    // The job draws a square and then holds itself open until the test lets it go. The picture can
    // thus be seen to change while the runner is still busy, not merely after the job has ended.
    void a_picture_shows_while_its_job_draws() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        PlotView* coverage = w.control_panel().coverage_view();
        // Atomic because the job's thread reads it while the test's thread writes it. The job
        // captures it by reference, so it has to outlive the job.
        std::atomic<bool> release{false};
        QImageCanvas& canvas = w.coverage_image();
        QVERIFY(w.runner().start([&] {
            canvas.set_brush_color(kBlack);
            canvas.fill_rect(10, 10, 20, 20);
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }));
        // The retrying compare keeps the event loop turning, which gives the view the chance to
        // pick up the canvas. Pixel (15, 15) lies inside the square that starts at (10, 10).
        QTRY_COMPARE(coverage->picture().pixel(15, 15), qRgb(0, 0, 0));
        QVERIFY(w.runner().busy());
        // Must come after the busy check and before the wait for idle: the job's loop ends only
        // once this is set.
        release = true;
        QTRY_VERIFY(!w.runner().busy());
    }

    void popup_menus_copy_and_save_the_bitmap() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        QTemporaryDir dir;
        for (PlotView* v : {panel.coverage_view(), panel.histogram_view()}) {
            QStringList items;
            for (QAction* a : v->popup_menu()->actions()) items << a->text();
            QCOMPARE(items, QStringList({"Copy bitmap to clipboard", "Save bitmap to file"}));
        }
        // The canvas is painted directly, with no job running, so sample() is called by hand to
        // bring the view up to date before its menu is used.
        QImageCanvas& canvas = w.coverage_image();
        canvas.set_brush_color(kMagenta);
        canvas.fill_rect(100, 50, 300, 200);
        panel.coverage_view()->sample();

        // Emptied first, so that an image found afterwards can only come from the menu action.
        QGuiApplication::clipboard()->clear();
        panel.coverage_view()->popup_menu()->actions()[0]->trigger();
        // QImage treats pictures of different formats as unequal, so the clipboard's image is
        // converted to the snapshot's format before the comparison.
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 canvas.snapshot());

        FileDialogSpec asked;
        QString answer;
        int filter = 0;
        // Stands in for the file dialog: it keeps the request for the checks below and answers
        // with whatever answer and filter hold at that moment. The place for the chosen filter may
        // be null, hence the test before writing.
        w.choose_file = [&](QWidget*, const FileDialogSpec& spec) {
            asked = spec;
            if (spec.chosen_filter) *spec.chosen_filter = filter;
            return answer;
        };
        struct Case {
            const char* name;
            int filter;  // 0 "Bit Map", 1 PNG, 2 SVG, 3 PDF, 4 "All"
            const char* magic;
        };
        // A .png, .svg or .pdf ending, in either case, decides the format even under another
        // filter: plot.PNG with filter 0 is a PNG. With other endings the filter decides:
        // plot_png.dat with filter 1 is a PNG too, while plot_all.txt under "All" falls back to
        // BMP.
        const Case cases[] = {
            {"plot.bmp", 0, "BM"},     {"plot.jpg", 0, "BM"},  // BMP whatever the extension says
            {"plot_all.txt", 4, "BM"}, {"plot.PNG", 0, "\x89PNG"}, {"plot_png.dat", 1, "\x89PNG"},
            {"plot.svg", 0, "<?xml"},  {"plot_svg.dat", 2, "<?xml"}, {"plot.Pdf", 4, "%PDF"},
            {"plot_pdf.dat", 3, "%PDF"},
        };
        for (const Case& c : cases) {
            answer = dir.filePath(c.name);
            filter = c.filter;
            panel.coverage_view()->popup_menu()->actions()[1]->trigger();
            QVERIFY(asked.save);
            QCOMPARE(asked.default_suffix, QStringLiteral("bmp"));
            QVERIFY(asked.filter.startsWith(QStringLiteral("Bit Map (*.bmp);;")));
            QVERIFY(asked.filter.endsWith(QStringLiteral(";;All (*)")));
            QCOMPARE(asked.selected_filter, 0);
            QFile f(answer);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Five bytes are enough, as the longest beginning in the table, "<?xml", has five.
            QVERIFY2(f.read(5).startsWith(c.magic), c.name);
            if (c.magic[0] == '<' || c.magic[0] == '%') continue;  // drawn again, not the bitmap
            QImage back;
            // The format is named outright because the extension can mislead: plot.jpg holds a
            // BMP.
            QVERIFY(back.load(answer, c.magic[0] == 'B' ? "BMP" : "PNG"));
            QCOMPARE(back.convertToFormat(QImage::Format_RGB32), canvas.snapshot());
        }
        // Cancelled: no file; a file that cannot be written: a box.
        answer.clear();
        // An empty answer is a cancelled dialog. The folder must still hold just the nine files of
        // the nine cases above.
        panel.histogram_view()->save_bitmap();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 9);
        BoxAnswerer boxes;
        // The folder "missing" was not created, so the file cannot be opened for writing. The
        // BoxAnswerer is set up before the action, ready for the error box.
        answer = dir.filePath("missing/plot.bmp");
        panel.histogram_view()->popup_menu()->actions()[1]->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].contains(answer));
    }

    void run_script_sets_the_widgets_and_reports_errors_outside_go() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        QTemporaryDir dir;
        const QString alleles = dir.filePath("alleles.txt");
        write_file(alleles, "0.5 0.5\n0.2 0.3 0.5\n0.1 0.9\n");
        const QString script = dir.filePath("run.txt");
        write_file(script,
                   "task 2\n"
                   "use_missing_value true\n"
                   "reduced_search_deletion 2\n"
                   "genotypes_in_columns 3 to 14\n"
                   "number_of_bootstrap_replications 7\n"
                   "open_allele_chart " +
                       alleles.toUtf8() +
                       "\n"
                       "go\n"
                       "open_genotype_chart " +
                       dir.filePath("missing.txt").toUtf8() + "\ntask 3\n");
        FileDialogSpec asked;
        w.choose_file = [&](QWidget*, const FileDialogSpec& spec) {
            asked = spec;
            return script;
        };
        BoxAnswerer boxes;
        QTest::mouseClick(panel.run_script_button(), Qt::LeftButton);
        QVERIFY(!asked.save);
        QCOMPARE(asked.filter, QString());
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 30000);

        // "task 2" in the script selects the item at index 1. The checks read the widgets rather
        // than the workspace, which proves that the script's settings reached the screen.
        QVERIFY(panel.choice_item(Opt::Task, 1)->isChecked());
        QVERIFY(qobject_cast<QCheckBox*>(panel.control(Opt::UseMissingValue))->isChecked());
        QCOMPARE(qobject_cast<QSpinBox*>(panel.control(Opt::ReducedSearchDeletion))->value(), 2);
        QCOMPARE(qobject_cast<QLineEdit*>(panel.control(Opt::GenotypesInColumnsFrom))->text(),
                 QStringLiteral("3"));
        QCOMPARE(qobject_cast<QLineEdit*>(panel.control(Opt::GenotypesInColumnsTo))->text(),
                 QStringLiteral("14"));
        QCOMPARE(
            qobject_cast<QLineEdit*>(panel.control(Opt::NumberOfBootstrapReplications))->text(),
            QStringLiteral("7"));
        // Model indexes count from 0, so (1, 2) is the third number of the second line, "0.2 0.3
        // 0.5". The view may catch up a little after the script, hence the retry.
        QTRY_COMPARE(panel.chart_view(Page::AlleleChart)->model()->index(1, 2).data().toString(),
                     QStringLiteral("0.5"));
        QVERIFY(panel.flag_widget(1)->isEnabled());  // the enabling rule followed the task

        // The job failed on the empty chart: in the memo only. The missing
        // chart file ended the script: one box, after the completion line.
        std::vector<std::string> lines = ws.memo.lines();
        QVERIFY(std::find(lines.begin(), lines.end(), ">Unable to complete job") != lines.end());
        QVERIFY(QString::fromStdString(lines.back()).startsWith(">Script completed at "));
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].contains(dir.filePath("missing.txt")));
        QVERIFY(boxes.texts[0].contains("line 8"));
        QVERIFY(panel.choice_item(Opt::Task, 1)->isChecked());  // "task 3" never ran
    }
};

QTEST_MAIN(PlotPagesTest)
#include "plot_pages_test.moc"
