// Saving the two result windows: the Output Grid and the Output Memo. Files
// are written whole to a temporary file and renamed, so a failed save leaves
// the previous file as it was.
#pragma once
#include <string>
#include <vector>

namespace tarnwell {

class GridModel;
class RunRecord;
class MemoModel;

// Rows 1..last, each the cells from column 1 up to the first empty or blank
// one, joined by ",". Headers are never written. The charts save the same way.
std::vector<std::string> output_grid_lines(const GridModel& grid);

// The same rows for a chart file, with every cell that holds a comma, a quote,
// a semicolon, a tab or a line end in double quotes ("" for a quote), so that
// a table reader takes each label back whole. Other rows are as above.
std::vector<std::string> chart_file_lines(const GridModel& grid);

// A field as CSV readers take it: quoted when it holds a comma, a quote or a line end.
std::string csv_field(const std::string& text);

// Writes the Output Grid, then logs ">Save KRT to file " + path. On failure
// throws UserError and logs nothing.
void save_output_grid(const GridModel& grid, MemoModel& memo, const std::string& path);

// The script's save_memo: the memo's lines as they are, no log line.
void save_memo(const MemoModel& memo, const std::string& path);

// The script's save_run_record: the run record's lines, no log line.
void save_run_record(const RunRecord& record, const std::string& path);

// The menu's "Save Output Memo": logs ">Save output to file " + path first,
// so the saved text ends with that line.
void save_memo_with_log(MemoModel& memo, const std::string& path);

}  // namespace tarnwell
