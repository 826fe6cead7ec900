/*
 * Tests the making of simulated data sets, either by sampling individuals from a genotype chart or
 * by breeding sibling groups from randomly drawn parents. The helpers fill a Workspace as a user
 * would, prepare_simulation turns it into inputs, and draw_simulated_data produces the table, the
 * true partition and, for bred families, the parents. A copy of the generator taken before drawing
 * is replayed by hand to confirm the values and the order of draws. Index 0 is unused in the
 * lists, so the groups, individuals, loci and alleles count from 1.
 */
#include "resample/simulated_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "shell/errors.h"
#include "jobs/simulation_task.h"
#include "test_support.h"

namespace tarnwell {
namespace {

// Multiplier of the generator step that seed_before inverts: new seed = seed * kMultiplier + 1,
// modulo 2^32.
constexpr uint32_t kMultiplier = 134775813u;

// The seed whose next random_fraction is raw / 2^32.
uint32_t seed_before(uint32_t raw) {
    uint32_t inverse = kMultiplier;  // Newton's iteration for the inverse mod 2^32
    // Each round doubles the number of correct low bits. An odd number squared is 1 modulo 8, so
    // the start has 3 correct bits, then 6, 12, 24 and 48; five rounds are more than the 32 bits
    // need.
    for (int i = 0; i < 5; ++i) inverse *= 2u - kMultiplier * inverse;
    // Undoes the step: multiplying this seed by kMultiplier and adding 1 gives raw again.
    return (raw - 1u) * inverse;
}

// How many draws took the generator from before to after.
int draws_between(Random before, const Random& after) {
    // The first generator is passed by value, so stepping it leaves the caller's copy alone.
    for (int n = 0; n < 1000000; ++n) {
        if (before.random_seed == after.random_seed) return n;
        before.advance_seed();
    }
    return -1;
}

// Cells are addressed column first, then row, both from 1. Rows may differ in length; cells beyond
// the end of a short row are left as they were.
void fill(GridModel& g, const std::vector<std::vector<std::string>>& rows, int first_row = 1) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            g.set_cell(static_cast<int>(c) + 1, static_cast<int>(r) + first_row, rows[r][c]);
}

void set_range(Workspace& ws, Opt from, Opt to, int a, int b) {
    ws.panel.set_text(from, std::to_string(a));
    ws.panel.set_text(to, std::to_string(b));
}

std::vector<std::vector<int32_t>> groups_of(const partition_type& p) {
    std::vector<std::vector<int32_t>> out;
    // Skips the unused element 0, so expected groups can be written as plain lists.
    for (int32_t g = 1; g <= high(p); ++g)
        out.emplace_back(p[g].members.begin() + 1, p[g].members.end());
    return out;
}

// Every genotype of the table is found again through its index.
void expect_index_built(const dna_type& t) {
    // The assertion ends this helper, not the calling test, but it keeps the loops from indexing
    // past a list of the wrong length.
    ASSERT_EQ(high(t.genotype_of_individual), t.individual_count);
    for (int32_t i = 1; i <= t.individual_count; ++i)
        for (int32_t k = 1; k <= t.locus_count; ++k) {
            const Pair& p = t.genotype_list[k][t.genotype_of_individual[i][k]];
            // The indexed pair has its smaller allele first, whatever order the table uses. That
            // is why the check also fits parents, whose alleles stay unsorted.
            EXPECT_EQ(p, (Pair{std::min(t.allele(i, k, 1), t.allele(i, k, 2)),
                               std::max(t.allele(i, k, 1), t.allele(i, k, 2))}));
        }
}

// Genotype Chart with five individuals at two loci (columns 1..4), group
// labels in column 5: A B A C B.
void five_individual_chart(Workspace& ws) {
    // No allele value occurs twice, so a sampled row can be traced to the one chart row it came
    // from.
    fill(ws.genotype_chart, {{"1", "11", "21", "31", "A"},
                             {"2", "12", "22", "32", "B"},
                             {"3", "13", "23", "33", "A"},
                             {"4", "14", "24", "34", "C"},
                             {"5", "15", "25", "35", "B"}});
    set_range(ws, Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo, 1, 4);
    set_range(ws, Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo, 1, 5);
    set_range(ws, Opt::GroupLabelsInColumnsFrom, Opt::GroupLabelsInColumnsTo, 5, 5);
    ws.panel.set_choice(Opt::SimulationType, 0);
}

// Sibling Group Sizes rows (N 2, Gr1 3, Gr2 2) and (N 1, Gr1 4).
void two_row_sizes(Workspace& ws) {
    // The first column says how many families have the group sizes that follow: two families with
    // groups of 3 and 2, and one with a group of 4. This makes 5 groups and 2 * 5 + 4 = 14
    // individuals.
    fill(ws.sibling_group_sizes, {{"2", "3", "2"}, {"1", "4"}});
}

TEST(SimulatedFrequencies, UniformWeightsOneAndZipfOneOverK) {
    const frequency_list u = uniform_frequencies(2, 3);
    ASSERT_EQ(high(u), 2);
    // The weights are relative and need not sum to 1; element 0 is a filler.
    EXPECT_EQ(u[2], (frequency_type{0, 1, 1, 1}));

    const frequency_list z = zipf_frequencies(6, 8);
    ASSERT_EQ(high(z), 6);
    ASSERT_EQ(high(z[6]), 8);
    double total = 0;
    for (int k = 1; k <= 8; ++k) total += z[6][k];
    // The weights 1, 1/2, ... 1/8 sum to about 2.7179, so allele 1 has the share 1 / 2.7179 =
    // 0.3679 and allele 8 has 0.125 / 2.7179 = 0.0460.
    EXPECT_NEAR(z[6][1] / total, 0.3679, 5e-5);
    EXPECT_NEAR(z[6][8] / total, 0.0460, 5e-5);
    EXPECT_EQ(z[1][4], 0.25);
}

TEST(DrawAllele, FirstRunningSumStrictlyAboveTheScaledFraction) {
    struct Case {
        frequency_type weights;
        uint32_t raw;  // the draw is raw / 2^32
        int32_t allele;
    } cases[] = {
        {{0, 0, 0, 5}, 0u, 3},       {{0, 0, 0, 5}, 0x80000000u, 3}, {{0, 0, 0, 5}, 0xFFFFFFFFu, 3},
        {{0, 1, 1}, 0x80000000u, 2},  // u = 1.0 equals the first running sum
        {{0, 1, 1}, 0x7FFFFFFFu, 1}, {{0, 1, 2, 1}, 0x40000000u, 2}, {{0, 1, 2, 1}, 0xC0000000u, 3},
    };
    for (const Case& c : cases) {
        Random r;
        r.random_seed = seed_before(c.raw);
        const Random before = r;
        EXPECT_EQ(draw_allele(r, c.weights), c.allele) << c.raw;
        EXPECT_EQ(draws_between(before, r), 1);
    }
    Random r;
    r.random_seed = 77;
    EXPECT_EQ(draw_allele(r, frequency_type{0}), 0);
    EXPECT_EQ(r.random_seed, 77u);  // no weights, no draw
}

// Families are numbered in turn: each takes one shared parent, then one for each of its groups. In
// the first case family 1 takes parent 1 and its groups take 2 and 3, family 2 takes 4 with 5 and
// 6, and family 3 takes 7 with 8.
TEST(NumberParents, SharedParentPerFamilyThenOwnParentPerGroup) {
    struct Case {
        IntegerArray families;
        std::vector<Pair> parents;
        int32_t count;
    } cases[] = {
        {{0, 1, 1, 2, 2, 3}, {{1, 2}, {1, 3}, {4, 5}, {4, 6}, {7, 8}}, 8},
        // family 2 has no group but still takes parent 3
        {{0, 1, 3}, {{1, 2}, {4, 5}}, 5},
        {{0, 2, 1}, {{3, 4}, {1, 2}}, 4},  // numbered by family, not by group
        {{0}, {}, 0},
    };
    for (const Case& c : cases) {
        PairArray parents;
        EXPECT_EQ(number_parents(c.families, parents), c.count);
        // Element 0 is skipped, so parents must hold that element even when there are no groups.
        EXPECT_EQ(PairArray(parents.begin() + 1, parents.end()), c.parents);
    }
}

TEST(PartitionByLabels, GroupsByExactLabelInOrderOfFirstAppearance) {
    struct Case {
        const char* name;
        int first_col, last_col, first_row;
        std::vector<std::vector<int32_t>> groups;
    } cases[] = {
        {"one column, case-sensitive, trimmed", 5, 5, 1, {{1, 3, 4}, {2}}},
        {"two columns: the separator keeps x|- and -|x apart", 6, 7, 1, {{1, 3}, {2}, {4}}},
        {"last column before first: one group", 6, 5, 1, {{1, 2, 3, 4}}},
        {"columns past the grid label nothing", 9, 12, 1, {{1, 2, 3, 4}}},
        {"individual 1 is the first genotype row", 5, 5, 2, {{1, 4}, {2, 3}}},
    };
    for (const Case& c : cases) {
        Workspace ws;
        // The fifth row is beyond the four individuals unless the range starts at row 2; then the
        // labels read a, A, A, a. In columns 6 and 7 the fourth row is blank in both and forms a
        // group of its own.
        fill(ws.genotype_chart, {{"", "", "", "", "A", "x", ""},
                                 {"", "", "", "", "a", "", "x"},
                                 {"", "", "", "", "A", "x", ""},
                                 {"", "", "", "", " A\t", "", ""},
                                 {"", "", "", "", "a", "x", "x"}});
        set_range(ws, Opt::GroupLabelsInColumnsFrom, Opt::GroupLabelsInColumnsTo, c.first_col,
                  c.last_col);
        set_range(ws, Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo, c.first_row,
                  c.first_row + 3);
        EXPECT_EQ(groups_of(partition_by_labels(ws.panel, ws.genotype_chart, 4)), c.groups) << c.name;
    }
}

TEST(PartitionByLabels, ChartShorterThanTheRowsToLabel) {
    Workspace ws;  // 10 data rows
    set_range(ws, Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo, 3, 14);
    try {
        partition_by_labels(ws.panel, ws.genotype_chart, 12);
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(
            e.what(),
            "Group labels are needed for rows 3 to 14, but the Genotype Chart has 10 rows");
    }
    // The number of rows needed comes from the count passed in, not from the "to" field, which
    // still says 14. Eight individuals from row 3 end at row 10 and just fit.
    EXPECT_EQ(high(partition_by_labels(ws.panel, ws.genotype_chart, 8)), 1);
}

TEST(SampleFromChart, FullSampleTakesEveryoneInLabelGroupOrder) {
    Workspace ws;
    five_individual_chart(ws);
    ws.panel.set_text(Opt::SampleSize, "5");
    const SimulationInputs in = prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads));
    // Groups follow the first appearance of their labels: A in rows 1 and 3, B in rows 2 and 5, C
    // in row 4.
    EXPECT_EQ(groups_of(in.labels), (std::vector<std::vector<int32_t>>{{1, 3}, {2, 5}, {4}}));

    Random r;
    r.set_seed(2024);
    const Random before = r;
    SimulatedData out;
    draw_simulated_data(r, in, out);
    // A full sample still costs one draw per individual, although each is certain to be taken: the
    // chance is 5/5, then 4/4, down to 1/1.
    EXPECT_EQ(draws_between(before, r), 5);
    // Sampled individuals are renumbered in the order taken, so the true groups become runs of
    // consecutive numbers while chart_row keeps the link to the chart.
    EXPECT_EQ(groups_of(out.truth), (std::vector<std::vector<int32_t>>{{1, 2}, {3, 4}, {5}}));
    ASSERT_EQ(out.table.individual_count, 5);
    ASSERT_EQ(out.table.locus_count, 2);
    const int32_t chart_row[] = {0, 1, 3, 2, 5, 4};
    for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(out.table.table[j], in.chart.table[chart_row[j]]);
    expect_index_built(out.table);
    EXPECT_EQ(high(out.families), 0);
    EXPECT_EQ(out.parents.individual_count, 0);
}

TEST(SampleFromChart, PartialSampleIsSelectionSamplingInWalkOrder) {
    Workspace ws;
    five_individual_chart(ws);
    ws.panel.set_text(Opt::SampleSize, "2");
    const SimulationInputs in = prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads));
    const int32_t walk[] = {1, 3, 2, 5, 4};  // groups in order, members in order
    std::set<std::vector<std::vector<int32_t>>> partitions_seen;
    for (int32_t seed : {1, 99, 4711, 123456, 987654321}) {
        Random r;
        r.set_seed(seed);
        Random replay = r;
        SimulatedData out;
        draw_simulated_data(r, in, out);

        std::vector<int32_t> taken;
        int draws = 0;
        // Each individual is taken with chance s / remaining, starting at 2/5. Once as many are
        // needed as remain, the chance is 1, so the sample always fills up. The loop ends when s
        // reaches 0, and later individuals cost no draw.
        for (int32_t j = 0, s = 2, remaining = 5; j < 5 && s > 0; ++j, --remaining, ++draws)
            if (replay.random_fraction() < static_cast<double>(s) / remaining) {
                taken.push_back(walk[j]);
                --s;
            }
        EXPECT_EQ(draws_between(Random{static_cast<uint32_t>(seed)}, r), draws) << seed;
        ASSERT_EQ(out.table.individual_count, 2);
        for (int32_t j = 1; j <= 2; ++j)
            EXPECT_EQ(out.table.table[j], in.chart.table[taken[j - 1]]) << seed;
        // Two taken from one label group form one true group.
        const int label_of[] = {0, 1, 2, 1, 3, 2};
        const auto truth = label_of[taken[0]] == label_of[taken[1]]
                               ? std::vector<std::vector<int32_t>>{{1, 2}}
                               : std::vector<std::vector<int32_t>>{{1}, {2}};
        EXPECT_EQ(groups_of(out.truth), truth) << seed;
        partitions_seen.insert(truth);
    }
    // The five seeds have to produce both outcomes, a shared group and two separate ones;
    // otherwise one branch above would go untested.
    EXPECT_EQ(partitions_seen.size(), 2u);
}

TEST(SampleFromChart, SampleSizeOutsideTheChartStopsBeforeAnyDraw) {
    const char* kMessage =
        "N Indiv in Sample must be between 1 and 5, the number of individuals in the Genotype "
        "Chart";
    for (const char* size : {"0", "-2", "6", "2000000000"}) {
        Workspace ws;
        five_individual_chart(ws);
        ws.panel.set_text(Opt::SampleSize, size);
        const SimulationInputs in = prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads));  // converted per trial, not here
        Random r;
        r.set_seed(5);
        SimulatedData out;
        try {
            draw_simulated_data(r, in, out);
            ADD_FAILURE() << size << ": no error";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), kMessage) << size;
        }
        // The unchanged seed shows that the size is checked before the generator is used.
        EXPECT_EQ(r.random_seed, 5u) << size;
    }
    Workspace ws;
    five_individual_chart(ws);
    ws.panel.set_text(Opt::SampleSize, "ten");
    const SimulationInputs in = prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads));
    Random r;
    SimulatedData out;
    // Text that is not a number raises a different error from a number out of range, and it too
    // appears at drawing time, not in prepare_simulation.
    EXPECT_THROW(draw_simulated_data(r, in, out), EConvertError);
}

TEST(PrepareSimulation, ReadsTheSourcesOfItsType) {
    // Items 3 and 4 read "Number of Loci" and "Alleles per Locus".
    for (int choice : {2, 3}) {
        Workspace ws;
        two_row_sizes(ws);
        ws.panel.set_choice(Opt::SimulationType, choice);
        ws.panel.set_text(Opt::NumberOfLoci, "4");
        ws.panel.set_text(Opt::AllelesPerLocus, "5");
        const SimulationInputs in = prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads));
        // The panel counts its choices from 0, while the simulation type counts from 1.
        EXPECT_EQ(static_cast<int>(in.simulation_type), choice + 1);
        EXPECT_EQ(in.frequencies, choice == 2 ? uniform_frequencies(4, 5) : zipf_frequencies(4, 5));
        EXPECT_EQ(in.groups.individual_count, 14);
        EXPECT_EQ(in.groups.families, (IntegerArray{0, 1, 1, 2, 2, 3}));
    }
    // The grid is read before the fields, whose texts must be integers.
    Workspace ws;
    // Both the grid and this field are wrong here. The grid error must appear first, and the
    // conversion error once the grid is filled.
    ws.panel.set_text(Opt::NumberOfLoci, "six");
    try {
        prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads));
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Invalid partition in Sibling Group Sizes grid");
    }
    two_row_sizes(ws);
    EXPECT_THROW(prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads)), EConvertError);
    // Item 2 checks the Allele Chart.
    ws.panel.set_choice(Opt::SimulationType, 1);
    try {
        prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads));
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Invalid row specifications for Allele Chart");
    }
}

TEST(SimulateFamilies, DrawOrderParentsFirstThenOffspringGroupLocusMember) {
    Workspace ws;  // item 3, 6 loci, 8 alleles
    two_row_sizes(ws);
    const SimulationInputs in = prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads));
    Random r;
    r.set_seed(31337);
    Random replay = r;
    const Random before = r;
    SimulatedData out;
    draw_simulated_data(r, in, out);

    // 8 parents and 14 offspring, two draws each per locus.
    EXPECT_EQ(draws_between(before, r), 2 * 8 * 6 + 2 * 14 * 6);
    EXPECT_EQ(groups_of(out.truth), groups_of(in.groups.groups));
    EXPECT_EQ(out.families, (IntegerArray{0, 1, 1, 2, 2, 3}));

    ASSERT_EQ(out.parents.individual_count, 8);
    bool unordered_parent = false;
    // The parents are complete before any offspring is drawn, so this replay has to run ahead of
    // the one below.
    for (int32_t p = 1; p <= 8; ++p)
        for (int32_t l = 1; l <= 6; ++l) {
            EXPECT_EQ(out.parents.allele(p, l, 1), draw_allele(replay, in.frequencies[l]));
            EXPECT_EQ(out.parents.allele(p, l, 2), draw_allele(replay, in.frequencies[l]));
            unordered_parent |= out.parents.allele(p, l, 1) > out.parents.allele(p, l, 2);
        }
    EXPECT_TRUE(unordered_parent);  // parents keep the order of the draw

    // Parents by group number. Groups 1 and 2 share parent 1 and groups 3 and 4 share parent 4, so
    // members of two groups in a family are half siblings.
    const Pair parents_of[] = {{}, {1, 2}, {1, 3}, {4, 5}, {4, 6}, {7, 8}};
    ASSERT_EQ(out.table.individual_count, 14);
    // Locus is outside member here: a whole group is drawn at one locus before the next locus
    // begins. Swapping the two loops would use the same number of draws but give other genotypes.
    for (int32_t g = 1; g <= 5; ++g)
        for (int32_t l = 1; l <= 6; ++l)
            for (int32_t j = 1; j <= high(out.truth[g].members); ++j) {
                const int32_t i = out.truth[g].members[j];
                const int pick1 = replay.random_fraction() < 0.5 ? 1 : 2;
                const int pick2 = replay.random_fraction() < 0.5 ? 1 : 2;
                const int32_t a = out.parents.allele(parents_of[g].first, l, pick1);
                const int32_t b = out.parents.allele(parents_of[g].second, l, pick2);
                // Offspring are stored with the smaller allele first, so the table does not reveal
                // which parent gave which allele.
                EXPECT_EQ(out.table.allele(i, l, 1), std::min(a, b));
                EXPECT_EQ(out.table.allele(i, l, 2), std::max(a, b));
            }
    expect_index_built(out.table);
    expect_index_built(out.parents);
}

TEST(SimulateFamilies, OneAllelePerLocusGivesHomozygotesForAlleleOne) {
    Workspace ws;
    two_row_sizes(ws);
    ws.panel.set_text(Opt::NumberOfLoci, "3");
    ws.panel.set_text(Opt::AllelesPerLocus, "1");
    const SimulationInputs in = prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads));
    Random r;
    r.set_seed(8);
    SimulatedData out;
    draw_simulated_data(r, in, out);
    for (const dna_type* t : {&out.table, &out.parents})
        for (int32_t i = 1; i <= t->individual_count; ++i)
            EXPECT_EQ(t->table[i], (IntegerArray{0, 1, 1, 1, 1, 1, 1}));
}

TEST(SimulateFamilies, AlleleChartCodesArePositionsInTheLocusList) {
    Workspace ws;
    two_row_sizes(ws);
    ws.panel.set_choice(Opt::SimulationType, 1);
    // The blank cell in the second row is left out of the list, so the third column becomes allele
    // 2 there, not 3.
    fill(ws.allele_chart, {{"0.2", "0.3", "0.5"}, {"0.5", "", "0.5"}});
    set_range(ws, Opt::LociInRowsFrom, Opt::LociInRowsTo, 1, 2);
    set_range(ws, Opt::AlleleFreqInColumnsFrom, Opt::AlleleFreqInColumnsTo, 1, 3);
    const SimulationInputs in = prepare_simulation(ws, read_job_options(ws.panel, ws.limits, ws.threads));
    std::set<int32_t> codes[3];
    Random r;
    r.set_seed(42);
    // Twenty trials with 22 individuals each give the rarest allele, at 0.2, ample chance to
    // appear; the sets must match exactly.
    for (int trial = 0; trial < 20; ++trial) {
        SimulatedData out;
        draw_simulated_data(r, in, out);
        for (const dna_type* t : {&out.table, &out.parents})
            for (int32_t i = 1; i <= t->individual_count; ++i)
                for (int32_t l = 1; l <= 2; ++l)
                    for (int which : {1, 2}) codes[l].insert(t->allele(i, l, which));
    }
    EXPECT_EQ(codes[1], (std::set<int32_t>{1, 2, 3}));
    EXPECT_EQ(codes[2], (std::set<int32_t>{1, 2}));
}

}  // namespace
}  // namespace tarnwell
