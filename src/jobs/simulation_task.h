// Tasks (3) "Evaluate Partition with Simulations" and (4) "Evaluate Bootstrap
// with Simulations": trials on data sets whose true partition is known.
#pragma once
#include "shell/job_options.h"

namespace tarnwell {

class Workspace;

void run_simulation_task(Workspace& ws, const JobOptions& options);

}  // namespace tarnwell
