// Integer list and set operations on one-based lists.
#pragma once
#include "shell/types.h"

namespace tarnwell {

void add_unique(IntegerArray& list, int32_t value);
void append_all(const IntegerArray& source, IntegerArray& target);
void append_common(const IntegerArray& source, IntegerArray& target, const IntegerArray& reference);
void add_unique_pair(PairArray& list, int32_t first, int32_t second);
void copy_list(const IntegerArray& source, IntegerArray& target);
void copy_word_list(const WordArray& source, WordArray& target);
void copy_matrix(const IntegerMatrix& source, IntegerMatrix& target);
void make_flags(BooleanArray& list, int32_t n, bool value);
void make_flag_matrix(BooleanMatrix& matrix, int32_t rows, int32_t columns, bool value);
bool all_flags_set(const BooleanArray& flags);
void distinct_sorted(const IntegerArray& source, IntegerArray& target);
void distinct_sorted_except(const IntegerArray& source, IntegerArray& target, int32_t code);
int32_t append_member(int32_t value, IntegerArray& list);

}  // namespace tarnwell
