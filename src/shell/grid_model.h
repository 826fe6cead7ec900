// A grid of text cells addressed (column, row), row 0 and column 0 the headers.
// Serves the three charts and the Output Grid.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tarnwell {

class GridModel {
public:
    GridModel(int col_count, int row_count, int default_col_width = 45);

    int col_count() const;
    int row_count() const;
    int default_col_width() const;
    void set_col_count(int n);
    void set_row_count(int n);
    void set_default_col_width(int w);

    // Empty text outside the current counts. Cells hidden by shrinking keep
    // their text and show again when the grid grows.
    std::string cell(int col, int row) const;
    void set_cell(int col, int row, const std::string& text);
    // Empties every cell, hidden ones included; counts stay.
    void clear_all();
    // Data cells (rows 1.., columns 1..) emptied; headers and counts stay.
    void clear_data();
    // All visible cells, [row][col], under one lock.
    std::vector<std::vector<std::string>> snapshot() const;
    // Every kept cell, hidden ones included, [row][col]; rows may be ragged.
    std::vector<std::vector<std::string>> stored_cells() const;
    // Replaces every kept cell at once (one notification); counts stay.
    void replace_cells(std::vector<std::vector<std::string>> cells);

    // Called after every change, on the thread that made it; no lock held.
    using Observer = std::function<void()>;
    void add_observer(Observer o);

private:
    void notify();
    mutable std::mutex mutex_;
    int cols_, rows_, width_;
    std::vector<std::vector<std::string>> cells_;  // [row][col], may exceed the counts
    std::vector<Observer> observers_;
};

// A cell of a snapshot, empty text outside it: lets a range typed past the
// grid read as empty cells instead of failing.
inline const std::string& snapshot_cell(const std::vector<std::vector<std::string>>& cells,
                                        int64_t col, int64_t row) {
    static const std::string kEmpty;
    if (row < 0 || row >= static_cast<int64_t>(cells.size())) return kEmpty;
    const auto& r = cells[static_cast<size_t>(row)];
    if (col < 0 || col >= static_cast<int64_t>(r.size())) return kEmpty;
    return r[static_cast<size_t>(col)];
}

}  // namespace tarnwell
