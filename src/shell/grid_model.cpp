/*
 * Holds a grid's text sparsely behind one mutex: rows and cells come into being when text is first
 * written, and the column and row counts act only as a window over them. Readers lock, copy out
 * and return, so no reference to stored text escapes. Writers change the data in an inner scope,
 * let the lock go, and then call notify(), which takes the same lock again.
 */
#include "shell/grid_model.h"

namespace tarnwell {

GridModel::GridModel(int col_count, int row_count, int default_col_width)
    : cols_(col_count), rows_(row_count), width_(default_col_width) {}

int GridModel::col_count() const {
    std::lock_guard lock(mutex_);
    return cols_;
}
int GridModel::row_count() const {
    std::lock_guard lock(mutex_);
    return rows_;
}
int GridModel::default_col_width() const {
    std::lock_guard lock(mutex_);
    return width_;
}
void GridModel::set_col_count(int n) {
    {
        // The inner braces end the lock before notify(), which locks the same non-recursive mutex
        // and would otherwise deadlock.
        std::lock_guard lock(mutex_);
        // At least one column remains, so a request for 0 or -4 gives 1. Stored cells are not
        // trimmed.
        cols_ = n < 1 ? 1 : n;
    }
    notify();
}
void GridModel::set_row_count(int n) {
    {
        std::lock_guard lock(mutex_);
        rows_ = n < 1 ? 1 : n;
    }
    notify();
}
void GridModel::set_default_col_width(int w) {
    {
        std::lock_guard lock(mutex_);
        width_ = w;
    }
    notify();
}

std::string GridModel::cell(int col, int row) const {
    std::lock_guard lock(mutex_);
    // The counts are tested before the storage, so text kept beyond a shrunken grid reads as
    // empty.
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return {};
    if (row >= static_cast<int>(cells_.size())) return {};
    const auto& r = cells_[row];
    if (col >= static_cast<int>(r.size())) return {};
    return r[col];
}

void GridModel::set_cell(int col, int row, const std::string& text) {
    if (col < 0 || row < 0) return;
    {
        std::lock_guard lock(mutex_);
        if (row >= static_cast<int>(cells_.size())) {
            // Empty text for a cell never stored changes nothing, so it neither allocates nor
            // notifies.
            if (text.empty()) return;
            cells_.resize(row + 1);
        }
        auto& r = cells_[row];
        if (col >= static_cast<int>(r.size())) {
            if (text.empty()) return;
            // Only this row grows: writing column 4 to a new row gives it five cells, leaving
            // other rows' lengths alone.
            r.resize(col + 1);
        }
        r[col] = text;
    }
    notify();
}

void GridModel::clear_all() {
    {
        std::lock_guard lock(mutex_);
        cells_.clear();
    }
    notify();
}

void GridModel::clear_data() {
    {
        std::lock_guard lock(mutex_);
        // Starting both loops at 1 spares the headers; the bounds are the stored sizes, so hidden
        // data is emptied too.
        for (size_t r = 1; r < cells_.size(); ++r)
            for (size_t c = 1; c < cells_[r].size(); ++c) cells_[r][c].clear();
    }
    notify();
}

std::vector<std::vector<std::string>> GridModel::snapshot() const {
    std::lock_guard lock(mutex_);
    // Starts as a full rectangle of empty texts, so callers may index up to the counts even where
    // the stored rows are short or absent.
    std::vector<std::vector<std::string>> out(rows_, std::vector<std::string>(cols_));
    for (int r = 0; r < rows_ && r < static_cast<int>(cells_.size()); ++r)
        for (int c = 0; c < cols_ && c < static_cast<int>(cells_[r].size()); ++c)
            out[r][c] = cells_[r][c];
    return out;
}

std::vector<std::vector<std::string>> GridModel::stored_cells() const {
    std::lock_guard lock(mutex_);
    return cells_;
}

void GridModel::replace_cells(std::vector<std::vector<std::string>> cells) {
    {
        std::lock_guard lock(mutex_);
        cells_ = std::move(cells);
    }
    notify();
}

void GridModel::add_observer(Observer o) {
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(o));
}

void GridModel::notify() {
    // Observers are called from a copy made under the lock, so one may read or change the grid, or
    // add another observer, without deadlock or a broken iteration. One added during a round is
    // first called in the next.
    std::vector<Observer> obs;
    {
        std::lock_guard lock(mutex_);
        obs = observers_;
    }
    for (auto& o : obs) o();
}

}  // namespace tarnwell
