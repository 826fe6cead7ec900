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

    // The selected block (or the current cell) as tab-separated lines, as
    // spreadsheets copy and paste.
    QString selected_text() const;
    void copy_selection() const;
    // Writes a tab-separated block at the current cell, through the typed-
    // text filter; the grid grows where it may, else the block is cut at its
    // edges. Nothing on a read-only grid.
    void paste_text(const QString& text);
    void paste();
    void cut_selection();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void apply_column_width(int width);
    GridTableModel& model_;
};

}  // namespace tarnwell
