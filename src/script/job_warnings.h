// Settings that let a job run but give misleading numbers: said before the
// job, on standard error in batch mode and in a box in the window.
#pragma once
#include <string>
#include <vector>

namespace tarnwell {

class Workspace;

struct WarningContext {
    // A seed text was set since the last job (the script knows; the window
    // takes a text other than the default for one).
    bool seed_text_set = false;
};

// "warning: ..." texts for the job Go would run now, in a fixed order.
std::vector<std::string> job_warnings(const Workspace& ws, const WarningContext& context);

}  // namespace tarnwell
