// What the window remembers between runs, and files and blocks in and out:
// recent files, dialog folders, geometry and the Threads box after a restart;
// spreadsheet copy and paste; a dropped file; files read by what they hold.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <algorithm>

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

// The example chart the tests open: 40 rows, with a label such as "ind01" in column 1 and
// genotypes in columns 2 to 13.
const QString kChart = QStringLiteral(TARNWELL_EXAMPLES "/example_genotypes.txt");

// Returns the full path, so a call can serve directly as a dialog's answer. The file is closed,
// and so complete, when the path is handed back.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

}  // namespace

// The tests share one settings store but no workspace or windows. A test that needs a restart
// builds a first set of windows in an inner block and a second one after it.
class SettingsAndFilesTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls init() before each test function. Emptying the store there keeps one test's
    // recent files, folders and sizes from showing up in the next.
    void init() { QSettings().clear(); }

    void a_recent_file_reopens_after_a_restart() {
        QSize panel_size;
        {
            // The block ends the first run: its windows are closed and destroyed before the second
            // set is built, so what the second set knows can have come only from the stored
            // settings.
            Workspace ws;
            AppWindows w(ws);
            w.show();
            // Opening this chart asks whether column 1 holds labels. No leaves the column ranges
            // alone, and the question does not hold up the test.
            BoxAnswerer boxes(QMessageBox::No);
            w.choose_file = [](QWidget*, const FileDialogSpec&) { return kChart; };
            w.main_window().open_genotype_chart();
            QCOMPARE(ws.panel.text(Opt::GenotypesInRowsTo), std::string("40"));
            w.control_panel().threads_box()->setValue(2);
            w.control_panel().resize(700, 480);
            // Read back after the resize instead of assuming 700 by 480, so the test compares with
            // the size the window really took.
            panel_size = w.control_panel().size();
            w.main_window().close();
        }
        // The next start: the same settings, a new workspace.
        Workspace ws;
        AppWindows w(ws);
        w.show();
        // Both the box and the workspace are checked: the remembered number has to reach the value
        // that jobs use, not just the display.
        QCOMPARE(w.control_panel().threads_box()->value(), 2);
        QCOMPARE(ws.threads, 2);
        QCOMPARE(w.control_panel().size(), panel_size);
        MainWindow& main = w.main_window();
        // The menu's entries are brought up to date by this call, so it comes before they are
        // read. One entry is expected, as init() emptied the store and one file was opened.
        main.fill_recent_menu();
        const QList<QAction*> recent = main.recent_menu()->actions();
        QCOMPARE(recent.size(), 1);
        QVERIFY(recent[0]->text().endsWith(QFileInfo(kChart).absoluteFilePath()));
        BoxAnswerer boxes(QMessageBox::No);
        recent[0]->trigger();
        QCOMPARE(ws.panel.text(Opt::GenotypesInRowsTo), std::string("40"));
        QCOMPARE(ws.genotype_chart.cell(1, 1), std::string("ind01"));
        // The Open dialog starts in the folder it was left in.
        FileDialogSpec asked;
        // Returning an empty name cancels the dialog. The request is kept first, which is all this
        // check needs: the starting folder can be seen without opening a file.
        w.choose_file = [&](QWidget*, const FileDialogSpec& spec) {
            asked = spec;
            return QString();
        };
        main.open_genotype_chart();
        QCOMPARE(asked.directory, QFileInfo(kChart).absolutePath());
    }

    // Open of a chart whose first column holds labels offers, once, to take
    // them as labels; Go then runs.
    void labels_in_the_first_column_are_offered() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        w.choose_file = [](QWidget*, const FileDialogSpec&) { return kChart; };
        {
            // In a block of its own, so this answerer is gone before the one that says Yes is
            // made. After No the genotypes still start at column 1.
            BoxAnswerer no(QMessageBox::No);
            w.main_window().open_genotype_chart();
            QCOMPARE(no.texts.size(), 1);
            QVERIFY(no.texts[0].contains("\"Indiv labels in columns\" to 1 to 1"));
            QCOMPARE(ws.panel.text(Opt::GenotypesInColumnsFrom), std::string("1"));
        }
        BoxAnswerer yes(QMessageBox::Yes);
        w.main_window().open_genotype_chart();
        QCOMPARE(yes.texts.size(), 1);
        // Yes moves the label column out of the genotypes: labels 1 to 1, genotypes 2 to 13. The
        // heading in row 0 changes with it, to "Id1".
        QCOMPARE(ws.panel.text(Opt::IndivLabelsInColumnsFrom), std::string("1"));
        QCOMPARE(ws.panel.text(Opt::IndivLabelsInColumnsTo), std::string("1"));
        QCOMPARE(ws.panel.text(Opt::GenotypesInColumnsFrom), std::string("2"));
        QCOMPARE(ws.panel.text(Opt::GenotypesInColumnsTo), std::string("13"));
        QCOMPARE(ws.genotype_chart.cell(1, 0), std::string("Id1"));
        w.control_panel().go();
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 60000);
        QCOMPARE(yes.texts.size(), 1);  // no error box
        QVERIFY(ws.last_estimate);

        // A chart of numbers only is opened as it stands, without asking.
        QTemporaryDir dir;
        // The file is written when the dialog is asked for and its path is the answer. Its two
        // rows hold nothing but numbers, so the count of boxes must stay at 1.
        w.choose_file = [&](QWidget*, const FileDialogSpec&) {
            return write_file(dir, "plain.txt", "1,2,3,4\n3,4,1,2\n");
        };
        w.main_window().open_genotype_chart();
        QCOMPARE(yes.texts.size(), 1);
    }

    void copy_and_paste_a_3_by_3_block() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        GridView* view = w.control_panel().chart_view(Page::GenotypeChart);
        QAbstractItemModel* m = view->model();
        // Chart cells are addressed column first and count from 1 past the headings, while model
        // indexes are row first from 0. Cell (2, 2) is thus index (1, 1), and the values run from
        // 0 to 22.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ws.genotype_chart.set_cell(c + 2, r + 2, std::to_string(10 * r + c));
        QCoreApplication::processEvents();
        view->selectionModel()->select(QItemSelection(m->index(1, 1), m->index(3, 3)),
                                       QItemSelectionModel::ClearAndSelect);
        // Key sequences are sent to the view as if typed; it takes the focus first, as it would
        // have when a user copies.
        view->setFocus();
        QTest::keySequence(view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("0\t1\t2\n10\t11\t12\n20\t21\t22"));

        // Pasted near the corner: the chart grows to hold the block.
        view->setCurrentIndex(m->index(8, 6));  // row 9, column 7 of 10 x 8
        QTest::keySequence(view, QKeySequence::Paste);
        QCOMPARE(ws.genotype_chart.row_count(), 12);  // 11 data rows
        QCOMPARE(ws.genotype_chart.col_count(), 10);  // 9 data columns
        // The number of rows shown in the panel has to follow a chart that grew by pasting.
        QCOMPARE(ws.panel.spin_value(Opt::GenotypeRows), 11);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(ws.genotype_chart.cell(c + 7, r + 9), std::to_string(10 * r + c));
        QCoreApplication::processEvents();
        view->selectionModel()->select(QItemSelection(m->index(8, 6), m->index(10, 8)),
                                       QItemSelectionModel::ClearAndSelect);
        QCOMPARE(view->selected_text(), QStringLiteral("0\t1\t2\n10\t11\t12\n20\t21\t22"));

        // A spreadsheet's block: line ends, and the typed-text filter.
        view->setCurrentIndex(m->index(0, 0));
        // Characters that could not be typed into the cell are dropped one by one: "12a.5.3" loses
        // the letter and the second point and becomes 12.53, and "x9" becomes 9. Each "\r\n" ends
        // a row, and the carriage return must not end up in a cell.
        view->paste_text(QStringLiteral("12a.5.3\t7\r\nx9\t\r\n"));
        QCOMPARE(ws.genotype_chart.cell(1, 1), std::string("12.53"));
        QCOMPARE(ws.genotype_chart.cell(2, 1), std::string("7"));
        QCOMPARE(ws.genotype_chart.cell(1, 2), std::string("9"));
        // The read-only Output Grid copies but takes no paste.
        ws.output_grid.set_cell(1, 1, "a");
        GridView* out = w.output_grid().grid();
        out->setCurrentIndex(out->model()->index(0, 0));
        // Calls the paste directly, past the keyboard, so it is the grid itself that must refuse;
        // the cell still holds "a" afterwards.
        out->paste_text(QStringLiteral("b"));
        QCOMPARE(ws.output_grid.cell(1, 1), std::string("a"));
    }

    void a_dropped_file_opens() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        // The drop is sent to a page inside the tabs, not to the panel itself, because that is the
        // widget under the mouse in real use.
        panel.pages()->setCurrentIndex(3);
        QWidget* page = panel.pages()->currentWidget();
        QMimeData data;
        data.setUrls(
            {QUrl::fromLocalFile(QStringLiteral(TARNWELL_EXAMPLES "/example_genotypes.gen"))});
        // A drag has to be accepted on entering before a drop can follow, so both events are built
        // and sent in that order. They only point to the mime data, which must outlive them.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(page, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() returns after the event has been handled, so the chart can be checked at
        // once, without waiting.
        QCoreApplication::sendEvent(page, &drop);
        // A GENEPOP file by its content: labels in column 1, ranges set.
        QCOMPARE(ws.panel.text(Opt::GenotypesInRowsTo), std::string("40"));
        QCOMPARE(ws.panel.text(Opt::GenotypesInColumnsFrom), std::string("2"));
        QCOMPARE(ws.genotype_chart.cell(1, 1), std::string("ind01"));
    }

    // Options are saved only when asked, as a script of option commands that
    // loads them again.
    void options_saved_as_a_script_load_again() {
        QTemporaryDir dir;
        const QString file = dir.filePath("options.txt");
        {
            // The first workspace sets the options and saves them, then goes out of scope. The
            // second one below starts from its defaults and can have these values only from the
            // file.
            Workspace ws;
            AppWindows w(ws);
            ws.panel.set_choice(Opt::Task, 1);
            ws.panel.set_text(Opt::NumberOfBootstrapReplications, "75");
            ws.panel.set_checked(Opt::ConditionOnGenotypes, true);
            ws.panel.set_checked(Opt::SpecifyRandomSeed, true);
            ws.panel.set_text(Opt::RandomSeedText, "42");
            ws.panel.set_text(Opt::GenotypesInColumnsFrom, "2");
            ws.panel.set_text(Opt::GenotypesInColumnsTo, "13");
            ws.panel.set_spin_value(Opt::ReducedSearchDeletion, 2);
            ws.sibling_group_sizes.set_cell(1, 1, "3");
            ws.sibling_group_sizes.set_cell(2, 1, "4");
            w.choose_file = [&](QWidget*, const FileDialogSpec&) { return file; };
            w.main_window().save_options();
        }
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Split into lines so that each wanted command must match a whole line; "task 2" inside
        // some longer line would not do.
        const QStringList lines = QString::fromUtf8(saved.readAll()).split('\n');
        // The script uses the numbers a user sees: choice 1 is written as "task 2". The two column
        // boxes become one "2 to 13" command, and the two group sizes share one line.
        for (const char* want :
             {"task 2", "number_of_bootstrap_replications 75", "condition_on_genotypes true",
              "random_seed_text 42", "genotypes_in_columns 2 to 13", "reduced_search_deletion 2",
              "clear_sibling_group_sizes", "add_sibling_group_sizes 3 4"})
            QVERIFY2(lines.contains(want), want);

        Workspace ws;
        AppWindows w(ws);
        w.choose_file = [&](QWidget*, const FileDialogSpec&) { return file; };
        w.main_window().load_options();
        // Loading runs the commands as a job, so the options may be read only once the runner is
        // idle.
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 10000);
        QCOMPARE(ws.panel.choice(Opt::Task), 1);
        QCOMPARE(ws.panel.text(Opt::NumberOfBootstrapReplications), std::string("75"));
        QVERIFY(ws.panel.checked(Opt::ConditionOnGenotypes));
        QCOMPARE(ws.panel.text(Opt::RandomSeedText), std::string("42"));
        QCOMPARE(ws.panel.text(Opt::GenotypesInColumnsTo), std::string("13"));
        QCOMPARE(ws.panel.spin_value(Opt::ReducedSearchDeletion), 2);
        QCOMPARE(ws.sibling_group_sizes.cell(2, 1), std::string("4"));
        const auto memo = ws.memo.lines();
        // A command that went wrong would be reported in the memo, so the absence of "Problem"
        // shows that the saved lines were all understood.
        QVERIFY(std::none_of(memo.begin(), memo.end(), [](const std::string& l) {
            return l.find("Problem") != std::string::npos;
        }));

        // A script that does more than set options is refused, and runs nothing.
        const QString script = write_file(dir, "job.txt", "task 1\ngo\n");
        w.choose_file = [&](QWidget*, const FileDialogSpec&) { return script; };
        BoxAnswerer boxes;
        w.main_window().load_options();
        QVERIFY(!w.runner().busy());
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].contains("line 2: go is not an option command"));
        QCOMPARE(ws.panel.choice(Opt::Task), 1);
    }

    // Import goes by what the file holds: a table named .txt under the
    // GENEPOP filter is read as a table.
    void import_reads_by_content() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        QTemporaryDir dir;
        // A heading line and two individuals, tab-separated, with both alleles of a locus in one
        // field, such as 1/2.
        const QString table =
            write_file(dir, "table.txt", "id\tL1\tL2\nA\t1/2\t3/3\nB\t2/2\t1/3\n");
        BoxAnswerer boxes;
        // Answers as a user would who left the GENEPOP filter selected but picked a plain table.
        // Reading by the filter would then go wrong.
        w.choose_file = [&](QWidget*, const FileDialogSpec& spec) {
            if (spec.chosen_filter) *spec.chosen_filter = 0;  // GENEPOP
            return table;
        };
        w.main_window().import_genotypes();
        // Comparing with an empty list instead of a count makes a failure print the text of the
        // unexpected box.
        QCOMPARE(boxes.texts, QStringList{});
        QCOMPARE(ws.panel.text(Opt::GenotypesInRowsTo), std::string("2"));
        // Row 2 is the second individual: the heading line was not taken for data, and the label
        // went into column 1.
        QCOMPARE(ws.genotype_chart.cell(1, 2), std::string("B"));
    }
};

QTEST_MAIN(SettingsAndFilesTest)
#include "settings_and_files_test.moc"
