/*
 * Writes the panel's options and the sibling size grid as script lines, and tests whether lines
 * hold nothing but such commands. Both functions work from script_commands(), so a new option
 * command of a known argument form is saved and accepted without a change here. The saved lines
 * use the words and value forms that the script runner parses, with * in front of text that is not
 * a command.
 */
#include "script/option_script.h"

#include "script/script_commands.h"
#include "shell/grid_model.h"
#include "shell/option_table.h"
#include "shell/panel_model.h"
#include "shell/tokens.h"

namespace tarnwell {

namespace {
// Its kind is Action, not Option, so non_option_line has to let it through by name.
const std::string kClearSizes = "clear_sibling_group_sizes";
}  // namespace

std::vector<std::string> option_script(const PanelModel& panel, const GridModel& sibling_sizes) {
    std::vector<std::string> out = {"* Options saved by Tarnwell " TARNWELL_VERSION
                                    "; run it as a script, or load it with Load Options."};
    for (const ScriptCommand& cmd : script_commands()) {
        if (cmd.kind != CommandKind::Option) continue;
        const OptionInfo& info = option_info(cmd.field);
        std::string value;
        switch (cmd.arg()) {
            case ScriptArg::Check:
                value = panel.checked(cmd.field) ? "true" : "false";
                break;
            case ScriptArg::Spin:
                value = std::to_string(panel.spin_value(cmd.field));
                break;
            case ScriptArg::Choice:
                // The panel counts choices from 0 and the script from 1, so choice 0 is saved as 1
                // and the runner subtracts 1 again.
                value = std::to_string(panel.choice(cmd.field) + 1);
                break;
            case ScriptArg::Range:
            case ScriptArg::GenotypeColumns:
                value = panel.text(cmd.field) + " to " + panel.text(cmd.last_field());
                // A genotype range must start at 1 or more to be accepted, while a plain range
                // such as 0 to 0 is accepted and saved.
                if (cmd.arg() == ScriptArg::GenotypeColumns &&
                    !is_positive_integer(panel.text(cmd.field))) {
                    out.push_back("* " + std::string(info.script_key) + " " + value +
                                  ": not set, so not saved");
                    continue;
                }
                break;
            case ScriptArg::None:
                continue;
            default:
                value = panel.text(cmd.field);
                break;
        }
        out.push_back(std::string(cmd.word) + " " + value);
    }
    // Comes before the add lines, which each take the first free row: without it a load would add
    // to the rows already there.
    out.push_back(kClearSizes);
    for (int r = 1; r < sibling_sizes.row_count(); ++r) {
        if (!is_positive_integer(sibling_sizes.cell(1, r))) continue;
        std::string line = "add_sibling_group_sizes";
        for (int c = 1; c < sibling_sizes.col_count(); ++c) {
            const std::string cell = sibling_sizes.cell(c, r);
            // Sizes are read up to the first gap: 2, 5, blank, 4 gives 2 5.
            if (cell.empty()) break;
            line += " " + cell;
        }
        out.push_back(line);
    }
    return out;
}

std::string non_option_line(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const StringArray tokens = split_tokens(lines[i]);
        if (high(tokens) < 1 || tokens[1] == "*") continue;
        const std::string& word = tokens[1];
        if (word == kClearSizes) continue;
        const ScriptCommand* cmd = find_script_command(word);
        if (cmd && (cmd->kind == CommandKind::Option || cmd->kind == CommandKind::SiblingSizes))
            continue;
        return "line " + std::to_string(i + 1) + ": " + word + " is not an option command";
    }
    return "";
}

}  // namespace tarnwell
