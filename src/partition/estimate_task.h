// Task (1) "Estimate Partition": the estimate of the Genotype Chart, its
// summary and the screens the user asked for.
#pragma once
#include "shell/go_command.h"

namespace tarnwell {

class Workspace;

// Called by Go after the job header and the genotype-error repair. Errors of
// the extraction and of the pipeline propagate to Go; so does a cancel.
void estimate_task(Workspace& ws, const JobClock& clock = {});

}  // namespace tarnwell
