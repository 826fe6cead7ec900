/*
 * Scores the possible parent pairs of each individual from its genotype. Frequencies are read from
 * a file into blocks per locus and turned into tables that give, for every possible parent, the
 * probability of passing on each allele; the unknown parent is simply one more row. A pair's
 * likelihood is a product over the loci of values from two such rows, divided by the same product
 * for two unknown parents. The tables must exist before any scoring, and the scoring of
 * individuals can then be shared out, since it only reads them.
 */
#include "multigen/parent_pairs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "shell/errors.h"
#include "shell/safe_file.h"
#include "shell/tokens.h"
#include "multigen/individual_pieces.h"

namespace tarnwell {

namespace {

// A decimal real as the whole line: no infinities or NaNs, which no frequency is.
bool parse_real(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    // from_chars would also read words such as inf and nan, so the text has to begin like a
    // number.
    if (begin == end || (*begin != '-' && *begin != '.' && (*begin < '0' || *begin > '9')))
        return false;
    auto [rest, err] = std::from_chars(begin, end, value);
    // Trailing text such as in "0.5x" leaves rest short of end; the finite check catches "-inf",
    // which gets past the first character.
    return err == std::errc() && rest == end && std::isfinite(value);
}

// The reference likelihood: both parents unknown. Throws, naming the
// individual and the locus where the product becomes 0.
double reference_likelihood(const frequency_list_list& tables, const dna_type& t, int32_t i) {
    const int32_t unknown = t.individual_count + 1;
    double product = 1.0;
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        const RealArray& f = tables[k][unknown];
        const int32_t x = t.allele(i, k, 1), y = t.allele(i, k, 2);
        // Either parent may have given either allele, hence two terms. For equal alleles both
        // terms are the same event, so the product is halved below: frequencies 0.2 and 0.3 give
        // 0.12, and twice the allele of 0.2 gives 0.04.
        const double factor = f[x] * f[y] + f[y] * f[x];
        product *= factor;
        if (x == y) product /= 2;
        // Zero arises from a frequency of 0 or from underflow over many loci, and the message
        // tells the two apart.
        if (product == 0) {
            if (f[x] == 0 || f[y] == 0) {
                const int32_t zero = f[x] == 0 ? x : y;
                throw UserError("Individual " + std::to_string(i) + " locus " + std::to_string(k) +
                                ": allele code " + std::to_string(zero) +
                                " has frequency 0, so its genotype has likelihood 0 with "
                                "two unknown parents");
            }
            throw UserError("Individual " + std::to_string(i) + " locus " + std::to_string(k) +
                            ": the likelihood of its genotype with two unknown parents is "
                            "too small to represent");
        }
    }
    return product;
}

LikList individual_list(const frequency_list_list& tables, const dna_type& t, int32_t i,
                        double reference) {
    const int32_t n = t.individual_count;
    LikList list;
    // Goes to slot 1, as a new LikList already holds a filler in slot 0. Its ratio is 1 by
    // definition, being the reference itself.
    list.pairs.push_back(Pair{0, 0});
    list.ratios.push_back(1.0);
    // The individual is never its own parent: pairs holding it are not even scored.
    for (int32_t p = 1; p <= n; ++p) {
        if (p == i) continue;
        // Starting behind p takes each pair once, and n + 1 is the row of the unknown parent,
        // stored as 0. With 4 individuals each has at most 6 such pairs besides (0, 0).
        for (int32_t q = p + 1; q <= n + 1; ++q) {
            if (q == i) continue;
            const double likelihood = pair_likelihood(tables, t, i, p, q);
            // Pairs that cannot have produced the genotype are dropped. The division is defined
            // because reference_likelihood throws rather than return 0.
            if (likelihood > 0) {
                list.pairs.push_back(Pair{p, q == n + 1 ? 0 : q});
                list.ratios.push_back(likelihood / reference);
            }
        }
    }
    sort_parent_pairs(list);
    return list;
}

}  // namespace

frequency_list read_frequency_file(const std::string& path) {
    frequency_list out(1);
    // The leading 0 fills slot 0, so the first number of a block becomes the frequency of allele
    // 1.
    RealArray block{0.0};
    bool open = false;
    int line_number = 0;
    for (const std::string& raw : read_file_lines(path)) {
        ++line_number;
        const std::string line = trim(raw);
        if (line.empty()) continue;
        double value = 0;
        if (!parse_real(line, value))
            throw UserError("Frequency file " + path + " line " + std::to_string(line_number) +
                            ": \"" + line + "\" is not a number");
        if (value < 0) {
            out.push_back(std::move(block));
            block.assign(1, 0.0);
            open = false;
        } else {
            block.push_back(value);
            open = true;
        }
    }
    if (open) out.push_back(std::move(block));
    return out;
}

std::string allele_code_beyond_frequencies(int32_t j, int32_t k, int32_t a, int32_t count) {
    return "Individual " + std::to_string(j) + " locus " + std::to_string(k) + ": allele code " +
           std::to_string(a) + " is not between 1 and " + std::to_string(count) +
           ", the number of frequencies of locus " + std::to_string(k);
}

frequency_list_list transmission_tables(const frequency_list& frequencies, const dna_type& t) {
    const int32_t n = t.individual_count, loci = t.locus_count;
    const int32_t blocks = high(frequencies);
    if (loci > blocks && blocks != 1)
        throw UserError("Locus " + std::to_string(blocks + 1) +
                        " has no frequencies: the frequency file holds " + std::to_string(blocks) +
                        " blocks (one per locus, each ended by a negative number)");
    frequency_list_list tables(static_cast<size_t>(loci) + 1);
    for (int32_t k = 1; k <= loci; ++k) {
        const RealArray& f = frequencies[blocks == 1 ? 1 : k];
        const int32_t count = high(f);
        std::vector<RealArray>& m = tables[k];
        // Rows 0..n+1 and columns 0..count, all starting at 0, so an allele a parent does not
        // carry has probability 0.
        m.assign(static_cast<size_t>(n) + 2, RealArray(static_cast<size_t>(count) + 1, 0.0));
        for (int32_t j = 1; j <= n; ++j) {
            for (int which = 1; which <= 2; ++which) {
                const int32_t a = t.allele(j, k, which);
                if (a < 1 || a > count)
                    throw UserError(allele_code_beyond_frequencies(j, k, a, count) +
                                    " in the frequency file");
                // Adding rather than setting makes the row of a parent with two equal alleles 1.0,
                // while two different ones get 0.5 each.
                m[j][a] += 0.5;
            }
        }
        for (int32_t a = 1; a <= count; ++a) m[n + 1][a] = f[a];
    }
    return tables;
}

double pair_likelihood(const frequency_list_list& tables, const dna_type& t, int32_t i, int32_t p,
                       int32_t q) {
    double product = 1.0;
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        const RealArray& tp = tables[k][p];
        const RealArray& tq = tables[k][q];
        const int32_t x = t.allele(i, k, 1), y = t.allele(i, k, 2);
        // Works the same for individuals and the unknown row. A child with alleles 1 and 2, of
        // parents (1, 1) and (1, 2), gets 1 * 0.5 + 0 * 0.5 = 0.5 at this locus.
        product *= tp[x] * tq[y] + tp[y] * tq[x];
        if (x == y) product /= 2;
        // No later locus can raise a product of 0, and most impossible pairs are settled early
        // this way.
        if (product == 0) break;
    }
    return product;
}

LikListList parent_pair_lists(const frequency_list_list& tables, const dna_type& t,
                              WorkerPool* pool) {
    const int32_t n = t.individual_count;
    // The references first, in individual order, so the error named is the
    // first one whatever the threads.
    RealArray reference(static_cast<size_t>(n) + 1, 0.0);
    for (int32_t i = 1; i <= n; ++i) reference[i] = reference_likelihood(tables, t, i);

    LikListList lists(static_cast<size_t>(n) + 1);
    for_each_individual(pool, n,
                        [&](int32_t i) { lists[i] = individual_list(tables, t, i, reference[i]); });
    return lists;
}

void sort_parent_pairs(LikList& list) {
    // A stable sort gives exactly what exchanging neighbours with a smaller
    // ratio in front gives, without its square cost on long lists.
    const int32_t n = high(list.pairs);
    if (n < 2) return;
    IntegerArray order(static_cast<size_t>(n));
    // Sorts entry numbers instead of the entries, so that pairs and ratios are rearranged alike.
    // They start at 1 to leave out the filler in slot 0, which the new list brings along itself.
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return list.ratios[a] > list.ratios[b]; });
    LikList sorted;
    sorted.pairs.reserve(static_cast<size_t>(n) + 1);
    sorted.ratios.reserve(static_cast<size_t>(n) + 1);
    for (int32_t e : order) {
        sorted.pairs.push_back(list.pairs[e]);
        sorted.ratios.push_back(list.ratios[e]);
    }
    list = std::move(sorted);
}

}  // namespace tarnwell
