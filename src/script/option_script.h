// The panel's options as a script of option commands (the words of
// --help-script), so a saved set of options is also a script that sets them
// again; and the check that a file holds nothing else before it is loaded.
#pragma once
#include <string>
#include <vector>

namespace tarnwell {

class GridModel;
class PanelModel;

// One line per option with a script command, in the option table's order,
// then the Sibling Group Sizes as clear_sibling_group_sizes and one
// add_sibling_group_sizes per filled row. A value that its command would
// refuse (an unset genotype column range) is left out with a comment.
std::vector<std::string> option_script(const PanelModel& panel, const GridModel& sibling_sizes);

// "" when every line is blank, a comment or an option command; otherwise
// "line N: WORD is not an option command".
std::string non_option_line(const std::vector<std::string>& lines);

}  // namespace tarnwell
