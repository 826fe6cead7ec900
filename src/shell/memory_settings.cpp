#include "shell/memory_settings.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "shell/errors.h"
#include "shell/tokens.h"

namespace tarnwell {

namespace {
// A line's verdict; stores the value of a known key.
bool line_well_formed(const StringArray& tokens, MemoryLimits& read) {
    if (high(tokens) < 2) return false;  // no token, or a key without a value
    const std::string& key = tokens[1];
    int32_t* slot = key == "tree_memory"     ? &read.tree_memory
                    : key == "max_krt"       ? &read.max_krt
                    : key == "max_partition" ? &read.max_partition
                                             : nullptr;
    if (!slot) return false;
    try {
        if (!is_positive_integer(tokens[2])) return false;
        *slot = str_to_int(tokens[2]);
    } catch (const EConvertError&) {
        return false;  // more digits than 32 bits hold: a typing error, not a crash
    }
    return true;
}
}  // namespace

MemorySettingsCheck read_memory_settings(const std::string& path) {
    MemorySettingsCheck result;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return result;
    result.found = true;
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path, ec)) {
        result.well_formed = false;
        return result;
    }
    int lines = 0;
    bool ok = true;
    std::string line;
    while (ok && std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty()) continue;
        if (++lines > 3) ok = false;
        else if (!line_well_formed(split_tokens(t), result.read)) ok = false;
    }
    if (in.bad()) ok = false;
    result.well_formed = ok && lines >= 1;
    return result;
}

MemoryLimits check_memory_settings(const std::function<void(const std::string&)>& warn,
                                   const std::string& path) {
    MemorySettingsCheck check = read_memory_settings(path);
    if (!check.well_formed && warn) warn(kMemorySettingsWarning);
    return MemoryLimits{};
}

}  // namespace tarnwell
