// The command reference, printed by --help-script and held as the table of
// the scripting help page, made from the runner's own command list and the
// option table, so that it cannot drift from what the runner accepts.
#pragma once
#include <string>
#include <vector>

namespace tarnwell {

struct ReferenceRow {
    std::string word;
    std::string arguments;      // the argument form, "" when none
    std::string accepts;        // what the arguments must be, "" when none
    std::string sets;           // the control it sets, or what the command does
    std::string default_value;  // the control's default, "" when no control
};

struct ReferenceSection {
    std::string title;
    std::vector<ReferenceRow> rows;
};

std::vector<ReferenceSection> script_reference();

// The plain-text reference of --help-script.
std::string script_reference_text();

}  // namespace tarnwell
