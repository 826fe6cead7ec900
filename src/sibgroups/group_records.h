// The two scored lists of the KRT work arrays, the term tables and the group score.
#pragma once
#include <cstdint>
#include <vector>

#include "charts/genotype_table.h"
#include "partition/compatibility.h"
#include "shell/partition_records.h"
#include "shell/types.h"

namespace tarnwell {

class EstimatorContext;

using term_type = std::vector<double>;
using sgarraytype = BooleanArray;

// List helpers (one-based lists).
int32_t insert_sorted(int32_t value, arctype& list);
int32_t count_genotype(int32_t first, int32_t second, nodetype& list);
arctype merge_sorted(const arctype& a, const arctype& b);
bool is_subset(const arctype& a, const arctype& b);
sgarraytype mask_flags(int32_t n, int64_t mask);

// Scored candidate list (slots 1..count). Rows grow as used: capacity is a limit.
// Scores of occupied slots change only through partition_list_add while filling.
struct PartitionList {
    std::vector<long double> scores;  // [slot]
    std::vector<uint16_t> members;    // row s at s * stride, positions 1..M
    int32_t stride = 0;               // M + 1 for the current construction
    int32_t count = 0;
    std::vector<uint16_t> order;  // the ranking, order[1..C']
    std::vector<uint16_t> sizes;  // [slot]: members of the entry
    // Once the list is full: a tournament tree over slots 1..C keyed (score, slot),
    // so a replacement finds the new lowest entry without rescanning every slot.
    std::vector<int32_t> tree;
    int32_t leaves = 0;
    bool tree_ready = false;
};

struct KrtStore {
    std::vector<long double> scores;
    std::vector<uint16_t> members;
    int32_t stride = 0;
    std::vector<uint16_t> sizes;
    std::vector<uint16_t> next;
    int32_t count = 0;
    int32_t head = 0;
    int32_t free_head = 1;
};

// Work lists of group_score and union_compatible, reused between calls.
struct GroupScratch {
    std::vector<Pair> genotypes;  // zero-based, ascending (first, second)
    std::vector<int32_t> counts;
    arctype group = new_list();
};

// Bookkeeping shared by the two lists.
struct ListBookkeeping {
    int32_t capacity = 0;      // C
    int32_t member_limit = 0;  // M
    long double lowest_score = -1000.0L;
    int32_t lowest_slot = 1;
    int32_t loci = 0;  // L, for group_score
};

// The segregation pattern one locus of a group shows, named by the parents it
// stands for; its value is the number c of class slots the locus fills.
enum class ClassKind : int32_t {
    None = 0,               // no single pair of parents gives these genotypes
    OneGenotype = 1,        // aa x aa or aa x bb: the single-class term
    TwoHalves = 2,          // aa x ab or aa x bc: two classes of a half each
    HalfHeterozygotes = 3,  // ab x ab: the heterozygotes are the class at a half
    Quarters = 4,           // ab x cd or ab x ac: the multinomial part alone
};

struct ClassSlots {
    int32_t count[5] = {0, 0, 0, 0, 0};
    double probability[5] = {0, 0, 0, 0, 0};
    int32_t c = 0;  // a ClassKind's value
};

struct TermTables {
    term_type half_class_terms;
    term_type single_class_terms;
};

// A group longer than the member limit M.
inline constexpr const char* kMaxKrtTooLow =
    "Max KRT setting too low. See Memory Allocation topic in Help File.";

// Sets C and M, makes the rows M + 1 words wide and empties both lists; throws
// UserError when C lies outside 1..P.
void prepare_lists(EstimatorContext& ctx, int32_t capacity, int32_t member_limit);
void reset_partition_list(EstimatorContext& ctx);
void reset_krt_store(EstimatorContext& ctx);
void partition_list_add(EstimatorContext& ctx, const int32_t* members, int32_t n,
                        long double score);
void krt_store_add(EstimatorContext& ctx, const int32_t* members, int32_t n, long double score);
// Unlinks slot s (pred = its predecessor in the chain, 0 when s is the head) and
// frees it; when s held the lowest score, the lowest is found again in chain order.
void krt_store_remove(EstimatorContext& ctx, int32_t s, int32_t pred);
// The lowest found again after removals: the smallest score held, in the first
// slot of the chain holding it; an empty store goes back to the starting values.
void krt_store_find_lowest(EstimatorContext& ctx);

// Members of partition-list entry s (positions 1.. up to the first 0 or M).
int32_t entry_size(const EstimatorContext& ctx, int32_t s);
// The start of row s: p[1..entry_size] are the members (p[0] holds no value).
// Valid until the next add or reset.
const uint16_t* entry_members(const EstimatorContext& ctx, int32_t s);
// The same for KRT-store slot s (p[1..krt_entry_size]).
int32_t krt_entry_size(const EstimatorContext& ctx, int32_t s);
const uint16_t* krt_entry_members(const EstimatorContext& ctx, int32_t s);
bool overlaps_entry(const EstimatorContext& ctx, int32_t s, const arctype& list);
bool union_compatible(EstimatorContext& ctx, int32_t s, const arctype& list, const dna_type& t);

void build_term_tables(EstimatorContext& ctx, int32_t m);
// The tables are worked out once per process and shared; this drops that copy
// so the next build works them out again (for benchmarks).
void clear_term_cache();
void set_class_slots(ClassSlots& slots, int32_t c, const nodetype& counts, double het, double hom);
// With three slots the half class is the last of slots 1..3 whose probability
// is exactly 0.5 (none: the multinomial part alone).
double locus_term(const ClassSlots& slots, const TermTables& terms);
long double group_score(EstimatorContext& ctx, const int32_t* members, int32_t n,
                        const dna_type& t);
long double group_score(EstimatorContext& ctx, const arctype& members, const dna_type& t);

}  // namespace tarnwell
