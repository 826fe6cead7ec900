// Parent-pair likelihood lists: every possible parent pair of every
// individual, scored by the likelihood of its genotype given those parents
// relative to two unknown parents, most likely first.
#pragma once
#include <string>
#include <vector>

#include "charts/genotype_table.h"
#include "shell/types.h"

namespace tarnwell {

class WorkerPool;

// [k][a]: frequency of allele a at locus k; one-based in both.
using frequency_list = std::vector<RealArray>;
// [k][row][a]: rows 1..N the individuals (0.5 per allele carried), row N+1
// the unknown parent (the locus's frequencies).
using frequency_list_list = std::vector<std::vector<RealArray>>;

// One individual's candidates. pairs[e] = (p, q), p < q, q = 0 for an unknown
// parent, (0, 0) for two; ratios[e] its likelihood ratio. All one-based.
struct LikList {
    PairArray pairs{Pair{}};
    RealArray ratios{0.0};
};
using LikListList = std::vector<LikList>;  // one-based by individual

// The allele frequency file: blocks of one number per line, each ended by a
// negative number (not stored), one block per locus in locus order; blank
// lines are skipped, and a last block without its end still counts. Throws
// UserError for a file that cannot be read or a line that is not a number.
frequency_list read_frequency_file(const std::string& path);

// A single block serves every locus. Throws UserError when the table has
// more loci than blocks, or an allele code has no frequency at its locus.
frequency_list_list transmission_tables(const frequency_list& frequencies, const dna_type& t);

// The start of the message for individual j's allele code a at locus k when
// the locus has only count frequencies; the caller says where they came from.
std::string allele_code_beyond_frequencies(int32_t j, int32_t k, int32_t a, int32_t count);

// Likelihood of offspring i with parents p and q (rows of the tables).
double pair_likelihood(const frequency_list_list& tables, const dna_type& t, int32_t i, int32_t p,
                       int32_t q);

// Throws UserError when an individual's reference likelihood is 0. With a
// pool of several threads the individuals are shared out; the lists are the
// same for every thread count.
LikListList parent_pair_lists(const frequency_list_list& tables, const dna_type& t,
                              WorkerPool* pool = nullptr);

// Descending by ratio; equal ratios keep their order.
void sort_parent_pairs(LikList& list);

}  // namespace tarnwell
