// Small genotype tables written out in tests: rows[i][k] is individual i+1 at
// locus k+1.
#pragma once
#include <utility>
#include <vector>

#include "charts/genotype_table.h"

namespace tarnwell::testing_tables {

using Genotype = std::pair<int32_t, int32_t>;
using Genotypes = std::vector<Genotype>;

// The codes exactly as written, without the genotype index: for the tests
// of the compatibility primitives, which read the codes alone.
inline dna_type raw_table(const std::vector<Genotypes>& rows) {
    dna_type t;
    t.individual_count = static_cast<int32_t>(rows.size());
    t.locus_count = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    t.table.assign(rows.size() + 1, IntegerArray(2 * static_cast<size_t>(t.locus_count) + 1, 0));
    for (size_t i = 0; i < rows.size(); ++i)
        for (int32_t k = 1; k <= t.locus_count; ++k) {
            t.table[i + 1][2 * k - 1] = rows[i][k - 1].first;
            t.table[i + 1][2 * k] = rows[i][k - 1].second;
        }
    return t;
}

// A table as extraction leaves it: the smaller code first, the index built.
inline dna_type make_table(const std::vector<Genotypes>& rows) {
    dna_type t = raw_table(rows);
    for (int32_t i = 1; i <= t.individual_count; ++i)
        for (int32_t k = 1; k <= t.locus_count; ++k)
            if (t.table[i][2 * k - 1] > t.table[i][2 * k]) std::swap(t.table[i][2 * k - 1], t.table[i][2 * k]);
    rebuild_genotype_index(t);
    return t;
}

}  // namespace tarnwell::testing_tables
