// The windows over a workspace on the offscreen platform: start-up state,
// the enabling and bootstrap-mode rules through the widgets, the binding both
// ways, Tile Panels, the save commands and jobs run and cancelled from the
// buttons.
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <optional>
#include <thread>

#include "charts/chart_files.h"
#include "gui/about_box.h"
#include "gui/app_windows.h"
#include "gui/box_answerer.h"
#include "gui/control_panel.h"
#include "gui/fresh_settings.h"
#include "gui/grid_view.h"
#include "gui/help_window.h"
#include "gui/job_runner.h"
#include "gui/main_window.h"
#include "gui/model_bridge.h"
#include "gui/output_windows.h"
#include "gui/qimage_canvas.h"
#include "jobs/workspace.h"

using namespace tarnwell;

namespace {

// Splits the text shown in the memo window at its line ends, for comparison with model_lines(). An
// empty view yields a list of one empty string while an empty memo yields an empty list, so the
// two can match only once something has been logged.
QStringList memo_view_lines(AppWindows& w) {
    return w.output_memo().memo()->toPlainText().split(QLatin1Char('\n'));
}

// Reads the memo straight from the workspace, bypassing the widgets, so it shows what a job has
// logged even before the event loop has brought it to the window. Callers that use first(), last()
// or an index need a memo that is not empty.
QStringList model_lines(const Workspace& ws) {
    QStringList out;
    for (const std::string& l : ws.memo.lines()) out << QString::fromStdString(l);
    return out;
}

// The cast gives null when the option's control is some other kind of widget. Callers here use the
// result directly, so the id they pass must belong to a line edit.
QLineEdit* edit_of(ControlPanel& panel, Opt id) {
    return qobject_cast<QLineEdit*>(panel.control(id));
}
// Null for an option whose control is not a check box; as with edit_of(), the tests that call this
// dereference the result without asking.
QCheckBox* check_of(ControlPanel& panel, Opt id) {
    return qobject_cast<QCheckBox*>(panel.control(id));
}

// Fills the genotype chart and tells the panel how to read it: labels in column 1, genotypes in
// columns 2 to 13. The memo is cleared last, so that a job started afterwards writes its first
// line at index 0, which a_job_runs_from_go() relies on.
void load_example(Workspace& ws) {
    open_genotype_chart(ws, TARNWELL_EXAMPLES "/example_genotypes.txt");
    ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, "1");
    ws.panel.set_text(Opt::IndivLabelsInColumnsTo, "1");
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "2");
    ws.panel.set_text(Opt::GenotypesInColumnsTo, "13");
    ws.memo.clear();
}

}  // namespace

// Qt Test runs the private slots one by one. Each builds its own Workspace and then the AppWindows
// over it, in that order, so the windows are destroyed before the workspace they refer to. A
// failed QCOMPARE or QVERIFY returns from the slot at once, so later lines may rely on what
// earlier ones checked.
class WindowsTest : public QObject {
    Q_OBJECT

  private slots:
    // Checks the windows as constructed and shown, before any input. Expected values come partly
    // from literals here and partly from the option table, so a changed default has to agree with
    // both.
    void start_up_state() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();

        QCOMPARE(w.main_window().windowTitle(), QStringLiteral("Tarnwell"));
        QVERIFY(w.main_window().width() >= MainWindow::kWidth);
        QVERIFY(w.main_window().height() >= MainWindow::kHeight);
        QVERIFY(w.main_window().isVisible());
        QVERIFY(!w.about_box().isVisible());
        QCOMPARE(w.about_box().windowTitle(), QStringLiteral("About Tarnwell"));
        QCOMPARE(w.output_memo().windowTitle(), QStringLiteral("Output Memo"));
        QCOMPARE(w.output_grid().windowTitle(), QStringLiteral("Output Grid"));
        QCOMPARE(w.main_window().mdi_area()->subWindowList().size(), 2);
        QVERIFY(w.output_memo().isVisible() && w.output_grid().isVisible());
        QCOMPARE(panel.windowTitle(), QStringLiteral("Control Panel"));
        QVERIFY(panel.isVisible());
        // Its own size where the screen has room, and resizable.
        const QRect room = panel.screen()->availableGeometry();
        // frameGeometry() includes the window frame, so this asks for the title bar and borders to
        // be on the screen too, not just the contents.
        QVERIFY(room.contains(panel.frameGeometry()));
        QCOMPARE(panel.height(), 584);
        // A window of fixed size has equal minimum and maximum sizes, so a difference is what
        // shows that the user can resize it.
        QVERIFY(panel.minimumSize() != panel.maximumSize());

        const QStringList pages = {"Single Generation Tasks", "Histogram Display",
                                   "Bootstrap Coverage Display", "Genotype Chart", "Allele Chart"};
        // The count is checked before the loop so that a missing page stops the test here instead
        // of comparing against a tab that does not exist.
        QCOMPARE(panel.pages()->count(), pages.size());
        for (int i = 0; i < pages.size(); ++i) QCOMPARE(panel.pages()->tabText(i), pages[i]);
        QCOMPARE(panel.pages()->currentIndex(), 0);

        QCOMPARE(edit_of(panel, Opt::TreeMem)->text(), QStringLiteral("1000"));
        QCOMPARE(edit_of(panel, Opt::MaxKrt)->text(), QStringLiteral("3000"));
        QCOMPARE(edit_of(panel, Opt::MaxPartitionList)->text(), QStringLiteral("6000"));
        QVERIFY(edit_of(panel, Opt::TreeMem)->isReadOnly());
        QCOMPARE(edit_of(panel, Opt::TreeMem)->toolTip(),
                 QStringLiteral("KRT-T Work Limit: 100000000, or 500 N^2 for N individuals above 447"));
        // The first entry spells out std::pair to fix the element type; the braced entries after
        // it are converted to that same type.
        for (auto [id, value] : {std::pair{Opt::GenotypeRows, 10},
                                 {Opt::GenotypeColumns, 8},
                                 {Opt::GenotypeColWidth, 45},
                                 {Opt::AlleleRows, 10},
                                 {Opt::AlleleColumns, 8},
                                 {Opt::AlleleColWidth, 45}})
            QCOMPARE(qobject_cast<QSpinBox*>(panel.control(id))->value(), value);
        QCOMPARE(qobject_cast<QSpinBox*>(panel.control(Opt::ReducedSearchDeletion))->maximum(), 2);

        // Every default from the option table.
        for (const OptionInfo& info : option_table()) {
            // Covers the options edited as text. An option with an empty default in the table is
            // passed over, not checked for being blank.
            if (auto* e = qobject_cast<QLineEdit*>(panel.control(info.id));
                e && !info.default_text.empty())
                QCOMPARE(e->text().toStdString(), std::string(info.default_text));
            if (auto* c = qobject_cast<QCheckBox*>(panel.control(info.id))) {
                QCOMPARE(c->text().toStdString(), std::string(info.caption));
                // The table writes a ticked box as the text "1"; with other text the box is
                // expected to start clear.
                QCOMPARE(c->isChecked(), info.default_text == "1");
            }
            if (info.kind == OptKind::Choice) {
                // For a choice, max is used as the number of items, so the valid indexes run from
                // 0 to max - 1.
                for (int i = 0; i < info.max; ++i)
                    QCOMPARE(panel.choice_item(info.id, i)->text().toStdString(),
                             std::string(info.items[static_cast<size_t>(i)]));
                // The default of a choice is a digit in text form, and taking away '0' turns it
                // into an item index: "2" becomes 2. This reads one character, so it holds for
                // indexes 0 to 9.
                QVERIFY(panel.choice_item(info.id, info.default_text[0] - '0')->isChecked());
            }
        }
        QCOMPARE(panel.cancel_button()->text(), QStringLiteral("Cancel"));

        // Greyed at start: task (1), KRT-G.
        const QStringList greyed = {"Bootstrap Options",
                                    "KRT Algorithm Options",
                                    "Triplet Enumeration Options",
                                    "Output Bootstrap Plot XY Data ",
                                    "Simulation Type",
                                    "Sample From Individuals",
                                    "Frequency Properties",
                                    "Sibling Group Sizes"};
        // Flags are numbered from 1 to 14. A widget must be disabled exactly when its caption is
        // in the list above, and the match is on the whole string, so the trailing space in
        // "Output Bootstrap Plot XY Data " matters.
        for (int f = 1; f <= 14; ++f) {
            const QString caption = QString::fromStdString(std::string(flag_caption(f)));
            QCOMPARE(panel.flag_widget(f)->isEnabled(), !greyed.contains(caption));
        }
        QVERIFY(panel.group_caption("Partition Options")->isEnabled());

        QAbstractItemModel* sizes = panel.sibling_group_sizes()->model();
        QCOMPARE(sizes->columnCount(), 6);
        QCOMPARE(sizes->rowCount(), 100);
        const QStringList heads = {"N", "Gr1", "Gr2", "Gr3", "Gr4", "Gr5"};
        for (int c = 0; c < 6; ++c)
            QCOMPARE(sizes->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), heads[c]);
        // Row headings count from 1 while the model's sections count from 0, so section 0 reads
        // "1" and section 99 reads "100".
        for (int r = 0; r < 100; ++r)
            QCOMPARE(sizes->headerData(r, Qt::Vertical, Qt::DisplayRole).toString(),
                     QString::number(r + 1));
        QCOMPARE(panel.sibling_group_sizes()->horizontalHeader()->defaultSectionSize(), 34);

        QAbstractItemModel* grid = w.output_grid().grid()->model();
        QCOMPARE(grid->columnCount(), 19);
        QCOMPARE(grid->rowCount(), 19);
        QCOMPARE(w.output_grid().grid()->editTriggers(), QAbstractItemView::NoEditTriggers);

        // The workspace draws on the window's two images, blank at start.
        QCOMPARE(static_cast<Canvas*>(&w.coverage_image()), ws.coverage_image.get());
        // Compares addresses, to show that the workspace holds the window's own canvas and not a
        // second one. The cast to the base class gives QCOMPARE two pointers of the same type.
        QCOMPARE(static_cast<Canvas*>(&w.histogram_image()), ws.histogram_image.get());
        for (QImageCanvas* canvas : {&w.coverage_image(), &w.histogram_image()}) {
            const QImage& image = canvas->image();
            QCOMPARE(image.size(), QSize(799, 451));
            QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
            // The corner opposite (0, 0): pixel indexes start at 0, so a 799 by 451 image ends at
            // (798, 450).
            QCOMPARE(image.pixel(798, 450), qRgb(255, 255, 255));
        }
    }

    // Holds the whole menu bar against a table, in order: captions with their ampersands,
    // shortcuts and separators. Adding, moving or renaming a menu item means changing the table as
    // well.
    void menu_captions_and_accelerators() {
        Workspace ws;
        AppWindows w(ws);
        struct Item {
            const char* text;
            const char* keys;
        };
        // An item text of "-" stands for a separator, and empty keys mean that the item has no
        // shortcut. Captions are compared exactly, including the space at the end of "Ca&scade
        // Panels ".
        const std::vector<std::pair<const char*, std::vector<Item>>> menus = {
            {"&File",
             {{"&Open...", "Ctrl+O"},
              {"&Import...", ""},
              {"&Recent Files", ""},
              {"Save &Genotype Chart...", "Ctrl+S"},
              {"Save O&utput Grid...", ""},
              {"Save Output &Memo...", ""},
              {"E&xport Partition...", ""},
              {"Export &Distances...", ""},
              {"Export &Coverage...", ""},
              {"Export Su&pport...", ""},
              {"-", ""},
              {"Sa&ve Options...", ""},
              {"&Load Options...", ""},
              {"-", ""},
              {"&Exit Application", "Ctrl+Q"}}},
            {"&Edit",
             {{"Cu&t", "Ctrl+X"},
              {"&Copy", "Ctrl+C"},
              {"&Paste", "Ctrl+V"},
              {"-", ""},
              {"&Find in Memo...", ""},
              {"C&lear Memo", ""}}},
            {"&View", {{"&Control Panel", ""}, {"&Tile Panels", ""}, {"Ca&scade Panels ", ""}}},
            {"&Help", {{"&Help", "F1"}, {"&Last Run", ""}, {"-", ""}, {"&About ...", ""}}},
        };
        const QList<QAction*> bar = w.main_window().menuBar()->actions();
        // Must come before the loop: a bar with a different number of menus ends the test here, so
        // that bar[m] stays in range. The size check on the items does the same for the inner
        // loop.
        QCOMPARE(bar.size(), static_cast<qsizetype>(menus.size()));
        for (size_t m = 0; m < menus.size(); ++m) {
            QCOMPARE(bar[m]->text(), QString::fromUtf8(menus[m].first));
            const QList<QAction*> items = bar[m]->menu()->actions();
            QCOMPARE(items.size(), static_cast<qsizetype>(menus[m].second.size()));
            for (qsizetype i = 0; i < items.size(); ++i) {
                const Item& want = menus[m].second[static_cast<size_t>(i)];
                if (QByteArray(want.text) == "-") {
                    QVERIFY(items[i]->isSeparator());
                    // The caption and shortcut checks below do not apply to a separator, whose
                    // text is not the "-" used in the table.
                    continue;
                }
                QCOMPARE(items[i]->text(), QString::fromUtf8(want.text));
                QCOMPARE(items[i]->shortcut().toString(), QString::fromUtf8(want.keys));
            }
            // Alt and a letter reach one item of the menu, never two.
            QSet<QChar> letters;
            for (QAction* a : items) {
                // The access letter is the character after the ampersand, taken in lower case:
                // "E&xport Partition..." gives x and "&Exit Application" gives e, so the two can
                // share a menu. Items without an ampersand, such as separators, give -1 and are
                // skipped.
                const qsizetype amp = a->text().indexOf(QLatin1Char('&'));
                if (amp < 0) continue;
                const QChar letter = a->text().at(amp + 1).toLower();
                QVERIFY2(!letters.contains(letter), qPrintable(a->text()));
                letters.insert(letter);
            }
        }
        // F5 is Go and Esc Cancel, shown in their hints.
        QCOMPARE(w.control_panel().go_button()->toolTip(), QStringLiteral("Go (F5)"));
        QCOMPARE(w.control_panel().cancel_button()->toolTip(), QStringLiteral("Cancel (Esc)"));
    }

    // The numbers passed to clipboard_command() follow the Edit menu: 0 cuts, 1 copies and 2
    // pastes. They act on the widget that has the focus, so the panel must be active and the field
    // focused before the first call.
    void edit_menu_acts_on_the_focused_text_control() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        panel.activateWindow();
        // Keyboard focus belongs to the active window, so without this wait the focus check below
        // could fail although setFocus() was called.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QLineEdit* size = edit_of(panel, Opt::MinimumKrtSize);
        size->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), size);
        size->selectAll();
        w.main_window().clipboard_command(0);
        QCOMPARE(size->text(), QString());
        // The cut must reach the workspace as well as the widget, because jobs take their options
        // from ws.panel.
        QCOMPARE(ws.panel.text(Opt::MinimumKrtSize), std::string());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3"));
        w.main_window().clipboard_command(2);
        // The field was emptied by the cut and the clipboard holds "3", so two pastes give "33".
        // That also shows that the second paste goes in beside the first and does not replace it.
        w.main_window().clipboard_command(2);
        QCOMPARE(ws.panel.text(Opt::MinimumKrtSize), std::string("33"));
        size->selectAll();
        // Emptied first, so that the text found afterwards can only have come from the copy.
        QGuiApplication::clipboard()->clear();
        w.main_window().clipboard_command(1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("33"));
    }

    // Puts the panel into a state by clicks and compares the fourteen widgets with what
    // compute_enable_flags() returns for the same four values. The rule itself is not repeated
    // here; this tests that the clicks reach it and that its result reaches the widgets.
    void enabling_rule_through_the_widgets() {
        Workspace ws;
        AppWindows w(ws);
        ControlPanel& panel = w.control_panel();
        struct Case {
            int task, algorithm, simulation;
            bool single_trial;
        };
        // The cases run on one panel, each starting from the state the previous one left, so
        // groups are both greyed and brought back along the way. The numbers are item indexes from
        // 0: task 3 here is the one captioned (4).
        for (const Case& c : {Case{3, 0, 2, false}, Case{2, 1, 0, true}, Case{1, 2, 1, false},
                              Case{2, 0, 3, false}, Case{0, 0, 2, false}}) {
            panel.choice_item(Opt::Task, c.task)->click();
            panel.choice_item(Opt::SelectEnumerationAlgorithm, c.algorithm)->click();
            panel.choice_item(Opt::SimulationType, c.simulation)->click();
            // A click toggles the box, so it is sent only when the present state differs from the
            // wanted one.
            if (check_of(panel, Opt::SingleTrial)->isChecked() != c.single_trial)
                check_of(panel, Opt::SingleTrial)->click();
            QCoreApplication::processEvents();
            const EnableFlags want =
                compute_enable_flags(c.task, c.algorithm, c.simulation, c.single_trial);
            for (int f = 1; f <= 14; ++f)
                QVERIFY2(panel.flag_widget(f)->isEnabled() == want[static_cast<size_t>(f)],
                         qPrintable(QStringLiteral("task %1 flag %2").arg(c.task + 1).arg(f)));
            // Only the fourteen change: a greyed group's controls stay usable.
            QVERIFY(panel.control(Opt::NumberOfBootstrapReplications)->isEnabled());
            QVERIFY(panel.control(Opt::SampleSize)->isEnabled());
            QVERIFY(panel.sibling_group_sizes()->isEnabled());
        }
        // Task (4), type (3), no single trial: flags 1, 8, 11, 13 and 14 only.
        panel.choice_item(Opt::Task, 3)->click();
        // Index 2 is type (3). The single trial box needs no click, since the last case of the
        // loop left it clear.
        panel.choice_item(Opt::SimulationType, 2)->click();
        QCoreApplication::processEvents();
        for (int f = 1; f <= 14; ++f)
            QCOMPARE(panel.flag_widget(f)->isEnabled(), f == 1 || f == 8 || f == 11 || f >= 13);
    }

    // A click on Condition On Alleles is taken back while the unconditional mode is off, and
    // accepted once that mode is on. Both the widget and the model are checked, because a refused
    // click has to leave the two in agreement.
    void bootstrap_mode_rule_through_a_click() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        QCheckBox* alleles = check_of(panel, Opt::ConditionOnAlleles);
        QCheckBox* unconditional = check_of(panel, Opt::UnconditionalBootstrap);
        QVERIFY(alleles->isChecked());
        QTest::mouseClick(alleles, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(alleles->isChecked());
        QVERIFY(ws.panel.checked(Opt::ConditionOnAlleles));

        QTest::mouseClick(unconditional, Qt::LeftButton);
        QTest::mouseClick(alleles, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!alleles->isChecked());
        QVERIFY(!ws.panel.checked(Opt::ConditionOnAlleles));
        QVERIFY(ws.panel.checked(Opt::UnconditionalBootstrap));
    }

    // Goes from widget to model first, then from model to widget with the changes made on another
    // thread, as a running job makes them. The first direction is checked at once; the second
    // needs the event loop.
    void binding_both_ways() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();

        // Typed in the window: the model has it, as typed.
        QLineEdit* replications = edit_of(panel, Opt::NumberOfBootstrapReplications);
        replications->selectAll();
        // The old text is selected, so the typed characters replace it. The leading zeros must
        // survive: the model keeps the text "0075", not the number 75.
        QTest::keyClicks(replications, "0075");
        QCOMPARE(ws.panel.text(Opt::NumberOfBootstrapReplications), std::string("0075"));
        check_of(panel, Opt::UseMissingValue)->click();  // on a page not shown
        QVERIFY(ws.panel.checked(Opt::UseMissingValue));
        panel.choice_item(Opt::SelectEnumerationAlgorithm, 2)->click();
        QCOMPARE(ws.panel.choice(Opt::SelectEnumerationAlgorithm), 2);
        auto* rows = qobject_cast<QSpinBox*>(panel.control(Opt::GenotypeRows));
        rows->setValue(25);
        // The chart's row count is one more than the number in the spin box, so 25 gives 26.
        QCOMPARE(ws.genotype_chart.row_count(), 26);

        // Set by a job's thread: the window shows it once the event loop ran.
        std::thread job([&ws] {
            ws.panel.set_text(Opt::MissingValueCode, "-1");
            ws.panel.set_checked(Opt::UseMissingValue, false);
            ws.panel.set_choice(Opt::Task, 1);
            ws.panel.set_spin_value(Opt::ReducedSearchDeletion, 2);
            ws.panel.set_text(Opt::TreeMem, "200");
            ws.sibling_group_sizes.set_cell(1, 1, "10");
            ws.memo.append(">from the job");
        });
        // After the join the model has all the new values, but the widgets are updated by the
        // event loop of this thread. QTRY_COMPARE runs that loop while it waits; the plain checks
        // after the first wait rely on the other options having arrived with it.
        job.join();
        QTRY_COMPARE(edit_of(panel, Opt::MissingValueCode)->text(), QStringLiteral("-1"));
        QVERIFY(!check_of(panel, Opt::UseMissingValue)->isChecked());
        QVERIFY(panel.choice_item(Opt::Task, 1)->isChecked());
        QVERIFY(panel.flag_widget(1)->isEnabled());  // the enabling rule followed
        QCOMPARE(qobject_cast<QSpinBox*>(panel.control(Opt::ReducedSearchDeletion))->value(), 2);
        QCOMPARE(edit_of(panel, Opt::TreeMem)->text(), QStringLiteral("200"));
        // Model indexes start at 0 and leave out the headings, whereas workspace cells start at 1,
        // so index (0, 0) shows cell (1, 1).
        QTRY_COMPARE(panel.sibling_group_sizes()->model()->index(0, 0).data().toString(),
                     QStringLiteral("10"));
        QTRY_COMPARE(memo_view_lines(w), QStringList{">from the job"});

        // Typing into the Sibling Group Sizes grid keeps digits only.
        GridView* view = panel.sibling_group_sizes();
        view->setFocus();
        view->setCurrentIndex(view->model()->index(1, 1));
        view->edit(view->currentIndex());
        // While a cell is being edited, indexWidget() returns its editor. The result is null if no
        // editor was opened, hence the check before typing into it.
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
        QVERIFY(editor);
        // The point is refused as it is typed, so "4.5" becomes "45". The model has the text while
        // the editor is still open, without Enter being pressed.
        QTest::keyClicks(editor, "4.5");
        QCOMPARE(editor->text(), QStringLiteral("45"));
        QCOMPARE(ws.sibling_group_sizes.cell(2, 2), std::string("45"));
    }

    // Works from the real layout, so its result depends on the font and style in use. A longer
    // caption or a moved group can make it fail without a change in behaviour.
    void captions_fit_and_groups_do_not_overlap() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        for (int p = 0; p < panel.pages()->count(); ++p) {
            // Makes the page current and lets its layout run; the geometry of a page that has not
            // been shown is not settled yet, and the checks after this loop read it.
            panel.pages()->setCurrentIndex(p);
            QCoreApplication::processEvents();
            QWidget* page = panel.pages()->currentWidget();
            if (auto* scroll = qobject_cast<QScrollArea*>(page)) {
                QVERIFY2(!scroll->horizontalScrollBar()->isVisible() &&
                             !scroll->verticalScrollBar()->isVisible(),
                         "the page fits the window");
            }
        }
        // The width is held to the full size hint, since a narrower widget would cut its caption.
        // The height needs to reach just the minimum hint, so rows may be tighter than the style
        // would like.
        auto fits = [](QWidget* w) {
            return w->width() >= w->sizeHint().width() &&
                   w->height() >= w->minimumSizeHint().height();
        };
        for (QLabel* l : panel.findChildren<QLabel*>()) QVERIFY2(fits(l), qPrintable(l->text()));
        for (QAbstractButton* b : panel.findChildren<QAbstractButton*>()) {
            // Buttons without text have no caption that could be cut off.
            if (b->text().isEmpty()) continue;
            QVERIFY2(fits(b), qPrintable(b->text()));
        }
        // Groups side by side in one page never overlap.
        const QList<QFrame*> frames = panel.findChildren<QFrame*>();
        for (QFrame* a : frames) {
            // QLabel and other widgets derive from QFrame, so findChildren() returns them too.
            // Comparing the meta-object keeps plain QFrames alone, and of those the ones with an
            // object name, which also serves in the failure message.
            if (a->objectName().isEmpty() || a->metaObject() != &QFrame::staticMetaObject) continue;
            for (QFrame* b : frames) {
                // geometry() is relative to the parent, so rectangles can be compared only between
                // children of the same parent. Frames that merely touch do not intersect: one
                // covering x 0 to 99 is clear of one starting at 100.
                if (a == b || b->parentWidget() != a->parentWidget() || b->objectName().isEmpty() ||
                    b->metaObject() != &QFrame::staticMetaObject)
                    continue;
                QVERIFY2(!a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + " / " + b->objectName()));
            }
        }
    }

    void tile_panels_on_a_1001_by_600_client() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        MainWindow& main = w.main_window();
        QMdiArea* mdi = main.mdi_area();
        // The size wanted is that of the area inside the window, so the window grows by the
        // difference: with a viewport of 801 by 500 it would gain 200 by 100. The wait below lets
        // the layout follow.
        main.resize(main.size() + (QSize(1001, 600) - mdi->viewport()->size()));
        QTRY_COMPARE(mdi->viewport()->size(), QSize(1001, 600));
        w.output_memo().showMinimized();  // tiling restores it
        main.tile_panels();
        // The grid takes the left half, 1001 / 2 = 500 in whole pixels, and the memo starts one
        // pixel after it at 501. Its width of 491 ends it at 992, 9 short of the client's width,
        // and both heights are 600 - 10 = 590.
        QCOMPARE(w.output_grid().geometry(), QRect(0, 0, 500, 590));
        QCOMPARE(w.output_memo().geometry(), QRect(501, 0, 491, 590));
        QVERIFY(!w.output_memo().isMinimized());

        // The close box of a result window minimises it; nothing is destroyed.
        w.output_grid().close();
        QVERIFY(w.output_grid().isMinimized());
        QCOMPARE(mdi->subWindowList().size(), 2);
    }

    // Replaces the file dialog by a function that records what was asked and returns a prepared
    // path. An empty path stands for a cancelled dialog.
    void save_commands_use_their_dialogs() {
        Workspace ws;
        AppWindows w(ws);
        QTemporaryDir dir;
        FileDialogSpec asked;
        QString answer;
        // Captures by reference, so assigning to answer before a command sets what the next dialog
        // returns, and asked holds the latest request afterwards.
        w.choose_file = [&](QWidget*, const FileDialogSpec& spec) {
            asked = spec;
            return answer;
        };
        ws.output_grid.set_cell(1, 1, "a");
        ws.output_grid.set_cell(2, 1, "b");
        // Cells are given as column, then row. Row 1 now reads a, b, blank, d, and the file is
        // expected to say "a,b": a row is written up to its first empty cell, so d is left out.
        ws.output_grid.set_cell(4, 1, "d");
        ws.output_grid.set_cell(1, 2, "c");

        answer = dir.filePath("krt.dat");
        w.main_window().save_output_grid();
        QVERIFY(asked.save);
        QCOMPARE(asked.title, QStringLiteral("Save KRT List"));
        QCOMPARE(asked.default_suffix, QStringLiteral("dat"));
        // An index into the filters separated by ";;", counted from 0, so 0 is the Data File
        // entry.
        QCOMPARE(asked.selected_filter, 0);
        QCOMPARE(asked.filter, QStringLiteral("Data File (*.dat);;Text File (*.txt);;All (*)"));
        QFile grid(answer);
        QVERIFY(grid.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = grid.readAll().split('\n');
        // Splitting at 19 line ends gives 20 pieces, the last of them empty. The file is read
        // without text mode, so trimmed() below removes a carriage return where the platform
        // writes one.
        QCOMPARE(lines.size(), 20);  // 19 rows, each with its line end
        QCOMPARE(lines[0].trimmed(), QByteArray("a,b"));
        QCOMPARE(lines[1].trimmed(), QByteArray("c"));
        QCOMPARE(model_lines(ws).last(), ">Save KRT to file " + answer);

        answer = dir.filePath("memo.txt");
        w.main_window().save_output_memo();
        QCOMPARE(asked.title, QStringLiteral("Save Output Text"));
        QCOMPARE(asked.default_suffix, QStringLiteral("txt"));
        QCOMPARE(asked.selected_filter, 1);
        QFile memo(answer);
        QVERIFY(memo.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList saved = QString::fromUtf8(memo.readAll()).split('\n', Qt::SkipEmptyParts);
        // The saved text contains the log line of its own saving, so that line has to be added
        // before the file is written. The grid's line, by contrast, must be missing when the save
        // fails, as tested below.
        QCOMPARE(saved.last(), ">Save output to file " + answer);
        QTRY_COMPARE(memo_view_lines(w), model_lines(ws));

        // A cancelled dialog does nothing.
        const size_t before = ws.memo.size();
        answer.clear();
        w.main_window().save_output_grid();
        w.main_window().save_output_memo();
        QCOMPARE(ws.memo.size(), before);

        // A file that cannot be written: the error box, and no grid log line.
        BoxAnswerer boxes;
        // The folder "missing" is not created, so opening the file for writing fails. The
        // BoxAnswerer has to exist before the command runs, since it deals with the message box
        // that the command opens.
        answer = dir.filePath("missing/krt.dat");
        w.main_window().save_output_grid();
        QCOMPARE(ws.memo.size(), before);
        QCOMPARE(boxes.titles, QStringList{"Tarnwell"});
        QVERIFY(boxes.texts[0].contains(answer));
    }

    void help_and_about() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        // The pages are carried by the program, so a build or install
        // anywhere finds them, whatever the working folder.
        BoxAnswerer boxes;
        const QString elsewhere = QDir::currentPath();
        QTemporaryDir away;
        QDir::setCurrent(away.path());
        w.main_window().show_help();
        // Put back straight after the call, so that later tests, and the removal of the temporary
        // folder, do not run from inside it.
        QDir::setCurrent(elsewhere);
        HelpWindow* window = w.main_window().help_window();
        QVERIFY(window && window->isVisible());
        QTextBrowser* help = window->browser();
        QCOMPARE(help->source().scheme(), QStringLiteral("qrc"));
        QVERIFY(help->toPlainText().contains("Memory Allocation"));
        QVERIFY(help->toPlainText().contains("Max KRT setting too low"));
        QVERIFY(boxes.titles.isEmpty());

        // A link, Back and Forward; Find selects the next match; Esc closes.
        QVERIFY(!window->back_button()->isEnabled());
        help->setSource(QUrl(QStringLiteral("qrc:/docs/scripting.html")));
        QVERIFY(help->toPlainText().contains("open_genotype_chart"));
        QVERIFY(window->back_button()->isEnabled());
        window->back_button()->click();
        QVERIFY(help->toPlainText().contains("Memory Allocation"));
        QVERIFY(window->forward_button()->isEnabled());
        window->find_box()->setText(QStringLiteral("memory allocation"));
        QVERIFY(window->find_next());
        // The search was typed in lower case and the page writes "Memory Allocation", so finding
        // it shows that case is ignored. The selection is lowered because it carries the page's
        // own spelling.
        QCOMPARE(help->textCursor().selectedText().toLower(), QStringLiteral("memory allocation"));
        const int first = help->textCursor().position();
        QVERIFY(window->find_next());
        // A second search must move on from the current match; staying at the same position would
        // mean it found the same words again.
        QVERIFY(help->textCursor().position() != first);
        window->find_box()->setText(QStringLiteral("no such words in the help"));
        QVERIFY(!window->find_next());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window->browser(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());

        w.main_window().show_about();
        QVERIFY(w.about_box().isVisible());
        QVERIFY(!w.about_box().isModal());
        QStringList texts;
        for (QLabel* l : w.about_box().findChildren<QLabel*>()) texts << l->text();
        QVERIFY(texts.contains("Tarnwell"));
        QVERIFY(texts.contains("Version " TARNWELL_VERSION));
        // filter() returns the labels that contain the words, so this asks for exactly one such
        // label, whatever else it says.
        QVERIFY(texts.filter("Full-sibling families").size() == 1);
        QVERIFY(w.about_box().width() >=
                QFontMetrics(w.about_box().font()).horizontalAdvance("About Tarnwell") + 100);
        QPushButton* ok = w.about_box().findChild<QPushButton*>();
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        ok->click();
        QVERIFY(!w.about_box().isVisible());
    }

    // Additions to the File menu: a GENEPOP file into the chart, then the
    // estimate of a job out as CSV; nothing to export is an error box.
    void import_and_export_from_the_menu() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        QTemporaryDir dir;
        BoxAnswerer boxes;
        QString answer = QStringLiteral(TARNWELL_EXAMPLES "/example_genotypes.gen");
        int filter = 0;
        w.choose_file = [&](QWidget*, const FileDialogSpec& spec) {
            // The command may pass a place for the index of the filter picked; it is null when the
            // command does not ask, so it is tested before being written.
            if (spec.chosen_filter) *spec.chosen_filter = filter;
            return answer;
        };
        w.main_window().import_genotypes();
        QCOMPARE(ws.panel.text(Opt::GenotypesInRowsTo), std::string("40"));
        QTRY_COMPARE(w.main_window().windowTitle(),
                     QStringLiteral("example_genotypes.gen - Tarnwell"));
        QVERIFY(model_lines(ws).first().startsWith(">File "));

        answer = dir.filePath("partition.csv");
        w.main_window().export_partition();
        // The chart is loaded but no job has run, so there is no estimate and the export ends in a
        // box. The count of 1 is the baseline for the checks below that no further box appears.
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].startsWith("No estimated partition to export"));

        QTest::mouseClick(w.control_panel().go_button(), Qt::LeftButton);
        // The job reports its end through the event loop, which this wait keeps running. The
        // minute is an upper limit for slow machines; the wait ends as soon as the job does.
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 60000);
        w.main_window().export_partition();
        QFile csv(answer);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readLine().trimmed(), QByteArray("individual,label,group"));
        QCOMPARE(boxes.texts.size(), 1);

        // The COLONY filter reads the offspring of a .DAT file of one locus.
        QFile dat(dir.filePath("small.dat"));
        QVERIFY(dat.open(QIODevice::WriteOnly));
        dat.write("name\nout\n2\n1\n1234\n0\n2\n0\n0\n0 0\n0\n1\n1 2 2\n0\n\nm1\n0\n0\n"
                  "0.01\na 1 2\nb 2 2\n0.8 0.8\n");
        // Closed before the import so that the buffered text is on disk when the program opens the
        // file by name.
        dat.close();
        answer = dat.fileName();
        filter = 3;
        w.main_window().import_genotypes();
        // Column 1 holds the label and the two alleles follow in columns 2 and 3. Row 2 is
        // therefore the second offspring, "b 2 2", and cell (3, 2) its second allele.
        QCOMPARE(ws.genotype_chart.cell(1, 2), std::string("b"));
        QCOMPARE(ws.genotype_chart.cell(3, 2), std::string("2"));
        QCOMPARE(ws.panel.text(Opt::GenotypesInRowsTo), std::string("2"));
        QCOMPARE(boxes.texts.size(), 1);
    }

    // Runs a good job, a job refused for a bad option, and a script whose job fails, in one
    // session. Boxes add up over the three, so the final count of one shows that the script opened
    // none.
    void a_job_runs_from_go() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        load_example(ws);
        ControlPanel& panel = w.control_panel();
        BoxAnswerer boxes;

        QTest::mouseClick(panel.go_button(), Qt::LeftButton);
        // The runner must be busy as soon as the click returns; the checks on the disabled
        // controls below depend on the job not having been reported as finished yet, which needs
        // the event loop.
        QVERIFY(w.runner().busy());
        // Read-only while it runs, except Cancel and the progress rows' boxes.
        QVERIFY(!panel.pages()->widget(0)->isEnabled());
        QVERIFY(!panel.go_button()->isEnabled());
        QVERIFY(!panel.run_script_button()->isEnabled());
        QVERIFY(panel.cancel_button()->isEnabled());
        QVERIFY(panel.control(Opt::OnPartition)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 60000);
        QVERIFY(panel.pages()->widget(0)->isEnabled());
        QVERIFY(panel.go_button()->isEnabled());

        const QStringList lines = model_lines(ws);
        QCOMPARE(lines[0], QStringLiteral("> ============"));
        QVERIFY(lines[1].startsWith("> Started at "));
        QCOMPARE(lines[2], QStringLiteral("> Task"));
        QCOMPARE(lines[3], QStringLiteral(">    (1) Estimate Partition"));
        QVERIFY(lines.contains("Estimated Partition ="));
        // The last two lines are the completion time and the total time, in that order, so the
        // former is at size() - 2.
        QVERIFY(lines[lines.size() - 2].startsWith("> Job completed at "));
        QVERIFY(lines.last().startsWith("> Total time for job (ms): "));
        QTRY_COMPARE(memo_view_lines(w), lines);
        QVERIFY(boxes.titles.isEmpty());

        // An error of a job started by Go: the box titled "Tarnwell".
        edit_of(panel, Opt::MaximumPartitionListSize)->setText("0");
        QTest::mouseClick(panel.go_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 10000);
        QTRY_COMPARE(boxes.titles, QStringList{"Tarnwell"});
        QCOMPARE(boxes.texts, QStringList{"Invalid Maximum Partition List Size"});

        // A script's failed job is logged, not shown.
        QTemporaryDir dir;
        const QString script = dir.filePath("run.txt");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The option line is carried out before go, and its value stays in the control after the
        // job has failed, which the check for "20000" below confirms.
        f.write("maximum_partition_list_size 20000\ngo\n");
        f.close();
        // Returns the script for an open dialog and an empty path, meaning cancelled, for a save
        // dialog.
        w.choose_file = [&](QWidget*, const FileDialogSpec& spec) {
            return spec.save ? QString() : script;
        };
        QTest::mouseClick(panel.run_script_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 10000);
        QTRY_VERIFY(model_lines(ws).contains(">Unable to complete job"));
        QCOMPARE(edit_of(panel, Opt::MaximumPartitionListSize)->text(), QStringLiteral("20000"));
        QCOMPARE(boxes.titles.size(), 1);
    }

    // Runs the same estimate with 3, 2 and 1 threads and requires identical results, so the way
    // work is divided must not influence the answer.
    void the_threads_box_sets_the_next_job() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        load_example(ws);
        ControlPanel& panel = w.control_panel();
        QSpinBox* threads = panel.threads_box();
        QCOMPARE(threads->value(), Workspace::default_thread_count());
        QCOMPARE(threads->minimum(), 1);

        std::optional<partition_type> first;
        for (int n : {3, 2, 1}) {
            threads->setValue(n);
            QCOMPARE(ws.threads, n);
            QTest::mouseClick(panel.go_button(), Qt::LeftButton);
            QVERIFY(w.runner().busy());
            QVERIFY(!threads->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 60000);
            QVERIFY(threads->isEnabled());
            // The job split its work on a pool of that size (one thread needs none).
            if (n > 1) QCOMPARE(ws.pool_threads(), n);
            QVERIFY(ws.last_estimate);
            // Keeps a copy of the first result, because the next job replaces last_estimate.
            if (!first) first = ws.last_estimate->partition;
            const partition_type& got = ws.last_estimate->partition;
            QCOMPARE(got.size(), first->size());
            // Starts at 1, so entry 0 is not compared. The sizes were found equal just above,
            // which keeps the index valid in both lists.
            for (size_t g = 1; g < got.size(); ++g) {
                // Uses == inside QVERIFY on purpose of exactness: QCOMPARE accepts a small
                // difference between floating-point values, and here the scores must be the same
                // to the last bit that == can tell apart.
                QVERIFY(got[g].score == (*first)[g].score);
                QVERIFY(got[g].members == (*first)[g].members);
            }
        }
    }

    // Cancels by button, by Esc and by closing the main window, one job after another in the same
    // workspace. Each cancel must end with ">Task Cancelled" as the last memo line.
    void a_job_cancelled_from_the_button() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        BoxAnswerer boxes;
        // Task (3), uniform frequencies, many trials of 20 individuals.
        panel.choice_item(Opt::Task, 2)->click();
        // So many trials that the job is still running when the cancel arrives; with a small
        // number it could finish first and log a completion instead.
        edit_of(panel, Opt::NRepeatedTrials)->setText("1000000");
        // Row 1 of the grid now has 5 under N and 4 under Gr1, which makes the 5 x 4 = 20
        // individuals.
        ws.sibling_group_sizes.set_cell(1, 1, "5");
        ws.sibling_group_sizes.set_cell(2, 1, "4");

        QTest::mouseClick(panel.go_button(), Qt::LeftButton);
        // Waits until some trials are done, so that the cancel reaches a job in the middle of its
        // work and not one that is still starting.
        QTRY_VERIFY_WITH_TIMEOUT(ws.progress.position(Bar::SimulationTrials) > 2, 30000);
        QTRY_VERIFY(panel.bar(Bar::SimulationTrials)->value() > 0);  // sampled live
        // The caption the button showed, each time it changed (the job may
        // already have put it back by the time the click returns).
        QStringList captions;
        // Qt calls slots in the order they were connected. This one is added after the windows
        // were built, so the button already has its new caption when the text is read.
        connect(&w.bridge(), &ModelBridge::optionChanged, this, [&](Opt id) {
            if (id == Opt::CancelCaption) captions << panel.cancel_button()->text();
        });
        panel.cancel_button()->click();
        QVERIFY(captions.contains(QStringLiteral("<Cancel>")));
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 30000);

        const QStringList lines = model_lines(ws);
        QCOMPARE(lines.last(), QStringLiteral(">Task Cancelled"));
        QCOMPARE(lines.filter("> Job completed at ").size(), 0);
        QCOMPARE(lines[3], QStringLiteral(">    (3) Evaluate Partition with Simulations"));
        QTRY_COMPARE(memo_view_lines(w), lines);
        QTRY_COMPARE(panel.cancel_button()->text(), QStringLiteral("Cancel"));
        // Gives a box that is opened late some time to turn up, since the check below would
        // otherwise pass simply by being early.
        QTest::qWait(50);
        QVERIFY(boxes.titles.isEmpty());  // a cancel is never an error
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));

        // Esc cancels a running job; F5 starts one. (Trials counted by this
        // job are past its Go, which forgets earlier requests.)
        ws.progress.reset_positions();
        QTest::keyClick(&panel, Qt::Key_F5);
        QVERIFY(w.runner().busy());
        QTRY_VERIFY_WITH_TIMEOUT(ws.progress.position(Bar::SimulationTrials) > 0, 30000);
        QTest::keyClick(&panel, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 30000);
        QCOMPARE(model_lines(ws).last(), QStringLiteral(">Task Cancelled"));

        // Closing the main window during a job asks first; No keeps both.
        QTest::mouseClick(panel.go_button(), Qt::LeftButton);
        QVERIFY(w.runner().busy());
        // Sets the button that BoxAnswerer presses in the question that close() is about to ask.
        boxes.answer(QMessageBox::No);
        w.main_window().close();
        QCOMPARE(boxes.texts, QStringList{"A job is running. Stop it and quit?"});
        QVERIFY(w.main_window().isVisible());
        QVERIFY(w.runner().busy());
        // Yes cancels it, then closes.
        boxes.answer(QMessageBox::Yes);
        w.main_window().close();
        // Yes does not close the window at once: it stays until the job has stopped. The two waits
        // below follow that order, first the runner becoming idle and then the window going away.
        QVERIFY(w.main_window().isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!w.runner().busy(), 30000);
        QTRY_VERIFY(!w.main_window().isVisible());
        QCOMPARE(model_lines(ws).last(), QStringLiteral(">Task Cancelled"));
    }
};

// Supplies main(), which creates the application object and runs the test slots. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
