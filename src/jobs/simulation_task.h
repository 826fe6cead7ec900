// Tasks (3) "Evaluate Partition with Simulations" and (4) "Evaluate Bootstrap
// with Simulations": trials on data sets whose true partition is known.
#pragma once
#include "resample/simulated_data.h"
#include "shell/job_options.h"

namespace tarnwell {

class Workspace;

void run_simulation_task(Workspace& ws, const JobOptions& options);

// What every trial draws from: the chart's sample (type 1) or the sizes and
// frequencies of the families (types 2 to 4). Throws the chart readers'
// errors and EConvertError for option texts.
SimulationInputs prepare_simulation(Workspace& ws, const JobOptions& options);

}  // namespace tarnwell
