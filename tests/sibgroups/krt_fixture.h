// Small genotype tables and contexts for the KRT construction tests.
#pragma once
#include <utility>
#include <vector>

#include "charts/genotype_table.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell::testing_krt {

using Genotype = std::pair<int32_t, int32_t>;

// rows[i][k]: individual i+1 at locus k+1.
inline dna_type make_table(const std::vector<std::vector<Genotype>>& rows) {
    dna_type t;
    t.individual_count = static_cast<int32_t>(rows.size());
    t.locus_count = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    t.table.assign(rows.size() + 1, IntegerArray(2 * static_cast<size_t>(t.locus_count) + 1, 0));
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t k = 0; k < rows[i].size(); ++k) {
            int32_t a = rows[i][k].first, b = rows[i][k].second;
            if (a > b) std::swap(a, b);
            t.table[i + 1][2 * k + 1] = a;
            t.table[i + 1][2 * k + 2] = b;
        }
    rebuild_genotype_index(t);
    return t;
}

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

// The groups of a partition as plain member vectors, in partition order.
inline std::vector<std::vector<int32_t>> groups_of(const partition_type& p) {
    std::vector<std::vector<int32_t>> g;
    for (size_t i = 1; i < p.size(); ++i) g.push_back(members_of(p[i].members));
    return g;
}

}  // namespace tarnwell::testing_krt
