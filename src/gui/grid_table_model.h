// A workspace grid as a Qt table: the data cells are the table's cells, row 0
// and column 0 its headers. Cells are read from the grid as they are drawn, so
// a large Output Grid is never copied; the counts are taken when the grid
// says it changed.
#pragma once
#include <QAbstractTableModel>
#include <functional>
#include <string>

namespace tarnwell {

class GridModel;
class ModelBridge;

class GridTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // filter: applied to text typed into a cell (empty: the grid is read-only).
    using Filter = std::function<std::string(const std::string&)>;
    GridTableModel(GridModel& grid, ModelBridge& bridge, Filter filter = {},
                   QObject* parent = nullptr);

    GridModel& grid() const { return grid_; }
    bool editable() const { return static_cast<bool>(filter_); }
    std::string filtered(const std::string& typed) const {
        return filter_ ? filter_(typed) : typed;
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Makes room for at least this many data rows and columns before a paste;
    // empty: the grid keeps its size and a paste is cut at its edges.
    using Grow = std::function<void(int rows, int cols)>;
    void set_grow(Grow grow) { grow_ = std::move(grow); }
    void grow_to(int rows, int cols) const {
        if (grow_) grow_(rows, cols);
    }

    // Takes the grid's counts and redraws; called for every change of the grid.
    void refresh();

  signals:
    // The default column width changed (views size their columns from it).
    void columnWidthChanged(int width);

  private:
    GridModel& grid_;
    Filter filter_;
    Grow grow_;
    int data_rows_ = 0;
    int data_cols_ = 0;
    int col_width_ = 0;
};

}  // namespace tarnwell
