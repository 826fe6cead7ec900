// The chart pages of the control panel on the offscreen platform: typing
// through the grids' filters, the Clear question, Rotate, the range boxes
// relabelling the headers, and the Open and Save buttons and menu items with
// their dialogs.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "gui/app_windows.h"
#include "gui/box_answerer.h"
#include "gui/control_panel.h"
#include "gui/fresh_settings.h"
#include "gui/grid_view.h"
#include "gui/main_window.h"
#include "jobs/workspace.h"

using namespace tarnwell;

namespace {

// The cast gives null when the id belongs to another kind of control, and callers use the result
// unchecked, so pass only ids of line edits here and only ids of spin boxes to spin_of.
QLineEdit* edit_of(ControlPanel& panel, Opt id) {
    return qobject_cast<QLineEdit*>(panel.control(id));
}
QSpinBox* spin_of(ControlPanel& panel, Opt id) {
    return qobject_cast<QSpinBox*>(panel.control(id));
}
// Replaces a box's text by typing, as a user would.
void type_into(QWidget* w, const QString& text) {
    // A control is either a line edit itself or a spin box, whose text lives in a child line edit.
    auto* e = qobject_cast<QLineEdit*>(w);
    if (!e) e = w->findChild<QLineEdit*>();  // a spin edit's text
    e->selectAll();
    // Real key events are sent instead of setText, so validators and edit handlers run as they do
    // for a user. They also see the steps in between: typing "10" passes through an empty box and
    // "1".
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

// Opens the editor of a cell, types the keys and returns what the editor kept. Row and column are
// the model's, counted from 0. The editor is left open, so the caller can look at the stored cell
// before anything is committed and must then close it.
QString typed_into_cell(GridView* view, int row, int col, const QString& keys) {
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, col));
    view->edit(view->currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
    // A text no case expects, so a cell that refuses editing fails the comparison with a readable
    // message instead of a null dereference.
    if (!editor) return QStringLiteral("<no editor>");
    QTest::keyClicks(editor, keys);
    return editor->text();
}

// Collects the header texts of one orientation in order, so that a whole row or column of labels
// can be compared at once.
QStringList headers(QAbstractItemModel* m, Qt::Orientation o) {
    QStringList out;
    const int n = o == Qt::Horizontal ? m->columnCount() : m->rowCount();
    for (int i = 0; i < n; ++i) out << m->headerData(i, o, Qt::DisplayRole).toString();
    return out;
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failing QVERIFY returns from this helper only: the test is marked as failed, but its
    // caller runs on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class ChartPagesTest : public QObject {
    Q_OBJECT

  private slots:
    // Each case picks a page, sets its validation box, types into one cell and compares both the
    // editor's text and the grid's cell with what should be kept.
    void typing_is_filtered_as_the_grid_asks() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        struct Case {
            Page page;        // SingleGenerationTasks: the Sibling Group Sizes grid
            bool validation;  // the page's "Numerical Validation"
            const char* keys;
            const char* kept;
        };
        // With validation on, the two charts keep digits and the first point: "12a.5.3" loses the
        // letter and the second point and becomes "12.53". With it off the keys pass unchanged.
        // The group sizes take digits only, so "4.5" becomes "45".
        const Case cases[] = {
            {Page::GenotypeChart, true, "12a.5.3", "12.53"},
            {Page::GenotypeChart, false, "12a.5.3", "12a.5.3"},
            {Page::AlleleChart, true, "0.2.5x", "0.25"},
            {Page::AlleleChart, false, "0.2.5x", "0.2.5x"},
            {Page::SingleGenerationTasks, true, "4.5", "45"},
        };
        for (const Case& c : cases) {
            GridView* view = c.page == Page::SingleGenerationTasks ? panel.sibling_group_sizes()
                                                                   : panel.chart_view(c.page);
            GridModel& grid = c.page == Page::GenotypeChart ? ws.genotype_chart
                              : c.page == Page::AlleleChart ? ws.allele_chart
                                                            : ws.sibling_group_sizes;
            // For the group sizes this falls back to the genotype chart's box, which is harmless
            // because the block below skips that page.
            const Opt box = c.page == Page::AlleleChart ? Opt::NumericalValidationAlleleChart
                                                        : Opt::NumericalValidationGenotypeChart;
            // These are tab positions, so they have to follow any change in the order of the
            // pages.
            panel.pages()->setCurrentIndex(c.page == Page::GenotypeChart ? 3
                                           : c.page == Page::AlleleChart ? 4
                                                                         : 0);
            if (c.page != Page::SingleGenerationTasks) {
                auto* check = qobject_cast<QCheckBox*>(panel.control(box));
                // A click toggles, so it is sent only when the state differs. The workspace must
                // then show the new state too.
                if (check->isChecked() != c.validation) check->click();
                QCOMPARE(ws.panel.checked(box), c.validation);
            }
            // Empties what the case before left in the cell. Grid cells are addressed column first
            // and from 1, the model row first and from 0, so cell (3, 2) is the model's index (1,
            // 2) used below.
            grid.set_cell(3, 2, "");
            QCoreApplication::processEvents();
            QCOMPARE(typed_into_cell(view, 1, 2, QString::fromUtf8(c.keys)),
                     QString::fromUtf8(c.kept));
            QCOMPARE(grid.cell(3, 2), std::string(c.kept));  // stored at each keystroke
            // Dismisses the editor, because the next case may edit the same cell of the same view
            // and needs a fresh one.
            view->closePersistentEditor(view->currentIndex());
            QTest::keyClick(view, Qt::Key_Escape);
        }
    }

    void clear_asks_first() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        ws.genotype_chart.set_cell(2, 3, "124");
        ws.panel.set_text(Opt::GenotypesInColumnsFrom, "1");
        ws.panel.set_text(Opt::GenotypesInColumnsTo, "8");
        ws.panel.set_text(Opt::GenotypeGridTitle, "fish.dat");
        ws.allele_chart.set_cell(1, 1, "0.5");
        ws.panel.set_text(Opt::LociInRowsTo, "4");
        ws.panel.set_text(Opt::AlleleGridTitle, "alleles.dat");
        // The values were set in the workspace, not typed; the events carry them into the widgets
        // before the buttons are clicked.
        QCoreApplication::processEvents();

        // The question runs its own event loop inside click(), where the answerer's timer presses
        // the button. Without the answerer the click would never return.
        BoxAnswerer boxes(QMessageBox::No);
        panel.chart_button(Page::GenotypeChart, "Clear")->click();
        panel.chart_button(Page::AlleleChart, "Clear")->click();
        // One question for each of the two buttons, with the same wording on both pages.
        QCOMPARE(boxes.texts, QStringList(2, "Do you really want to clear the grid?"));
        QCOMPARE(ws.genotype_chart.cell(2, 3), std::string("124"));
        QCOMPARE(ws.allele_chart.cell(1, 1), std::string("0.5"));
        QCOMPARE(edit_of(panel, Opt::GenotypesInColumnsTo)->text(), QStringLiteral("8"));

        boxes.answer(QMessageBox::Yes);
        panel.chart_button(Page::GenotypeChart, "Clear")->click();
        panel.chart_button(Page::AlleleChart, "Clear")->click();
        // The answerer is still the same object, so its two earlier texts are counted with the two
        // new ones.
        QCOMPARE(boxes.texts.size(), 4);
        QCoreApplication::processEvents();
        QCOMPARE(ws.genotype_chart.cell(2, 3), std::string());
        // Index (2, 1) is cell (2, 3), so this checks that the view was refreshed along with the
        // grid.
        QCOMPARE(panel.chart_view(Page::GenotypeChart)->model()->index(2, 1).data().toString(),
                 QString());
        // Clearing puts the range boxes back to "0", not to an empty text.
        for (Opt id : {Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo,
                       Opt::EstimatedSgLabelsInColumn, Opt::LociInRowsTo})
            QCOMPARE(edit_of(panel, id)->text(), QStringLiteral("0"));
        QCOMPARE(edit_of(panel, Opt::GenotypeGridTitle)->text(), QString());
        // The pages differ here: Clear empties the genotype title but leaves the allele title as
        // it was.
        QCOMPARE(edit_of(panel, Opt::AlleleGridTitle)->text(), QStringLiteral("alleles.dat"));
        QCOMPARE(ws.allele_chart.cell(1, 1), std::string());
        QCOMPARE(panel.chart_view(Page::GenotypeChart)->model()->rowCount(), 10);  // counts stay
    }

    void rotate_transposes_and_sets_the_spin_edits() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        for (Page page : {Page::GenotypeChart, Page::AlleleChart}) {
            GridModel& grid = page == Page::GenotypeChart ? ws.genotype_chart : ws.allele_chart;
            const Opt rows = page == Page::GenotypeChart ? Opt::GenotypeRows : Opt::AlleleRows;
            const Opt cols =
                page == Page::GenotypeChart ? Opt::GenotypeColumns : Opt::AlleleColumns;
            grid.set_cell(3, 5, "x");
            // The last cell of a grid of 8 columns and 10 rows. After the turn it must be the last
            // cell of 10 columns and 8 rows, which shows that nothing is cut off when the sides
            // are unequal.
            grid.set_cell(8, 10, "corner");
            panel.chart_button(page, "Rotate")->click();
            QCoreApplication::processEvents();
            QCOMPARE(spin_of(panel, rows)->value(), 8);
            QCOMPARE(spin_of(panel, cols)->value(), 10);
            QAbstractItemModel* m = panel.chart_view(page)->model();
            QCOMPARE(m->rowCount(), 8);
            QCOMPARE(m->columnCount(), 10);
            QCOMPARE(m->index(2, 4).data().toString(), QStringLiteral("x"));  // cell (5, 3)
            // The old place of "x", cell (3, 5), must be empty: the contents are moved, not
            // copied.
            QCOMPARE(m->index(4, 2).data().toString(), QString());
            QCOMPARE(m->index(7, 9).data().toString(), QStringLiteral("corner"));
        }
    }

    void range_boxes_and_size_edits_relabel_the_headers() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        panel.pages()->setCurrentIndex(3);
        QAbstractItemModel* m = panel.chart_view(Page::GenotypeChart)->model();
        type_into(panel.control(Opt::GenotypeColumns), "9");
        // The grid's own count is one above the number in the box, as its cells are addressed from
        // 1; the view still shows nine headers.
        QCOMPARE(ws.genotype_chart.col_count(), 10);
        type_into(panel.control(Opt::EstimatedSgLabelsInColumn), "9");
        // The first element spells out std::pair because the list's type is deduced from it; the
        // other braces rely on that.
        for (auto [id, text] : {std::pair{Opt::IndivLabelsInColumnsFrom, "7"},
                                {Opt::IndivLabelsInColumnsTo, "7"},
                                {Opt::GroupLabelsInColumnsFrom, "8"},
                                {Opt::GroupLabelsInColumnsTo, "8"},
                                {Opt::GenotypesInColumnsFrom, "1"},
                                {Opt::GenotypesInColumnsTo, "6"}})
            type_into(panel.control(id), QString::fromUtf8(text));
        // Two columns make a locus, so columns 1 to 6 give loci 1 to 3 with an a and a b each.
        // Columns 7, 8 and 9 take the individual, group and estimated group labels. QTRY_COMPARE
        // keeps running the event loop until the labels match or time runs out.
        QTRY_COMPARE(
            headers(m, Qt::Horizontal),
            QStringList({"L 1a", "L 1b", "L 2a", "L 2b", "L 3a", "L 3b", "Id1", "GrId1", "EGrID"}));
        // The rows range relabels nothing by itself; "Relabel" shows it.
        type_into(panel.control(Opt::GenotypesInRowsFrom), "1");
        type_into(panel.control(Opt::GenotypesInRowsTo), "10");
        QCOMPARE(headers(m, Qt::Vertical), QStringList(10, QString()));
        panel.chart_button(Page::GenotypeChart, "Relabel")->click();
        QTRY_COMPARE(headers(m, Qt::Vertical),
                     QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));

        // An odd count of genotype columns: no locus labels.
        type_into(panel.control(Opt::GenotypesInColumnsTo), "5");
        // Five columns cannot be paired, so columns 1 to 5 go blank, and column 6 is now outside
        // the range. The label columns are not affected.
        QTRY_COMPARE(headers(m, Qt::Horizontal),
                     QStringList({"", "", "", "", "", "", "Id1", "GrId1", "EGrID"}));

        // The allele page: its boxes wait for "Relabel"; "Col Width" sizes columns.
        QAbstractItemModel* a = panel.chart_view(Page::AlleleChart)->model();
        type_into(panel.control(Opt::LociInRowsFrom), "2");
        type_into(panel.control(Opt::LociInRowsTo), "3");
        QCOMPARE(headers(a, Qt::Vertical)[1], QString());
        panel.chart_button(Page::AlleleChart, "Relabel")->click();
        // Loci are numbered from the start of the range, not by grid row: rows 2 and 3 become "L
        // 1" and "L 2", with blanks on both sides.
        QTRY_COMPARE(headers(a, Qt::Vertical).mid(0, 4), QStringList({"", "L 1", "L 2", ""}));
        type_into(panel.control(Opt::AlleleColWidth), "60");
        QTRY_COMPARE(panel.chart_view(Page::AlleleChart)->columnWidth(0), 60);

        // "Estimate" fills the allele page from the genotype page's columns.
        ws.genotype_chart.set_cell(1, 1, "2");
        ws.genotype_chart.set_cell(2, 1, "1");
        ws.genotype_chart.set_cell(1, 2, "1");
        ws.genotype_chart.set_cell(2, 2, "1");
        // Narrows the ranges to the two filled rows and columns; both From boxes still hold 1 from
        // above.
        type_into(panel.control(Opt::GenotypesInRowsTo), "2");
        type_into(panel.control(Opt::GenotypesInColumnsTo), "2");
        panel.chart_button(Page::AlleleChart, "Estimate")->click();
        // The two individuals are 2/1 and 1/1, so allele 1 is three of the four copies, 0.75, and
        // allele 2 is one of four, 0.25. Two alleles were found, hence the upper column bound of 2
        // below.
        QTRY_COMPARE(ws.allele_chart.cell(1, 1), std::string("0.75"));
        QCOMPARE(ws.allele_chart.cell(2, 1), std::string("0.25"));
        QCOMPARE(ws.panel.text(Opt::AlleleFreqInColumnsTo), std::string("2"));
        // chart_button gives null for a button the page does not have, which is how the absence of
        // "Estimate" is checked here.
        QCOMPARE(panel.chart_button(Page::GenotypeChart, "Estimate"), nullptr);
    }

    void open_and_save_through_the_dialogs() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        QTemporaryDir dir;
        QList<FileDialogSpec> asked;
        QString answer;
        // Stands in for the file dialog: it records what was asked and returns the current answer.
        // The capture is by reference, so setting answer before a command decides its outcome, and
        // an empty answer means the dialog was cancelled.
        w.choose_file = [&](QWidget*, const FileDialogSpec& spec) {
            asked << spec;
            return answer;
        };
        const QString genotypes = dir.filePath("fish.txt");
        // Mixes separators on purpose: spaces, a comma and a slash split cells, while the
        // semicolon stays inside "126;x". The blank line makes no row, so a2 lands in row 2 and
        // "126;x" in cell (3, 2).
        write_file(genotypes, "a1 120 122 130 130\n\na2,124/126;x 128 132\n");
        const QString alleles = dir.filePath("alleles.txt");
        write_file(alleles, "0.5 0.5\n0.25 0.25 0.5\n");

        // Open: no filter; the chart and its boxes take the file (the offer
        // to take column 1 as labels declined).
        answer = genotypes;
        {
            // The scope ends this answerer before the later steps, which set up their own.
            BoxAnswerer decline(QMessageBox::No);
            panel.chart_button(Page::GenotypeChart, "Open")->click();
            QCOMPARE(decline.texts.size(), 1);
        }
        QCOMPARE(asked.last().save, false);
        QCOMPARE(asked.last().filter, QString());
        QCOMPARE(ws.genotype_chart.cell(3, 2), std::string("126;x"));
        QCOMPARE(edit_of(panel, Opt::GenotypeGridTitle)->text(), genotypes);
        // With the labels declined, column 1 counts as genotypes too, so the range runs over all
        // five columns.
        QCOMPARE(edit_of(panel, Opt::GenotypesInColumnsTo)->text(), QStringLiteral("5"));
        QTRY_COMPARE(panel.chart_view(Page::GenotypeChart)->model()->index(1, 2).data().toString(),
                     QStringLiteral("126;x"));
        answer = alleles;
        panel.chart_button(Page::AlleleChart, "Open")->click();
        QCOMPARE(ws.allele_chart.cell(3, 2), std::string("0.5"));
        // The rows differ in length, and the upper bound follows the longer one with its three
        // values.
        QCOMPARE(edit_of(panel, Opt::AlleleFreqInColumnsTo)->text(), QStringLiteral("3"));

        // Save: the Part's filter, extension and titles; the menu's item too.
        struct Save {
            std::function<void()> command;
            const char* title;
            const char* file;
            const char* first_line;
        };
        // The third case saves the same chart as the first through the main window, so both routes
        // must ask and write alike. Cells are joined with commas and lines end in CR LF; the short
        // allele row is written without a trailing comma for its empty third cell.
        const Save saves[] = {
            {[&] { panel.chart_button(Page::GenotypeChart, "Save")->click(); },
             "Save Genotype Chart", "g.dat", "a1,120,122,130,130\r\n"},
            {[&] { panel.chart_button(Page::AlleleChart, "Save")->click(); }, "Save Allele Chart",
             "a.dat", "0.5,0.5\r\n"},
            {[&] { w.main_window().save_genotype_chart(); }, "Save Genotype Chart", "m.dat",
             "a1,120,122,130,130\r\n"},
        };
        for (const Save& s : saves) {
            answer = dir.filePath(s.file);
            s.command();
            const FileDialogSpec& spec = asked.last();
            QVERIFY(spec.save);
            QCOMPARE(spec.title, QString::fromUtf8(s.title));
            QCOMPARE(spec.filter, QStringLiteral("Data File (*.dat);;Text File (*.txt);;All (*)"));
            QCOMPARE(spec.selected_filter, 0);
            QCOMPARE(spec.default_suffix, QStringLiteral("dat"));
            QFile f(answer);
            // Opened without the Text flag, so the CR LF reaches the comparison untranslated.
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readLine(), QByteArray(s.first_line));
        }
        // The memo's last line belongs to the last case in the list, so adding or reordering cases
        // changes the file name expected here.
        QCOMPARE(QString::fromStdString(ws.memo.lines().back()),
                 ">Save Genotype Chart to file " + dir.filePath("m.dat"));

        // Cancelled dialogs and a file that cannot be read change nothing.
        const auto before = ws.genotype_chart.snapshot();
        const size_t lines = ws.memo.size();
        BoxAnswerer boxes;
        // From here each dialog counts as cancelled: no message box, no memo line.
        answer.clear();
        panel.chart_button(Page::GenotypeChart, "Open")->click();
        panel.chart_button(Page::GenotypeChart, "Save")->click();
        w.main_window().open_genotype_chart();
        QCOMPARE(ws.memo.size(), lines);
        QVERIFY(boxes.texts.isEmpty());
        answer = dir.filePath("missing.txt");
        panel.chart_button(Page::GenotypeChart, "Open")->click();
        w.main_window().open_genotype_chart();
        // One message from the page's button and one from the menu item, the first of them checked
        // to name the file.
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY(boxes.texts[0].contains(answer));
        QVERIFY(ws.genotype_chart.snapshot() == before);
        QCOMPARE(ws.memo.size(), lines);
        QCOMPARE(edit_of(panel, Opt::GenotypeGridTitle)->text(), genotypes);

        // The menu's "&Open" reads into the Genotype Chart.
        answer = alleles;
        w.main_window().open_genotype_chart();
        QCOMPARE(ws.genotype_chart.cell(3, 2), std::string("0.5"));
    }
};

QTEST_MAIN(ChartPagesTest)
#include "chart_pages_test.moc"
