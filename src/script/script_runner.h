// The script runner: a plain-text file of commands that set the control
// panel, load and save charts, run jobs and save their results.
#pragma once
#include <functional>
#include <string>

#include "shell/go_command.h"

namespace tarnwell {

class Workspace;

enum class ScriptEnd {
    Completed,   // ran to its last line (problem lines and failed jobs included)
    Stopped,     // an error outside `go` ended it
    Unreadable,  // the script file could not be read
};

struct ScriptOutcome {
    ScriptEnd end = ScriptEnd::Completed;
    std::string message;  // why it stopped; names the line and the cause
};

struct ScriptOptions {
    JobClock clock;  // empty: the system clock
    // Told the message of each error that ended a job run by `go`; the memo
    // itself only gets ">Unable to complete job".
    std::function<void(const std::string&)> on_job_error;
};

// Runs the script file (relative names are relative to the working
// directory); always ends with the ">Script completed at " line.
ScriptOutcome run_script(Workspace& ws, const std::string& path, const ScriptOptions& options = {});

}  // namespace tarnwell
