/*
 * Presents a grid whose row 0 and column 0 hold headers as a Qt table: model index (r, c) stands
 * for grid cell (c + 1, r + 1), and the grid takes the column first. Cell text is read from the
 * grid on demand, while the row and column counts and the default column width are copies that
 * refresh() renews when the bridge signals a change of this same grid. Typed text passes the
 * filter on its way into the grid.
 */
#include "gui/grid_table_model.h"

#include "gui/model_bridge.h"
#include "shell/grid_model.h"

namespace tarnwell {

GridTableModel::GridTableModel(GridModel& grid, ModelBridge& bridge, Filter filter, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), filter_(std::move(filter)) {
    data_rows_ = grid_.row_count() - 1;
    data_cols_ = grid_.col_count() - 1;
    col_width_ = grid_.default_col_width();
    bridge.watch_grid(grid_);
    connect(&bridge, &ModelBridge::gridChanged, this, [this](GridModel* g) {
        if (g == &grid_) refresh();
    });
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for a cell's children, and the cells of a flat table have none.
    return parent.isValid() ? 0 : data_rows_;
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : data_cols_;
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return QString::fromStdString(grid_.cell(index.column() + 1, index.row() + 1));
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    const std::string text =
        orientation == Qt::Horizontal ? grid_.cell(section + 1, 0) : grid_.cell(0, section + 1);
    return QString::fromStdString(text);
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable()) f |= Qt::ItemIsEditable;
    return f;
}

bool GridTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!editable() || !index.isValid() || role != Qt::EditRole) return false;
    // No dataChanged is emitted here; the redraw comes from refresh(), once the bridge signals the
    // grid's change.
    grid_.set_cell(index.column() + 1, index.row() + 1, filtered(value.toString().toStdString()));
    return true;
}

void GridTableModel::refresh() {
    const int rows = grid_.row_count() - 1;
    const int cols = grid_.col_count() - 1;
    // Views hold indexes and selections for the old size, so new counts may only be set between
    // the begin and end of a reset. With the size unchanged dataChanged is enough, and it keeps
    // the selection and an open editor.
    if (rows != data_rows_ || cols != data_cols_) {
        beginResetModel();
        data_rows_ = rows;
        data_cols_ = cols;
        endResetModel();
    } else if (rows > 0 && cols > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, cols - 1), {Qt::DisplayRole, Qt::EditRole});
    }
    if (rows > 0) emit headerDataChanged(Qt::Vertical, 0, rows - 1);
    if (cols > 0) emit headerDataChanged(Qt::Horizontal, 0, cols - 1);
    const int width = grid_.default_col_width();
    if (width != col_width_) {
        col_width_ = width;
        emit columnWidthChanged(width);
    }
}

}  // namespace tarnwell
