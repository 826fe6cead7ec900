// Text files read whole and written so that a failed write never replaces a
// good file: the new text goes to a temporary file beside the target, which
// is renamed over it only when everything has been written and flushed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

// Writes each line followed by line_end ("\r\n" or "\n"). On any failure the
// old file is left as it was, the temporary file is removed, and UserError
// is thrown: "Cannot write file <path>: <reason>". A character device such as
// /dev/null is written directly. A save also removes the temporary files of
// the same name that killed processes left behind.
void write_file_atomically(const std::string& path, const std::vector<std::string>& lines,
                           const std::string& line_end);

// Files larger than this are refused before they are read.
constexpr int64_t kMaxReadBytes = int64_t{1} << 30;

// The whole file as lines; a line ends at CR LF, LF or a lone CR, and the
// ends are not part of the lines. Throws UserError "Cannot open file
// <path>: <reason>" or "Cannot read file <path>: <reason>", and for a
// directory, FIFO or device, or a file beyond kMaxReadBytes, a message saying so.
std::vector<std::string> read_file_lines(const std::string& path);

}  // namespace tarnwell
