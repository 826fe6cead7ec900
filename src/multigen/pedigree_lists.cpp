/*
 * Turns genotypes and allele frequencies into a ranked list of candidate parents for each
 * individual. Frequencies are first either checked as given or counted from the sample, which also
 * renumbers the table's allele codes, so that step must precede scoring. Scoring builds one shared
 * table per locus of what each individual would pass on, then takes each individual in turn as
 * offspring: single parents are scored and sorted, the best are combined into pairs, and whatever
 * beats two unknown parents is kept. All scores are natural-log ratios against two unknown
 * parents, and lists are one-based with element 0 unused.
 */
#include "multigen/pedigree_lists.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "multigen/individual_pieces.h"
#include "shell/errors.h"
#include "shell/number_texts.h"

namespace tarnwell {

frequency_list checked_frequencies(const frequency_list& blocks, int32_t loci, bool normalise,
                                   const std::string& source,
                                   const std::function<void(const std::string&)>& warn) {
    const int32_t count = high(blocks);
    if (count == 0) throw UserError("Frequency file " + source + " holds no frequencies");
    // A single block serves any number of loci; otherwise three blocks for five loci fail here,
    // naming locus 4.
    if (loci > count && count != 1)
        throw UserError("Locus " + std::to_string(count + 1) + " has no frequencies: the frequency file " +
                        source + " holds " + std::to_string(count) +
                        " blocks (one per locus, each ended by a negative number)");
    // Blocks past the table's loci are never used, so they are not checked.
    const int32_t used = count == 1 ? 1 : std::min(count, loci);
    frequency_list out(blocks.begin(), blocks.begin() + used + 1);
    for (int32_t b = 1; b <= used; ++b) {
        RealArray& f = out[b];
        const std::string where = "Frequency file " + source + " block " + std::to_string(b);
        if (high(f) == 0) throw UserError(where + " holds no frequencies");
        double sum = 0;
        for (int32_t a = 1; a <= high(f); ++a) {
            // Written as a negated comparison so that NaN, which compares false with everything,
            // is refused too.
            if (!(f[a] > 0))
                throw UserError(where + ": frequency " + format_shortest(f[a]) + " of allele " +
                                std::to_string(a) + " is too small: every frequency must be above 0");
            if (f[a] > 1)
                throw UserError(where + ": frequency " + format_shortest(f[a]) + " of allele " +
                                std::to_string(a) + " is too large: no frequency is above 1");
            sum += f[a];
        }
        // A sum inside the tolerance is left exactly as given, not rescaled.
        if (std::fabs(sum - 1) <= 0.01) continue;
        if (!normalise)
            throw UserError(where + ": the frequencies sum to " + format_shortest(sum) +
                            ", not 1 (within 0.01); --normalise divides them by their sum");
        if (warn)
            warn(where + ": the frequencies sum to " + format_shortest(sum) +
                 "; divided by their sum");
        // Every entry is positive and so no larger than the sum, which keeps the results in (0,
        // 1]: 0.5, 0.3, 0.1 sum to 0.9 and become about 0.556, 0.333, 0.111.
        for (int32_t a = 1; a <= high(f); ++a) f[a] /= sum;
    }
    return out;
}

// Works locus by locus in two passes, counting first and then rewriting the table in place.
// Alleles 120, 124, 124, 130 give codes 1, 2, 3 with frequencies 0.25, 0.5, 0.25. A locus where
// every genotype is missing gets an empty block, and no division by zero happens because there is
// nothing to loop over.
frequency_list estimate_frequencies(dna_type& t, std::optional<int32_t>& missing_code) {
    frequency_list out(static_cast<size_t>(t.locus_count) + 1, RealArray(1, 0.0));
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        std::map<int32_t, int64_t> counts;
        for (int32_t i = 1; i <= t.individual_count; ++i) {
            const int32_t x = t.allele(i, k, 1), y = t.allele(i, k, 2);
            // One missing allele discards the whole genotype, here and in the renumbering below,
            // so every allele looked up there has been counted.
            if (missing_code && (x == *missing_code || y == *missing_code)) continue;
            ++counts[x];
            ++counts[y];
        }
        std::map<int32_t, int32_t> code;
        int64_t total = 0;
        for (const auto& [allele, n] : counts) {
            // The right side is evaluated before code[allele] inserts its entry, so the first
            // allele gets 1, not 2. The map's ascending order makes the codes line up with the
            // frequencies pushed below.
            code[allele] = static_cast<int32_t>(code.size()) + 1;
            total += n;
        }
        for (const auto& [allele, n] : counts)
            out[k].push_back(static_cast<double>(n) / static_cast<double>(total));
        // Missing genotypes become 0, which no new code is.
        for (int32_t i = 1; i <= t.individual_count; ++i) {
            int32_t& x = t.allele(i, k, 1);
            int32_t& y = t.allele(i, k, 2);
            if (missing_code && (x == *missing_code || y == *missing_code)) {
                x = y = 0;
                continue;
            }
            x = code[x];
            y = code[y];
        }
    }
    // Changed only after the last locus, since the loops above still compare against the old code.
    if (missing_code) missing_code = 0;
    rebuild_genotype_index(t);
    return out;
}

namespace {

// One locus of the sample as the lists see it.
struct LocusRows {
    RealArray f;                  // one-based frequencies
    std::vector<RealArray> rows;  // [j][a]: chance that j passes allele a, errors included
};

bool is_missing(const dna_type& t, const PedigreeModel& m, int32_t i, int32_t k) {
    return m.missing_code &&
           (t.allele(i, k, 1) == *m.missing_code || t.allele(i, k, 2) == *m.missing_code);
}

std::vector<LocusRows> locus_rows(const frequency_list& frequencies, const dna_type& t,
                                  const PedigreeModel& m) {
    const int32_t n = t.individual_count;
    const int32_t blocks = high(frequencies);
    const double e = m.error_rate;
    std::vector<LocusRows> out(static_cast<size_t>(t.locus_count) + 1);
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        LocusRows& L = out[k];
        // A lone block is copied to every locus, so later code can index by locus without asking
        // which case holds.
        L.f = frequencies[blocks == 1 ? 1 : k];
        const int32_t count = high(L.f);
        L.rows.assign(static_cast<size_t>(n) + 1, RealArray());
        for (int32_t j = 1; j <= n; ++j) {
            RealArray& row = L.rows[j];
            // A parent of unknown genotype passes alleles as the population does.
            if (is_missing(t, m, j, k)) {
                row = L.f;
                continue;
            }
            row.assign(static_cast<size_t>(count) + 1, 0.0);
            for (int which = 1; which <= 2; ++which) {
                const int32_t a = t.allele(j, k, which);
                // Every individual's alleles pass through here, offspring included, which is why
                // offspring_view can index the frequencies unchecked.
                if (a < 1 || a > count)
                    throw UserError(allele_code_beyond_frequencies(j, k, a, count) +
                                    (m.missing_code ? "" : " (a missing genotype needs --missing-code)"));
                row[a] += 0.5;
            }
            // The allele seen is, with the error rate, one drawn from the population.
            for (int32_t a = 1; a <= count; ++a) row[a] = (1 - e) * row[a] + e * L.f[a];
        }
    }
    return out;
}

// An individual's view of the sample: for each informative locus its two
// alleles' chances from every row, and the reference factor.
struct Offspring {
    IntegerArray loci;           // the loci that count
    std::vector<double> ref;     // per counted locus: log of the factor with two unknown parents
    std::vector<uint8_t> homo;   // per counted locus
    // [j * loci + c]: logs of (chance of x from j, chance of y from j); j = 0 is the unknown parent.
    std::vector<std::pair<double, double>> pass;
};

Offspring offspring_view(const std::vector<LocusRows>& rows, const dna_type& t,
                         const PedigreeModel& m, int32_t i) {
    Offspring o;
    const int32_t n = t.individual_count;
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        if (is_missing(t, m, i, k)) continue;
        const int32_t x = t.allele(i, k, 1), y = t.allele(i, k, 2);
        const RealArray& f = rows[k].f;
        o.loci.push_back(k);
        o.homo.push_back(x == y);
        // In logs throughout: a frequency of 1e-200 squared is still a number.
        o.ref.push_back(x == y ? 2 * std::log(f[x]) : std::log(2.0) + std::log(f[x]) + std::log(f[y]));
    }
    const size_t c = o.loci.size();
    o.pass.resize((static_cast<size_t>(n) + 1) * c);
    for (size_t l = 0; l < c; ++l) {
        const int32_t k = o.loci[l];
        const int32_t x = t.allele(i, k, 1), y = t.allele(i, k, 2);
        // The unknown parent passes alleles at their population frequencies; storing that as row 0
        // lets pair_log_ratio treat single parents and pairs alike.
        o.pass[l] = {std::log(rows[k].f[x]), std::log(rows[k].f[y])};
        for (int32_t j = 1; j <= n; ++j)
            o.pass[static_cast<size_t>(j) * c + l] = {std::log(rows[k].rows[j][x]),
                                                      std::log(rows[k].rows[j][y])};
    }
    return o;
}

// Sums over the counted loci the log chance of the offspring's genotype given p and q, less the
// reference; 0 for either means unknown, and two unknowns come to 0. For a homozygote of frequency
// 0.5 and no errors, one parent homozygous for the same allele gives 1 * 0.5 / 0.25 = 2, adding ln
// 2. Swapping p and q changes nothing.
double pair_log_ratio(const Offspring& o, int32_t p, int32_t q) {
    // An offspring missing at every locus has nothing to score: every pair is even.
    const size_t c = o.loci.size();
    if (c == 0) return 0;
    const auto* a = o.pass.data() + static_cast<size_t>(p) * c;
    const auto* b = o.pass.data() + static_cast<size_t>(q) * c;
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    double sum = 0;
    for (size_t l = 0; l < c; ++l) {
        // log(e^u + e^v), and half of it for a homozygote; a chance of 0
        // (no errors modelled) excludes the pair.
        const double u = a[l].first + b[l].second, v = a[l].second + b[l].first;
        const double m = std::max(u, v);
        // Must return before the next step, where infinity minus infinity would give NaN. If only
        // one of the two is minus infinity, the exponential is 0 and the sum stays right.
        if (m == kNone) return kNone;
        // Taking the larger term out keeps very small chances from underflowing to 0.
        double factor = m + std::log1p(std::exp(std::min(u, v) - m));
        if (o.homo[l]) factor -= std::log(2.0);
        sum += factor - o.ref[l];
    }
    return sum;
}

bool older_enough(const PedigreeModel& m, int32_t parent, int32_t child) {
    const auto& birth = m.life.birth;
    // An unknown birth on either side excludes nothing.
    if (birth.empty() || !birth[parent] || !birth[child]) return true;
    // Widened to 64 bits so that the difference of two extreme values cannot overflow.
    const int64_t gap = static_cast<int64_t>(*birth[child]) - *birth[parent];
    return gap >= m.min_age && (!m.max_age || gap <= *m.max_age);
}

bool sexes_fit(const PedigreeModel& m, int32_t p, int32_t q) {
    if (m.life.sex.empty()) return true;
    const Sex a = m.life.sex[p], b = m.life.sex[q];
    // Only two known and equal sexes rule a pair out.
    return a == Sex::Unknown || b == Sex::Unknown || a != b;
}

std::vector<ScoredPair> individual_pairs(const std::vector<LocusRows>& rows, const dna_type& t,
                                         const PedigreeModel& m, int32_t i) {
    const int32_t n = t.individual_count;
    const Offspring o = offspring_view(rows, t, m, i);
    // The floor of 2 keeps the default below 0 even for a sample of one. With 100 individuals it
    // is about -4.6, so a single parent needs a likelihood ratio above 100 and a pair, charged
    // twice, above 10,000.
    const double prior = m.parent_prior ? *m.parent_prior : -std::log(static_cast<double>(std::max(n, 2)));
    // Single parents first: the pairs are tried among the best of them.
    std::vector<ScoredPair> singles;
    for (int32_t p = 1; p <= n; ++p) {
        if (p == i || !older_enough(m, p, i)) continue;
        singles.push_back(ScoredPair{p, 0, pair_log_ratio(o, p, 0) + prior});
    }
    // Breaking ties by number makes the order, and so the cut-offs below, independent of how the
    // sort treats equals.
    auto better = [](const ScoredPair& a, const ScoredPair& b) {
        if (a.log_ratio != b.log_ratio) return a.log_ratio > b.log_ratio;
        return a.p != b.p ? a.p < b.p : a.q < b.q;
    };
    std::sort(singles.begin(), singles.end(), better);
    // Includes parents that score 0 or less alone, since two of them may still beat the unknown
    // pair together. 48 candidates mean at most 1128 pairs.
    const size_t tried = std::min(singles.size(), static_cast<size_t>(std::max(m.candidates, 0)));

    std::vector<ScoredPair> out;
    for (const ScoredPair& s : singles) {
        // The list is descending, so nothing after this can qualify.
        if (s.log_ratio <= 0) break;
        out.push_back(s);
    }
    for (size_t u = 0; u < tried; ++u)
        for (size_t v = u + 1; v < tried; ++v) {
            int32_t p = singles[u].p, q = singles[v].p;
            if (!sexes_fit(m, p, q)) continue;
            if (p > q) std::swap(p, q);
            const double r = pair_log_ratio(o, p, q) + 2 * prior;
            if (r > 0) out.push_back(ScoredPair{p, q, r});
        }
    std::sort(out.begin(), out.end(), better);
    // One place is held back for the unknown pair: a limit of 512 leaves 511 scored entries, and a
    // limit of 0 or less still leaves that last one.
    if (out.size() > static_cast<size_t>(std::max(m.max_entries - 1, 0)))
        out.resize(static_cast<size_t>(std::max(m.max_entries - 1, 0)));
    // Everything kept is above 0, so appending this after the sort preserves the descending order.
    out.push_back(ScoredPair{0, 0, 0});
    // Cutting the size does not release the capacity, and one such list is held per individual.
    out.shrink_to_fit();
    return out;
}

}  // namespace

ScoredPairLists scored_parent_pairs(const frequency_list& frequencies, const dna_type& t,
                                    const PedigreeModel& model, WorkerPool* pool) {
    const int32_t n = t.individual_count;
    // Built once before the individuals are handed out, so a bad allele code throws here; after
    // that the rows are only read.
    const std::vector<LocusRows> rows = locus_rows(frequencies, t, model);
    ScoredPairLists lists(static_cast<size_t>(n) + 1);
    // The outer vector already has its full size and each call writes only its own element, so
    // calls need no lock between them.
    for_each_individual(pool, n, [&](int32_t i) { lists[i] = individual_pairs(rows, t, model, i); });
    return lists;
}

}  // namespace tarnwell
