#include "partition/likelihood_refine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "partition/partition_distance.h"
#include "resample/simulated_data.h"
#include "shell/errors.h"
#include "shell/worker_pool.h"
#include "sibgroups/estimator_context.h"
#include "table_fixture.h"

namespace tarnwell {
namespace {

using testing_tables::make_table;

arctype members(std::initializer_list<int32_t> m) {
    arctype a = new_list();
    a.insert(a.end(), m.begin(), m.end());
    return a;
}

partition_type groups(std::initializer_list<std::initializer_list<int32_t>> gs) {
    partition_type p(1);
    for (auto g : gs) {
        partitionunit u;
        u.members = members(g);
        p.push_back(u);
    }
    return p;
}

TEST(FamilyLikelihood, WorkedByHandOnOneLocus) {
    // Alleles 1, 2, 3 each a third of the sample; the family {1, 2} sees only
    // 1 and 2, so allele 3 is the other class of its parents.
    const dna_type t = make_table({{{1, 2}}, {{1, 2}}, {{3, 3}}});
    const LikelihoodData exact = likelihood_data(t, {}, 0.0L);
    // Two full sibs both 1/2: 1/4 (2 p q)^2 + 1/2 p q (p + q) + 1/4 (2 p q), p = q = 1/3.
    EXPECT_NEAR(static_cast<double>(family_locus_likelihood(exact, members({1, 2}), 1)), 17.0 / 162.0, 1e-15);
    // One individual: its genotype's population frequency, whatever the error rate.
    const LikelihoodData noisy = likelihood_data(t, {}, 0.05L);
    EXPECT_NEAR(static_cast<double>(family_locus_likelihood(noisy, members({1}), 1)), 2.0 / 9.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(family_locus_likelihood(noisy, members({3}), 1)), 1.0 / 9.0, 1e-15);

    // With errors, the pair's genotype probabilities mix the Mendelian 1/4,
    // 1/2, 1 with the population's 2pq: two alleles at 1/2, so no other class.
    const dna_type u = make_table({{{1, 2}}, {{1, 2}}});
    const long double e = 0.01L, keep = (1 - e) * (1 - e), wrong = (1 - keep) * 0.5L;
    auto pr = [&](long double mendel) { return keep * mendel + wrong; };
    // Parents 11 12 22 with 1/4 1/2 1/4; ordered pairs, each child 12.
    const long double want = 2 * 0.25L * 0.5L * pr(0.5L) * pr(0.5L) + 2 * 0.25L * 0.25L * pr(1) * pr(1) +
                             0.5L * 0.5L * pr(0.5L) * pr(0.5L) + 2 * 0.5L * 0.25L * pr(0.5L) * pr(0.5L) +
                             2 * 0.25L * 0.25L * pr(0) * pr(0);
    EXPECT_NEAR(static_cast<double>(family_locus_likelihood(likelihood_data(u, {}, e), members({1, 2}), 1)),
                static_cast<double>(want), 1e-15);
}

TEST(FamilyLikelihood, MissingGenotypesAndExclusions) {
    CompatOptions mv;
    mv.missing_mode = true;
    mv.code = 999;
    const dna_type t = make_table({{{1, 1}, {5, 6}}, {{2, 2}, {999, 999}}, {{3, 3}, {5, 999}}, {{1, 2}, {6, 6}}});
    const LikelihoodData d = likelihood_data(t, mv, 0.01L);
    // A missing genotype, or one with a missing allele, contributes 1.
    EXPECT_EQ(family_locus_likelihood(d, members({2, 3}), 2), 1.0L);
    EXPECT_EQ(family_locus_likelihood(d, members({1, 2, 3}), 2), family_locus_likelihood(d, members({1}), 2));
    EXPECT_EQ(family_log_likelihood(d, members({2})), std::log(family_locus_likelihood(d, members({2}), 1)));
    // 11, 22, 33 come from no pair of parents: impossible without errors,
    // possible with them.
    EXPECT_EQ(family_locus_likelihood(likelihood_data(t, mv, 0.0L), members({1, 2, 3}), 1), 0.0L);
    EXPECT_GT(family_locus_likelihood(d, members({1, 2, 3}), 1), 0.0L);
    EXPECT_FALSE(d.loci_exclude_nothing());
    EXPECT_THROW(likelihood_data(t, mv, 1.0L), UserError);
}

TEST(FamilyLikelihood, OneMoreChildOrFamilyFromTheParentPairsAsFromScratch) {
    // Locus 1: the family {1, 2, 3} sees 1, 2 and 3 of six alleles; locus 2
    // has two alleles only, both seen, so no other class; locus 3 is missing
    // for the family.
    CompatOptions mv;
    mv.missing_mode = true;
    mv.code = 999;
    const dna_type t = make_table({{{1, 2}, {7, 8}, {999, 999}},
                                   {{1, 3}, {7, 7}, {999, 999}},
                                   {{2, 2}, {8, 8}, {999, 999}},
                                   {{1, 2}, {7, 8}, {4, 5}},   // 4: both seen
                                   {{1, 4}, {7, 8}, {4, 4}},   // 5: one allele new
                                   {{4, 5}, {8, 8}, {5, 6}},   // 6: two new
                                   {{6, 6}, {7, 7}, {6, 6}},   // 7: homozygous new
                                   {{5, 6}, {7, 8}, {999, 999}}});  // 8: missing at locus 3
    const arctype family = members({1, 2, 3});
    AlleleFrequencyTable chart;
    chart.codes = {{}, {0, 1, 2, 3, 4, 5, 6}, {0, 7, 8}, {0, 4, 5, 6}};
    // Frequencies summing past 1 at locus 1: the seen alleles leave no other class.
    chart.frequencies = {{}, {0, 0.4, 0.3, 0.3, 0.1, 0.05, 0.05}, {0, 0.6, 0.4}, {0, 0.2, 0.3, 0.5}};
    for (long double e : {0.0L, 0.01L, 0.2L})
        for (const AlleleFrequencyTable* c : {static_cast<const AlleleFrequencyTable*>(nullptr), static_cast<const AlleleFrequencyTable*>(&chart)}) {
            const LikelihoodData d = likelihood_data(t, mv, e, c);
            for (int32_t child = 4; child <= 8; ++child)
                for (int32_t l = 1; l <= 3; ++l) {
                    SCOPED_TRACE(testing::Message() << "e " << static_cast<double>(e) << " chart " << (c != nullptr)
                                                    << " child " << child << " locus " << l);
                    arctype all = family;
                    all.push_back(child);
                    const long double want = family_locus_likelihood(d, all, l);
                    EXPECT_NEAR(static_cast<double>(family_locus_likelihood_with(d, family, child, l)),
                                static_cast<double>(want), 1e-13 * static_cast<double>(want));
                }
            // Two families as one: the second brings no, one or two new alleles.
            const arctype others[] = {members({4}), members({4, 5}), members({6, 7}), members({5, 6, 8})};
            for (const arctype& other : others)
                for (int32_t l = 1; l <= 3; ++l) {
                    arctype all = family;
                    all.insert(all.end(), other.begin() + 1, other.end());
                    const long double want = family_locus_likelihood(d, all, l);
                    EXPECT_NEAR(static_cast<double>(family_locus_likelihood_merged(d, family, other, l)),
                                static_cast<double>(want), 1e-13 * static_cast<double>(want));
                    EXPECT_NEAR(static_cast<double>(family_locus_likelihood_merged(d, other, family, l)),
                                static_cast<double>(want), 1e-13 * static_cast<double>(want));
                }
        }
}

// Families of six drawn from ten loci of ten equally frequent alleles.
struct Simulated {
    dna_type table;
    partition_type truth;
};

Simulated simulate(int32_t families, int32_t size, int32_t loci, int32_t alleles, uint32_t seed,
                   bool shared_mothers = false) {
    Random random;
    random.random_seed = seed;
    Simulated s;
    s.truth = partition_type(1);
    IntegerArray family_of = new_list();
    int32_t next = 1;
    for (int32_t g = 1; g <= families; ++g) {
        partitionunit u;
        for (int32_t k = 0; k < size; ++k) u.members.push_back(next++);
        s.truth.push_back(u);
        family_of.push_back(shared_mothers ? (g + 1) / 2 : g);
    }
    dna_type parents;
    simulate_families(random, uniform_frequencies(loci, alleles), s.truth, family_of, s.table, parents);
    return s;
}

// A context of its own pool, without a workspace.
struct Context : EstimatorContext {
    explicit Context(WorkerPool* p) : EstimatorContext(JobOptions{}, 100) { pool = p; }
};

struct StartCase {
    const char* name;
    // Turns the truth into the start.
    partition_type (*spoil)(const partition_type& truth);
    RefineMove::Kind kind;
};

TEST(RefineByLikelihood, FindsTheTruthFromOneWrongStep) {
    const Simulated s = simulate(8, 6, 10, 10, 7);
    const StartCase cases[] = {
        {"one individual in the wrong family",
         [](const partition_type& t) {
             partition_type p = t;
             p[1].members.erase(p[1].members.begin() + 3);  // individual 3
             p[4].members.insert(p[4].members.begin() + 1, 3);
             return p;
         },
         RefineMove::Kind::Move},
        {"a family cut in two",
         [](const partition_type& t) {
             partition_type p = t;
             partitionunit tail;
             tail.members = members({16, 17, 18});
             p[3].members = members({13, 14, 15});
             p.push_back(tail);
             return p;
         },
         RefineMove::Kind::Merge},
        {"two families as one",
         [](const partition_type& t) {
             partition_type p = t;
             p[2].members.insert(p[2].members.end(), p[6].members.begin() + 1, p[6].members.end());
             p.erase(p.begin() + 6);
             return p;
         },
         RefineMove::Kind::Split},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx(nullptr);
        const LikelihoodData d = likelihood_data(s.table, {}, 0.01L);
        partition_type p = c.spoil(s.truth);
        const RefineResult r = refine_by_likelihood(ctx, d, p);
        EXPECT_EQ(partition_distance(s.truth, p), 0);
        ASSERT_FALSE(r.moves.empty());
        EXPECT_EQ(r.moves[0].kind, c.kind);
        EXPECT_FALSE(r.from_clustering);
        EXPECT_GT(r.after, r.before + 2);
        long double sum = 0;
        for (const RefineMove& m : r.moves) {
            EXPECT_GT(m.gain, 2.0L);
            sum += m.gain;
        }
        EXPECT_NEAR(static_cast<double>(r.after - r.before), static_cast<double>(sum), 1e-9);
    }
}

TEST(RefineByLikelihood, LeavesTheTruthAloneAndAGenotypeErrorInItsFamily) {
    Simulated s = simulate(8, 6, 10, 10, 11);
    // Individual 20's first locus read wrong: it fits no family there.
    s.table.allele(20, 1, 1) = 11;
    s.table.allele(20, 1, 2) = 12;
    Context ctx(nullptr);
    const LikelihoodData d = likelihood_data(s.table, {}, 0.01L);
    partition_type p = s.truth;
    const RefineResult r = refine_by_likelihood(ctx, d, p);
    EXPECT_TRUE(r.moves.empty());
    EXPECT_EQ(partition_distance(s.truth, p), 0);
    EXPECT_EQ(r.before, r.after);
    // Taken out as a family of its own, it comes back.
    partition_type q = s.truth;
    q[4].members.erase(std::find(q[4].members.begin() + 1, q[4].members.end(), 20));
    q.push_back(groups({{20}})[1]);
    refine_by_likelihood(ctx, d, q);
    EXPECT_EQ(partition_distance(s.truth, q), 0);
}

TEST(RefineByLikelihood, AMemberReturnsToAFamilyWithErrorsAtManyLoci) {
    Simulated s = simulate(8, 6, 10, 10, 11);
    // Family 2 (individuals 7 to 12) has a misread genotype at each of the
    // loci 1 to 3, so more than four alleles there; individual 9 has one at
    // locus 4 as well and starts alone.
    for (int32_t l = 1; l <= 3; ++l) s.table.allele(6 + 2 * l, l, 1) = s.table.allele(6 + 2 * l, l, 2) = 10 + l;
    s.table.allele(9, 4, 1) = s.table.allele(9, 4, 2) = 14;
    Context ctx(nullptr);
    const LikelihoodData d = likelihood_data(s.table, {}, 0.01L);
    partition_type p = s.truth;
    p[2].members.erase(std::find(p[2].members.begin() + 1, p[2].members.end(), 9));
    p.push_back(groups({{9}})[1]);
    refine_by_likelihood(ctx, d, p);
    EXPECT_EQ(partition_distance(s.truth, p), 0);
}

TEST(RefineByLikelihood, SameResultOnEveryThreadCount) {
    const Simulated s = simulate(20, 5, 8, 6, 3);
    const LikelihoodData d = likelihood_data(s.table, {}, 0.02L);
    // A poor start: families cut in pairs, so there is much to do.
    partition_type start(1);
    for (int32_t i = 1; i <= s.table.individual_count; i += 2) {
        partitionunit u;
        u.members.push_back(i);
        if (i + 1 <= s.table.individual_count) u.members.push_back(i + 1);
        start.push_back(u);
    }
    WorkerPool one(1), four(4), seven(7);
    std::vector<std::string> lines[3];
    partition_type results[3];
    WorkerPool* pools[3] = {&one, &four, &seven};
    for (int k = 0; k < 3; ++k) {
        Context ctx(pools[k]);
        results[k] = start;
        const RefineResult r = refine_by_likelihood(ctx, d, results[k]);
        for (const RefineMove& m : r.moves) lines[k].push_back(refine_move_line(m));
        lines[k].push_back(log_likelihood_text(r.after));
    }
    EXPECT_FALSE(lines[0].size() < 3);
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(lines[k], lines[0]);
        EXPECT_EQ(partition_distance(results[k], results[0]), 0);
    }
}

TEST(RefineByLikelihood, BiallelicLociStartFromThePairwiseClustering) {
    // 200 SNPs; pairs of families share their first parent (maternal half-sibs).
    const Simulated s = simulate(16, 5, 200, 2, 5, true);
    const LikelihoodData d = likelihood_data(s.table, {}, 0.01L);
    ASSERT_TRUE(d.loci_exclude_nothing());
    Context ctx(nullptr);
    partition_type p(2);
    for (int32_t i = 1; i <= s.table.individual_count; ++i) p[1].members.push_back(i);
    const RefineResult r = refine_by_likelihood(ctx, d, p);
    EXPECT_TRUE(r.from_clustering);
    EXPECT_GT(r.clustering, r.before);
    EXPECT_LE(partition_distance(s.truth, p), 4);  // within 5 % of 80
}

TEST(RefineByLikelihood, ACancelStopsItOnOneThreadAndOnMany) {
    const Simulated s = simulate(20, 5, 8, 6, 3);
    const LikelihoodData d = likelihood_data(s.table, {}, 0.02L);
    std::atomic<bool> cancel{true};
    WorkerPool four(4);
    for (WorkerPool* pool : {static_cast<WorkerPool*>(nullptr), &four}) {
        Context ctx(pool);
        ctx.cancel_request = &cancel;
        partition_type p = s.truth;
        EXPECT_THROW(refine_by_likelihood(ctx, d, p), Cancelled);
    }
}

TEST(RefineByLikelihood, MemoLines) {
    RefineMove m;
    m.individual = 17;
    m.from = 4;
    m.to = 9;
    m.gain = 5.3149L;
    EXPECT_EQ(refine_move_line(m), "Ind 17 from SG 4 to SG 9, +5.31");
    m.kind = RefineMove::Kind::Merge;
    EXPECT_EQ(refine_move_line(m), "SG 9 merged into SG 4, +5.31");
    m.kind = RefineMove::Kind::Split;
    m.moved = members({3, 8});
    EXPECT_EQ(refine_move_line(m), "SG 4 split, Ind 3 8 to SG 9, +5.31");
    EXPECT_EQ(log_likelihood_text(-1234.5651L), "-1234.57");
    EXPECT_EQ(log_likelihood_text(-0.001L), "0.00");
}

// The tables that grow with the square of the sample count against Tree Mem
// (MB): past it the refinement stops with a message before making them, the
// clustering's table (SNP data) and the search's alike; within it they are
// given back when it ends.
TEST(RefineByLikelihood, TablesPastTheTreeMemoryAreRefusedBeforeTheyAreMade) {
    const Simulated snp = simulate(16, 5, 200, 2, 5, true);
    const Simulated micro = simulate(20, 5, 8, 6, 3);
    struct Case {
        const Simulated* data;
        uint64_t limit;
        const char* need;  // the message's figure, or null when it fits
    } cases[] = {{&snp, 40000, "1 MB"}, {&micro, 20000, "1 MB"}, {&snp, 0, nullptr}, {&micro, 0, nullptr}};
    for (const Case& c : cases) {
        const LikelihoodData d = likelihood_data(c.data->table, {}, 0.01L);
        Context ctx(nullptr);
        if (c.limit) ctx.memory.tree_limit = c.limit;
        partition_type p = c.data == &snp ? partition_type(2) : c.data->truth;
        if (c.data == &snp)
            for (int32_t i = 1; i <= c.data->table.individual_count; ++i) p[1].members.push_back(i);
        if (!c.need) {
            refine_by_likelihood(ctx, d, p);
            EXPECT_EQ(ctx.memory.held(MemoryAccount::Refinement), 0u);
            continue;
        }
        try {
            refine_by_likelihood(ctx, d, p);
            ADD_FAILURE() << "no error at " << c.limit;
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("The likelihood refinement's tables would need ") + c.need +
                                                 ", more than Tree Mem (MB) 0. See Memory Allocation topic in Help File.");
        }
        EXPECT_LE(ctx.memory.held(MemoryAccount::Refinement), c.limit);
    }
}

}  // namespace
}  // namespace tarnwell
