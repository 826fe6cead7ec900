#include "sibgroups/krt_t.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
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
#include "shell/parallel.h"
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

// Keeps the triple search stoppable and bounded: the algorithm itself has no
// cancel check, no progress and no bound. Its level list stays within the
// tree's memory, and its compatibility tests and containment looks within the
// work limit.
class TripletPacer {
public:
    // individuals: how many the search is over.
    TripletPacer(EstimatorContext& ctx, int32_t individuals)
        : ctx_(ctx),
          progress_(ctx.progress()),
          budget_(static_cast<size_t>(ctx.tree.capacity / kNodesPerTreeMegabyte) << 20),
          limit_(ctx.krt_t_work_limit > 0
                     ? ctx.krt_t_work_limit
                     : krt_t_work_limit(static_cast<int32_t>(ctx.tree.capacity / kNodesPerTreeMegabyte),
                                        individuals)) {}

    // A new stage of `steps` steps on the "KRT List Construction" bar.
    void start(int32_t steps) {
        if (progress_) progress_->set_bar(Bar::KrtListConstruction, 0, std::max(steps, 0), 1, 0);
    }
    void at(int32_t step) {
        if (progress_ && progress_->on(ProgressRow::KrtListConstruction))
            progress_->set_position(Bar::KrtListConstruction, step);
        ctx_.poll_cancel();
    }
    // Counted work just done (a test, by the loci it looked at); a look at
    // the request now and then.
    void tick(int64_t work) {
        add(work);
        poll();
    }
    // Work that is not counted: a look at the request now and then.
    void poll() {
        if (++polls_ >= kWorkPerPoll) {
            polls_ = 0;
            ctx_.poll_cancel();
        }
    }
    // Counted work done elsewhere, in the order the serial search does it.
    void add(int64_t work) {
        used_ += work;
        if (used_ > limit_) throw UserError(kKrtTStoppedMessage);
    }
    // Work left before the limit.
    int64_t room() const { return limit_ - used_; }
    // Bytes pieces may hold before the job's thread takes them up.
    size_t piece_budget() const { return budget_ / 4; }
    // The pass being merged, held beside the level it makes.
    void set_merging(const LevelList* work) { merging_ = work; }
    void check_size(const LevelList& level) const {
        // The level and the pass it merges share the tree's memory with what
        // the pieces may hold, so the search as a whole stays within it.
        const size_t bytes = level.bytes() + (merging_ ? merging_->bytes() : 0);
        if (bytes > held_) {
            constexpr size_t kStep = size_t{1} << 20;
            held_ = (bytes / kStep + 1) * kStep;
            ctx_.memory.hold(MemoryAccount::LevelLists, held_);
        }
        if (bytes > budget_ - piece_budget())
            throw UserError("Triplet enumeration would hold more than " +
                            std::to_string(level.size()) +
                            " candidate sets. Set Maximum Triplet Iterations or use KRT-G.");
    }

private:
    static constexpr int32_t kWorkPerPoll = kCancelPollInterval;
    EstimatorContext& ctx_;
    ProgressModel* progress_;
    size_t budget_;
    const LevelList* merging_ = nullptr;
    mutable size_t held_ = 0;
    int64_t limit_;
    int64_t used_ = 0;
    int32_t polls_ = 0;
};

// A piece gives up once the work of the pieces up to it has passed the work
// left (the serial search would stop by then), or the pieces hold more than
// their share of memory. The job's thread keeps what it finished and does the
// rest in the serial order, which stops exactly where the serial search stops.
struct PieceAbandoned {};

// What the pieces of one stage share to know when to give up.
struct PieceShare {
    PieceShare(size_t pieces, int64_t room, size_t byte_budget)
        : work(pieces), room(room), byte_budget(static_cast<int64_t>(byte_budget)) {}
    std::vector<std::atomic<int64_t>> work;  // [piece]: its work so far
    std::atomic<int64_t> bytes{0};
    int64_t room;
    int64_t byte_budget;
};

// A piece's count of its tests since its last result, shared now and then.
struct PieceWork {
    PiecePoll poll;
    PieceShare& share;
    size_t piece;
    int64_t since = 0;
    int64_t unshared = 0;
    void operator()(int64_t work) {
        add(work);
        poll();
    }
    void add(int64_t work) {
        since += work;
        unshared += work;
        if (unshared < (1 << 12)) return;
        share.work[piece].fetch_add(unshared, std::memory_order_relaxed);
        unshared = 0;
        // Earlier pieces still running only add to this sum.
        int64_t before = 0;
        for (size_t q = 0; q <= piece; ++q) before += share.work[q].load(std::memory_order_relaxed);
        if (before > share.room || share.bytes.load(std::memory_order_relaxed) > share.byte_budget)
            throw PieceAbandoned{};
    }
    void hold(size_t bytes) {
        share.bytes.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
    }
};

// The compatible triples whose first member is individual i0..i1-1 of the
// list, in (i, j, k) order: found(sorted members, class masks) for each.
// at(i) before each first member, tick(work) after each look and test: a
// pair's look-up and a third's look at the pair's fits count one each, a
// full test the loci it looked at, and the search for a pair's thirds an
// eighth of the words it read.
template <class Found, class At, class Tick>
void find_triples(const ClassMasks& masks, TripleTable& table, const IntegerArray& individuals,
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
            tick(1);
            table.pair(i, j, fits.data());
            const int64_t searched = table.for_each_third(j, fits.data(), marks, [&](int32_t k) {
                if (!table.may_fit(fits.data(), k)) {
                    tick(1);
                    return;
                }
                const uint64_t* mk = masks.of(individuals[k]);
                const bool fit = masks.compatible_with(scratch, mi, mj, mk);
                tick(1 + scratch.examined);
                if (!fit) return;
                for (int32_t w = 0; w < words; ++w) classes[w] = mi[w] | mj[w] | mk[w];
                // The sets are kept ascending whatever order the list has.
                int32_t sorted[3] = {individuals[i], individuals[j], individuals[k]};
                std::sort(sorted, sorted + 3);
                found(sorted, classes.data());
            });
            tick(searched / 8);
        }
    }
}

// Fewer individuals than this are searched on one thread: too little work to share.
constexpr int32_t kFewForPieces = 64;

// The triple search in pieces of first members; the triples reach the level
// list in (i, j, k) order, with the work counted in the order of the serial search.
void find_triples_in_pieces(EstimatorContext& ctx, WorkerPool& pool, const ClassMasks& masks,
                            TripleTable& table, const IntegerArray& individuals,
                            LevelList& level, TripletPacer& pacer) {
    const int32_t b = high(individuals), words = masks.words();
    const auto runs = split_by_cost(1, b - 1, pieces_for(pool), [b](int32_t i) {
        return static_cast<int64_t>(b - i) * (b - i - 1) / 2;
    });
    struct Found {
        std::vector<int32_t> members;   // three per triple
        std::vector<uint64_t> classes;  // words per triple
        std::vector<int64_t> tests;     // per triple: the tests since the one before
        int64_t trailing = 0;           // tests after the last triple
        int32_t done_until = 0;         // the first member not searched to its end
        size_t bytes = 0;
    };
    std::vector<Found> found(runs.size());
    PieceShare share(runs.size(), pacer.room(), pacer.piece_budget());
    const size_t triple_bytes = 3 * sizeof(int32_t) + words * sizeof(uint64_t) + sizeof(int64_t);
    ordered_pieces(
        ctx, pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            Found& f = found[r];
            f.done_until = runs[r].first;
            PieceWork work{ctx.piece_poll(stop), share, r};
            size_t kept = 0;  // triples of the first members searched to their end
            int64_t kept_trailing = 0;
            try {
                find_triples(masks, table, individuals, runs[r].first, runs[r].second,
                             [&](const int32_t* sorted, const uint64_t* c) {
                                 f.members.insert(f.members.end(), sorted, sorted + 3);
                                 f.classes.insert(f.classes.end(), c, c + words);
                                 f.tests.push_back(std::exchange(work.since, 0));
                                 f.bytes += triple_bytes;
                                 work.hold(triple_bytes);
                             },
                             [&](int32_t i) {
                                 f.done_until = i;
                                 kept = f.tests.size();
                                 kept_trailing = work.since;
                             },
                             work, masks.new_scratch());
                f.done_until = runs[r].second;
                f.trailing = work.since;
            } catch (const PieceAbandoned&) {
                f.members.resize(3 * kept);
                f.classes.resize(kept * static_cast<size_t>(words));
                f.tests.resize(kept);
                f.trailing = kept_trailing;
            }
        },
        [&](size_t r) {
            Found& f = found[r];
            for (size_t t = 0; t < f.tests.size(); ++t) {
                pacer.add(f.tests[t]);
                level.append(f.members.data() + 3 * t, 3, f.classes.data() + t * words);
                pacer.check_size(level);
            }
            pacer.add(f.trailing);
            find_triples(
                masks, table, individuals, f.done_until, runs[r].second,
                [&](const int32_t* sorted, const uint64_t* c) {
                    level.append(sorted, 3, c);
                    pacer.check_size(level);
                },
                [](int32_t) {}, [&](int64_t w) { pacer.tick(w); }, masks.new_scratch());
            share.bytes.fetch_sub(static_cast<int64_t>(f.bytes), std::memory_order_relaxed);
            f = Found{};
            pacer.at(runs[r].second - 1);
        });
}

// The triples in (i, j, k) order into the level list: in pieces of first
// members on the pool when there are enough individuals.
void find_all_triples(EstimatorContext& ctx, const ClassMasks& masks,
                      const IntegerArray& individuals, LevelList& level, TripletPacer& pacer) {
    const int32_t b = high(individuals);
    TripleTable table(masks, individuals);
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
        [&](int32_t i) { pacer.at(i - 1); }, [&](int64_t w) { pacer.tick(w); }, masks.new_scratch());
}

// The filter's lists, in pieces of numbers on the pool when there is one.
void fill_filter(EstimatorContext& ctx, WorkerPool* pool, PassFilter& filter, TripletPacer& pacer) {
    const int32_t n = filter.numbers();
    if (!pool || n < kFewForPieces) {
        for (int32_t a = 0; a < n; ++a) filter.fill(a, [&] { pacer.poll(); });
        return;
    }
    const auto runs = split_by_cost(0, n, pieces_for(*pool), [](int32_t) { return 1; });
    ordered_pieces(
        ctx, *pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            PiecePoll poll = ctx.piece_poll(stop);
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
        if (level_.marked()) {
            // Over few individuals the union's bits answer without its members.
            const bool held = level_.contains_subset(work_.subset(k) | work_.subset(l));
            pacer_.add(level_.take_looks());
            if (!held) add(k, l, 0);
            return;
        }
        if (level_.last_found_holds(work_.members(k), work_.length(k), work_.members(l),
                                    work_.length(l)))
            return;
        const int32_t n = merge_runs(work_.members(k), work_.length(k), work_.members(l),
                                     work_.length(l), u_.data());
        const uint64_t hash = LevelList::hash_of(u_.data(), n);
        const bool held = level_.contains_superset(u_.data(), n, hash);
        pacer_.add(level_.take_looks());
        if (!held) add(k, l, n, hash);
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
    // The union of sets k and l, its n members in u_ (none yet when n is 0), into the level.
    void add(int32_t k, int32_t l, int32_t n, uint64_t hash = 0) {
        if (n == 0)
            n = merge_runs(work_.members(k), work_.length(k), work_.members(l), work_.length(l),
                           u_.data());
        const uint64_t* mk = work_.classes(k);
        const uint64_t* ml = work_.classes(l);
        for (int32_t w = 0; w < words_; ++w) classes_[w] = mk[w] | ml[w];
        level_.append(u_.data(), n, classes_.data(), hash);
        pacer_.check_size(level_);
        pacer_.add(level_.take_looks());
    }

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
// unions then go into the level list in the serial order, and the work is
// counted in that order too.
void merge_in_pieces(EstimatorContext& ctx, WorkerPool& pool, const ClassMasks& masks,
                     const PassFilter& filter, const LevelList& work, MergePass& pass,
                     TripletPacer& pacer) {
    const int32_t len = work.size();
    const auto runs = split_by_cost(0, len - 1, pieces_for(pool),
                                    [len](int32_t k) { return int64_t{len} - 1 - k; });
    struct Partner {
        int32_t l;     // -1: work alone, more than one entry holds
        int32_t work;  // since the entry before, in the row
    };
    struct Rows {
        std::vector<Partner> partners;
        std::vector<size_t> row_end;    // [row]: the end of its partners, rows searched to their end
        std::vector<int64_t> trailing;  // [row]: tests after its last partner
        size_t bytes = 0;
    };
    std::vector<Rows> rows(runs.size());
    PieceShare share(runs.size(), pacer.room(), pacer.piece_budget());
    ordered_pieces(
        ctx, pool, runs.size(),
        [&](size_t r, const std::atomic<bool>& stop) {
            auto scratch = masks.new_scratch();
            auto marks = filter.new_marks();
            PieceWork count{ctx.piece_poll(stop), share, r};
            Rows& out = rows[r];
            try {
                for (int32_t k = runs[r].first; k < runs[r].second; ++k) {
                    const uint64_t* mk = work.classes(k);
                    const int64_t finding = filter.for_each_candidate(k, marks, [&](int32_t l) {
                        const bool fit = masks.compatible_with(scratch, mk, work.classes(l));
                        count(scratch.examined);
                        if (!fit) return;
                        int64_t since = std::exchange(count.since, 0);
                        constexpr int64_t most = std::numeric_limits<int32_t>::max();
                        for (; since > most; since -= most) out.partners.push_back({-1, int32_t{most}});
                        out.partners.push_back({l, static_cast<int32_t>(since)});
                        out.bytes += sizeof(Partner);
                        count.hold(sizeof(Partner));
                    });
                    count.add(finding);
                    out.row_end.push_back(out.partners.size());
                    out.trailing.push_back(std::exchange(count.since, 0));
                }
            } catch (const PieceAbandoned&) {
                out.partners.resize(out.row_end.empty() ? 0 : out.row_end.back());
            }
        },
        [&](size_t r) {
            Rows& in = rows[r];
            std::vector<uint64_t> marks;
            ClassMasks::Scratch scratch;
            size_t p = 0;
            for (int32_t k = runs[r].first; k < runs[r].second; ++k) {
                pacer.at(k);
                const size_t row = static_cast<size_t>(k - runs[r].first);
                if (row < in.row_end.size()) {
                    for (; p < in.row_end[row]; ++p) {
                        pacer.add(in.partners[p].work);
                        if (in.partners[p].l >= 0) pass.merge(k, in.partners[p].l);
                    }
                    pacer.add(in.trailing[row]);
                } else {
                    // Not searched to its end by the piece: searched here, as the serial pass does.
                    if (marks.empty()) {
                        marks = filter.new_marks();
                        scratch = masks.new_scratch();
                    }
                    const uint64_t* mk = work.classes(k);
                    pacer.add(filter.for_each_candidate(k, marks, [&](int32_t l) {
                        const bool fit = masks.compatible_with(scratch, mk, work.classes(l));
                        pacer.tick(scratch.examined);
                        if (fit) pass.merge(k, l);
                    }));
                }
                pass.finish(k);
            }
            share.bytes.fetch_sub(static_cast<int64_t>(in.bytes), std::memory_order_relaxed);
            in = Rows{};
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
    // Over few individuals a test is cheaper than keeping its answer for the
    // job's thread, and the work limit keeps the pass short.
    if (pool && len >= kFewForPieces * 4 && !work.marked()) {
        merge_in_pieces(ctx, *pool, masks, filter, work, pass, pacer);
    } else {
        auto marks = filter.new_marks();
        auto scratch = masks.new_scratch();
        for (int32_t k = 0; k < len - 1; ++k) {
            pacer.at(k);
            const uint64_t* mk = work.classes(k);
            pacer.add(filter.for_each_candidate(k, marks, [&](int32_t l) {
                const bool fit = masks.compatible_with(scratch, mk, work.classes(l));
                pacer.tick(scratch.examined);
                if (fit) pass.merge(k, l);
            }));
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
    TripletPacer pacer(ctx, b);
    pacer.start(b - 2);
    find_all_triples(ctx, masks, individuals, level, pacer);
    pacer.set_merging(&work);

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
