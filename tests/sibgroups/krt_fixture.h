// Small genotype tables and contexts for the KRT construction tests.
#pragma once
#include <utility>
#include <vector>

#include "charts/genotype_table.h"
#include "sibgroups/estimator_context.h"
#include "table_fixture.h"

namespace tarnwell::testing_krt {

using testing_tables::Genotype;
using testing_tables::make_table;

inline arctype list_of(std::initializer_list<int32_t> v) {
    arctype a = new_list();
    a.insert(a.end(), v.begin(), v.end());
    return a;
}

inline std::vector<int32_t> members_of(const arctype& a) {
    return std::vector<int32_t>(a.begin() + 1, a.end());
}

inline IntegerArray all_rows(int32_t n) {
    IntegerArray a = new_list();
    for (int32_t i = 1; i <= n; ++i) a.push_back(i);
    return a;
}

// Lists and term tables made ready as a construction makes them.
inline void fresh_lists(EstimatorContext& ctx, int32_t capacity, int32_t member_limit) {
    prepare_lists(ctx, capacity, member_limit);
    build_term_tables(ctx, member_limit);
}

// Partition-list entry s as its members.
inline std::vector<int32_t> entry(const PartitionList& list, int32_t s) {
    const uint16_t* m = list.members(s);
    return std::vector<int32_t>(m + 1, m + 1 + list.size(s));
}

// The groups of a partition as plain member vectors, in partition order.
inline std::vector<std::vector<int32_t>> groups_of(const partition_type& p) {
    std::vector<std::vector<int32_t>> g;
    for (size_t i = 1; i < p.size(); ++i) g.push_back(members_of(p[i].members));
    return g;
}

}  // namespace tarnwell::testing_krt
