/*
 * Runs one estimate of the Genotype Chart's table and writes what follows from it: the partition,
 * the optional screens and hints on settings to try. estimate_task passes one EstimatorContext
 * through the estimate, the screens and the guide, so the later steps work with the same settings
 * and the partition list the estimate left. write_estimate needs only the partition and its
 * RefineReport, which lets the bootstrap task use it too. Nothing is caught here, so an error or
 * cancel in the estimate ends the task before any summary.
 */
#include "jobs/estimate_task.h"

#include "charts/genotype_table.h"
#include "jobs/partition_summary.h"
#include "jobs/screen_reports.h"
#include "jobs/workspace.h"
#include "shell/errors.h"
#include "sibgroups/estimator_context.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

void estimate_task(Workspace& ws, const JobOptions& options, const JobClock& clock) {
    ws.progress.reset_positions();

    dna_type table;
    extract_genotype_table(ws, table);

    const IntegerArray individuals = all_individuals(table.individual_count);

    // Built after Go's repair, so the missing-value mode is the repaired one.
    EstimatorContext ctx(options, &ws);
    // Families are numbered from 1, so the partition starts with just its unused element 0.
    partition_type partition(1);
    RefineReport refine;
    const ClockReading start = read_clock(clock);
    // Whether the list filled is worked out straight after this call. The capacity test there
    // matters because a list of capacity 0 would otherwise pass as full, 0 being >= 0.
    estimate_partition(ctx, table, individuals, options.outputs.krt_list, partition, &refine);
    // Read before anything else fills the list.
    const bool list_filled = ctx.partition_list.capacity() > 0 &&
                             ctx.partition_list.count() >= ctx.partition_list.capacity();
    // The clock stops before the summaries and screens, so the time reported covers the estimate
    // and not the output.
    const ClockReading end = read_clock(clock);
    ws.append_line("> Total time for algorithm (ms): " + std::to_string(elapsed_ms(start, end)));

    write_estimate(ws, partition, refine, options.outputs.labels_for_partition_summary);
    write_screens(ws, table, partition, ctx);
    write_guide(ws, table, partition, ctx, list_filled);
    ws.append_line(">end");
}

void write_guide(Workspace& ws, const dna_type& t, const partition_type& partition, EstimatorContext& ctx,
                 bool list_filled) {
    const JobOptions& o = ctx.settings;
    // Error iterations count as on only when both numbers are valid and above 0; ok() is tested
    // before get() reads either value.
    const bool error_search = o.number_of_error_iterations.ok() && o.number_of_error_iterations.get() > 0 &&
                              o.maximum_errors_per_locus.ok() && o.maximum_errors_per_locus.get() > 0;
    // The hint proposes refinement or error iterations, so the search behind it is skipped when
    // one of them is already in use. It allows one error per locus whatever the job's own maximum
    // is.
    if (!o.refine_by_likelihood && !error_search && t.individual_count > 0) {
        // Individuals that fit another family but for one locus: typing errors
        // more often than chance, once they are more than a few.
        const ReassignmentList records = reassignment_candidates(ctx, t, partition, 1);
        std::vector<uint8_t> seen(static_cast<size_t>(t.individual_count) + 1, 0);
        int32_t count = 0;
        // Records start at index 1, and those without a locus do not count. An individual may fit
        // several families and so have several records, while the hint is about individuals.
        for (size_t i = 1; i < records.size(); ++i)
            if (records[i].locus > 0 && !seen[static_cast<size_t>(records[i].individual)]++) ++count;
        // Multiplying out in 64 bits avoids both rounding and overflow. The limit itself does not
        // trigger the hint: at 5 percent of 200 individuals, 10 gives 1000 > 1000, which fails,
        // and 11 gives 1100 > 1000, which passes.
        if (count >= kGuideErrorCount &&
            static_cast<int64_t>(count) * 100 > static_cast<int64_t>(kGuideErrorPercent) * t.individual_count)
            ws.append_line("Guide: " + std::to_string(count) + " of " + std::to_string(t.individual_count) +
                           " individuals fit another SG except at one locus, more than " +
                           std::to_string(kGuideErrorPercent) +
                           " %: genotyping errors are likely; try \"Refine by Likelihood\", or \"Number of "
                           "Error Iterations\" with \"Maximum Errors Per Locus\" above 0");
    }
    // A full list costs only when the assembly ran short of candidates and
    // left many individuals on their own.
    int32_t alone = 0;
    // A family whose highest member index is 1 has a single member; each such comparison adds 1 to
    // the sum.
    for (int32_t g = 1; g <= high(partition); ++g) alone += high(partition[static_cast<size_t>(g)].members) == 1;
    if (list_filled && static_cast<int64_t>(alone) * 100 > static_cast<int64_t>(kGuideAlonePercent) * t.individual_count)
        ws.append_line("Guide: the partition list filled to its size, " +
                       std::to_string(ctx.partition_list.capacity()) +
                       ", so candidates were dropped; a larger \"Maximum Partition List Size\" may give a "
                       "closer estimate");
}

void write_estimate(Workspace& ws, const partition_type& partition, const RefineReport& refine, bool labels,
                    bool chart_rows) {
    // Without refinement, partition is the only result and refine.estimate is not read. With it,
    // refine.estimate is the partition before refinement and partition the one after, so both are
    // shown, in that order.
    if (!refine.refined) {
        partition_summary(ws, partition, labels, chart_rows);
        return;
    }
    const RefineResult& r = refine.result;
    partition_summary(ws, refine.estimate, labels, chart_rows);
    partition_summary(ws, partition, labels, chart_rows, "Refined Partition =");
    ws.append_line("Log-Likelihood Before Refinement = " + log_likelihood_text(r.before));
    if (r.from_clustering) {
        ws.append_line("No locus has more than two alleles: refined from a clustering by pairwise full-sib "
                       "likelihood ratios");
        ws.append_line("Log-Likelihood of the Clustering = " + log_likelihood_text(r.clustering));
    }
    if (r.moves.empty()) ws.append_line("No Refinement Moves");
    for (const RefineMove& m : r.moves) ws.append_line(refine_move_line(m));
    ws.append_line("Log-Likelihood After Refinement = " + log_likelihood_text(r.after));
}

void write_screens(Workspace& ws, const dna_type& t, const partition_type& partition,
                   EstimatorContext& ctx, bool chart_rows) {
    const OutputOptions& outputs = ctx.settings.outputs;
    const bool error_screen = outputs.genotype_error_screen;
    const bool alternatives = outputs.alternative_sg_assignments;
    // Both outputs read the same candidate records, so the search runs once, and not at all when
    // neither is asked for.
    if (error_screen || alternatives) {
        const int32_t max_errors = ctx.settings.maximum_errors_per_locus.get();
        const ReassignmentList records = reassignment_candidates(ctx, t, partition, max_errors);
        if (error_screen) write_error_screen(ws, records, chart_rows);
        if (alternatives) write_alternative_assignments(ws, records);
    }
    const bool hsgs = outputs.nonexcluded_hsgs;
    const bool parents = outputs.nonexcluded_parents;
    if (hsgs || parents) {
        // The parent lists likewise serve both outputs: the pairs are derived from them, and the
        // second output prints them directly.
        const QuadList parent_lists = nonexcluded_parents(t, partition, ctx.compat);
        if (hsgs) write_hsg_pairs(ws, hsg_pairs(partition, parent_lists));
        if (parents) write_nonexcluded_parents(ws, parent_lists, high(partition), t.locus_count);
    }
}

}  // namespace tarnwell
