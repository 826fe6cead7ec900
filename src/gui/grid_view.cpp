/*
 * Shows a grid model as a table and moves blocks of cells to and from the clipboard as
 * tab-separated text. On an editable grid the cell editor filters the text after each keystroke
 * and writes it to the grid at once, so the grid is up to date before the editor closes. Copy, cut
 * and paste read and write the grid directly, adding 1 to the view's row and column to step over
 * the headers. The column width follows the model's columnWidthChanged signal.
 */
#include "gui/grid_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "gui/grid_table_model.h"
#include "shell/grid_model.h"

namespace tarnwell {

namespace {

// Each change of the edited text is filtered and written to the grid at once,
// as the grids' typed-text rules ask.
class CellDelegate : public QStyledItemDelegate {
  public:
    CellDelegate(GridTableModel& model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        // The editor can outlive the cell it was opened for: a model reset makes a persistent
        // index invalid, and the check before set_cell then drops the write.
        const QPersistentModelIndex where(index);
        GridTableModel* model = &model_;
        // textEdited reports only the user's edits, so the setText below does not start this
        // handler again.
        connect(edit, &QLineEdit::textEdited, edit, [edit, where, model](const QString& typed) {
            const std::string text = typed.toStdString();
            const std::string kept = model->filtered(text);
            if (kept != text) {
                const QString shown = QString::fromStdString(kept);
                // setText puts the cursor at the end, so its place is worked out first. If the
                // filter drops one character of "12a" with the cursor at 3, the cursor goes to 3 -
                // (3 - 2) = 2; the max keeps it from going below 0.
                const int cursor = edit->cursorPosition() - (typed.size() - shown.size());
                edit->setText(shown);
                edit->setCursorPosition(std::max(0, cursor));
            }
            if (where.isValid()) model->grid().set_cell(where.column() + 1, where.row() + 1, kept);
        });
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* edit = static_cast<QLineEdit*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // A redraw while typing must not move the cursor.
        if (edit->text() != text) edit->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // The keystrokes have stored this text already; closing the editor sends it through
        // setData, and so through the filter, once more.
        model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }

  private:
    GridTableModel& model_;
};

}  // namespace

GridView::GridView(GridTableModel& model, int row_height, QWidget* parent)
    : QTableView(parent), model_(model) {
    setModel(&model_);
    if (model_.editable()) {
        setItemDelegate(new CellDelegate(model_, this));
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                        QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    } else {
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The style's own minimum section size could be larger than the width asked for; the same goes
    // for the row height below.
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Without a given height the rows follow the view's font: a font 15 pixels high gives rows of
    // 21.
    if (row_height > 0)
        verticalHeader()->setDefaultSectionSize(row_height);
    else
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The signal reports only later changes, so the first width is applied by hand.
    apply_column_width(model_.grid().default_col_width());
    connect(&model_, &GridTableModel::columnWidthChanged, this, &GridView::apply_column_width);
}

QString GridView::selected_text() const {
    QModelIndexList cells =
        selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList{};
    if (cells.isEmpty() && currentIndex().isValid()) cells << currentIndex();
    if (cells.isEmpty()) return {};
    // The block is the smallest rectangle around the selection. Selecting just the cells (0, 0)
    // and (2, 1) gives three lines of two cells, the unselected ones between them included.
    int top = cells[0].row(), bottom = top, left = cells[0].column(), right = left;
    for (const QModelIndex& i : cells) {
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
        left = std::min(left, i.column());
        right = std::max(right, i.column());
    }
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        QStringList row;
        for (int c = left; c <= right; ++c)
            row << QString::fromStdString(model_.grid().cell(c + 1, r + 1));
        lines << row.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void GridView::copy_selection() const {
    QGuiApplication::clipboard()->setText(selected_text());
}

void GridView::paste_text(const QString& text) {
    if (!model_.editable()) return;
    // Text with CR LF line ends loses its CRs first; "a\r\nb\r\n" then splits into "a", "b" and an
    // empty piece, which the next line drops.
    QStringList lines = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the last line's end
    if (lines.isEmpty()) return;
    // On a grid without data cells index(0, 0) is invalid and gives row and column -1, which the
    // max below turns into 0.
    const QModelIndex at = currentIndex().isValid() ? currentIndex() : model_.index(0, 0);
    const int top = std::max(0, at.row()), left = std::max(0, at.column());
    int width = 0;
    std::vector<QStringList> rows;
    for (const QString& line : lines) {
        rows.push_back(line.split(QLatin1Char('\t')));
        width = std::max(width, static_cast<int>(rows.back().size()));
    }
    // Room is asked for before anything is written: three lines pasted at data row 2 need 2 + 3 =
    // 5 data rows.
    model_.grow_to(top + static_cast<int>(rows.size()), left + width);
    GridModel& grid = model_.grid();
    for (size_t r = 0; r < rows.size(); ++r) {
        const int row = top + static_cast<int>(r) + 1;
        // The count is read from the grid after the growth and includes the header row, so the
        // last writable row is row_count() - 1.
        if (row >= grid.row_count()) break;
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const int col = left + static_cast<int>(c) + 1;
            if (col >= grid.col_count()) break;
            grid.set_cell(col, row, model_.filtered(rows[r][c].toStdString()));
        }
    }
}

void GridView::paste() {
    paste_text(QGuiApplication::clipboard()->text());
}

void GridView::cut_selection() {
    copy_selection();
    if (!model_.editable()) return;
    // Only the selected cells are emptied, though the copy above took the whole rectangle around
    // them. The empty text goes in without the filter.
    QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty() && currentIndex().isValid()) cells << currentIndex();
    for (const QModelIndex& i : cells) model_.grid().set_cell(i.column() + 1, i.row() + 1, "");
}

void GridView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy_selection();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::Cut) {
        cut_selection();
    } else {
        // The base class decides whether to accept other keys, so this branch returns before the
        // accept below.
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void GridView::apply_column_width(int width) {
    horizontalHeader()->setDefaultSectionSize(width);
    // Makes the header column at least as wide as a data column.
    verticalHeader()->setMinimumWidth(width);
}

}  // namespace tarnwell
