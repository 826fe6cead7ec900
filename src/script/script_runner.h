// The script runner: a plain-text file of commands that set the control
// panel, load and save charts, run jobs and save their results.
#pragma once
#include <functional>
#include <string>

#include "shell/job_clock.h"

namespace tarnwell {

class Workspace;

enum class ScriptEnd {
    Completed,   // ran to its last line (problem lines and failed jobs included)
    Stopped,     // an error outside `go` ended it
    Unreadable,  // the script file could not be read
    Cancelled,   // a stop request (a signal in batch mode) ended it after line `line`
};

struct ScriptOutcome {
    ScriptEnd end = ScriptEnd::Completed;
    std::string message;    // why it stopped; names the line and the cause
    int line = 0;           // the line that ran last when it was cancelled
    int refused_lines = 0;  // lines that wrote ">Problem with command: "
    int skipped_jobs = 0;   // `go` lines that ran no job after a refused line
    int failed_jobs = 0;    // jobs that ended with an error or a cancel
    // Every line did what it says and every job completed.
    bool clean() const {
        return end == ScriptEnd::Completed && refused_lines == 0 && skipped_jobs == 0 &&
               failed_jobs == 0;
    }
};

// What the runner tells its caller beside the memo, for one line of the file.
enum class ReportKind {
    Refused,    // "<line>: <reason>" for a ">Problem with command: " line
    Skipped,    // "go skipped: line 3 failed"
    JobFailed,  // "job not completed: <message>"
    Warning,    // "warning: ..."
    Hint,       // "hint: ...": what to change after a failed job
};

struct ScriptReport {
    int line = 0;  // physical line number in the file, from 1
    ReportKind kind = ReportKind::Refused;
    std::string text;  // the whole message after "line N: "
};

struct ScriptOptions {
    JobClock clock;  // empty: the system clock
    // Told the message of each error that ended a job run by `go`; the memo
    // itself only gets ">Unable to complete job".
    std::function<void(const std::string&)> on_job_error;
    // Told every report, in line order; the memo is never changed by them.
    std::function<void(const ScriptReport&)> on_report;
};

// Runs the script file (relative names are relative to the working
// directory); always ends with the ">Script completed at " line.
ScriptOutcome run_script(Workspace& ws, const std::string& path, const ScriptOptions& options = {});

}  // namespace tarnwell
