#include "partition/partition_distance.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace tarnwell {

namespace {

// The Hungarian method on a reduced copy of the matrix: zeros are starred
// (chosen) or primed (candidates), rows and columns covered, until every
// column holds a star.
class Assignment {
public:
    explicit Assignment(const IntegerMatrix& matrix)
        : n_(high(matrix)),
          c_(matrix),
          star_(side(), BooleanArray(side(), 0)),
          prime_(side(), BooleanArray(side(), 0)),
          row_covered_(side(), 0),
          col_covered_(side(), 0),
          star_in_row_(side(), 0),
          star_in_col_(side(), 0) {}

    void solve() {
        reduce_rows_and_columns();
        star_first_independent_zeros();
        while (!cover_starred_columns()) {
            augment_from(prime_until_row_without_star());
            reindex_stars_and_clear_primes();
            std::fill(row_covered_.begin(), row_covered_.end(), 0);
        }
    }

    // The column assigned to a row once solved.
    int32_t column_of(int32_t row) const { return star_in_row_[row]; }

private:
    size_t side() const { return static_cast<size_t>(n_) + 1; }

    // Subtracts each row's least entry, then each column's.
    void reduce_rows_and_columns() {
        for (int32_t i = 1; i <= n_; ++i) {
            const int32_t lo = *std::min_element(c_[i].begin() + 1, c_[i].begin() + n_ + 1);
            for (int32_t j = 1; j <= n_; ++j) c_[i][j] -= lo;
        }
        for (int32_t j = 1; j <= n_; ++j) {
            int32_t lo = c_[1][j];
            for (int32_t i = 2; i <= n_; ++i) lo = std::min(lo, c_[i][j]);
            for (int32_t i = 1; i <= n_; ++i) c_[i][j] -= lo;
        }
    }

    // Stars, row by row, each zero whose row and column hold no star yet.
    void star_first_independent_zeros() {
        BooleanArray row_starred(side(), 0);
        for (int32_t i = 1; i <= n_; ++i)
            for (int32_t j = 1; j <= n_; ++j)
                if (c_[i][j] == 0 && !row_starred[i] && star_in_col_[j] == 0) {
                    star_[i][j] = 1;
                    row_starred[i] = 1;
                    star_in_row_[i] = j;
                    star_in_col_[j] = i;
                }
    }

    // Covers the columns that hold a star; true when that is all of them.
    bool cover_starred_columns() {
        int32_t covered = 0;
        for (int32_t j = 1; j <= n_; ++j) {
            col_covered_[j] = star_in_col_[j] != 0;
            covered += col_covered_[j];
        }
        return covered == n_;
    }

    // The first uncovered zero in row-major order, or {0, 0} when none is left.
    Pair first_uncovered_zero() const {
        for (int32_t i = 1; i <= n_; ++i) {
            if (row_covered_[i]) continue;
            for (int32_t j = 1; j <= n_; ++j)
                if (!col_covered_[j] && c_[i][j] == 0) return Pair{i, j};
        }
        return Pair{0, 0};
    }

    // Makes a new uncovered zero: the least uncovered entry is added to the
    // covered rows and taken from the uncovered columns.
    void shift_by_least_uncovered() {
        int32_t v = std::numeric_limits<int32_t>::max();
        for (int32_t i = 1; i <= n_; ++i) {
            if (row_covered_[i]) continue;
            for (int32_t j = 1; j <= n_; ++j)
                if (!col_covered_[j]) v = std::min(v, c_[i][j]);
        }
        for (int32_t i = 1; i <= n_; ++i)
            for (int32_t j = 1; j <= n_; ++j) {
                if (row_covered_[i]) c_[i][j] += v;
                if (!col_covered_[j]) c_[i][j] -= v;
            }
    }

    // Primes uncovered zeros until one lies in a row without a star; returns it.
    Pair prime_until_row_without_star() {
        for (;;) {
            const Pair z = first_uncovered_zero();
            if (z.first == 0) {
                shift_by_least_uncovered();
                continue;
            }
            prime_[z.first][z.second] = 1;
            if (star_in_row_[z.first] == 0) return z;
            row_covered_[z.first] = 1;
            col_covered_[star_in_row_[z.first]] = 0;
        }
    }

    // Swaps primes and stars along the alternating path that starts at a prime.
    void augment_from(Pair start) {
        std::vector<Pair> path{start};
        for (;;) {
            const int32_t r = star_in_col_[path.back().second];
            if (r == 0) break;
            path.push_back(Pair{r, path.back().second});
            int32_t j = 1;
            while (!prime_[r][j]) ++j;
            path.push_back(Pair{r, j});
        }
        for (size_t k = 0; k < path.size(); ++k) {
            // Primes sit at even places of the path, stars at odd ones.
            star_[path[k].first][path[k].second] = k % 2 == 0;
        }
    }

    void reindex_stars_and_clear_primes() {
        for (int32_t i = 1; i <= n_; ++i) star_in_row_[i] = 0;
        for (int32_t j = 1; j <= n_; ++j) star_in_col_[j] = 0;
        for (int32_t i = 1; i <= n_; ++i)
            for (int32_t j = 1; j <= n_; ++j) {
                prime_[i][j] = 0;
                if (star_[i][j]) {
                    star_in_row_[i] = j;
                    star_in_col_[j] = i;
                }
            }
    }

    int32_t n_;
    IntegerMatrix c_;
    BooleanMatrix star_, prime_;
    BooleanArray row_covered_, col_covered_;
    // Starred column of each row and starred row of each column (0: none);
    // a row or column never holds two stars.
    IntegerArray star_in_row_, star_in_col_;
};

}  // namespace

int32_t min_cost_assignment(const IntegerMatrix& matrix) {
    const int32_t n = high(matrix);
    if (n <= 0) return 0;
    Assignment assignment(matrix);
    assignment.solve();
    int32_t sum = 0;
    for (int32_t i = 1; i <= n; ++i) sum += matrix[i][assignment.column_of(i)];
    return sum;
}

int32_t partition_distance(const partition_type& p, const partition_type& q) {
    const int32_t a = high(p), b = high(q);
    const int32_t s = std::max(a, b);
    // First position of each individual of p, and its group there.
    std::unordered_map<int32_t, int32_t> position;
    IntegerArray group_in_p(1, 0);
    for (int32_t g = 1; g <= a; ++g)
        for (int32_t m = 1; m <= high(p[g].members); ++m) {
            group_in_p.push_back(g);
            position.emplace(p[g].members[m], high(group_in_p));
        }
    const int32_t n = high(group_in_p);
    IntegerArray group_in_q(group_in_p.size(), 0);
    for (int32_t k = 1; k <= b; ++k)
        for (int32_t m = 1; m <= high(q[k].members); ++m) {
            const auto it = position.find(q[k].members[m]);
            if (it != position.end()) group_in_q[it->second] = k;
        }
    if (s == 0) return n;
    IntegerMatrix cost(static_cast<size_t>(s) + 1, IntegerArray(static_cast<size_t>(s) + 1, 0));
    for (int32_t m = 1; m <= n; ++m)
        if (group_in_q[m] >= 1) cost[group_in_p[m]][group_in_q[m]] -= 1;
    return n + min_cost_assignment(cost);
}

}  // namespace tarnwell
