#include "gui/grid_view.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>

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
        const QPersistentModelIndex where(index);
        GridTableModel* model = &model_;
        connect(edit, &QLineEdit::textEdited, edit, [edit, where, model](const QString& typed) {
            const std::string text = typed.toStdString();
            const std::string kept = model->filtered(text);
            if (kept != text) {
                const QString shown = QString::fromStdString(kept);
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
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    if (row_height > 0)
        verticalHeader()->setDefaultSectionSize(row_height);
    else
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    apply_column_width(model_.grid().default_col_width());
    connect(&model_, &GridTableModel::columnWidthChanged, this, &GridView::apply_column_width);
}

void GridView::apply_column_width(int width) {
    horizontalHeader()->setDefaultSectionSize(width);
    verticalHeader()->setMinimumWidth(width);
}

}  // namespace tarnwell
