// The memory limits and the start-up check of the memory settings file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace tarnwell {

struct MemoryLimits {
    int32_t tree_memory = 1000;
    int32_t max_krt = 3000;
    int32_t max_partition = 6000;
};

// Capacity of the KRT work arrays: list slots P and row width W.
constexpr int32_t kListCapacity = 10000;
constexpr int32_t kRowWidth = 2000;
constexpr int32_t kNodesPerTreeMegabyte = 41943;

inline constexpr const char* kMemorySettingsFile = "krt_proj_memory_settings.txt";
inline constexpr const char* kMemorySettingsWarning = "Please check krt_proj_memory_settings.txt";

struct MemorySettingsCheck {
    bool found = false;       // the file exists
    bool well_formed = true;  // a missing file counts as well formed
    // Values of the recognised keys, starting from 1000, 3000 and 10000. Kept
    // for information only: they never become the limits in force.
    MemoryLimits read{1000, 3000, 10000};
};

// Reads and checks a settings file: 1 to 3 non-empty lines, each a known key
// and a positive integer value. A line without a value, an unknown key, a
// value beyond 2147483647 or a file that exists but cannot be read make it
// malformed; nothing here throws for the file's content.
MemorySettingsCheck read_memory_settings(const std::string& path = kMemorySettingsFile);

// The start-up step: checks the file, calls warn with kMemorySettingsWarning
// when it is malformed (a missing file is silent), and returns the limits in
// force, which are 1000, 3000 and 6000 whatever the file says.
MemoryLimits check_memory_settings(const std::function<void(const std::string&)>& warn,
                                   const std::string& path = kMemorySettingsFile);

}  // namespace tarnwell
