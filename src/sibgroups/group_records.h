// List helpers, the term tables and the group score.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "charts/genotype_table.h"
#include "partition/compatibility.h"
#include "shell/partition_records.h"
#include "shell/types.h"
#include "sibgroups/scored_lists.h"

namespace tarnwell {

class EstimatorContext;
class WorkerPool;

using term_type = std::vector<double>;

// Inserts value into an ascending one-based list unless it is there; its position.
int32_t insert_sorted(int32_t value, arctype& list);

// A locus term met before, by its packed kind, half slot and slot counts.
struct LocusTermMemo {
    uint64_t key = 0;  // 0: empty
    double term = 0;
};

// Work lists of group_score and union_compatible, reused between calls.
struct GroupScratch {
    std::vector<Pair> genotypes;  // zero-based, ascending (first, second)
    std::vector<int32_t> counts;
    arctype group = new_list();
    // The groups of one construction show the same slot counts at many loci,
    // and a locus term depends on those alone: each is worked out once.
    // Taken on first use.
    std::vector<LocusTermMemo> term_memo;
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

// One locus of a group: its kind and the member count of each class slot.
struct ClassSlots {
    ClassKind kind = ClassKind::None;
    int32_t count[5] = {0, 0, 0, 0, 0};  // count[1..c], c the kind's value
    int32_t half = 0;                    // HalfHeterozygotes: the slot of the half class (0: none)
};

// ln(k / r) for the small factors of the multinomial part, worked out once:
// the same extended values the walk would compute, without a logarithm each.
struct RatioTable {
    static constexpr int32_t kSize = 64;
    long double v[kSize + 1][kSize + 1];
    RatioTable();
};

struct TermTables {
    term_type half_class_terms;
    term_type single_class_terms;
    // Null: every factor is worked out (to the same values).
    std::shared_ptr<const RatioTable> ratios;
};

// The term tables worked out so far, for the constructions to copy from: they
// are a pure function of the index, the same whatever length they are built
// to, so they are grown on demand rather than worked out again each time. A
// context owns one; the contexts of one job may share theirs (it locks).
class TermCache {
  public:
    TermCache();
    // Makes terms hold indices 0..m (never shrinking them), on the pool when
    // there are many new entries.
    void extend(TermTables& terms, int32_t m, WorkerPool* pool);
    // Forgets every entry, so the next build works them out again (benchmarks).
    void clear();

  private:
    void grow(int32_t m, WorkerPool* pool);

    std::mutex mutex_;
    std::shared_ptr<const RatioTable> ratios_;
    term_type half_{0.0};
    term_type single_{0.0};
    // prefix[k]: the multinomial walk over one slot of k, ln(i / (k + 1 - i))
    // for i = 1..k added in order from 0.
    std::vector<long double> prefix_{0.0L};
    std::vector<long double> factors_;
};

// Prepares both lists of the context for capacity C and member limit M (the
// rows M + 1 words wide) and empties them; UserError when C lies outside
// 1..kListCapacity.
void prepare_lists(EstimatorContext& ctx, int32_t capacity, int32_t member_limit);
// Whether partition-list entry s shares a member with the list.
bool union_compatible(EstimatorContext& ctx, int32_t s, const arctype& list, const dna_type& t);

// Fills the context's tables for indices 0..m from its term cache.
void build_term_tables(EstimatorContext& ctx, int32_t m);
// The score term of one locus, rounded as it is stored.
double locus_term(const ClassSlots& slots, const TermTables& terms);
long double group_score(EstimatorContext& ctx, const int32_t* members, int32_t n,
                        const dna_type& t);
long double group_score(EstimatorContext& ctx, const arctype& members, const dna_type& t);
// The same with its own work lists, for a thread of its own: reads ctx only,
// and the term tables must already cover n members.
long double group_score(const EstimatorContext& ctx, GroupScratch& g, const int32_t* members,
                        int32_t n, const dna_type& t);

}  // namespace tarnwell
