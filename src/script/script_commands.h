// The commands of the script language: the runner dispatches on this list and
// the command reference is printed from it. The option commands come from the
// option table's script keys, so a key added there is a command here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "shell/option_table.h"

namespace tarnwell {

class Workspace;

enum class CommandKind {
    Comment,       // "*"
    Action,        // no arguments
    Go,            // the Go command
    File,          // a file name
    Option,        // sets a control; its argument form is the option's script_arg
    SiblingSizes,  // add_sibling_group_sizes
};

struct ScriptCommand {
    std::string_view word;
    CommandKind kind;
    Opt field = Opt::Count_;  // Option: the control (a range: its first field)
    void (*action)(Workspace&) = nullptr;
    void (*file_action)(Workspace&, const std::string&) = nullptr;
    std::string_view effect{};   // what a command other than an option command does
    std::string_view accepts{};  // and what it takes, where it takes something

    ScriptArg arg() const {
        return kind == CommandKind::Option ? option_info(field).script_arg : ScriptArg::None;
    }
    // A range's second field: the row after its first in the option table.
    Opt last_field() const { return static_cast<Opt>(static_cast<int>(field) + 1); }
};

// Every command, in the order of the reference.
const std::vector<ScriptCommand>& script_commands();
const ScriptCommand* find_script_command(std::string_view word);

}  // namespace tarnwell
