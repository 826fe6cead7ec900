#include "resample/bootstrap.h"

#include "partition/compatibility.h"
#include "partition/lists.h"
#include "partition/partition_distance.h"
#include "plots/distance_report.h"
#include "shell/errors.h"
#include "shell/option_table.h"
#include "shell/workspace.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

namespace {

void size_table(dna_type& t, int32_t rows, int32_t loci) {
    t.individual_count = rows;
    t.locus_count = loci;
    t.table.assign(static_cast<size_t>(rows) + 1, IntegerArray(2 * static_cast<size_t>(loci) + 1, 0));
}

void write_parent(dna_type& parents, int32_t row, int32_t l, const set_type& alleles) {
    parents.allele(row, l, 1) = alleles[1];
    parents.allele(row, l, 2) = high(alleles) == 1 ? alleles[1] : alleles[2];
}

}  // namespace

void reconstruct_parents(Random& random, const partition_type& partition, const dna_type& t,
                         dna_type& parents, std::optional<int32_t> missing_code) {
    for (int32_t g = 1; g <= high(partition); ++g) {
        for (int32_t l = 1; l <= t.locus_count; ++l) {
            const nodetype classes = genotype_classes(l, partition[g].members, t);
            const int32_t d = high(classes);
            set_type p1 = new_list(), p2 = new_list();
            int32_t best = 10;
            bool feasible = false;
            if (d >= 1 && d <= 4) {
                for (int32_t s = 1; s <= (1 << (d - 1)); ++s) {
                    set_type a = new_list(), b = new_list();
                    for (int32_t i = 1; i <= d; ++i) {
                        const int c = i == 1 ? 1 : 1 + (((s - 1) >> (i - 2)) & 1);
                        const int32_t to_first = c == 1 ? classes[i].first : classes[i].second;
                        const int32_t to_second = c == 1 ? classes[i].second : classes[i].first;
                        if (!missing_code || to_first != *missing_code) add_unique(a, to_first);
                        if (!missing_code || to_second != *missing_code) add_unique(b, to_second);
                    }
                    if (high(a) > 2 || high(b) > 2) continue;
                    if (high(a) + high(b) < best) {
                        best = high(a) + high(b);
                        p1 = a;
                        p2 = b;
                        feasible = true;
                    }
                }
            }
            if (!feasible) {
                // No two parents can give this group; leave them unknown here.
                const int32_t code = missing_code.value_or(999);
                p1 = set_type{0, code};
                p2 = set_type{0, code};
            } else if (missing_code) {
                if (high(p1) == 0 && high(p2) > 0)
                    p1.push_back(high(p2) == 1 ? p2[1]
                                               : p2[static_cast<int32_t>(random.random_fraction() * 2) + 1]);
                if (high(p2) == 0 && high(p1) > 0)
                    p2.push_back(high(p1) == 1 ? p1[1]
                                               : p1[static_cast<int32_t>(random.random_fraction() * 2) + 1]);
                if (high(p1) == 0 && high(p2) == 0) {
                    p1.push_back(*missing_code);
                    p2.push_back(*missing_code);
                }
            }
            write_parent(parents, 2 * g - 1, l, p1);
            write_parent(parents, 2 * g, l, p2);
        }
    }
}

std::shared_ptr<ReplicateSource> make_replicate_source(Random& random, bootstrap_mode mode,
                                                       std::shared_ptr<const partition_type> estimate,
                                                       const dna_type& g,
                                                       std::optional<int32_t> missing_code) {
    auto source = std::make_shared<ReplicateSource>();
    source->mode = mode;
    source->estimate = estimate;
    source->missing_code = missing_code;
    source->individuals = g.individual_count;
    source->loci = g.locus_count;
    size_table(source->parents, 2 * high(*estimate), g.locus_count);
    reconstruct_parents(random, *estimate, g, source->parents, missing_code);
    return source;
}

dna_type draw_replicate(Random& random, const ReplicateSource& source, dna_type& resampled) {
    resample_table(random, source.mode, source.parents, resampled, source.missing_code);
    dna_type o;
    size_table(o, source.individuals, source.loci);
    const partition_type& e = *source.estimate;
    for (int32_t g = 1; g <= high(e); ++g) {
        const IntegerArray& first = resampled.table[2 * g - 1];
        const IntegerArray& second = resampled.table[2 * g];
        for (int32_t m = 1; m <= high(e[g].members); ++m) {
            IntegerArray& row = o.table[e[g].members[m]];
            for (int32_t l = 1; l <= source.loci; ++l) {
                row[2 * l - 1] = first[2 * l - 1 + random.random_below(2)];
                row[2 * l] = second[2 * l - 1 + random.random_below(2)];
            }
        }
    }
    return o;
}

int64_t submit_replicate(EstimateQueue& queue, std::shared_ptr<const ReplicateSource> source,
                         dna_type offspring, int32_t* distance, EstimateQueue::Done done) {
    auto table = std::make_shared<dna_type>(std::move(offspring));
    return queue.submit(
        [source, table, distance](EstimatorContext& ctx) {
            rebuild_genotype_index(*table);
            partition_type e(1);
            estimate_partition(ctx, *table, all_individuals(source->individuals), false, e);
            *distance = partition_distance(e, *source->estimate);
        },
        std::move(done));
}

void reset_construction_bars(ProgressModel& progress) {
    for (Bar b : {Bar::KrtListConstruction, Bar::KrtListTrim, Bar::PartitionLeft, Bar::PartitionRight})
        progress.set_position(b, 0);
}

void queue_replicates(Workspace& ws, EstimateQueue& queue,
                      const std::shared_ptr<const ReplicateSource>& source,
                      std::vector<int32_t>& distances, result_type* completed) {
    dna_type resampled = source->parents;
    for (int32_t r = 1; r <= high(distances); ++r) {
        queue.throttle();
        reset_construction_bars(ws.progress);
        dna_type o = draw_replicate(ws.random, *source, resampled);
        int32_t* slot = &distances[static_cast<size_t>(r)];
        submit_replicate(queue, source, std::move(o), slot, [&ws, completed, slot] {
            if (completed) completed->push_back(*slot);
            if (ws.progress.on(ProgressRow::BootstrapReplications)) ws.progress.step_it(Bar::BootstrapReplications);
        });
    }
}

void bootstrap_replicates(Workspace& ws, const JobOptions& settings, bootstrap_mode mode,
                          dna_type& g, result_type& results) {
    results.assign(1, 0);
    auto estimate = std::make_shared<partition_type>(1);
    {
        EstimatorContext ctx(settings, &ws);
        estimate_partition(ctx, g, all_individuals(g.individual_count), false, *estimate);
    }
    const std::shared_ptr<const ReplicateSource> source =
        make_replicate_source(ws.random, mode, estimate, g, settings.missing_code());

    const int32_t replicates = settings.bootstrap_replications.get();
    ws.progress.set_bar(Bar::BootstrapReplications, 0, replicates, 1, 0);
    std::vector<int32_t> distances(static_cast<size_t>(std::max(replicates, 0)) + 1, 0);
    EstimateQueue queue(ws, settings);
    queue_replicates(ws, queue, source, distances, &results);
    queue.drain();
}

void run_bootstrap_task(Workspace& ws, const JobOptions& options) {
    ws.progress.reset_positions();
    dna_type table;
    extract_genotype_table(ws, table);

    for (const ModeBox& m : kModeBoxes) {
        if (!options.bootstrap_modes.contains(m.mode)) continue;
        const std::string title = mode_caption(m.mode);
        result_type results(1, 0);
        try {
            bootstrap_replicates(ws, options, m.mode, table, results);
        } catch (const Cancelled&) {
            ws.append_line("Cancelled, " + std::to_string(high(results)) + " result(s) available");
            report_distances(ws, results, title, false);
            ws.append_line(">end");
            return;
        }
        report_distances(ws, results, title, true);
    }
    ws.append_line("> end");
}

}  // namespace tarnwell
