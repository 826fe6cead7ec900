/*
 * Numbers the distinct genotypes of each locus in one pass over the individuals, filling three
 * tables that refer to each other and hold only until N, L or the alleles change.
 */
#include "charts/genotype_table.h"

#include <utility>

namespace tarnwell {

void rebuild_genotype_index(dna_type& t) {
    const int32_t n = t.individual_count, l = t.locus_count;
    t.genotype_list.assign(static_cast<size_t>(l) + 1, PairArray(1));
    t.genotype_members.assign(static_cast<size_t>(l) + 1, IntegerMatrix(1));
    t.genotype_of_individual.assign(static_cast<size_t>(n) + 1,
                                    IntegerArray(static_cast<size_t>(l) + 1, 0));
    for (int32_t k = 1; k <= l; ++k) {
        PairArray& list = t.genotype_list[k];
        IntegerMatrix& members = t.genotype_members[k];
        for (int32_t i = 1; i <= n; ++i) {
            int32_t a = t.allele(i, k, 1), b = t.allele(i, k, 2);
            // The search must not depend on allele order: 5/3 and 3/5 both become the pair 3/5.
            if (a > b) std::swap(a, b);
            int32_t g = 0;
            for (int32_t j = 1; j < static_cast<int32_t>(list.size()); ++j) {
                if (list[j].first == a && list[j].second == b) {
                    g = j;
                    break;
                }
            }
            if (g == 0) {
                list.push_back(Pair{a, b});
                // Grows in step with list, so one g indexes both; the first genotype makes the
                // size 2 and g 1.
                members.push_back(new_list());
                g = static_cast<int32_t>(list.size()) - 1;
            }
            members[g].push_back(i);
            t.genotype_of_individual[i][k] = g;
        }
    }
}

}  // namespace tarnwell
