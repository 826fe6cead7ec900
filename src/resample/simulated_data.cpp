/*
 * Produces one trial's data set together with the partition an estimate is later compared with.
 * Labels read from the chart are turned into groups, and selection sampling thins those groups
 * into a renumbered sample. On the other path, family numbers become parent numbers, parents are
 * drawn from allele weights, and offspring inherit from them. Tables and partitions are one-based
 * with slot 0 as a placeholder, and member numbers double as row numbers. The order of draws is
 * part of the result, so reordering loops changes what a given seed yields.
 */
#include "resample/simulated_data.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/errors.h"
#include "shell/grid_model.h"
#include "shell/panel_model.h"
#include "shell/tokens.h"

namespace tarnwell {

namespace {

int64_t member_total(const partition_type& p) {
    int64_t total = 0;
    for (int32_t g = 1; g <= high(p); ++g) total += high(p[g].members);
    return total;
}

// Weights stay unnormalised, because draw_allele scales by their sum: three Zipf alleles get 1,
// 0.5 and 0.333. Negative counts are treated as 0.
frequency_list frequencies_of(int32_t loci, int32_t alleles, bool zipf) {
    loci = std::max(loci, 0);
    alleles = std::max(alleles, 0);
    frequency_list f(static_cast<size_t>(loci) + 1);
    for (int32_t l = 1; l <= loci; ++l) {
        frequency_type& w = f[l];
        w.assign(static_cast<size_t>(alleles) + 1, 1.0);
        w[0] = 0.0;
        if (zipf)
            for (int32_t k = 1; k <= alleles; ++k) w[k] = 1.0 / k;
    }
    return f;
}

}  // namespace

partition_type partition_by_labels(const PanelModel& panel, const GridModel& chart, int32_t n) {
    const int32_t first = str_to_int(panel.text(Opt::GroupLabelsInColumnsFrom));
    const int32_t last = str_to_int(panel.text(Opt::GroupLabelsInColumnsTo));
    const int32_t r0 = str_to_int(panel.text(Opt::GenotypesInRowsFrom));
    const auto cells = chart.snapshot();
    const int64_t rows = static_cast<int64_t>(cells.size()) - 1;
    // Last grid row needed, in 64 bits so a large start row cannot overflow: start 2 with 10
    // individuals needs row 11.
    const int64_t r1 = static_cast<int64_t>(r0) + n - 1;
    if (n > 0 && r1 > rows)
        throw UserError("Group labels are needed for rows " + std::to_string(r0) + " to " +
                        std::to_string(r1) + ", but the Genotype Chart has " +
                        std::to_string(rows) + " rows");

    // Columns outside the grid add the same "_" to every label: they change
    // no grouping, so they are not walked.
    const int64_t cols = cells.empty() ? 0 : static_cast<int64_t>(cells[0].size());
    const int64_t lo = std::max<int64_t>(first, 0);
    const int64_t hi = std::min<int64_t>(last, cols - 1);

    partition_type groups(1);
    std::unordered_map<std::string, int32_t> group_of;
    std::string label;
    for (int32_t i = 1; i <= n; ++i) {
        const int64_t row = static_cast<int64_t>(r0) + i - 1;
        label.clear();
        for (int64_t c = lo; c <= hi; ++c) {
            // The separator keeps cell boundaries in the label: cells 1 and 23 give _1_23, while
            // 12 and 3 give _12_3. With no column to walk, the label stays empty and all
            // individuals share one group.
            label += '_';
            label += trim(snapshot_cell(cells, c, row));
        }
        // The number offered is the slot emplace_back fills next; for a known label it is ignored
        // and the earlier number is used.
        auto [it, added] = group_of.try_emplace(label, high(groups) + 1);
        if (added) groups.emplace_back();
        groups[it->second].members.push_back(i);
    }
    return groups;
}

frequency_list uniform_frequencies(int32_t loci, int32_t alleles) {
    return frequencies_of(loci, alleles, false);
}

frequency_list zipf_frequencies(int32_t loci, int32_t alleles) {
    return frequencies_of(loci, alleles, true);
}

// Walks the running sum until it passes u. With weights 1, 0.5, 0.333 and a fraction of 0.7, u is
// 1.283; the sums 1 and 1.5 make the result allele 2. The strict comparison keeps a zero weight
// from being picked inside the loop.
int32_t draw_allele(Random& random, const frequency_type& weights) {
    const int32_t k_max = high(weights);
    if (k_max == 0) return 0;
    double total = 0;
    for (int32_t k = 1; k <= k_max; ++k) total += weights[k];
    const double u = random.random_fraction() * total;
    double running = 0;
    for (int32_t k = 1; k <= k_max; ++k) {
        running += weights[k];
        if (running > u) return k;
    }
    // Reached when no running sum exceeds u, for instance when all weights are 0.
    return k_max;
}

// Takes each individual with probability s / remaining, the places still open over the individuals
// not yet passed. For 2 out of 5 the first has chance 2/5, the next 1/4 if it was taken and 2/4 if
// not. When s equals remaining, a fraction below 1 takes everyone left. truth must not be the same
// object as labels, since it is cleared first.
void sample_from_chart(Random& random, int32_t sample_size, const dna_type& chart,
                       const partition_type& labels, dna_type& sample, partition_type& truth) {
    const int64_t total = member_total(labels);
    // A sample larger than the chart would hold rows no individual fills.
    if (sample_size < 1 || sample_size > total)
        throw UserError("N Indiv in Sample must be between 1 and " + std::to_string(total) +
                        ", the number of individuals in the Genotype Chart");

    truth.assign(1, partitionunit{});
    int32_t s = sample_size;
    int64_t remaining = total;
    for (int32_t g = 1; g <= high(labels) && s > 0; ++g) {
        partitionunit taken;
        const arctype& members = labels[g].members;
        for (int32_t j = 1; j <= high(members) && s > 0; ++j) {
            const double u = random.random_fraction();
            if (u < static_cast<double>(s) / static_cast<double>(remaining)) {
                taken.members.push_back(members[j]);
                --s;
            }
            --remaining;
        }
        // Groups that lost all their members are dropped, so truth holds no empty group.
        if (high(taken.members) > 0) truth.push_back(std::move(taken));
    }

    sample.individual_count = sample_size;
    sample.locus_count = chart.locus_count;
    sample.table.assign(1, IntegerArray(2 * static_cast<size_t>(chart.locus_count) + 1, 0));
    sample.table.reserve(static_cast<size_t>(sample_size) + 1);
    int32_t next = 0;
    for (int32_t g = 1; g <= high(truth); ++g) {
        arctype& members = truth[g].members;
        for (int32_t j = 1; j <= high(members); ++j) {
            // Until here members[j] is a chart row, so the copy must come before the renumbering.
            // Groups {2, 5} and {3} become {1, 2} and {3}, matching the order in which rows are
            // appended.
            sample.table.push_back(chart.table[members[j]]);
            members[j] = ++next;
        }
    }
    rebuild_genotype_index(sample);
}

// Numbers run family by family, the shared parent before the own parents. Families 1, 1, 3 give
// pairs (1,2), (1,3) and (5,6), with 4 going to the empty family 2, and 6 is returned.
int32_t number_parents(const IntegerArray& families, PairArray& parents) {
    const int32_t groups = high(families);
    int32_t largest = 0;
    for (int32_t g = 1; g <= groups; ++g) largest = std::max(largest, families[g]);
    std::vector<IntegerArray> of_family(static_cast<size_t>(largest) + 1);
    for (int32_t g = 1; g <= groups; ++g)
        if (families[g] >= 1) of_family[families[g]].push_back(g);

    parents.assign(static_cast<size_t>(groups) + 1, Pair{});
    int32_t counter = 0;
    for (int32_t h = 1; h <= largest; ++h) {
        const int32_t shared = ++counter;
        for (int32_t g : of_family[h]) parents[g] = Pair{shared, ++counter};
    }
    return counter;
}

// Needs a families entry for each group, and member numbers that run from 1 to the member total,
// because they index the offspring rows. Parents are drawn completely before the first offspring.
void simulate_families(Random& random, const frequency_list& frequencies,
                       const partition_type& groups, const IntegerArray& families,
                       dna_type& offspring, dna_type& parents) {
    const int32_t loci = high(frequencies);
    PairArray parent_of;
    const int32_t parent_count = number_parents(families, parent_of);

    size_table(parents, parent_count, loci);
    for (int32_t p = 1; p <= parent_count; ++p) {
        IntegerArray& row = parents.table[p];
        for (int32_t l = 1; l <= loci; ++l) {
            row[2 * l - 1] = draw_allele(random, frequencies[l]);
            row[2 * l] = draw_allele(random, frequencies[l]);
        }
    }
    rebuild_genotype_index(parents);

    size_table(offspring, static_cast<int32_t>(member_total(groups)), loci);
    for (int32_t g = 1; g <= high(groups); ++g) {
        const IntegerArray& first = parents.table[parent_of[g].first];
        const IntegerArray& second = parents.table[parent_of[g].second];
        const arctype& members = groups[g].members;
        for (int32_t l = 1; l <= loci; ++l)
            for (int32_t j = 1; j <= high(members); ++j) {
                // One draw per parent picks either of its two alleles evenly: parents 3/5 and 2/7
                // give 3 or 5 with 2 or 7.
                int32_t a = random.random_fraction() < 0.5 ? first[2 * l - 1] : first[2 * l];
                int32_t b = random.random_fraction() < 0.5 ? second[2 * l - 1] : second[2 * l];
                order_pair(a, b);
                IntegerArray& row = offspring.table[members[j]];
                row[2 * l - 1] = a;
                row[2 * l] = b;
            }
    }
    rebuild_genotype_index(offspring);
}

void draw_simulated_data(Random& random, const SimulationInputs& in, SimulatedData& out) {
    out = SimulatedData{};
    out.families = new_list();
    if (in.simulation_type == SimulationType::SampleFromChart) {
        const int32_t sample_size = in.sample_size.get();
        sample_from_chart(random, sample_size, in.chart, in.labels, out.table, out.truth);
        return;
    }
    // Copied rather than moved, because the inputs serve each trial of the run.
    out.truth = in.groups.groups;
    out.families = in.groups.families;
    simulate_families(random, in.frequencies, out.truth, out.families, out.table, out.parents);
}

}  // namespace tarnwell
