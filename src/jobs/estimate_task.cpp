#include "jobs/estimate_task.h"

#include "charts/genotype_table.h"
#include "partition/partition_summary.h"
#include "partition/screens.h"
#include "shell/errors.h"
#include "shell/workspace.h"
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
    partition_type partition(1);
    RefineReport refine;
    const ClockReading start = read_clock(clock);
    estimate_partition(ctx, table, individuals, options.outputs.krt_list, partition, &refine);
    const ClockReading end = read_clock(clock);
    ws.append_line("> Total time for algorithm (ms): " + std::to_string(elapsed_ms(start, end)));

    write_estimate(ws, partition, refine, options.outputs.labels_for_partition_summary);
    write_screens(ws, table, partition, ctx);
    ws.append_line(">end");
}

void write_estimate(Workspace& ws, const partition_type& partition, const RefineReport& refine, bool labels,
                    bool chart_rows) {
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
    if (error_screen || alternatives) {
        const int32_t max_errors = ctx.settings.maximum_errors_per_locus.get();
        const ReassignmentList records = reassignment_candidates(ctx, t, partition, max_errors);
        if (error_screen) write_error_screen(ws, records, chart_rows);
        if (alternatives) write_alternative_assignments(ws, records);
    }
    const bool hsgs = outputs.nonexcluded_hsgs;
    const bool parents = outputs.nonexcluded_parents;
    if (hsgs || parents) {
        const QuadList parent_lists = nonexcluded_parents(t, partition, ctx.compat);
        if (hsgs) write_hsg_pairs(ws, hsg_pairs(partition, parent_lists));
        if (parents) write_nonexcluded_parents(ws, parent_lists, high(partition), t.locus_count);
    }
}

}  // namespace tarnwell
