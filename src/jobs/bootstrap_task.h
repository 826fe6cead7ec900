// Task (2) "Bootstrap Partition": a parametric bootstrap of the estimate of
// the Genotype Chart; its replicates also serve task (4).
#pragma once
#include <memory>
#include <vector>

#include "jobs/estimate_queue.h"
#include "partition/distance_records.h"
#include "resample/bootstrap.h"
#include "shell/job_options.h"

namespace tarnwell {

class ProgressModel;
class Workspace;

// Queues the estimate of one drawn replicate; its distance to the source's
// estimate goes to *distance when it has run.
int64_t submit_replicate(EstimateQueue& queue, std::shared_ptr<const ReplicateSource> source,
                         dna_type offspring, int32_t* distance, EstimateQueue::Done done);

// Zeroes the bars of one estimate's construction before the next estimate.
void reset_construction_bars(ProgressModel& progress);

// Draws each of `count` replicates of source in turn and queues its
// estimate. As each completes, on the job's thread and in replicate order,
// its distance is appended to distances and the replicates bar steps: the
// list holds what came, nothing is sized for the count up front.
void queue_replicates(Workspace& ws, EstimateQueue& queue,
                      const std::shared_ptr<const ReplicateSource>& source, int32_t count,
                      std::vector<int32_t>& distances);

// One mode's bootstrap of g; one distance per completed replicate in results,
// which is reset first. The estimate may write the missing code into g.
void bootstrap_replicates(Workspace& ws, const JobOptions& options, bootstrap_mode mode,
                          dna_type& g, result_type& results);

void run_bootstrap_task(Workspace& ws, const JobOptions& options);

}  // namespace tarnwell
