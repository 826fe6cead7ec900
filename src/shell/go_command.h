// The Go command: one job of the selected task, with its job log, and the
// clock that times it. The window's Go button and the script's `go` both call go().
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace tarnwell {

class Workspace;

// One reading of the local wall clock: texts for the log, numbers for
// elapsed times (day number and milliseconds since local midnight).
struct ClockReading {
    int64_t day = 0;
    int32_t ms_of_day = 0;
    std::string time_text;  // the locale's long time format
    std::string date_text;  // the locale's short date format
};

// Tests pass a fake clock; an empty JobClock means the system clock.
using JobClock = std::function<ClockReading()>;

ClockReading read_system_clock();
ClockReading read_clock(const JobClock& clock);
// Correct across midnight through the day term.
int64_t elapsed_ms(const ClockReading& start, const ClockReading& end);

// Runs one job. Throws EInvalidInt or EConvertError for errors the user can
// correct, and lets Cancelled through; completion lines only after a driver
// that returned normally.
void go(Workspace& ws, const JobClock& clock = {});

// The job log header alone (options as they stand now), for go() and tests.
void write_job_log_header(Workspace& ws, const ClockReading& start);

// Turns on "Use Missing Value" and fixes the code and the error limit when
// error iterations are asked for with options that cannot serve them.
void repair_genotype_error_options(Workspace& ws);

}  // namespace tarnwell
