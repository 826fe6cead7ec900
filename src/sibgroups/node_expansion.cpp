// The children of one node of the locus tree: the maximal sets of the node's
// genotype classes at the next locus that one pair of parents can give, each
// holding at least a individuals.
#include <algorithm>
#include <string>
#include <utility>

#include "partition/compatibility.h"
#include "shell/errors.h"
#include "sibgroups/node_expansion.h"

namespace tarnwell {

namespace {

// A piece of a depth takes n from the share of all pieces in grants of at
// least grant, so that pieces seldom meet on the counter.
inline void take_granted(std::atomic<int64_t>& share, int64_t& granted, int64_t n, int64_t grant) {
    while (granted < n) {
        const int64_t want = std::max(grant, n - granted);
        const int64_t left = share.fetch_sub(want, std::memory_order_relaxed);
        if (left <= 0) throw PieceOutOfRoom();
        granted += std::min(left, want);
    }
    granted -= n;
}

}  // namespace

void add_child(TreeStore& tree, const int32_t* classes, int32_t n) {
    if (tree.budget)
        take_granted(*tree.budget, tree.granted, 1, 1024);
    else if (static_cast<int64_t>(tree.used) + 1 > tree.capacity) {
        release_tree(tree);
        throw UserError(kTreeMemoryMessage);
    }
    take_room(tree, static_cast<int64_t>(sizeof(TreeNode)));
    TreeNode& node = tree.nodes.append();  // written in place, every field
    node.classes[0] = 0;
    for (int32_t i = 1; i <= n; ++i) node.classes[i] = static_cast<uint16_t>(classes[i]);
    for (int32_t i = n + 1; i < 10; ++i) node.classes[i] = 0;
    node.class_count = static_cast<uint8_t>(n);
    node.active = 1;
    node.first_child = 0;
    node.child_count = 0;
    ++tree.used;
}

void take_room(TreeStore& tree, int64_t bytes) {
    if (tree.room_budget)
        take_granted(*tree.room_budget, tree.room_granted, bytes, int64_t{1} << 16);
    else if (tree.room_used + bytes > tree.room) {
        release_tree(tree);
        throw UserError(kTreeMemoryMessage);
    }
    tree.room_used += bytes;
    if (tree.account && tree.room_used > tree.account_held) {
        constexpr int64_t kStep = int64_t{4} << 20;
        tree.account_held = (tree.room_used / kStep + 1) * kStep;
        tree.account->hold(MemoryAccount::TreeTables, static_cast<uint64_t>(tree.account_held));
    }
}

namespace {

// C(x, r): the sets of r genotype numbers below x.
inline int64_t choose(int64_t x, int r) {
    int64_t v = 1;
    for (int i = 0; i < r; ++i) v = v * (x - i) / (i + 1);
    return x < r ? 0 : v;
}

// Cells for sets of four at loci with up to this many sets (about 100
// genotypes); sets of three are a few hundred times fewer.
constexpr int64_t kMaxCellsPerLocus = int64_t{1} << 22;

}  // namespace

void SetTestTable::reset(const dna_type& t) {
    const int32_t loci = t.locus_count;
    int64_t cells = 0;
    genotypes_.assign(static_cast<size_t>(loci) + 1, 0);
    for (int r = 0; r < 2; ++r) base_[r].assign(static_cast<size_t>(loci) + 1, -1);
    int64_t most = 0;
    for (int32_t k = 1; k <= loci; ++k) most = std::max<int64_t>(most, static_cast<int64_t>(t.genotype_list[k].size()));
    for (int r = 1; r <= 4; ++r) {
        choose_[r].resize(static_cast<size_t>(most) + 1);
        for (int64_t x = 0; x <= most; ++x) choose_[r][x] = choose(x, r);
    }
    for (int32_t k = 1; k <= loci; ++k) {
        const int64_t g = static_cast<int64_t>(t.genotype_list[k].size()) - 1;
        genotypes_[k] = g;
        for (int r = 0; r < 2; ++r) {
            const int64_t need = choose(g, 3 + r);
            if (g > 65535 || need > kMaxCellsPerLocus) continue;
            base_[r][k] = cells;
            cells += need;
        }
    }
    // Zeroed pages come from the system untouched: only the cells met cost memory.
    cells_.reset(cells > 0 ? static_cast<std::atomic<uint8_t>*>(std::calloc(static_cast<size_t>(cells), 1))
                           : nullptr);
    if (cells > 0 && !cells_) throw std::bad_alloc();
}

std::atomic<uint8_t>* SetTestTable::cell(int32_t locus, const uint64_t* sorted, int32_t n) const {
    if (!cells_ || n < 3 || n > 4 || static_cast<size_t>(locus) >= genotypes_.size()) return nullptr;
    const int64_t base = base_[n - 3][locus];
    if (base < 0) return nullptr;
    // Genotype numbers start at 1: the rank of the set among all sets of n.
    int64_t rank = 0;
    for (int32_t i = 0; i < n; ++i) rank += choose_[i + 1][sorted[i] - 1];
    return cells_.get() + base + rank;
}

void LocusTables::reset(const dna_type& t, const CompatOptions& compat) {
    tests.reset(t);
    allele_bits.assign(static_cast<size_t>(t.locus_count) + 1, {});
    auto known = [&](int32_t v) { return !compat.missing_mode || v != compat.code; };
    std::vector<int32_t> codes;
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        const PairArray& pairs = t.genotype_list[k];
        codes.clear();
        for (size_t g = 1; g < pairs.size(); ++g)
            for (int32_t v : {pairs[g].first, pairs[g].second})
                if (known(v)) codes.push_back(v);
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        if (codes.size() > 64) continue;
        std::vector<uint64_t>& bits = allele_bits[k];
        bits.assign(pairs.size(), 0);
        for (size_t g = 1; g < pairs.size(); ++g)
            for (int32_t v : {pairs[g].first, pairs[g].second})
                if (known(v))
                    bits[g] |= uint64_t{1} << (std::lower_bound(codes.begin(), codes.end(), v) - codes.begin());
    }
}

namespace {

using ClassSet = ExpansionScratch::ClassSet;

// Clears four set bits: any left means the set shows five alleles or more.
inline bool within_four_alleles(uint64_t bits) {
    for (int q = 0; q < 4; ++q) bits &= bits - 1;
    return bits == 0;
}

// The alleles a class adds to a set that are not known there yet, when the
// alleles are listed rather than held as bits (more than 64 of them).
struct AddedAlleles {
    int32_t value[2];
    int32_t count = 0;
};

// One call of the expansion. Classes are numbered 1..u by first appearance
// among the node's individuals (positions); a ClassSet lists positions
// ascending. Sets are grown a class at a time, pass by pass: pass n holds
// every compatible set of n classes, in lexicographic order, and the sets of
// a pass that no class extends are the children, in that order.
class NodeExpansion {
  public:
    NodeExpansion(TreeStore& tree, ExpansionScratch& scratch, const CompatOptions& compat, int32_t k,
                  int32_t a, const dna_type& t)
        : tree_(tree), s_(scratch), compat_(compat), k_(k), a_(a), t_(t), pairs_(t.genotype_list[k]) {}

    // members[0..n-1]: the node's individuals.
    void run(const int32_t* members, int32_t n) {
        if (n < a_) return;
        used_before_ = tree_.used;
        collect_classes(members, n);
        if (u_ == 1) {
            add_child(tree_, s_.cls.data(), 1);
            return;
        }
        // Two classes: the one pair cannot be extended and holds all n >= a.
        if (u_ == 2) {
            add_set(set_of({1, 2}));
            return;
        }
        if (u_ == 3) {
            expand_three();
            return;
        }
        if (u_ <= kMaskClasses && !compat_.missing_mode && s_.build.tables &&
            !s_.build.tables->allele_bits[k_].empty()) {
            expand_by_masks();
            return;
        }
        seed_pairs();
        start_pass_index();
        while (grow_pass()) {
        }
    }

  private:
    static ClassSet set_of(std::initializer_list<int32_t> positions) {
        ClassSet c;
        for (int32_t p : positions) c.pos[++c.n] = p;
        return c;
    }

    // Distinct classes of the members at locus k, in order of first appearance, with counts.
    void collect_classes(const int32_t* members, int32_t n) {
        const size_t genotypes = t_.genotype_list[k_].size();
        if (s_.class_seen.size() < genotypes) {
            s_.class_seen.resize(genotypes, 0);
            s_.class_pos.resize(genotypes, 0);
        }
        if (++s_.class_gen == 0) {
            std::fill(s_.class_seen.begin(), s_.class_seen.end(), 0u);
            s_.class_gen = 1;
        }
        // build_tree keeps a flat copy of the genotype numbers; other callers read the index.
        const bool flat = s_.build.genotype_at && s_.build.stride == t_.individual_count + 1;
        const int32_t* at = flat ? s_.build.genotype_at + static_cast<size_t>(k_) * s_.build.stride : nullptr;
        if (s_.cls.size() < static_cast<size_t>(n) + 1) {
            s_.cls.resize(static_cast<size_t>(n) + 1);
            s_.cnt.resize(static_cast<size_t>(n) + 1);
        }
        if (s_.member_pos.size() < static_cast<size_t>(n)) s_.member_pos.resize(static_cast<size_t>(n));
        int32_t* cl = s_.cls.data();
        int32_t* ct = s_.cnt.data();
        int32_t* pos = s_.member_pos.data();  // kept for the bucketing of the children's members
        uint32_t* seen = s_.class_seen.data();
        int32_t* where = s_.class_pos.data();
        const uint32_t gen = s_.class_gen;
        int32_t found = 0;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t g = flat ? at[members[i]] : t_.genotype_of_individual[members[i]][k_];
            if (seen[g] != gen) {
                seen[g] = gen;
                where[g] = ++found;
                cl[found] = g;
                ct[found] = 0;
            }
            const int32_t p = where[g];
            pos[i] = p;
            ++ct[p];
        }
        s_.class_count = found;
        u_ = found;
    }

    const Pair& pair_at(int32_t position) const { return pairs_[s_.cls[position]]; }

    void add_set(const ClassSet& set) {
        if (tree_.used - used_before_ >= 65535)
            throw UserError("A node of the locus tree would have more than 65535 children (locus " +
                              std::to_string(k_) +
                              " shows too many distinct genotypes); the tree cannot record them.");
        int32_t classes[10];
        for (int32_t i = 1; i <= set.n; ++i) classes[i] = s_.cls[set.pos[i]];
        add_child(tree_, classes, set.n);
    }

    // The known alleles of a class: both, or those that differ from the code.
    bool known(int32_t allele) const { return !compat_.missing_mode || allele != compat_.code; }

    // Adds the class's new known alleles to the set's list; false past four. No
    // class set with more than four known alleles passes missing_value_test
    // (each parent carries two), so such a set needs no test.
    bool add_alleles(ClassSet& c, const Pair& p) const {
        for (int32_t v : {p.first, p.second}) {
            if (!known(v)) continue;
            bool seen = false;
            for (int32_t q = 0; q < c.alleles; ++q) seen = seen || c.allele[q] == v;
            if (seen) continue;
            if (c.alleles == 4) return false;
            c.allele[c.alleles++] = v;
        }
        return true;
    }

    // ---- the test of a set, remembered for sets of up to four classes ----

    // Key of a set of up to four classes: the genotype numbers ascending, 16 bits
    // each (0 when none); 0 when they do not fit. The locus is kept beside it.
    uint64_t key_of(const ClassSet& c, int32_t x) const {
        if (c.n + 1 > 4) return 0;
        uint64_t g[4] = {0, 0, 0, 0};
        int32_t m = 0;
        for (int32_t i = 1; i <= c.n; ++i) g[m++] = static_cast<uint64_t>(s_.cls[c.pos[i]]);
        g[m++] = static_cast<uint64_t>(s_.cls[x]);
        for (int32_t i = 0; i < m; ++i)
            if (g[i] > 65535) return 0;
        // Sorted without branches: a fixed network for four (absent ones are 0 and stay first).
        auto order = [](uint64_t& p, uint64_t& q) {
            const uint64_t lo = std::min(p, q), hi = std::max(p, q);
            p = lo;
            q = hi;
        };
        order(g[0], g[1]);
        order(g[2], g[3]);
        order(g[0], g[2]);
        order(g[1], g[3]);
        order(g[1], g[2]);
        return g[0] | g[1] << 16 | g[2] << 32 | g[3] << 48;
    }

    static constexpr int32_t kTrue = int32_t(1) << 30;

    // One entry per slot (key, stamp, locus and result together), so a probe reads one line.
    size_t memo_slot(uint64_t key, int32_t locus) const {
        const size_t bits_mask = s_.memo.size() - 1;
        const uint64_t mixed =
            (key ^ (static_cast<uint64_t>(locus) * 0xD6E8FEB86659FD93ull)) * 0x9E3779B97F4A7C15ull;
        size_t h = static_cast<size_t>(mixed >> 29) & bits_mask;
        for (;;) {
            const ExpansionScratch::MemoEntry& e = s_.memo[h];
            if (e.stamp != s_.memo_gen || (e.key == key && (e.locus & ~kTrue) == locus)) return h;
            h = (h + 1) & bits_mask;
        }
    }

    void grow_memo() {
        std::vector<ExpansionScratch::MemoEntry> old(s_.memo.size() * 2);
        old.swap(s_.memo);
        for (const ExpansionScratch::MemoEntry& e : old)
            if (e.stamp == s_.memo_gen) s_.memo[memo_slot(e.key, e.locus & ~kTrue)] = e;
    }

    // The test of c with x (s_.test holds their pairs); compatibility
    // belongs to the set, not to the order of its classes.
    bool compatible(const ClassSet& c, int32_t x) {
        const uint64_t key = key_of(c, x);
        if (key == 0) return missing_value_test(s_.test, compat_);
        if (s_.build.tables) {
            const int32_t n = c.n + 1;
            uint64_t sorted[4];
            for (int32_t i = 0; i < n; ++i) sorted[i] = key >> (16 * (4 - n + i)) & 0xffff;
            if (std::atomic<uint8_t>* cell = s_.build.tables->tests.cell(k_, sorted, n)) {
                const uint8_t known_result = cell->load(std::memory_order_relaxed);
                if (known_result != 0) return known_result == 2;
                const bool result = missing_value_test(s_.test, compat_);
                cell->store(result ? 2 : 1, std::memory_order_relaxed);
                return result;
            }
        }
        size_t h = memo_slot(key, k_);
        if (s_.memo[h].stamp == s_.memo_gen) return (s_.memo[h].locus & kTrue) != 0;
        const bool result = missing_value_test(s_.test, compat_);
        if (2 * (s_.memo_count + 1) > s_.memo.size()) {
            grow_memo();
            h = memo_slot(key, k_);
        }
        s_.memo[h] = ExpansionScratch::MemoEntry{key, s_.memo_gen, k_ | (result ? kTrue : 0)};
        ++s_.memo_count;
        return result;
    }

    // ---- three classes ----

    // Each pair's only extension is the same set of three, and compatibility
    // is a property of the set, so one test settles all three.
    void expand_three() {
        bool fits = true;
        uint8_t known = 0;  // the shared table's result, when it has one
        if (!compat_.missing_mode && s_.build.tables && !s_.build.tables->allele_bits[k_].empty()) {
            // Every allele known and numbered as a bit: the count is a popcount.
            const std::vector<uint64_t>& bits = s_.build.tables->allele_bits[k_];
            fits = within_four_alleles(bits[s_.cls[1]] | bits[s_.cls[2]] | bits[s_.cls[3]]);
            if (fits) known = known_result({1, 2, 3});
        } else {
            ClassSet c;
            for (int32_t i = 1; i <= 3 && fits; ++i) fits = add_alleles(c, pair_at(i));
        }
        if (fits && known != 0) {
            fits = known == 2;
        } else if (fits) {
            s_.test.resize(4);
            for (int32_t i = 1; i <= 3; ++i) s_.test[i] = pair_at(i);
            fits = compatible(set_of({1, 2}), 3);
        }
        if (fits) {
            add_set(set_of({1, 2, 3}));
            return;
        }
        const std::vector<int32_t>& cnt = s_.cnt;
        for (auto [i, j] : {std::pair{1, 2}, std::pair{1, 3}, std::pair{2, 3}})
            if (cnt[i] + cnt[j] >= a_) add_set(set_of({i, j}));
    }

    // ---- four to 64 classes without missing values ----

    static constexpr int32_t kMaskClasses = 64;

    // The shared table's result for the classes at these positions: 0 not
    // known (or no cell), 1 fails, 2 passes.
    uint8_t known_result(std::initializer_list<int32_t> positions) const {
        uint64_t sorted[4];
        int32_t n = 0;
        for (int32_t p : positions) {
            const uint64_t g = static_cast<uint64_t>(s_.cls[p]);
            if (g > 65535) return 0;
            int32_t i = n++;
            for (; i > 0 && sorted[i - 1] > g; --i) sorted[i] = sorted[i - 1];
            sorted[i] = g;
        }
        const std::atomic<uint8_t>* cell = s_.build.tables->tests.cell(k_, sorted, n);
        return cell ? cell->load(std::memory_order_relaxed) : 0;
    }

    // The test of the classes at these positions (ascending), through
    // compatible(). Most sets were met in an earlier node, so the table is
    // asked before the pairs are gathered.
    bool test_of(std::initializer_list<int32_t> positions) {
        if (const uint8_t known = known_result(positions)) return known == 2;
        PairArray& test = s_.test;
        test.resize(positions.size() + 1);
        int32_t q = 0;
        for (int32_t p : positions) test[++q] = pair_at(p);
        ClassSet c;
        for (auto p = positions.begin(); p + 1 != positions.end(); ++p) c.pos[++c.n] = *p;
        return compatible(c, *(positions.end() - 1));
    }

    static uint64_t bit(int32_t position) { return uint64_t{1} << (position - 1); }
    // The positions above p.
    static uint64_t above(int32_t p) { return p >= 64 ? 0 : ~uint64_t{0} << p; }
    static int32_t lowest(uint64_t m) { return __builtin_ctzll(m) + 1; }

    uint64_t& partners(int32_t i, int32_t j) { return s_.partners[static_cast<size_t>(i) * (u_ + 1) + j]; }

    // Adds the set of these positions when it holds at least a individuals.
    void add_if_large(std::initializer_list<int32_t> positions) {
        int32_t total = 0;
        for (int32_t p : positions) total += s_.cnt[p];
        if (total >= a_) add_set(set_of(positions));
    }

    // Without missing values no set of more than four classes fits one pair
    // of parents, and a set fits only when each of its parts does. So every
    // set of three is tested once, a four only when its threes fit, and a set
    // is maximal when no class joins it: the children the passes would give,
    // in their order (by size, each size lexicographic). partners(i, j): the
    // classes that make a fitting three with i and j.
    void expand_by_masks() {
        const std::vector<uint64_t>& bits = s_.build.tables->allele_bits[k_];
        const std::vector<int32_t>& cls = s_.cls;
        const int32_t u = u_;
        s_.partners.assign(static_cast<size_t>(u + 1) * (u + 1), 0);
        for (int32_t i = 1; i < u; ++i)
            for (int32_t j = i + 1; j < u; ++j) {
                const uint64_t ij = bits[cls[i]] | bits[cls[j]];
                for (int32_t k = j + 1; k <= u; ++k)
                    if (within_four_alleles(ij | bits[cls[k]]) && test_of({i, j, k})) {
                        partners(i, j) |= bit(k);
                        partners(i, k) |= bit(j);
                        partners(j, k) |= bit(i);
                    }
            }
        auto four_fits = [&](int32_t i, int32_t j, int32_t k, int32_t l) {
            return within_four_alleles(bits[cls[i]] | bits[cls[j]] | bits[cls[k]] | bits[cls[l]]) &&
                   test_of({i, j, k, l});
        };
        // The fourth classes whose threes with i, j and k all fit.
        auto fourths = [&](int32_t i, int32_t j, int32_t k) {
            return partners(i, j) & partners(i, k) & partners(j, k);
        };
        for (int32_t i = 1; i < u; ++i)
            for (int32_t j = i + 1; j <= u; ++j)
                if (partners(i, j) == 0) add_if_large({i, j});
        for (int32_t i = 1; i < u; ++i)
            for (int32_t j = i + 1; j < u; ++j)
                for (uint64_t ks = partners(i, j) & above(j); ks != 0; ks &= ks - 1) {
                    const int32_t k = lowest(ks);
                    bool maximal = true;
                    for (uint64_t ls = fourths(i, j, k); ls != 0 && maximal; ls &= ls - 1) {
                        int32_t q[4] = {i, j, k, lowest(ls)};
                        std::sort(q, q + 4);
                        maximal = !four_fits(q[0], q[1], q[2], q[3]);
                    }
                    if (maximal) add_if_large({i, j, k});
                }
        for (int32_t i = 1; i < u; ++i)
            for (int32_t j = i + 1; j < u; ++j)
                for (uint64_t ks = partners(i, j) & above(j); ks != 0; ks &= ks - 1) {
                    const int32_t k = lowest(ks);
                    for (uint64_t ls = fourths(i, j, k) & above(k); ls != 0; ls &= ls - 1) {
                        const int32_t l = lowest(ls);
                        if (four_fits(i, j, k, l)) add_if_large({i, j, k, l});
                    }
                }
    }

    // ---- four classes or more: the passes ----

    // Pass 2: every pair of classes (two classes always fit one pair of
    // parents). With at most 64 known alleles among the classes each class's
    // alleles become bits, so counting the alleles of a set is a popcount.
    void seed_pairs() {
        const std::vector<uint64_t>* locus_bits =
            s_.build.tables && !s_.build.tables->allele_bits[k_].empty() ? &s_.build.tables->allele_bits[k_] : nullptr;
        if (locus_bits) {
            // The locus's own numbering of its alleles: only how many a set
            // shows matters, which any numbering gives.
            bits_ = true;
            s_.class_bits.resize(static_cast<size_t>(u_) + 1);
            for (int32_t x = 1; x <= u_; ++x) s_.class_bits[x] = (*locus_bits)[s_.cls[x]];
        } else {
            number_node_alleles();
        }
        const std::vector<uint64_t>& class_bits = s_.class_bits;
        std::vector<ClassSet>& candidates = s_.candidates;
        candidates.clear();
        for (int32_t i = 1; i < u_; ++i)
            for (int32_t j = i + 1; j <= u_; ++j) {
                ClassSet c = set_of({i, j});
                if (bits_) {
                    c.allele_bits = class_bits[i] | class_bits[j];
                } else {
                    add_alleles(c, pair_at(i));
                    add_alleles(c, pair_at(j));  // two classes never exceed four alleles
                }
                candidates.push_back(c);
            }
    }

    // The known alleles of the node's classes numbered among themselves, as
    // bits when there are at most 64 of them.
    void number_node_alleles() {
        std::vector<int32_t>& codes = s_.allele_codes;
        codes.clear();
        for (int32_t x = 1; x <= u_; ++x)
            for (int32_t v : {pair_at(x).first, pair_at(x).second})
                if (known(v)) codes.push_back(v);
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        bits_ = codes.size() <= 64;
        std::vector<uint64_t>& class_bits = s_.class_bits;
        class_bits.assign(static_cast<size_t>(u_) + 1, 0);
        if (bits_)
            for (int32_t x = 1; x <= u_; ++x)
                for (int32_t v : {pair_at(x).first, pair_at(x).second})
                    if (known(v))
                        class_bits[x] |= uint64_t{1}
                                         << (std::lower_bound(codes.begin(), codes.end(), v) - codes.begin());
    }

    // For a set's alleles, the positions (ascending) of the classes that keep
    // it within four known alleles, found once per distinct allele set of this node.
    void start_pass_index() {
        s_.pass_positions.clear();
        if (++s_.pass_gen == 0) {
            for (ExpansionScratch::PassRun& r : s_.pass_runs) r.stamp = 0;
            s_.pass_gen = 1;
        }
        s_.pass_count = 0;
    }

    size_t pass_slot(uint64_t alleles) const {
        const size_t bits_mask = s_.pass_runs.size() - 1;
        size_t h = static_cast<size_t>((alleles * 0x9E3779B97F4A7C15ull) >> 29) & bits_mask;
        while (s_.pass_runs[h].stamp == s_.pass_gen && s_.pass_runs[h].alleles != alleles)
            h = (h + 1) & bits_mask;
        return h;
    }

    std::pair<const int32_t*, const int32_t*> passing(uint64_t alleles) {
        size_t h = pass_slot(alleles);
        if (s_.pass_runs[h].stamp != s_.pass_gen) {
            const int32_t offset = static_cast<int32_t>(s_.pass_positions.size());
            for (int32_t x = 1; x <= u_; ++x)
                if (within_four_alleles(alleles | s_.class_bits[x])) s_.pass_positions.push_back(x);
            const int32_t length = static_cast<int32_t>(s_.pass_positions.size()) - offset;
            if (2 * (s_.pass_count + 1) > s_.pass_runs.size()) {
                std::vector<ExpansionScratch::PassRun> old(s_.pass_runs.size() * 2);
                old.swap(s_.pass_runs);
                for (const ExpansionScratch::PassRun& r : old)
                    if (r.stamp == s_.pass_gen) s_.pass_runs[pass_slot(r.alleles)] = r;
                h = pass_slot(alleles);
            }
            s_.pass_runs[h] = ExpansionScratch::PassRun{alleles, s_.pass_gen, offset, length};
            ++s_.pass_count;
        }
        const int32_t* first = s_.pass_positions.data() + s_.pass_runs[h].offset;
        return {first, first + s_.pass_runs[h].length};
    }

    // Whether class x joins c (s_.test holds c's pairs in 1..n).
    bool fits(const ClassSet& c, int32_t x, AddedAlleles& added) {
        const Pair& px = pair_at(x);
        if (bits_) {
            if (!within_four_alleles(c.allele_bits | s_.class_bits[x])) return false;
        } else {
            added.count = 0;
            for (int32_t v : {px.first, px.second}) {
                if (!known(v) || (added.count == 1 && added.value[0] == v)) continue;
                bool seen = false;
                for (int32_t q = 0; q < c.alleles; ++q) seen = seen || c.allele[q] == v;
                if (!seen) added.value[added.count++] = v;
            }
            if (c.alleles + added.count > 4) return false;
        }
        s_.test[static_cast<size_t>(c.n) + 1] = px;
        return compatible(c, x);
    }

    void extend(const ClassSet& c, int32_t x, const AddedAlleles& added) {
        ClassSet e = c;
        e.pos[++e.n] = x;
        e.allele_bits = c.allele_bits | s_.class_bits[x];
        if (!bits_)
            for (int32_t q = 0; q < added.count; ++q) e.allele[e.alleles++] = added.value[q];
        s_.next.push_back(e);
    }

    // Every x above the set's largest position is tried, since each one that
    // fits makes a set of the next pass; below it, only whether some x fits
    // matters (the set is then not maximal), so the first success ends the
    // search. Returns whether some class extends c. `xs` lists the classes to
    // try, ascending, or is null for all of 1..u.
    bool try_extensions(const ClassSet& c, const int32_t* xs, const int32_t* end) {
        const int32_t w = c.pos[c.n];
        AddedAlleles added;
        bool extended = false;
        if (!xs) {
            for (int32_t x = w + 1; x <= u_; ++x)
                if (fits(c, x, added)) {
                    extend(c, x, added);
                    extended = true;
                }
            if (extended) return true;
            int32_t in = 1;  // walks c.pos alongside x
            for (int32_t x = 1; x < w; ++x) {
                if (in <= c.n && c.pos[in] == x) {
                    ++in;
                    continue;
                }
                if (fits(c, x, added)) return true;
            }
            return false;
        }
        const int32_t* above = std::upper_bound(xs, end, w);
        for (const int32_t* p = above; p != end; ++p)
            if (fits(c, *p, added)) {
                extend(c, *p, added);
                extended = true;
            }
        if (extended) return true;
        int32_t in = 1;
        for (const int32_t* p = xs; p != above; ++p) {
            const int32_t x = *p;
            while (in <= c.n && c.pos[in] < x) ++in;
            if (in <= c.n && c.pos[in] == x) continue;
            if (fits(c, x, added)) return true;
        }
        return false;
    }

    // Tries every set of the current pass, adds the maximal ones that hold at
    // least a individuals as children, and makes the extended sets the next
    // pass. False once no set was extended.
    bool grow_pass() {
        std::vector<ClassSet>& candidates = s_.candidates;
        std::vector<uint8_t>& maximal = s_.maximal;
        s_.next.clear();
        maximal.assign(candidates.size(), 1);
        bool extended = false;
        for (size_t ci = 0; ci < candidates.size(); ++ci) {
            const ClassSet& c = candidates[ci];
            if (c.n >= 9) continue;  // nine classes is the most a compatible set can hold
            // Without missing values more than four classes never fit one pair
            // of parents, so a set of four cannot be extended.
            if (!compat_.missing_mode && verdict_by_class_count(c.n + 1) == CountVerdict::fail) continue;
            s_.test.resize(static_cast<size_t>(c.n) + 2);
            for (int32_t i = 1; i <= c.n; ++i) s_.test[i] = pair_at(c.pos[i]);
            bool grows;
            if (bits_ && u_ >= 12) {
                // Only the classes that keep the set within four alleles; worth
                // its lookup only when the classes are many.
                const auto run = passing(c.allele_bits);
                grows = try_extensions(c, run.first, run.second);
            } else {
                grows = try_extensions(c, nullptr, nullptr);
            }
            if (grows) {
                extended = true;
                maximal[ci] = 0;
            }
        }
        for (size_t ci = 0; ci < candidates.size(); ++ci) {
            if (!maximal[ci]) continue;
            const ClassSet& c = candidates[ci];
            int32_t total = 0;
            for (int32_t i = 1; i <= c.n; ++i) total += s_.cnt[c.pos[i]];
            if (total >= a_) add_set(c);
        }
        candidates.swap(s_.next);
        return extended;
    }

    TreeStore& tree_;
    ExpansionScratch& s_;
    const CompatOptions& compat_;
    const int32_t k_, a_;
    const dna_type& t_;
    const PairArray& pairs_;
    int32_t used_before_ = 0;
    int32_t u_ = 0;
    bool bits_ = false;
};

}  // namespace

void ExpansionScratch::forget_tests() {
    if (++memo_gen == 0) {
        for (MemoEntry& e : memo) e.stamp = 0;
        memo_gen = 1;
    }
    memo_count = 0;
}

void expand_node_in(TreeStore& tree, ExpansionScratch& scratch, const CompatOptions& compat,
                    int32_t k, int32_t a, const int32_t* members, int32_t n, const dna_type& t) {
    NodeExpansion(tree, scratch, compat, k, a, t).run(members, n);
}

}  // namespace tarnwell
