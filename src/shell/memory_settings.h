// The memory limits and the start-up check of the memory settings file.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace tarnwell {

struct MemoryLimits {
    int32_t tree_memory = 1000;
    int32_t max_krt = 3000;
    int32_t max_partition = 6000;
    // MB the estimates running at once may hold between them; 0: twice the tree memory.
    int32_t job_memory = 0;
    bool operator==(const MemoryLimits&) const = default;
};

// Capacity of the KRT work arrays' list slots P. Their rows are as wide as the
// member limit of each construction, so "Max KRT" alone bounds them.
constexpr int32_t kListCapacity = 10000;
constexpr int32_t kNodesPerTreeMegabyte = 41943;

// KRT-T's work limit over one triple search and its merge passes: the loci
// its compatibility tests look at, its containment looks and an eighth of the
// words its candidate searches read. It follows the tree memory, the limit
// its level lists count against too, and the square of the individuals
// searched, as an ordinary sample's work grows: per MB, 100,000 or N^2 / 2
// when more. Families of ten at N = 5000 need under a quarter of it, at
// N = 200 a tenth; a runaway search of a few individuals stops within a second.
constexpr int64_t kKrtTWorkPerTreeMegabyte = 100000;
constexpr int64_t krt_t_work_limit(int32_t tree_memory, int32_t individuals) {
    const int64_t n = individuals;
    const int64_t per_megabyte = std::max(kKrtTWorkPerTreeMegabyte, n * n / 2);
    const int64_t mb = std::max(tree_memory, 0);
    if (mb != 0 && per_megabyte > std::numeric_limits<int64_t>::max() / mb)
        return std::numeric_limits<int64_t>::max();
    return mb * per_megabyte;
}
// The limit as the System box shows it, e.g. "100000000, or 500 N^2 for N
// individuals above 447".
std::string krt_t_work_limit_text(int32_t tree_memory);

inline constexpr const char* kMemorySettingsFile = "krt_proj_memory_settings.txt";
inline constexpr const char* kMemorySettingsWarning = "Please check krt_proj_memory_settings.txt";

struct MemorySettingsCheck {
    bool found = false;       // the file exists
    bool well_formed = true;  // a missing file counts as well formed
    bool not_regular = false; // a directory, FIFO or device: malformed
    // What makes it malformed: "line 3: unknown key Max_partition ...", or the
    // reason for the whole file; empty when it is well formed.
    std::string problem;
    // Values of the recognised keys, starting from 1000, 3000 and 10000; the
    // last line of a repeated key wins.
    MemoryLimits read{1000, 3000, 10000};
    // Which keys the file names.
    bool names_tree_memory = false, names_max_krt = false, names_max_partition = false,
         names_job_memory = false;
};

// Reads and checks a settings file: 1 to 4 non-empty lines, each a known key
// and a positive integer value. A line without a value, an unknown key, a
// value beyond 2147483647 or a file that exists but cannot be read make it
// malformed; nothing here throws for the file's content.
MemorySettingsCheck read_memory_settings(const std::string& path = kMemorySettingsFile);

// Bytes of physical memory of this machine (0 when unknown: nothing is refused).
uint64_t physical_memory_bytes();

// The start-up step: checks the file, calls warn with kMemorySettingsWarning,
// ": " and the problem when it is malformed (a missing file is silent), and returns the limits in
// force. A well-formed file sets the limits it names; a value the machine
// cannot hold (tree memory beyond the physical memory, or a Max KRT whose
// lists would be) gets its own warning and leaves that limit at its default.
MemoryLimits check_memory_settings(const std::function<void(const std::string&)>& warn,
                                   const std::string& path = kMemorySettingsFile,
                                   uint64_t physical = physical_memory_bytes());

// Bytes a job may keep in the lists and tables it grows beside the
// constructions' own limits (results, simulated data sets): as many as the
// tree memory.
uint64_t job_memory_bytes(const MemoryLimits& limits);
// The most one estimate's tables may hold: the tree memory, and the KRT
// store and partition list full at Max KRT members.
uint64_t estimate_memory_bytes(const MemoryLimits& limits);
// Bytes the estimates running at once may hold between them (job_memory, or
// twice the tree memory); never less than one estimate's.
uint64_t job_total_bytes(const MemoryLimits& limits);
// A count the job cannot keep within job_memory_bytes: names the field, the
// largest value that fits and the limit that sets it.
std::string count_limit_message(const std::string& field, int64_t value, int64_t most,
                                const MemoryLimits& limits);
// An allocation the system refused: what the job says instead of bad_alloc.
std::string not_enough_memory_message(const MemoryLimits& limits);

// The job log's line on limits that differ from the defaults; empty when none does.
std::string memory_limits_line(const MemoryLimits& limits);

}  // namespace tarnwell
