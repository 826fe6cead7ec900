// Task (2) "Bootstrap Partition": a parametric bootstrap of the estimate of
// the Genotype Chart; its replicates also serve task (4).
#pragma once
#include <memory>
#include <vector>

#include "jobs/estimate_queue.h"
#include "partition/distance_records.h"
#include "partition/family_support.h"
#include "resample/bootstrap.h"
#include "shell/job_options.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

class ProgressModel;
class Workspace;

// What a replicate's estimate leaves for the job's thread: its distance to
// the source's estimate, and with support asked for the estimate itself.
struct ReplicateSlot {
    int32_t distance = 0;
    partition_type estimate;
};

// Queues the estimate of one drawn replicate; the slot is filled when it has
// run, the estimate only with keep_estimate.
int64_t submit_replicate(EstimateQueue& queue, std::shared_ptr<const ReplicateSource> source,
                         dna_type offspring, std::shared_ptr<ReplicateSlot> slot, bool keep_estimate,
                         EstimateQueue::Done done);

// Zeroes the bars of one estimate's construction before the next estimate.
void reset_construction_bars(ProgressModel& progress);

// Draws each of `count` replicates of source in turn and queues its
// estimate. As each completes, on the job's thread and in replicate order,
// its distance is appended to distances and the replicates bar steps: the
// list holds what came, nothing is sized for the count up front. With a
// support, each replicate's estimate is counted into it then and dropped.
void queue_replicates(Workspace& ws, EstimateQueue& queue,
                      const std::shared_ptr<const ReplicateSource>& source, int32_t count,
                      std::vector<int32_t>& distances, FamilySupport* support = nullptr);

// What one mode's bootstrap leaves besides its distances, set before its
// replicates are drawn, so that a cancel among them still finds it.
struct ModeBootstrap {
    std::shared_ptr<const partition_type> estimate;  // the estimate bootstrapped
    RefineReport refine;
    // With "Output Family Support": how often the replicates taken up so far
    // keep its families.
    std::shared_ptr<FamilySupport> support;
};

// One mode's bootstrap of g; one distance per completed replicate in results,
// which is reset first. The estimate may write the missing code into g.
void bootstrap_replicates(Workspace& ws, const JobOptions& options, bootstrap_mode mode,
                          dna_type& g, result_type& results, ModeBootstrap& boot);

void run_bootstrap_task(Workspace& ws, const JobOptions& options);

}  // namespace tarnwell
