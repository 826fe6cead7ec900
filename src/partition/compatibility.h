// Could the genotypes a set shows at one locus come from a single pair of parents?
#pragma once
#include <cstdint>

#include "charts/genotype_table.h"
#include "shell/types.h"

namespace tarnwell {

// Read once per job: the "Use Missing Value" box, missing-value mode (the box
// and task (1) or (2)) and the code.
struct CompatOptions {
    bool use_missing_box = false;
    bool missing_mode = false;
    int32_t code = 999;
};

// A genotype class: first allele, second allele, members (one-based).
struct nodeunit {
    int32_t first = 0;
    int32_t second = 0;
    arctype list = new_list();
};
using nodetype = std::vector<nodeunit>;  // one-based

// Without missing values each parent passes on one of its two alleles, so one
// pair of parents gives a locus at most four genotype classes, and any two
// classes fit some pair.
constexpr int32_t kMostClassesOfOnePair = 4;

enum class CountVerdict : uint8_t { pass, fail, undecided };

// What the number of distinct classes at a locus alone decides about whether
// they can come from one pair of parents, without missing values: two or fewer
// pass, more than four fail, three or four need the orientation test.
constexpr CountVerdict verdict_by_class_count(int32_t classes) {
    if (classes <= 2) return CountVerdict::pass;
    if (classes > kMostClassesOfOnePair) return CountVerdict::fail;
    return CountVerdict::undecided;
}

// Orientation c (1..2^(b-1)) of b classes, the first kept as it is, turns
// class j (1..b-1) round when bit j-1 of c-1 is set.
constexpr bool orientation_turns(int32_t j, int32_t c) {
    return ((c - 1) >> (j - 1) & 1) != 0;
}

nodetype genotype_classes(int32_t locus, const arctype& group, const dna_type& t);
int32_t find_class(int32_t first, int32_t second, const nodetype& classes);
void add_class(int32_t first, int32_t second, nodetype& classes);
// classes: one-based allele pairs of distinct classes.
bool missing_value_test(const PairArray& classes, const CompatOptions& opt);

// The test on the distinct classes of a group at one locus, as zero-based
// allele pairs; their order does not change the answer. The classes of a
// union are the union of its parts' classes, so callers may keep them.
bool classes_compatible(const int32_t* first, const int32_t* second, int32_t n,
                        const CompatOptions& opt);

// Reusable work space so the hot tests allocate nothing per call.
struct CompatScratch {
    int32_t first[16];
    int32_t second[16];
    PairArray pairs = PairArray(1);
};

// Members as a zero-based run: members[0..n-1].
bool locus_compatible(const int32_t* members, int32_t n, const dna_type& t, int32_t locus,
                      const CompatOptions& opt, CompatScratch& s);
bool group_compatible(const int32_t* members, int32_t n, const dna_type& t,
                      const CompatOptions& opt, CompatScratch& s);
// One-based list forms.
bool locus_compatible(const arctype& group, const dna_type& t, int32_t locus,
                      const CompatOptions& opt, CompatScratch& s);
bool group_compatible(const arctype& group, const dna_type& t, const CompatOptions& opt,
                      CompatScratch& s);

}  // namespace tarnwell
