#include "partition/partition_distance.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace tarnwell {

int32_t min_cost_assignment(const IntegerMatrix& matrix) {
    const int32_t n = high(matrix);
    if (n <= 0) return 0;
    const size_t side = static_cast<size_t>(n) + 1;
    IntegerMatrix c(matrix);
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t lo = *std::min_element(c[i].begin() + 1, c[i].begin() + n + 1);
        for (int32_t j = 1; j <= n; ++j) c[i][j] -= lo;
    }
    for (int32_t j = 1; j <= n; ++j) {
        int32_t lo = c[1][j];
        for (int32_t i = 2; i <= n; ++i) lo = std::min(lo, c[i][j]);
        for (int32_t i = 1; i <= n; ++i) c[i][j] -= lo;
    }

    BooleanMatrix star(side, BooleanArray(side, 0)), prime(side, BooleanArray(side, 0));
    BooleanArray row_covered(side, 0), col_covered(side, 0), row_starred(side, 0);
    // Starred column of each row and starred row of each column (0: none);
    // a row or column never holds two stars.
    IntegerArray star_in_row(side, 0), star_in_col(side, 0);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j)
            if (c[i][j] == 0 && !row_starred[i] && star_in_col[j] == 0) {
                star[i][j] = 1;
                row_starred[i] = 1;
                star_in_row[i] = j;
                star_in_col[j] = i;
            }

    auto cover_starred_columns = [&] {
        int32_t covered = 0;
        for (int32_t j = 1; j <= n; ++j) {
            col_covered[j] = star_in_col[j] != 0;
            covered += col_covered[j];
        }
        return covered == n;
    };

    bool done = cover_starred_columns();
    while (!done) {
        // Prime uncovered zeros until one lies in a row without a star.
        int32_t pr = 0, pc = 0;
        for (;;) {
            pr = pc = 0;
            for (int32_t i = 1; i <= n && pr == 0; ++i) {
                if (row_covered[i]) continue;
                for (int32_t j = 1; j <= n; ++j)
                    if (!col_covered[j] && c[i][j] == 0) {
                        pr = i;
                        pc = j;
                        break;
                    }
            }
            if (pr == 0) {
                int32_t v = std::numeric_limits<int32_t>::max();
                for (int32_t i = 1; i <= n; ++i) {
                    if (row_covered[i]) continue;
                    for (int32_t j = 1; j <= n; ++j)
                        if (!col_covered[j]) v = std::min(v, c[i][j]);
                }
                for (int32_t i = 1; i <= n; ++i)
                    for (int32_t j = 1; j <= n; ++j) {
                        if (row_covered[i]) c[i][j] += v;
                        if (!col_covered[j]) c[i][j] -= v;
                    }
                continue;
            }
            prime[pr][pc] = 1;
            if (star_in_row[pr] == 0) break;
            row_covered[pr] = 1;
            col_covered[star_in_row[pr]] = 0;
        }

        // Augment along the alternating path of primes and stars.
        std::vector<Pair> path{Pair{pr, pc}};
        for (;;) {
            const int32_t r = star_in_col[path.back().second];
            if (r == 0) break;
            path.push_back(Pair{r, path.back().second});
            int32_t j = 1;
            while (!prime[r][j]) ++j;
            path.push_back(Pair{r, j});
        }
        for (size_t k = 0; k < path.size(); ++k) {
            // Primes sit at even places of the path, stars at odd ones.
            star[path[k].first][path[k].second] = k % 2 == 0;
        }
        for (int32_t i = 1; i <= n; ++i) star_in_row[i] = 0;
        for (int32_t j = 1; j <= n; ++j) star_in_col[j] = 0;
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= n; ++j) {
                prime[i][j] = 0;
                if (star[i][j]) {
                    star_in_row[i] = j;
                    star_in_col[j] = i;
                }
            }
        std::fill(row_covered.begin(), row_covered.end(), 0);
        done = cover_starred_columns();
    }

    int32_t sum = 0;
    for (int32_t i = 1; i <= n; ++i) sum += matrix[i][star_in_row[i]];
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
