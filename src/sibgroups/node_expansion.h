// The expansion of one node of the locus tree into its children, the tables
// a build shares between its expansions, and the scratch one expansion reuses
// from call to call.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "charts/genotype_table.h"
#include "partition/compatibility.h"
#include "shell/types.h"
#include "sibgroups/tree_store.h"

namespace tarnwell {

// Results of the compatibility test for sets of three and of four classes,
// one cell per set of genotype numbers at each locus, filled as the sets are
// met (0 not yet known, 1 fails, 2 passes). One table serves every piece of a
// build: a result is the same whoever finds it, so cells are written relaxed.
class SetTestTable {
  public:
    // Cells for every locus of t whose sets fit the bound; others go without.
    void reset(const dna_type& t);
    // The cell of a set of genotype numbers (three or four, ascending), or
    // null when the locus has no cells for sets of that size.
    std::atomic<uint8_t>* cell(int32_t locus, const uint64_t* sorted, int32_t n) const;

  private:
    struct Release {
        void operator()(std::atomic<uint8_t>* p) const { std::free(p); }
    };
    std::unique_ptr<std::atomic<uint8_t>[], Release> cells_;
    std::vector<int64_t> base_[2];  // [n - 3][locus]: first cell, -1 for none
    std::vector<int64_t> genotypes_;  // [locus]
    std::vector<int64_t> choose_[5];  // [r][x] = C(x, r), for r = 1..4
};

// What a build reads of each locus and shares between its pieces.
struct LocusTables {
    SetTestTable tests;
    // [locus][genotype]: its known alleles as bits among the locus's known
    // alleles; empty for a locus with more than 64 of them.
    std::vector<std::vector<uint64_t>> allele_bits;
    void reset(const dna_type& t, const CompatOptions& compat);
};

// What a build hands its expansions: the shared tables and a flat copy of
// the genotype numbers, by locus then individual ([k * stride + i]).
struct BuildInputs {
    const LocusTables* tables = nullptr;
    const int32_t* genotype_at = nullptr;
    int32_t stride = 0;
};

// Work lists of expand_node_in and of the bucketing of the children's
// individuals, reused across calls; they only grow.
struct ExpansionScratch {
    std::vector<int32_t> class_pos;    // [genotype number]: position among the node's classes
    std::vector<uint32_t> class_seen;  // stamp for class_pos
    uint32_t class_gen = 0;
    // The last node's classes cls[1..class_count] with their counts, and each
    // member's class position.
    std::vector<int32_t> cls, cnt, member_pos;
    int32_t class_count = 0;
    std::vector<uint8_t> maximal;
    struct ClassSet {
        uint8_t n = 0;
        uint8_t alleles = 0;  // distinct known alleles of the set (at most 4 when compatible)
        uint64_t allele_bits = 0;  // the known alleles as bits, when there are at most 64
        int32_t pos[10];
        int32_t allele[4];
    };
    std::vector<ClassSet> candidates, next;
    std::vector<int32_t> allele_codes;
    std::vector<uint64_t> partners;  // the classes that fit with a pair, by pair
    std::vector<uint64_t> class_bits;
    std::vector<int32_t> pass_positions;
    struct PassRun {
        uint64_t alleles = 0;
        uint32_t stamp = 0;
        int32_t offset = 0;
        int32_t length = 0;
    };
    std::vector<PassRun> pass_runs = std::vector<PassRun>(256);
    uint32_t pass_gen = 0;
    size_t pass_count = 0;
    PairArray test = PairArray(1);
    // Test results for sets of up to four classes, by locus and genotype
    // numbers, for the tree being built: the same few classes meet in many
    // nodes. The shared table serves first; this serves the sets it has no
    // cells for.
    struct MemoEntry {
        uint64_t key = 0;
        uint32_t stamp = 0;
        int32_t locus = 0;  // with the value in its top bit
    };
    std::vector<MemoEntry> memo = std::vector<MemoEntry>(4096);
    uint32_t memo_gen = 1;
    size_t memo_count = 0;
    // The children's individuals by class position.
    std::vector<int32_t> bucket_start, bucket_fill, bucketed;
    // Set by the build for its own expansions; empty otherwise.
    BuildInputs build;

    // Genotype numbers belong to one table: no remembered result of an
    // earlier build applies.
    void forget_tests();
};

// Adds to the store the children of a node whose individuals at locus k are
// members[0..n-1] (a piece of a split build has a store and scratch of its own).
void expand_node_in(TreeStore& tree, ExpansionScratch& scratch, const CompatOptions& compat,
                    int32_t k, int32_t a, const int32_t* members, int32_t n, const dna_type& t);

}  // namespace tarnwell
