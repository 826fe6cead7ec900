#include "sibgroups/pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "partition/screens.h"
#include "shell/errors.h"
#include "shell/tokens.h"
#include "sibgroups/krt_g.h"
#include "sibgroups/krt_t.h"

namespace tarnwell {

IntegerArray all_individuals(int32_t n) {
    IntegerArray list(static_cast<size_t>(n) + 1, 0);
    for (int32_t k = 1; k <= n; ++k) list[static_cast<size_t>(k)] = k;
    return list;
}

namespace {

// The construction, with its genotype-error iterations.
void construct(EstimatorContext& ctx, dna_type& t, const IntegerArray& individuals, bool show,
               partition_type& partition) {
    // A negative count would skip the construction altogether and leave the
    // partition empty; it means no error search, like 0.
    const int64_t last = std::max(0, ctx.settings.number_of_error_iterations.get());
    clear_output_grid(ctx);
    // Wide enough that the largest count still ends.
    int64_t r = 0;
    while (r <= last) {
        ++r;
        const bool final_round = r > last;
        if (ctx.settings.algorithm == Algorithm::KrtT)
            run_krt_t(ctx, t, individuals, show && final_round, partition);
        else
            run_krt_g(ctx, t, individuals, show && final_round, partition);
        if (final_round) return;

        const ReassignmentList records = reassignment_candidates(
            ctx, t, partition, ctx.settings.maximum_errors_per_locus.get());
        bool found = false;
        for (size_t i = 1; i < records.size(); ++i) {
            const int32_t l = records[i].locus;
            if (l < 1) continue;
            const int32_t x = records[i].individual;
            const int32_t m = ctx.settings.missing_value_code.get();
            t.allele(x, l, 1) = m;
            t.allele(x, l, 2) = m;
            found = true;
        }
        if (found) {
            // The index must describe the table the next construction reads.
            rebuild_genotype_index(t);
        } else if (show) {
            r = last;  // one more construction, the last, to show its KRT list
        } else {
            return;
        }
    }
}

}  // namespace

void estimate_partition(EstimatorContext& ctx, dna_type& t, const IntegerArray& individuals,
                        bool show, partition_type& partition, RefineReport* report) {
    construct(ctx, t, individuals, show, partition);
    if (!ctx.settings.refine_by_likelihood) return;
    // The model reads the table as the error iterations left it.
    const LikelihoodData d =
        likelihood_data(t, ctx.compat, ctx.settings.genotype_error_rate, ctx.settings.refine_frequencies.get());
    RefineOptions options;
    options.threshold = ctx.settings.refine_threshold;
    if (report) report->estimate = partition;
    RefineResult r = refine_by_likelihood(ctx, d, partition, options);
    if (report) {
        report->refined = true;
        report->result = std::move(r);
    }
}

}  // namespace tarnwell
