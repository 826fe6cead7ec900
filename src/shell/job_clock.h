// The clock that times jobs and stamps the log: Go, the task drivers and the
// script runner read it, and tests hand in a fake one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace tarnwell {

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

}  // namespace tarnwell
