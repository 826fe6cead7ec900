// Saving the two result windows: the Output Grid and the Output Memo. Files
// are written whole to a temporary file and renamed, so a failed save leaves
// the previous file as it was.
#pragma once
#include <string>
#include <vector>

namespace tarnwell {

class GridModel;
class Workspace;

// Rows 1..last, each the cells from column 1 up to the first empty or blank
// one, joined by ",". Headers are never written. The charts save the same way.
std::vector<std::string> output_grid_lines(const GridModel& grid);

// Writes the Output Grid, then logs ">Save KRT to file " + path. On failure
// throws UserError and logs nothing.
void save_output_grid(Workspace& ws, const std::string& path);

// The script's save_memo: the memo's lines as they are, no log line.
void save_memo(Workspace& ws, const std::string& path);

// The menu's "Save Output Memo": logs ">Save output to file " + path first,
// so the saved text ends with that line.
void save_memo_with_log(Workspace& ws, const std::string& path);

}  // namespace tarnwell
