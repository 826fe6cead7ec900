/*
 * Turns the settings file into the memory limits in force and derives byte totals and message
 * texts from them. check_memory_settings reads the file through read_memory_settings, which hands
 * each non-empty line to line_problem and stops at the first problem. A malformed file leaves
 * every limit at its default; otherwise the named values are copied, all but max_partition after a
 * comparison with the physical memory. The byte functions build on one another: job_memory_bytes
 * feeds estimate_memory_bytes, and both feed job_total_bytes.
 */
#include "shell/memory_settings.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "shell/errors.h"
#include "shell/tokens.h"

namespace tarnwell {

namespace {
// A line's verdict: empty when it is well formed, else what is wrong with it.
// Stores the value of a known key.
std::string line_problem(const StringArray& tokens, MemorySettingsCheck& check) {
    // Tokens are numbered from 1 here: the key is tokens[1] and the value tokens[2], so high below
    // 1 means no key and below 2 a key alone.
    if (high(tokens) < 1) return "no key";
    const std::string& key = tokens[1];
    MemoryLimits& read = check.read;
    int32_t* slot = nullptr;
    bool* named = nullptr;
    if (key == "tree_memory") slot = &read.tree_memory, named = &check.names_tree_memory;
    else if (key == "max_krt") slot = &read.max_krt, named = &check.names_max_krt;
    else if (key == "max_partition") slot = &read.max_partition, named = &check.names_max_partition;
    else if (key == "job_memory") slot = &read.job_memory, named = &check.names_job_memory;
    if (!slot)
        return "unknown key " + key + " (the keys are tree_memory, max_krt and max_partition)";
    if (high(tokens) < 2) return key + " has no value";
    *named = true;
    const std::string& value = tokens[2];
    const std::string not_whole = key + " " + value + " is not a whole number of at least 1";
    try {
        if (!is_positive_integer(value)) return not_whole;
        *slot = str_to_int(value);
    } catch (const EConvertError&) {
        // More digits than 32 bits hold: a typing error, not a crash.
        return key + " " + value + " is more than 2147483647";
    }
    return "";
}
}  // namespace

MemorySettingsCheck read_memory_settings(const std::string& path) {
    MemorySettingsCheck result;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return result;
    result.found = true;
    // A FIFO or a device would block the start or never end.
    if (!std::filesystem::is_regular_file(path, ec)) {
        result.well_formed = false;
        result.not_regular = true;
        result.problem = "not a regular file";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.well_formed = false;
        result.problem = "it cannot be read";
        return result;
    }
    int lines = 0, number = 0;
    std::string line;
    while (result.problem.empty() && std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty()) continue;
        if (++lines > 4)
            result.problem = "line " + std::to_string(number) + ": more than four settings";
        else if (std::string why = line_problem(split_tokens(t), result); !why.empty())
            result.problem = "line " + std::to_string(number) + ": " + why;
    }
    // A read error ends the getline loop just as the end of the file does; bad() tells the two
    // apart.
    if (result.problem.empty() && in.bad()) result.problem = "it cannot be read";
    if (result.problem.empty() && lines == 0) result.problem = "it holds no setting";
    result.well_formed = result.problem.empty();
    return result;
}

uint64_t physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

namespace {

// Memory the candidate lists may take with member limit max_krt: two lists of
// P slots, each row max_krt + 1 words.
uint64_t list_bytes_for(int32_t max_krt) {
    // Widened before adding 1, as 2147483647 + 1 overflows 32 bits. For max_krt 3000 a row is 3001
    // * 2 = 6002 bytes, and two lists of 10001 rows take 120052004 bytes, about 114 MB.
    const uint64_t row = (static_cast<uint64_t>(max_krt) + 1) * sizeof(uint16_t);
    return 2 * (static_cast<uint64_t>(kListCapacity) + 1) * row;
}

}  // namespace

MemoryLimits check_memory_settings(const std::function<void(const std::string&)>& warn,
                                   const std::string& path, uint64_t physical) {
    MemorySettingsCheck check = read_memory_settings(path);
    MemoryLimits limits;
    if (!check.well_formed) {
        if (warn && check.not_regular) {
            warn(kMemorySettingsWarning);
            warn(path + " is not a regular file");
        } else if (warn) {
            warn(std::string(kMemorySettingsWarning) + ": " + check.problem);
        }
        // check.read may already hold values from lines before the bad one; returning limits here
        // drops them all.
        return limits;
    }
    const uint64_t mb = uint64_t{1} << 20;
    const std::string memory = std::to_string(physical / mb) + " MB of physical memory";
    auto refuse = [&](const std::string& message) {
        if (warn) warn(std::string(kMemorySettingsFile) + ": " + message);
    };
    // Only named keys are copied: check.read starts max_partition at 10000 but limits starts at
    // 6000, so copying an unnamed value would change the limit.
    if (check.names_tree_memory) {
        const int32_t v = check.read.tree_memory;
        if (physical != 0 && static_cast<uint64_t>(v) * mb > physical)
            refuse("tree_memory " + std::to_string(v) + " is more than the " + memory +
                   "; Tree Mem (MB) stays " + std::to_string(limits.tree_memory) + ".");
        else
            limits.tree_memory = v;
    }
    if (check.names_max_krt) {
        const int32_t v = check.read.max_krt;
        const uint64_t need = list_bytes_for(v);
        if (physical != 0 && need > physical)
            refuse("max_krt " + std::to_string(v) + " needs candidate lists of " +
                   std::to_string(need / mb) + " MB, more than the " + memory +
                   "; Max KRT stays " + std::to_string(limits.max_krt) + ".");
        else
            limits.max_krt = v;
    }
    if (check.names_max_partition) limits.max_partition = check.read.max_partition;
    // A refused value leaves job_memory at 0, which job_total_bytes reads as twice the tree
    // memory, including one set above.
    if (check.names_job_memory) {
        const int32_t v = check.read.job_memory;
        if (physical != 0 && static_cast<uint64_t>(v) * mb > physical)
            refuse("job_memory " + std::to_string(v) + " is more than the " + memory +
                   "; the job total stays twice Tree Mem (MB).");
        else
            limits.job_memory = v;
    }
    return limits;
}

uint64_t job_memory_bytes(const MemoryLimits& limits) {
    // Widened before the shift, since 2048 << 20 no longer fits a signed 32-bit integer; the floor
    // of 1 MB covers a tree_memory of 0 or less.
    return static_cast<uint64_t>(std::max(limits.tree_memory, 1)) << 20;
}

uint64_t estimate_memory_bytes(const MemoryLimits& limits) {
    return job_memory_bytes(limits) + list_bytes_for(limits.max_krt);
}

uint64_t job_total_bytes(const MemoryLimits& limits) {
    const uint64_t total = limits.job_memory > 0 ? static_cast<uint64_t>(limits.job_memory) << 20
                                                 : 2 * job_memory_bytes(limits);
    // The total must let one estimate reach its own limit. With a job_memory of 500 and the other
    // defaults, 524288000 bytes are raised to 1048576000 + 120052004 = 1168628004.
    return std::max(total, estimate_memory_bytes(limits));
}

std::string count_limit_message(const std::string& field, int64_t value, int64_t most,
                                const MemoryLimits& limits) {
    return field + " " + std::to_string(value) + " is more than this job can keep: at most " +
           std::to_string(most) + " with Tree Mem (MB) " + std::to_string(limits.tree_memory);
}

std::string not_enough_memory_message(const MemoryLimits& limits) {
    return "Not enough memory for this job: the system refused memory before the job reached "
           "its limits (Tree Mem (MB) " + std::to_string(limits.tree_memory) + ", Max KRT " +
           std::to_string(limits.max_krt) + "); raise the memory the program may use, or lower "
           "tree_memory in " + std::string(kMemorySettingsFile) + " and use fewer threads";
}

std::string krt_t_work_limit_text(int32_t tree_memory) {
    // Each MB allows 100000 or N^2 / 2, whichever is more. The loop finds the last N at which the
    // fixed part still covers the square: 447 * 447 / 2 = 99904 fits, 448 * 448 / 2 = 100352 does
    // not, so above becomes 447.
    const int32_t mb = std::max(tree_memory, 0);
    // Where N^2 / 2 passes the floor per MB.
    int64_t above = 0;
    while ((above + 1) * (above + 1) / 2 <= kKrtTWorkPerTreeMegabyte) ++above;
    // mb times N^2 / 2 is written as mb / 2 squares; the .5 restores the half that integer
    // division drops, so 1001 MB gives 500.5 N^2.
    return std::to_string(krt_t_work_limit(mb, 0)) + ", or " + std::to_string(mb / 2) +
           (mb % 2 ? ".5" : "") + " N^2 for N individuals above " + std::to_string(above);
}

std::string memory_limits_line(const MemoryLimits& limits) {
    // Compared with a default-constructed MemoryLimits, so a file that names only default values
    // adds no line.
    if (limits == MemoryLimits{}) return {};
    return ">    Memory limits from " + std::string(kMemorySettingsFile) + ": Tree Mem (MB) " +
           std::to_string(limits.tree_memory) + ", Max KRT " + std::to_string(limits.max_krt) +
           ", Max Partition List " + std::to_string(limits.max_partition) +
           (limits.job_memory > 0 ? ", Job Mem (MB) " + std::to_string(limits.job_memory) : std::string());
}

}  // namespace tarnwell
