// Task (1) "Estimate Partition": the estimate of the Genotype Chart, its
// summary and the screens the user asked for.
#pragma once
#include "charts/genotype_table.h"
#include "partition/compatibility.h"
#include "shell/job_clock.h"
#include "shell/job_options.h"
#include "sibgroups/group_records.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

class EstimatorContext;
class Workspace;

// Called by Go after the job header and the genotype-error repair. Errors of
// the extraction and of the pipeline propagate to Go; so does a cancel.
void estimate_task(Workspace& ws, const JobOptions& options, const JobClock& clock = {});

// The partition summary of an estimate; a refined one shows the
// construction's estimate, the refined partition (which the chart's label
// column and the exports then hold), the log-likelihoods and the moves.
// labels: "Use Labels for Partition Summary".
void write_estimate(Workspace& ws, const partition_type& partition, const RefineReport& refine, bool labels,
                    bool chart_rows = true);

// The share of individuals (percent) fitting another SG but for one locus
// above which the guide suggests a search for genotyping errors.
inline constexpr int32_t kGuideErrorPercent = 5;
// ... and the fewest such individuals that count as a sign.
inline constexpr int32_t kGuideErrorCount = 5;
// The share (percent) of individuals left in SGs of one above which a full
// partition list is reported.
inline constexpr int32_t kGuideAlonePercent = 3;

// Lines that say which options would suit the data better: a search for
// genotyping errors when many individuals fit another SG except at one
// locus (unless one is on), a larger list when the partition list filled
// and many individuals were left on their own.
void write_guide(Workspace& ws, const dna_type& t, const partition_type& partition, EstimatorContext& ctx,
                 bool list_filled);

// The screens the output boxes ask for, of an estimate of t made with ctx
// (whose options, pool and cancel request they use). Without chart_rows the
// individuals are not the chart's rows and the chart is left alone.
void write_screens(Workspace& ws, const dna_type& t, const partition_type& partition,
                   EstimatorContext& ctx, bool chart_rows = true);

}  // namespace tarnwell
