// The sets of one KRT-T pass and the containment test of a new union.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/types.h"

namespace tarnwell {

// The sets of one pass, kept as plain member runs. Each set also has a bit
// mask, and each individual the list of sets that hold it, so that the
// containment test of a new union looks only at sets sharing its rarest
// member. Over a few individuals the subsets of the held sets are marked
// instead, each subset once, and the test is one look: there a pass may
// hold most of the possible sets, and the lists would be as long.
class LevelList {
  public:
    // Individuals up to this are marked by subsets (a bit per subset, 128 KB).
    static constexpr int32_t kMarkedUniverse = 20;

    LevelList(int32_t universe, int32_t class_words)
        : words_((static_cast<size_t>(universe) + 64) / 64),
          class_words_(static_cast<size_t>(class_words)),
          holding_(universe <= kMarkedUniverse ? 0 : static_cast<size_t>(universe) + 1),
          within_(universe <= kMarkedUniverse ? (size_t{1} << universe) / 64 + 1 : 0) {}

    int32_t size() const { return static_cast<int32_t>(start_.size()); }
    const int32_t* members(int32_t i) const { return data_.data() + start_[i]; }
    int32_t length(int32_t i) const { return length_[i]; }
    const uint64_t* classes(int32_t i) const {
        return classes_.data() + static_cast<size_t>(i) * class_words_;
    }
    arctype as_list(int32_t i) const {
        arctype a = new_list();
        a.insert(a.end(), members(i), members(i) + length(i));
        return a;
    }

    void clear() {
        last_found_ = -1;
        if (marked()) {
            std::fill(within_.begin(), within_.end(), 0);
            subsets_.clear();
        } else {
            for (size_t i = 0; i < data_.size(); ++i) holding_[data_[i]].clear();
        }
        data_.clear();
        start_.clear();
        length_.clear();
        bits_.clear();
        classes_.clear();
        exact_.clear();
    }

    // A key of the n members (an ascending run): equal runs, equal keys.
    static uint64_t hash_of(const int32_t* m, int32_t n) {
        uint64_t h = 1469598103934665603ull;
        for (int32_t i = 0; i < n; ++i) h = (h ^ static_cast<uint32_t>(m[i])) * 1099511628211ull;
        return h;
    }

    // True when some set already held contains the n members (an ascending
    // run whose hash_of is hash).
    bool contains_superset(const int32_t* m, int32_t n, uint64_t hash) {
        if (size() == 0 || n == 0) return size() > 0;
        ++looks_;
        if (marked()) {
            const uint32_t x = subset_of(m, n);
            return (within_[x / 64] >> (x % 64)) & 1;
        }
        // The unions of one set with its partners mostly lie in the same held set.
        if (last_found_ >= 0 && holds(last_found_, m, n)) return true;
        auto range = exact_.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) {
            ++looks_;
            if (length_[it->second] == n && holds(it->second, m, n)) return found(it->second);
        }
        const std::vector<Held>* rarest = &holding_[m[0]];
        for (int32_t i = 1; i < n && !rarest->empty(); ++i)
            if (holding_[m[i]].size() < rarest->size()) rarest = &holding_[m[i]];
        for (const Held& h : *rarest) {
            ++looks_;
            if (h.length > n && holds(h.set, m, n)) return found(h.set);
        }
        return false;
    }

    // Over few individuals (marked()): set i as bits, and whether some held
    // set contains the subset x.
    bool marked() const { return !within_.empty(); }
    uint32_t subset(int32_t i) const { return subsets_[i]; }
    bool contains_subset(uint32_t x) {
        ++looks_;
        return size() > 0 && ((within_[x / 64] >> (x % 64)) & 1);
    }

    // The held sets contains_superset has looked at since the last call: its
    // work, which the triple search counts against its limit.
    int64_t take_looks() { return std::exchange(looks_, 0); }

    // A quick yes for contains_superset of the union of two runs, without the
    // union: the set that held the last union found inside one holds both.
    bool last_found_holds(const int32_t* a, int32_t na, const int32_t* b, int32_t nb) const {
        return last_found_ >= 0 && holds(last_found_, a, na) && holds(last_found_, b, nb);
    }

    // classes: the set's class masks (ClassMasks), class_words words; hash: hash_of the run.
    void append(const int32_t* m, int32_t n, const uint64_t* classes, uint64_t hash) {
        classes_.insert(classes_.end(), classes, classes + class_words_);
        const int32_t idx = size();
        start_.push_back(static_cast<int32_t>(data_.size()));
        length_.push_back(n);
        data_.insert(data_.end(), m, m + n);
        bits_.resize(bits_.size() + words_, 0);
        uint64_t* b = bits_.data() + static_cast<size_t>(idx) * words_;
        for (int32_t i = 0; i < n; ++i) b[m[i] / 64] |= uint64_t{1} << (m[i] % 64);
        if (marked()) {
            subsets_.push_back(subset_of(m, n));
            mark_subsets(subsets_.back());
            return;
        }
        exact_.emplace(hash, idx);
        for (int32_t i = 0; i < n; ++i) holding_[m[i]].push_back(Held{idx, n});
    }
    void append(const int32_t* m, int32_t n, const uint64_t* classes) {
        append(m, n, classes, hash_of(m, n));
    }

    // Roughly what the list takes: its members, their entries in holding_,
    // each set's masks and its hash entry.
    size_t bytes() const {
        return data_.size() * (sizeof(int32_t) + sizeof(Held)) +
               start_.size() *
                   (2 * sizeof(int32_t) + (words_ + class_words_) * sizeof(uint64_t) + 48);
    }

    void swap(LevelList& o) {
        std::swap(last_found_, o.last_found_);
        std::swap(looks_, o.looks_);
        data_.swap(o.data_);
        start_.swap(o.start_);
        length_.swap(o.length_);
        bits_.swap(o.bits_);
        classes_.swap(o.classes_);
        exact_.swap(o.exact_);
        holding_.swap(o.holding_);
        within_.swap(o.within_);
        subsets_.swap(o.subsets_);
    }

  private:
    // Individuals 1..kMarkedUniverse as bits 0..
    static uint32_t subset_of(const int32_t* m, int32_t n) {
        uint32_t x = 0;
        for (int32_t i = 0; i < n; ++i) x |= uint32_t{1} << (m[i] - 1);
        return x;
    }
    // Marks x and its subsets. A marked subset's own subsets are marked
    // already, so each subset is marked once over a pass: at most 2^20
    // marks of 20 looks, counted as looks.
    void mark_subsets(uint32_t x) {
        auto is_marked = [&](uint32_t y) { return (within_[y / 64] >> (y % 64)) & 1; };
        if (is_marked(x)) return;
        unmarked_.assign(1, x);
        while (!unmarked_.empty()) {
            const uint32_t y = unmarked_.back();
            unmarked_.pop_back();
            if (is_marked(y)) continue;
            within_[y / 64] |= uint64_t{1} << (y % 64);
            for (uint32_t bits = y; bits != 0; bits &= bits - 1) {
                ++looks_;
                const uint32_t z = y & ~(bits & (0u - bits));
                if (z != 0 && !is_marked(z)) unmarked_.push_back(z);
            }
        }
    }
    bool found(int32_t idx) {
        last_found_ = idx;
        return true;
    }
    // Set idx holds each of the n members; a set that lacks one mostly lacks an early one.
    bool holds(int32_t idx, const int32_t* m, int32_t n) const {
        const uint64_t* b = bits_.data() + static_cast<size_t>(idx) * words_;
        for (int32_t i = 0; i < n; ++i)
            if (((b[m[i] / 64] >> (m[i] % 64)) & 1) == 0) return false;
        return true;
    }

    size_t words_;
    size_t class_words_;
    std::vector<uint64_t> classes_;
    std::vector<int32_t> data_;
    std::vector<int32_t> start_;
    std::vector<int32_t> length_;
    std::vector<uint64_t> bits_;
    std::unordered_multimap<uint64_t, int32_t> exact_;  // equal sets are the common repeat
    // [individual]: the sets that hold it, with their lengths at hand.
    struct Held {
        int32_t set;
        int32_t length;
    };
    std::vector<std::vector<Held>> holding_;
    std::vector<uint64_t> within_;    // [subset]: inside a held set, over few individuals
    std::vector<uint32_t> subsets_;   // [set]: its members as bits, over few individuals
    std::vector<uint32_t> unmarked_;  // subsets still to mark
    int32_t last_found_ = -1;  // the set that held the last union found inside one
    int64_t looks_ = 0;
};

}  // namespace tarnwell
