// A string grid: header row and column, a default column width, and for an
// editable grid a cell editor that filters and stores each keystroke.
#pragma once
#include <QTableView>

namespace tarnwell {

class GridTableModel;

class GridView : public QTableView {
    Q_OBJECT

  public:
    // row_height 0 keeps the style's default.
    GridView(GridTableModel& model, int row_height = 0, QWidget* parent = nullptr);
    GridTableModel& grid_model() const { return model_; }

  private:
    void apply_column_width(int width);
    GridTableModel& model_;
};

}  // namespace tarnwell
