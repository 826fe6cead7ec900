#include "shell/output_files.h"

#include "shell/grid_model.h"
#include "shell/safe_file.h"
#include "shell/workspace.h"

namespace tarnwell {

namespace {
bool blank(const std::string& cell) { return cell.find_first_not_of(' ') == std::string::npos; }
}  // namespace

std::vector<std::string> output_grid_lines(const GridModel& grid) {
    const auto cells = grid.snapshot();
    std::vector<std::string> lines;
    for (size_t r = 1; r < cells.size(); ++r) {
        std::string line;
        const auto& row = cells[r];
        for (size_t c = 1; c < row.size() && !blank(row[c]); ++c) {
            if (c > 1) line += ",";
            line += row[c];
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void save_output_grid(Workspace& ws, const std::string& path) {
    write_file_atomically(path, output_grid_lines(ws.output_grid), "\n");
    ws.append_line(">Save KRT to file " + path);
}

void save_memo(Workspace& ws, const std::string& path) {
    write_file_atomically(path, ws.memo.lines(), "\n");
}

void save_memo_with_log(Workspace& ws, const std::string& path) {
    ws.append_line(">Save output to file " + path);
    save_memo(ws, path);
}

}  // namespace tarnwell
