// The refinement of an estimate by likelihood: a full-sib family model with a
// per-genotype error rate, and a search over moves of one individual, merges
// and splits that keeps every change raising the log-likelihood enough.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "charts/allele_table.h"
#include "charts/genotype_table.h"
#include "partition/compatibility.h"
#include "sibgroups/group_records.h"

namespace tarnwell {

class EstimatorContext;

// What the model reads of a table: per locus the typed alleles (ascending
// codes) with their frequencies, and each individual's genotype as two
// positions into that list, the smaller first (-1 for a missing genotype).
struct LikelihoodData {
    int32_t individuals = 0;
    int32_t loci = 0;
    long double error_rate = 0.01L;
    std::vector<std::vector<int32_t>> alleles;      // [l], l = 1..L
    std::vector<std::vector<long double>> freq;     // [l], as alleles
    std::vector<int16_t> genotype;                  // [(i * (L + 1) + l) * 2 + 0|1]

    int16_t first(int32_t i, int32_t l) const { return genotype[index(i, l)]; }
    int16_t second(int32_t i, int32_t l) const { return genotype[index(i, l) + 1]; }
    bool typed(int32_t i, int32_t l) const { return first(i, l) >= 0; }
    // Whether no locus has more than two typed alleles: then every set of
    // genotypes could come from one pair of parents and no locus excludes.
    bool loci_exclude_nothing() const;

  private:
    size_t index(int32_t i, int32_t l) const {
        return (static_cast<size_t>(i) * static_cast<size_t>(loci + 1) + static_cast<size_t>(l)) * 2;
    }
};

// The sample's allele frequencies (missing genotypes left out) or, where
// chart is given, the chart's for the codes it lists; a typed allele that
// the chart gives no positive frequency takes that of one copy in the sample.
// Genotypes with an allele equal to the missing code count as missing in
// missing-value mode. Throws UserError for an error rate outside [0, 1).
LikelihoodData likelihood_data(const dna_type& t, const CompatOptions& opt, long double error_rate,
                               const AlleleFrequencyTable* chart = nullptr);

// A family's likelihood at one locus (not its log): the sum over the two
// parents' genotypes of their population probabilities times the product,
// over the typed members, of each observed genotype's probability given the
// parents. 1 when no member is typed there.
long double family_locus_likelihood(const LikelihoodData& d, const arctype& members, int32_t locus);
// The same for members and one more child, read from the members' parent
// pairs as the search scores a move: equal up to rounding.
long double family_locus_likelihood_with(const LikelihoodData& d, const arctype& members, int32_t child,
                                         int32_t locus);
// And for two families as one, from the parent pairs of each.
long double family_locus_likelihood_merged(const LikelihoodData& d, const arctype& a, const arctype& b,
                                           int32_t locus);
// The sum over loci of the ln of family_locus_likelihood.
long double family_log_likelihood(const LikelihoodData& d, const arctype& members);
// The sum over families; groups with no member add nothing.
long double partition_log_likelihood(const LikelihoodData& d, const partition_type& p);

struct RefineMove {
    enum class Kind { Move, Merge, Split };
    Kind kind = Kind::Move;
    int32_t individual = 0;  // Move
    int32_t from = 0;        // the SG left (Move), kept (Merge), split (Split)
    int32_t to = 0;          // the SG entered, merged in, or made by the split
    arctype moved = new_list();  // Split: the members that went to `to`
    long double gain = 0;    // the rise in the log-likelihood
};

struct RefineResult {
    // Whether the search started from the pairwise clustering, because the
    // loci exclude no family.
    bool from_clustering = false;
    long double before = 0;      // of the partition given
    long double clustering = 0;  // of the pairwise clustering, when used
    long double after = 0;
    // In order; SG numbers are those of the start (the estimate or the
    // clustering), new SGs numbered on from its last.
    std::vector<RefineMove> moves;
};

struct RefineOptions {
    long double threshold = 2.0L;  // a change is taken only above this gain
};

// Refines p in place: families in the order of their numbers in the search,
// empty ones dropped, members ascending. Candidate changes are scored on the
// context's pool; the result does not depend on the thread count. Polls the
// cancel request between changes.
RefineResult refine_by_likelihood(EstimatorContext& ctx, const LikelihoodData& d, partition_type& p,
                                  const RefineOptions& options = {});

// The start used where no locus excludes: average-linkage clustering of the
// pairwise full-sib against unrelated log-likelihood ratios, joined while the
// mean ratio between two clusters is positive.
partition_type pairwise_clustering(EstimatorContext& ctx, const LikelihoodData& d);

// Memo lines: "Ind 17 from SG 4 to SG 9, +5.31" and the like.
std::string refine_move_line(const RefineMove& m);
// A log-likelihood with two decimals.
std::string log_likelihood_text(long double v);

}  // namespace tarnwell
