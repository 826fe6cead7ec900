#include "partition/compatibility.h"

#include "partition/lists.h"
#include "partition/random.h"

namespace tarnwell {

namespace {

// Whether a set of classes can be split between two parents depends only on
// which alleles the classes share: with the alleles numbered 0..3 in order of
// appearance, a class is one of ten unordered pairs and a set of classes a
// 10-bit mask. split_table[mask] says whether some orientation of the pairs
// leaves each side at most two distinct values (two classes that are the same
// pair once unordered orient alike, so the set decides as the list would).
struct SplitTable {
    uint8_t pair_bit[4][4];
    bool ok[1 << 10];
    SplitTable() {
        int32_t p[10], q[10], bit = 0;
        for (int32_t a = 0; a < 4; ++a)
            for (int32_t b = a; b < 4; ++b) {
                pair_bit[a][b] = pair_bit[b][a] = static_cast<uint8_t>(bit);
                p[bit] = a;
                q[bit] = b;
                ++bit;
            }
        for (int32_t mask = 0; mask < (1 << 10); ++mask) {
            int32_t idx[10], n = 0;
            for (int32_t i = 0; i < 10; ++i)
                if (mask >> i & 1) idx[n++] = i;
            ok[mask] = false;
            // Larger sets fail on their count before any lookup.
            if (verdict_by_class_count(n) == CountVerdict::fail) continue;
            for (int32_t o = 0; o < (1 << n) && !ok[mask]; ++o) {
                int32_t side_a = 0, side_b = 0;  // bit sets of the values on each side
                for (int32_t j = 0; j < n; ++j) {
                    const bool turned = (o >> j & 1) != 0;
                    side_a |= 1 << (turned ? q[idx[j]] : p[idx[j]]);
                    side_b |= 1 << (turned ? p[idx[j]] : q[idx[j]]);
                }
                ok[mask] = __builtin_popcount(static_cast<unsigned>(side_a)) <= 2 &&
                           __builtin_popcount(static_cast<unsigned>(side_b)) <= 2;
            }
        }
    }
};

const SplitTable split_table;

// Can n (3 or 4) classes be split so that each parent shows at most two
// alleles? More than four alleles never can; otherwise the table answers.
bool orientation_search(const int32_t* first, const int32_t* second, int32_t n) {
    int32_t label[4];
    int32_t labels = 0;
    auto label_of = [&](int32_t v) -> int32_t {
        for (int32_t i = 0; i < labels; ++i)
            if (label[i] == v) return i;
        if (labels == 4) return -1;
        label[labels] = v;
        return labels++;
    };
    int32_t mask = 0;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t a = label_of(first[j]);
        if (a < 0) return false;
        const int32_t b = label_of(second[j]);
        if (b < 0) return false;
        mask |= 1 << split_table.pair_bit[a][b];
    }
    return split_table.ok[mask];
}

// Adds v to a small set; false when the set is already full and v is new.
inline bool add_to_set(int32_t* set, int32_t& size, int32_t capacity, int32_t v) {
    for (int32_t i = 0; i < size; ++i)
        if (set[i] == v) return true;
    if (size == capacity) return false;
    set[size++] = v;
    return true;
}

// The missing-value test on zero-based class pairs. Any result that would be
// true keeps at most four typed classes and at most four known alleles, so the
// walk stops with false as soon as either bound is passed.
template <class Classes>
bool missing_value_core(const Classes& cls, int32_t n, const CompatOptions& opt) {
    if (!opt.missing_mode) {
        const CountVerdict v = verdict_by_class_count(n);
        if (v == CountVerdict::pass) return true;
        if (v == CountVerdict::fail) return false;
        int32_t first[4], second[4];
        for (int32_t j = 0; j < n; ++j) cls(j, first[j], second[j]);
        return orientation_search(first, second, n);
    }
    const int32_t code = opt.code;
    int32_t typed_first[4], typed_second[4];
    int32_t t = 0, h = 0;
    int32_t a[8], na = 0;
    int32_t b[4], nb = 0;
    for (int32_t j = 0; j < n; ++j) {
        int32_t x, y;
        cls(j, x, y);
        if (x != code && y != code) {
            if (t == kMostClassesOfOnePair) return false;
            typed_first[t] = x;
            typed_second[t] = y;
            ++t;
            add_to_set(a, na, 8, x);
            add_to_set(a, na, 8, y);
            if (!add_to_set(b, nb, 4, x) || !add_to_set(b, nb, 4, y)) return false;
            if (x == y) ++h;
        } else {
            if (x != code && !add_to_set(b, nb, 4, x)) return false;
            if (y != code && !add_to_set(b, nb, 4, y)) return false;
        }
    }
    if (t >= 3 && !orientation_search(typed_first, typed_second, t)) return false;
    const int32_t d = nb - na;
    if (d > 0) {
        if (t >= 3) return false;
        if (d > 4 - na - h) return false;
    }
    return true;
}

// Any set of classes that passes in missing-value mode has at most four typed
// classes, (m, m) and two half-typed classes for each of at most four known
// alleles: 13. More than this many classes fail without a closer look.
constexpr int32_t kMaxMissingModeClasses = 16;

// Classes of the group at one locus into the scratch arrays; false when there
// are more than `limit` of them (the test then fails whatever they are).
inline bool collect_classes(const int32_t* members, int32_t n, const dna_type& t, int32_t locus,
                            int32_t limit, CompatScratch& s, int32_t& count) {
    count = 0;
    const int32_t c1 = 2 * locus - 1, c2 = 2 * locus;
    for (int32_t m = 0; m < n; ++m) {
        const IntegerArray& row = t.table[members[m]];
        const int32_t x = row[c1], y = row[c2];
        int32_t j = count - 1;
        while (j >= 0 && (s.first[j] != x || s.second[j] != y)) --j;
        if (j < 0) {
            if (count == limit) return false;
            s.first[count] = x;
            s.second[count] = y;
            ++count;
        }
    }
    return true;
}

}  // namespace

nodetype genotype_classes(int32_t locus, const arctype& group, const dna_type& t) {
    nodetype classes(1);
    for (int32_t m = 1; m <= high(group); ++m) {
        const int32_t i = group[m];
        const int32_t x = t.allele(i, locus, 1), y = t.allele(i, locus, 2);
        int32_t j = find_class(x, y, classes);
        if (j == 0) {
            add_class(x, y, classes);
            j = high(classes);
        }
        classes[j].list.push_back(i);
    }
    return classes;
}

int32_t find_class(int32_t first, int32_t second, const nodetype& classes) {
    int32_t found = 0;
    for (int32_t j = 1; j <= high(classes); ++j)
        if (classes[j].first == first && classes[j].second == second) found = j;
    return found;
}

void add_class(int32_t first, int32_t second, nodetype& classes) {
    if (classes.empty()) classes.emplace_back();
    nodeunit u;
    u.first = first;
    u.second = second;
    classes.push_back(std::move(u));
}

bool missing_value_test(const PairArray& classes, const CompatOptions& opt) {
    auto cls = [&classes](int32_t j, int32_t& x, int32_t& y) {
        x = classes[j + 1].first;
        y = classes[j + 1].second;
    };
    return missing_value_core(cls, high(classes), opt);
}

bool classes_compatible(const int32_t* first, const int32_t* second, int32_t n,
                        const CompatOptions& opt) {
    if (opt.missing_mode) {
        // Without the code every class is typed and the test is the plain one.
        bool any_missing = false;
        for (int32_t j = 0; j < n && !any_missing; ++j)
            any_missing = first[j] == opt.code || second[j] == opt.code;
        if (any_missing) {
            auto cls = [first, second](int32_t j, int32_t& x, int32_t& y) {
                x = first[j];
                y = second[j];
            };
            return missing_value_core(cls, n, opt);
        }
    }
    const CountVerdict v = verdict_by_class_count(n);
    if (v == CountVerdict::pass) return true;
    if (v == CountVerdict::fail) return false;
    return orientation_search(first, second, n);
}

bool locus_compatible(const int32_t* members, int32_t n, const dna_type& t, int32_t locus,
                      const CompatOptions& opt, CompatScratch& s) {
    const int32_t limit = opt.missing_mode ? kMaxMissingModeClasses : kMostClassesOfOnePair;
    int32_t count = 0;
    if (!collect_classes(members, n, t, locus, limit, s, count)) return false;
    return classes_compatible(s.first, s.second, count, opt);
}

bool group_compatible(const int32_t* members, int32_t n, const dna_type& t,
                      const CompatOptions& opt, CompatScratch& s) {
    for (int32_t k = 1; k <= t.locus_count; ++k)
        if (!locus_compatible(members, n, t, k, opt, s)) return false;
    return true;
}

bool locus_compatible(const arctype& group, const dna_type& t, int32_t locus,
                      const CompatOptions& opt, CompatScratch& s) {
    const int32_t n = high(group);
    return locus_compatible(n > 0 ? group.data() + 1 : nullptr, n, t, locus, opt, s);
}

bool group_compatible(const arctype& group, const dna_type& t, const CompatOptions& opt,
                      CompatScratch& s) {
    const int32_t n = high(group);
    return group_compatible(n > 0 ? group.data() + 1 : nullptr, n, t, opt, s);
}

}  // namespace tarnwell
