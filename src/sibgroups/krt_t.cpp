#include "sibgroups/krt_t.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "shell/errors.h"
#include "shell/memory_settings.h"
#include "shell/progress_model.h"
#include "shell/worker_pool.h"
#include "sibgroups/class_masks.h"
#include "sibgroups/candidates.h"
#include "sibgroups/fit_filters.h"
#include "sibgroups/level_list.h"
#include "sibgroups/ordered_pieces.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

namespace {

// Ascending union of two ascending runs into out; returns its length.
int32_t merge_runs(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, int32_t* out) {
    int32_t i = 0, j = 0, n = 0;
    while (i < na && j < nb) {
        if (a[i] == b[j]) {
            out[n++] = a[i++];
            ++j;
        } else if (a[i] < b[j]) {
            out[n++] = a[i++];
        } else {
            out[n++] = b[j++];
        }
    }
    while (i < na) out[n++] = a[i++];
    while (j < nb) out[n++] = b[j++];
    return n;
}

// Keeps the triple search stoppable and its level list within the tree's
// memory: the algorithm itself has no cancel check, no progress and no bound.
class TripletPacer {
public:
    explicit TripletPacer(EstimatorContext& ctx)
        : ctx_(ctx),
          progress_(ctx.progress()),
          budget_(static_cast<size_t>(ctx.tree.capacity / kNodesPerTreeMegabyte) << 20) {}

    // A new stage of `steps` steps on the "KRT List Construction" bar.
    void start(int32_t steps) {
        if (progress_) progress_->set_bar(Bar::KrtListConstruction, 0, std::max(steps, 0), 1, 0);
    }
    void at(int32_t step) {
        if (progress_ && progress_->on(ProgressRow::KrtListConstruction))
            progress_->set_position(Bar::KrtListConstruction, step);
        ctx_.poll_cancel();
    }
    // One unit of work (a compatibility test); a look at the request now and then.
    void tick() {
        if (++work_ >= kWorkPerPoll) {
            work_ = 0;
            ctx_.poll_cancel();
        }
    }
    void check_size(const LevelList& level) const {
        if (level.bytes() > budget_)
            throw UserError("Triplet enumeration would hold more than " +
                            std::to_string(level.size()) +
                            " candidate sets. Set Maximum Triplet Iterations or use KRT-G.");
    }

private:
    static constexpr int32_t kWorkPerPoll = 1 << 14;
    EstimatorContext& ctx_;
    ProgressModel* progress_;
    size_t budget_;
    int32_t work_ = 0;
};

// The compatible triples whose first member is individual i0..i1-1 of the
// list, in (i, j, k) order: found(sorted members, class masks) for each.
// at(i) before each first member, tick() before each test.
template <class Found, class At, class Tick>
void find_triples(const ClassMasks& masks, const TripleTable& table, const IntegerArray& individuals,
                  int32_t i0, int32_t i1, Found&& found, At&& at, Tick&& tick,
                  ClassMasks::Scratch scratch) {
    const int32_t b = high(individuals), words = masks.words();
    std::vector<uint64_t> classes(static_cast<size_t>(words)), fits(table.loci());
    std::vector<uint64_t> marks = table.new_marks();
    for (int32_t i = i0; i < i1; ++i) {
        at(i);
        const uint64_t* mi = masks.of(individuals[i]);
        for (int32_t j = i + 1; j <= b - 1; ++j) {
            const uint64_t* mj = masks.of(individuals[j]);
            tick();
            table.pair(i, j, fits.data());
            table.for_each_third(j, fits.data(), marks, [&](int32_t k) {
                tick();
                if (!table.may_fit(fits.data(), k)) return;
                const uint64_t* mk = masks.of(individuals[k]);
                if (!masks.compatible_with(scratch, mi, mj, mk)) return;
                for (int32_t w = 0; w < words; ++w) classes[w] = mi[w] | mj[w] | mk[w];
                // The sets are kept ascending whatever order the list has.
                int32_t sorted[3] = {individuals[i], individuals[j], individuals[k]};
                std::sort(sorted, sorted + 3);
                found(sorted, classes.data());
            });
        }
    }
}

// Fewer individuals than this are searched on one thread: too little work to share.
constexpr int32_t kFewForPieces = 64;

// The triple search in pieces of first members; the triples reach the level
// list in (i, j, k) order, as in the serial search.
void find_triples_in_pieces(EstimatorContext& ctx, WorkerPool& pool, const ClassMasks& masks,
                            const TripleTable& table, const IntegerArray& individuals,
                            LevelList& level, TripletPacer& pacer) {
    const int32_t b = high(individuals), words = masks.words();
    const auto runs = split_by_cost(1, b - 1, 8 * pool.threads(), [b](int32_t i) {
        return static_cast<int64_t>(b - i) * (b - i - 1) / 2;
    });
    struct Found {
        std::vector<int32_t> members;   // three per triple
        std::vector<uint64_t> classes;  // words per triple
    };
    std::vector<Found> found(runs.size());
    ordered_pieces(
        ctx, pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            Found& f = found[r];
            find_triples(masks, table, individuals, runs[r].first, runs[r].second,
                         [&f, words](const int32_t* sorted, const uint64_t* c) {
                             f.members.insert(f.members.end(), sorted, sorted + 3);
                             f.classes.insert(f.classes.end(), c, c + words);
                         },
                         [](int32_t) {}, PiecePoll{ctx, stop}, masks.new_scratch());
        },
        [&](size_t r) {
            Found& f = found[r];
            for (size_t t = 0; t * 3 < f.members.size(); ++t) {
                level.append(f.members.data() + 3 * t, 3, f.classes.data() + t * words);
                pacer.check_size(level);
            }
            f = Found{};
            pacer.at(runs[r].second - 1);
        });
}

// The triples in (i, j, k) order into the level list: in pieces of first
// members on the pool when there are enough individuals.
void find_all_triples(EstimatorContext& ctx, const ClassMasks& masks,
                      const IntegerArray& individuals, LevelList& level, TripletPacer& pacer) {
    const int32_t b = high(individuals);
    const TripleTable table(masks, individuals);
    if (WorkerPool* pool = ctx.split_pool(); pool && b >= kFewForPieces) {
        find_triples_in_pieces(ctx, *pool, masks, table, individuals, level, pacer);
        return;
    }
    find_triples(
        masks, table, individuals, 1, b - 1,
        [&](const int32_t* sorted, const uint64_t* c) {
            level.append(sorted, 3, c);
            pacer.check_size(level);
        },
        [&](int32_t i) { pacer.at(i - 1); }, [&] { pacer.tick(); }, masks.new_scratch());
}

// The filter's lists, in pieces of numbers on the pool when there is one.
void fill_filter(EstimatorContext& ctx, WorkerPool* pool, PassFilter& filter, TripletPacer& pacer) {
    const int32_t n = filter.numbers();
    if (!pool || n < kFewForPieces) {
        for (int32_t a = 0; a < n; ++a) filter.fill(a, [&] { pacer.tick(); });
        return;
    }
    const auto runs = split_by_cost(0, n, 8 * pool->threads(), [](int32_t) { return 1; });
    ordered_pieces(
        ctx, *pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            PiecePoll poll{ctx, stop};
            for (int32_t a = runs[r].first; a < runs[r].second; ++a) filter.fill(a, poll);
        },
        [](size_t) {});
}

// One merge pass over the sets of `work`, each against its later partners
// whose union is compatible, in order. A union not inside a set the pass
// already holds goes to `level`; a set that merges with no partner is a KRT.
class MergePass {
  public:
    MergePass(const LevelList& work, LevelList& level, TripletPacer& pacer, nodetype& krt_list,
              int32_t& largest, int32_t universe, int32_t words)
        : work_(work),
          level_(level),
          pacer_(pacer),
          krt_list_(krt_list),
          largest_(largest),
          words_(words),
          was_merged_(static_cast<size_t>(work.size()), 0),
          classes_(static_cast<size_t>(words)),
          u_(static_cast<size_t>(universe) + 1) {}

    // Set k with its compatible partner l > k.
    void merge(int32_t k, int32_t l) {
        was_merged_[k] = 1;
        was_merged_[l] = 1;
        merged_ = true;
        if (level_.last_found_holds(work_.members(k), work_.length(k), work_.members(l),
                                    work_.length(l)))
            return;
        const int32_t n = merge_runs(work_.members(k), work_.length(k), work_.members(l),
                                     work_.length(l), u_.data());
        const uint64_t hash = LevelList::hash_of(u_.data(), n);
        if (!level_.contains_superset(u_.data(), n, hash)) {
            const uint64_t* mk = work_.classes(k);
            const uint64_t* ml = work_.classes(l);
            for (int32_t w = 0; w < words_; ++w) classes_[w] = mk[w] | ml[w];
            level_.append(u_.data(), n, classes_.data(), hash);
            pacer_.check_size(level_);
        }
    }
    // After the partners of set k: k is a KRT when it merged with none.
    void finish(int32_t k) {
        if (was_merged_[k]) return;
        nodeunit u;
        u.list = work_.as_list(k);
        largest_ = std::max(largest_, work_.length(k));
        krt_list_.push_back(std::move(u));
    }
    bool merged() const { return merged_; }

  private:
    const LevelList& work_;
    LevelList& level_;
    TripletPacer& pacer_;
    nodetype& krt_list_;
    int32_t& largest_;
    int32_t words_;
    std::vector<uint8_t> was_merged_;
    std::vector<uint64_t> classes_;
    std::vector<int32_t> u_;
    bool merged_ = false;
};

// The compatibility tests of a pass, its bulk, in pieces on the pool; the
// unions then go into the level list in the serial order.
void merge_in_pieces(EstimatorContext& ctx, WorkerPool& pool, const ClassMasks& masks,
                     const PassFilter& filter, const LevelList& work, MergePass& pass,
                     TripletPacer& pacer) {
    const int32_t len = work.size();
    const auto runs = split_by_cost(0, len - 1, 8 * pool.threads(),
                                    [len](int32_t k) { return int64_t{len} - 1 - k; });
    std::vector<std::vector<std::vector<int32_t>>> partners(runs.size());
    ordered_pieces(
        ctx, pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            auto scratch = masks.new_scratch();
            auto marks = filter.new_marks();
            PiecePoll poll{ctx, stop};
            auto& lists = partners[r];
            lists.resize(static_cast<size_t>(runs[r].second - runs[r].first));
            for (int32_t k = runs[r].first; k < runs[r].second; ++k) {
                const uint64_t* mk = work.classes(k);
                auto& list = lists[static_cast<size_t>(k - runs[r].first)];
                poll();
                filter.for_each_candidate(k, marks, [&](int32_t l) {
                    poll();
                    if (masks.compatible_with(scratch, mk, work.classes(l))) list.push_back(l);
                });
            }
        },
        [&](size_t r) {
            for (int32_t k = runs[r].first; k < runs[r].second; ++k) {
                pacer.at(k);
                for (int32_t l : partners[r][static_cast<size_t>(k - runs[r].first)])
                    pass.merge(k, l);
                pass.finish(k);
            }
            partners[r] = {};
        });
}

// Runs one merge pass from `work` into `level`; true when some set merged.
bool run_merge_pass(EstimatorContext& ctx, const ClassMasks& masks, const LevelList& work,
                    LevelList& level, TripletPacer& pacer, nodetype& krt_list, int32_t& largest,
                    int32_t universe) {
    const int32_t len = work.size();
    MergePass pass(work, level, pacer, krt_list, largest, universe, masks.words());
    pacer.start(len - 1);
    WorkerPool* pool = ctx.split_pool();
    PassFilter filter(masks, work);
    fill_filter(ctx, pool, filter, pacer);
    if (pool && len >= kFewForPieces * 4) {
        merge_in_pieces(ctx, *pool, masks, filter, work, pass, pacer);
    } else {
        auto marks = filter.new_marks();
        for (int32_t k = 0; k < len - 1; ++k) {
            pacer.at(k);
            const uint64_t* mk = work.classes(k);
            filter.for_each_candidate(k, marks, [&](int32_t l) {
                pacer.tick();
                if (masks.compatible(mk, work.classes(l))) pass.merge(k, l);
            });
            pass.finish(k);
        }
    }
    if (len > 0) pass.finish(len - 1);
    return pass.merged();
}

// The triples, then merge passes until a pass merges nothing or the pass limit
// is reached; true when the last pass merged nothing (the enumeration is complete).
bool search_by_merging(EstimatorContext& ctx, const IntegerArray& individuals, nodetype& krt_list,
                       const dna_type& t, int32_t pass_limit, int32_t& largest) {
    const int32_t b = high(individuals);
    int32_t universe = t.individual_count;
    for (int32_t i = 1; i <= b; ++i) universe = std::max(universe, individuals[i]);
    const ClassMasks masks(t, individuals, ctx.compat);
    LevelList level(universe, masks.words()), work(universe, masks.words());
    TripletPacer pacer(ctx);
    pacer.start(b - 2);
    find_all_triples(ctx, masks, individuals, level, pacer);

    bool merged = level.size() > 0;
    bool complete = !merged;
    int32_t r = 1;
    if (r == pass_limit) merged = false;
    while (merged) {
        work.swap(level);
        level.clear();
        merged = run_merge_pass(ctx, masks, work, level, pacer, krt_list, largest, universe);
        complete = !merged;
        ++r;
        if (r == pass_limit) merged = false;
    }
    return complete;
}

}  // namespace

void enumerate_triplets(EstimatorContext& ctx, const IntegerArray& individuals, nodetype& krt_list,
                        const dna_type& t, int32_t pass_limit) {
    if (krt_list.empty()) krt_list.emplace_back();
    bool complete = true;
    int32_t largest = 0;
    if (high(individuals) >= 3)
        complete = search_by_merging(ctx, individuals, krt_list, t, pass_limit, largest);

    if (estimates_chart(ctx.settings.task)) {
        ctx.append_line(std::string(complete ? ">Triplet enumeration complete. Max Size = "
                                             : ">Triplet enumeration incomplete. Max Size = ") +
                        std::to_string(largest));
    }
}

void build_krt_t(EstimatorContext& ctx, const nodetype& krt_list, const dna_type& t,
                 partition_type& partition) {
    const ListLimits limits = list_limits(ctx.settings, t);
    int32_t largest = 0;
    for (int32_t i = 1; i <= high(krt_list); ++i) largest = std::max(largest, high(krt_list[i].list));
    prepare_construction(ctx, limits, largest);
    partition_from_krts(ctx, krt_list, limits, KrtBar::Stepped, t, partition);
}

void run_krt_t(EstimatorContext& ctx, const dna_type& t, const IntegerArray& individuals, bool show,
               partition_type& partition) {
    partition.assign(1, partitionunit{});
    const int32_t pass_limit = ctx.settings.unlimited_triplet_iterations
                                   ? high(individuals)
                                   : ctx.settings.maximum_triplet_iterations.get();
    nodetype krt_list(1);

    enumerate_triplets(ctx, individuals, krt_list, t, pass_limit);
    if (high(krt_list) >= 1) build_krt_t(ctx, krt_list, t, partition);
    if (show) show_krt_list(ctx, krt_list);

    int32_t universe = t.individual_count;
    for (int32_t i = 1; i <= high(individuals); ++i) universe = std::max(universe, individuals[i]);
    std::vector<uint8_t> placed(static_cast<size_t>(universe) + 1, 0);
    for (int32_t g = 1; g <= high(partition); ++g)
        for (int32_t i = 1; i <= high(partition[g].members); ++i) {
            const int32_t x = partition[g].members[i];
            if (x >= 0 && x <= universe) placed[x] = 1;
        }
    for (int32_t i = 1; i <= high(individuals); ++i) {
        const int32_t x = individuals[i];
        if (placed[x]) continue;
        partitionunit single;
        single.members.push_back(x);
        partition.push_back(std::move(single));
    }
}

}  // namespace tarnwell
