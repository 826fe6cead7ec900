/*
 * Rebuilds two parents for each group of an estimated partition and draws bootstrap offspring from
 * them. make_replicate_source does the reconstruction once per source; draw_replicate then
 * resamples those parent rows and gives each group member one allele from each parent at each
 * locus. Group g owns parent rows 2g-1 and 2g throughout. Both steps draw from the caller's
 * generator, so changing the order of the draws changes the results for a given seed.
 */
#include "resample/bootstrap.h"

#include "partition/compatibility.h"
#include "partition/lists.h"

namespace tarnwell {

namespace {

// A parent with a single known allele is written as a homozygote. The list must have at least one
// member, which reconstruct_parents ensures before calling.
void write_parent(dna_type& parents, int32_t row, int32_t l, const set_type& alleles) {
    parents.allele(row, l, 1) = alleles[1];
    parents.allele(row, l, 2) = high(alleles) == 1 ? alleles[1] : alleles[2];
}

}  // namespace

void reconstruct_parents(Random& random, const partition_type& partition, const dna_type& t,
                         dna_type& parents, std::optional<int32_t> missing_code) {
    for (int32_t g = 1; g <= high(partition); ++g) {
        for (int32_t l = 1; l <= t.locus_count; ++l) {
            const nodetype classes = genotype_classes(l, partition[g].members, t);
            const int32_t d = high(classes);
            set_type p1 = new_list(), p2 = new_list();
            int32_t best = 10;
            bool feasible = false;
            if (d >= 1 && d <= 4) {
                // Tries the ways of handing each class's two alleles to the two parents. Class 1
                // stays fixed because swapping the parents gives the same pair, which leaves
                // 2^(d-1) splits. With d = 3 and s = 3, s - 1 is binary 10, so class 2 keeps its
                // order and class 3 is swapped.
                for (int32_t s = 1; s <= (1 << (d - 1)); ++s) {
                    set_type a = new_list(), b = new_list();
                    for (int32_t i = 1; i <= d; ++i) {
                        const int c = i == 1 ? 1 : 1 + (((s - 1) >> (i - 2)) & 1);
                        const int32_t to_first = c == 1 ? classes[i].first : classes[i].second;
                        const int32_t to_second = c == 1 ? classes[i].second : classes[i].first;
                        if (!missing_code || to_first != *missing_code) add_unique(a, to_first);
                        if (!missing_code || to_second != *missing_code) add_unique(b, to_second);
                    }
                    if (high(a) > 2 || high(b) > 2) continue;
                    // The split with the fewest alleles over both parents wins, and the strict
                    // comparison keeps the first of equals. A split that gets here totals at most
                    // 4, so the initial 10 loses to the first one.
                    if (high(a) + high(b) < best) {
                        best = high(a) + high(b);
                        p1 = a;
                        p2 = b;
                        feasible = true;
                    }
                }
            }
            if (!feasible) {
                // No two parents can give this group; leave them unknown here.
                const int32_t code = missing_code.value_or(999);
                p1 = set_type{0, code};
                p2 = set_type{0, code};
            } else if (missing_code) {
                // A parent left without a known allele copies one from the other; the generator is
                // used only when there are two to choose from.
                if (high(p1) == 0 && high(p2) > 0)
                    p1.push_back(high(p2) == 1 ? p2[1]
                                               : p2[static_cast<int32_t>(random.random_fraction() * 2) + 1]);
                if (high(p2) == 0 && high(p1) > 0)
                    p2.push_back(high(p1) == 1 ? p1[1]
                                               : p1[static_cast<int32_t>(random.random_fraction() * 2) + 1]);
                if (high(p1) == 0 && high(p2) == 0) {
                    p1.push_back(*missing_code);
                    p2.push_back(*missing_code);
                }
            }
            write_parent(parents, 2 * g - 1, l, p1);
            write_parent(parents, 2 * g, l, p2);
        }
    }
}

std::shared_ptr<ReplicateSource> make_replicate_source(Random& random, bootstrap_mode mode,
                                                       std::shared_ptr<const partition_type> estimate,
                                                       const dna_type& g,
                                                       std::optional<int32_t> missing_code) {
    auto source = std::make_shared<ReplicateSource>();
    source->mode = mode;
    source->estimate = estimate;
    source->missing_code = missing_code;
    source->individuals = g.individual_count;
    source->loci = g.locus_count;
    size_table(source->parents, 2 * high(*estimate), g.locus_count);
    reconstruct_parents(random, *estimate, g, source->parents, missing_code);
    return source;
}

dna_type draw_replicate(Random& random, const ReplicateSource& source, dna_type& resampled) {
    // The destination must already have the shape of source.parents: resample_table fills cells
    // but does not size the table.
    resample_table(random, source.mode, source.parents, resampled, source.missing_code);
    dna_type o;
    size_table(o, source.individuals, source.loci);
    const partition_type& e = *source.estimate;
    for (int32_t g = 1; g <= high(e); ++g) {
        const IntegerArray& first = resampled.table[2 * g - 1];
        const IntegerArray& second = resampled.table[2 * g];
        for (int32_t m = 1; m <= high(e[g].members); ++m) {
            // Offspring go into the row of the member they stand for, so row numbers mean the same
            // in the replicate and in the source estimate.
            IntegerArray& row = o.table[e[g].members[m]];
            for (int32_t l = 1; l <= source.loci; ++l) {
                // Columns 2l-1 and 2l hold locus l, so adding 0 or 1 picks either allele: column 5
                // or 6 at l = 3.
                row[2 * l - 1] = first[2 * l - 1 + random.random_below(2)];
                row[2 * l] = second[2 * l - 1 + random.random_below(2)];
            }
        }
    }
    return o;
}

}  // namespace tarnwell
