/*
 * Builds text lines from a grid snapshot, the memo or the run record and passes them to
 * write_file_atomically with "\n" as the line end. Both grid exports go through one row walk,
 * grid_lines, and differ only in the set of characters that makes a cell quoted. Where a save also
 * logs, the order of the two steps decides whether the log line is in the file.
 */
#include "shell/output_files.h"

#include "shell/grid_model.h"
#include "shell/run_record.h"
#include "shell/safe_file.h"
#include "shell/memo_model.h"

namespace tarnwell {

namespace {

// An empty cell counts as blank too, as the search finds nothing in it; a tab counts as content.
bool blank(const std::string& cell) { return cell.find_first_not_of(' ') == std::string::npos; }

// The text in double quotes, a quote doubled, when it holds one of specials.
std::string quoted_when(const std::string& text, const char* specials) {
    if (text.find_first_of(specials) == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        // The cell a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::vector<std::string> grid_lines(const GridModel& grid, const char* specials) {
    const auto cells = grid.snapshot();
    std::vector<std::string> lines;
    for (size_t r = 1; r < cells.size(); ++r) {
        std::string line;
        const auto& row = cells[r];
        // The first blank cell ends the row: 12, blank, 7 gives just "12". A row that starts blank
        // still yields an empty line, so later rows keep their position.
        for (size_t c = 1; c < row.size() && !blank(row[c]); ++c) {
            if (c > 1) line += ",";
            line += specials ? quoted_when(row[c], specials) : row[c];
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::string csv_field(const std::string& text) {
    return quoted_when(text, ",\"\r\n");
}

std::vector<std::string> chart_file_lines(const GridModel& grid) {
    return grid_lines(grid, ",\";\t\r\n");
}

std::vector<std::string> output_grid_lines(const GridModel& grid) {
    return grid_lines(grid, nullptr);
}

void save_output_grid(const GridModel& grid, MemoModel& memo, const std::string& path) {
    write_file_atomically(path, output_grid_lines(grid), "\n");
    memo.append(">Save KRT to file " + path);
}

void save_memo(const MemoModel& memo, const std::string& path) {
    write_file_atomically(path, memo.lines(), "\n");
}

void save_run_record(const RunRecord& record, const std::string& path) {
    write_file_atomically(path, record.lines(), "\n");
}

void save_memo_with_log(MemoModel& memo, const std::string& path) {
    memo.append(">Save output to file " + path);
    save_memo(memo, path);
}

}  // namespace tarnwell
