// Data sets whose true partition is known, for the simulation tasks: a sample
// of the Genotype Chart's individuals, or families drawn from allele
// frequencies. Every draw comes from the generator passed in, in a fixed
// order, so a seeded run repeats exactly.
#pragma once
#include <cstdint>
#include <string>

#include "charts/allele_table.h"
#include "charts/genotype_table.h"
#include "partition/random.h"
#include "shell/job_options.h"
#include "shell/types.h"
#include "sibgroups/group_records.h"

namespace tarnwell {

class GridModel;
class PanelModel;

// The individuals 1..n of the chart's genotype table grouped by their group
// labels ("Group labels in columns:"), groups in order of first appearance.
// Individual i is labelled from its own grid row (first genotype row + i - 1).
// Throws UserError when the chart has fewer rows than that needs.
partition_type partition_by_labels(const PanelModel& panel, const GridModel& chart, int32_t n);

// L loci of A weights each: all 1.0, or 1/k for allele k.
frequency_list uniform_frequencies(int32_t loci, int32_t alleles);
frequency_list zipf_frequencies(int32_t loci, int32_t alleles);

// An allele code 1..K drawn with probability proportional to its weight;
// 0, without a draw, for a locus with no weights.
int32_t draw_allele(Random& random, const frequency_type& weights);

// Selection sampling of sample_size individuals that keeps the label groups;
// sample rows are copies of the chart's rows, renumbered 1..sample_size in
// group order. Throws UserError, before any draw, unless
// 1 <= sample_size <= the members of labels.
void sample_from_chart(Random& random, int32_t sample_size, const dna_type& chart,
                       const partition_type& labels, dna_type& sample, partition_type& truth);

// Parent numbers of each group [g] = (shared parent, own parent), one-based.
// Returns the number of parents; a family number without groups still takes
// its shared parent's number.
int32_t number_parents(const IntegerArray& families, PairArray& parents);

// Two parents per group, a shared one per family; offspring drawn allele by
// allele from them. Offspring rows are the members' numbers.
void simulate_families(Random& random, const frequency_list& frequencies,
                       const partition_type& groups, const IntegerArray& families,
                       dna_type& offspring, dna_type& parents);

// What every trial of one task run draws from, read once from the panel.
struct SimulationInputs {
    SimulationType simulation_type = SimulationType::Uniform;
    // Item 1: the chart's table, its label partition and the sample size
    // (its conversion error raised per trial).
    dna_type chart;
    partition_type labels;
    IntOption sample_size = "10";
    // Items 2 to 4: the true partition with its family numbers, and the
    // weights of each locus (item 2: position k in the locus's list is allele k).
    GroupSizePartition groups;
    frequency_list frequencies;
};

struct SimulatedData {
    dna_type table;         // the trial's data set, index built
    partition_type truth;   // its true partition
    IntegerArray families;  // one per true group; no entries for item 1
    dna_type parents;       // one row per parent; empty for item 1
};

// One trial's data set into out (cleared first).
void draw_simulated_data(Random& random, const SimulationInputs& in, SimulatedData& out);

}  // namespace tarnwell
