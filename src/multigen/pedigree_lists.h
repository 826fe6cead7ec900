// The parent-pair lists of the default pedigree search: log likelihood ratios
// (any number of loci), a per-allele genotyping-error rate in the
// transmission tables, missing genotypes, and what is known of ages and sexes
// as exclusions. Only pairs that beat two unknown parents are kept, since the
// search never prefers a pair below them.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "charts/genotype_table.h"
#include "multigen/parent_pairs.h"
#include "shell/types.h"

namespace tarnwell {

class WorkerPool;

enum class Sex : uint8_t { Unknown, Male, Female };

// What the user knows of the individuals, one-based; empty lists mean nothing is known.
struct LifeData {
    std::vector<std::optional<int32_t>> birth;  // birth year or generation
    std::vector<Sex> sex;
};

struct PedigreeModel {
    double error_rate = 0.01;              // per allele
    std::optional<int32_t> missing_code;   // a locus holding it counts for nothing
    LifeData life;
    int32_t min_age = 1;                   // a parent is born this much before its offspring
    std::optional<int32_t> max_age;        // and at most this much, when set
    // Log prior odds that a given sampled individual is a parent, added per
    // known parent; unset: -ln N, one in N candidates.
    std::optional<double> parent_prior;
    // How many single parents of an individual are tried in pairs, and how
    // long a list may grow; both bound memory and time at large N.
    int32_t candidates = 48;
    int32_t max_entries = 512;
};

struct ScoredPair {
    int32_t p = 0;  // 0 = unknown; p < q when both are known, else the known one in p
    int32_t q = 0;
    double log_ratio = 0;
};
// [i] for i = 1..N: descending by log ratio, ties by (p, q); the last entry is
// always (0, 0) with log ratio 0. Element 0 unused.
using ScoredPairLists = std::vector<std::vector<ScoredPair>>;

// The frequencies as the search uses them: a block per locus (a single block
// serves every locus), each frequency in (0, 1] and each block summing to 1
// within 0.01. A bad block throws UserError naming it; with normalise, a sum
// that is off is divided out and warn is told instead. source names the file
// in messages.
frequency_list checked_frequencies(const frequency_list& blocks, int32_t loci, bool normalise,
                                   const std::string& source,
                                   const std::function<void(const std::string&)>& warn);

// Allele frequencies counted in the sample (missing genotypes left out), with
// the table's codes renumbered 1, 2, ... per locus in ascending order; missing
// genotypes become 0 0 and the missing code 0.
frequency_list estimate_frequencies(dna_type& t, std::optional<int32_t>& missing_code);

// Throws UserError for an allele code without a frequency (the missing code aside).
ScoredPairLists scored_parent_pairs(const frequency_list& frequencies, const dna_type& t,
                                    const PedigreeModel& model, WorkerPool* pool = nullptr);

}  // namespace tarnwell
