// Helpers shared by tests of several layers: real files, a fake job clock,
// partitions written out.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/job_clock.h"
#include "sibgroups/group_records.h"

namespace tarnwell {

// A new, empty directory for the running test, named from the prefix, the
// process and the test so parallel runs never share one.
inline std::filesystem::path fresh_test_dir(const std::string& prefix) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() /
                         (prefix + std::to_string(::getpid()) + "_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The file's bytes as they are; "" when it cannot be opened.
inline std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

inline void write_whole_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Hands out the readings in order, the last one again when they run out.
inline JobClock fake_clock(std::vector<ClockReading> readings) {
    auto queue = std::make_shared<std::deque<ClockReading>>(readings.begin(), readings.end());
    return [queue] {
        ClockReading r = queue->front();
        if (queue->size() > 1) queue->pop_front();
        return r;
    };
}

// Groups in the order given, members as written.
inline partition_type make_partition(const std::vector<std::vector<int32_t>>& groups) {
    partition_type p(1);
    for (const auto& g : groups) {
        partitionunit u;
        for (int32_t m : g) u.members.push_back(m);
        p.push_back(u);
    }
    return p;
}

}  // namespace tarnwell
