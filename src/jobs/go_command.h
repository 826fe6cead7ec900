// The Go command: one job of the selected task, with its job log. The
// window's Go button and the script's `go` both call go().
#pragma once
#include "shell/job_clock.h"
#include "shell/job_options.h"

namespace tarnwell {

class Workspace;

// Runs one job. Throws UserError or EConvertError for errors the user can
// correct, and lets Cancelled through; completion lines only after a driver
// that returned normally.
void go(Workspace& ws, const JobClock& clock = {});

// The job log header alone (options as they stand now), for go() and tests.
void write_job_log_header(Workspace& ws, const ClockReading& start);

// Turns on "Use Missing Value" and fixes the code and the error limit when
// error iterations are asked for with options that cannot serve them; the
// job's options, when given, take the same corrections.
void repair_genotype_error_options(Workspace& ws, JobOptions* options = nullptr);

}  // namespace tarnwell
