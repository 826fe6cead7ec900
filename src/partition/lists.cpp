#include "partition/lists.h"

#include "partition/random.h"

namespace tarnwell {

namespace {
void ensure_head(IntegerArray& list) {
    if (list.empty()) list.push_back(0);
}
}  // namespace

void add_unique(IntegerArray& list, int32_t value) {
    ensure_head(list);
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i] == value) return;
    list.push_back(value);
}

void append_all(const IntegerArray& source, IntegerArray& target) {
    // Counted first and read by index, so a list may be appended to itself.
    const size_t n = source.size();
    ensure_head(target);
    for (size_t i = 1; i < n; ++i) target.push_back(source[i]);
}

void append_common(const IntegerArray& source, IntegerArray& target,
                   const IntegerArray& reference) {
    const size_t n = source.size(), m = reference.size();
    ensure_head(target);
    if (m < 2) return;
    for (size_t i = 1; i < n; ++i) {
        for (size_t j = 1; j < m; ++j) {
            if (reference[j] == source[i]) {
                target.push_back(source[i]);
                break;
            }
        }
    }
}

void add_unique_pair(PairArray& list, int32_t first, int32_t second) {
    if (list.empty()) list.push_back(Pair{});
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].first == first && list[i].second == second) return;
    list.push_back(Pair{first, second});
}

void copy_list(const IntegerArray& source, IntegerArray& target) {
    target = source.empty() ? new_list() : source;
}

void copy_word_list(const WordArray& source, WordArray& target) {
    target = source.empty() ? WordArray(1, 0) : source;
}

void copy_matrix(const IntegerMatrix& source, IntegerMatrix& target) {
    target.assign(source.size(), IntegerArray());
    for (size_t i = 0; i < source.size(); ++i) copy_list(source[i], target[i]);
}

void make_flags(BooleanArray& list, int32_t n, bool value) {
    if (n < 0) n = 0;
    list.assign(static_cast<size_t>(n) + 1, value ? 1 : 0);
    list[0] = 0;
}

void make_flag_matrix(BooleanMatrix& matrix, int32_t rows, int32_t columns, bool value) {
    if (rows < 0) rows = 0;
    matrix.assign(static_cast<size_t>(rows) + 1, BooleanArray());
    for (int32_t r = 1; r <= rows; ++r) make_flags(matrix[r], columns, value);
}

bool all_flags_set(const BooleanArray& flags) {
    for (size_t i = 1; i < flags.size(); ++i)
        if (!flags[i]) return false;
    return true;
}

void distinct_sorted(const IntegerArray& source, IntegerArray& target) {
    // The work copy comes first, so source and target may be the same list.
    IntegerArray work = source.empty() ? new_list() : source;
    const int32_t n = high(work);
    target = new_list();
    if (n == 0) return;
    if (n == 1) {
        target.push_back(work[1]);
        return;
    }
    sort_ascending(work);
    target.push_back(work[1]);
    for (int32_t i = 2; i <= n; ++i)
        if (work[i] > target.back()) target.push_back(work[i]);
}

void distinct_sorted_except(const IntegerArray& source, IntegerArray& target, int32_t code) {
    IntegerArray work = new_list();
    for (size_t i = 1; i < source.size(); ++i)
        if (source[i] != code) work.push_back(source[i]);
    distinct_sorted(work, target);
}

int32_t append_member(int32_t value, IntegerArray& list) {
    ensure_head(list);
    list.push_back(value);
    return high(list);
}

}  // namespace tarnwell
