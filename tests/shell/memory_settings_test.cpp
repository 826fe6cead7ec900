#include "shell/memory_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

class MemorySettings : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_test_dir("tarnwell_settings_");
        path_ = (dir_ / kMemorySettingsFile).string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& content) { write_whole_file(path_, content); }
    // The warnings start-up would show, and the limits it would put in force.
    std::vector<std::string> start_up(MemoryLimits* limits = nullptr,
                                      uint64_t physical = uint64_t{16} << 30) {
        std::vector<std::string> warnings;
        MemoryLimits l = check_memory_settings([&](const std::string& w) { warnings.push_back(w); },
                                               path_, physical);
        if (limits) *limits = l;
        return warnings;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(MemorySettings, MissingFileIsSilent) {
    MemoryLimits l;
    EXPECT_TRUE(start_up(&l).empty());
    EXPECT_EQ(l.tree_memory, 1000);
    EXPECT_EQ(l.max_krt, 3000);
    EXPECT_EQ(l.max_partition, 6000);
    EXPECT_FALSE(read_memory_settings(path_).found);
}

TEST_F(MemorySettings, AFifoIsMalformedAndSaysWhy) {
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);  // would block start-up if opened
    EXPECT_EQ(start_up(), (std::vector<std::string>{kMemorySettingsWarning, path_ + " is not a regular file"}));
}

TEST_F(MemorySettings, WellFormedAndMalformedFiles) {
    struct Case {
        const char* content;
        bool well_formed;
    };
    const Case cases[] = {
        {"tree_memory 200\n", true},
        {"max_krt=5000", true},
        {"  \t\n tree_memory 200 \r\n\n max_krt 5000\r\nmax_partition\t7000\n\n\n", true},
        {"max_krt 10 extra tokens ignored\n", true},
        {"max_krt 10\nmax_krt 20\n", true},  // a key may repeat
        {"tree_memory 042\n", true},
        {"tree_memory 2147483647\n", true},
        {"\xEF\xBB\xBFmax_krt 5000\r\n", true},  // a byte-order mark separates like a blank
        {"", false},                   // no non-empty line
        {"\n   \n\t\n", false},        // blank lines only
        {"tree_memory 1\nmax_krt 2\nmax_partition 3\ntree_memory 4\n", false},  // four lines
        {"Tree_memory 200\n", false},  // keys are case-sensitive
        {"max_partition: 7000\n", false},  // the colon belongs to the key
        {"max_krt 0\n", false},
        {"max_krt -5\n", false},
        {"max_krt 5k\n", false},
        {"max_krt 3.5\n", false},
        {"max_krt\n", false},          // key without a value
        {"====\n", false},             // a line without any token
        {"max_krt 100\n,,,\n", false},
        {"tree_memory 2147483648\n", false},  // beyond 32 bits: malformed, not a crash
        {"tree_memory 99999999999999999999\n", false},
    };
    for (const auto& c : cases) {
        write(c.content);
        EXPECT_EQ(read_memory_settings(path_).well_formed, c.well_formed) << c.content;
        MemoryLimits l;
        auto warnings = start_up(&l);
        if (c.well_formed) {
            // (2147483647 MB is more than the machine has: a warning of its own.)
            for (const std::string& w : warnings) EXPECT_NE(w, kMemorySettingsWarning) << c.content;
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{"Please check krt_proj_memory_settings.txt"})
                << c.content;
            EXPECT_EQ(l, MemoryLimits{}) << c.content;  // a malformed file changes no limit
        }
    }
}

TEST_F(MemorySettings, WellFormedFileSetsTheLimitsItNames) {
    struct Case {
        const char* content;
        MemoryLimits limits;
    };
    const Case cases[] = {
        {"tree_memory 4000\n", {4000, 3000, 6000}},
        {"max_krt=5000", {1000, 5000, 6000}},
        {"max_partition 7000\nmax_krt 10\nmax_krt 20\n", {1000, 20, 7000}},  // the last one wins
        {"tree_memory 042\n", {42, 3000, 6000}},
        {"max_krt 5k\n", {1000, 3000, 6000}},  // malformed: the defaults
    };
    for (const auto& c : cases) {
        write(c.content);
        MemoryLimits l;
        start_up(&l);
        EXPECT_EQ(l, c.limits) << c.content;
    }
}

TEST_F(MemorySettings, ValuesBeyondThePhysicalMemoryKeepTheDefault) {
    const uint64_t physical = uint64_t{8} << 30;  // 8192 MB
    write("tree_memory 9000\nmax_krt 300000\nmax_partition 9000\n");
    MemoryLimits l;
    const auto warnings = start_up(&l, physical);
    EXPECT_EQ(l, (MemoryLimits{1000, 3000, 9000}));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0],
              "krt_proj_memory_settings.txt: tree_memory 9000 is more than the 8192 MB of physical "
              "memory; Tree Mem (MB) stays 1000.");
    EXPECT_EQ(warnings[1],
              "krt_proj_memory_settings.txt: max_krt 300000 needs candidate lists of 11445 MB, more "
              "than the 8192 MB of physical memory; Max KRT stays 3000.");
    // Within the machine: taken, without a word.
    write("tree_memory 8000\nmax_krt 100000\n");
    EXPECT_TRUE(start_up(&l, physical).empty());
    EXPECT_EQ(l, (MemoryLimits{8000, 100000, 6000}));
}

TEST_F(MemorySettings, JobLogNamesOnlyChangedLimits) {
    EXPECT_EQ(memory_limits_line(MemoryLimits{}), "");
    EXPECT_EQ(memory_limits_line(MemoryLimits{4000, 3000, 6000}),
              ">    Memory limits from krt_proj_memory_settings.txt: Tree Mem (MB) 4000, Max KRT 3000, "
              "Max Partition List 6000");
}

TEST_F(MemorySettings, ValuesOfKnownKeysAreRead) {
    MemorySettingsCheck none = read_memory_settings(path_);
    EXPECT_EQ(none.read.max_partition, 10000);
    write("max_krt 5000\ntree_memory 200\n");
    MemorySettingsCheck c = read_memory_settings(path_);
    EXPECT_TRUE(c.found);
    EXPECT_EQ(c.read.tree_memory, 200);
    EXPECT_EQ(c.read.max_krt, 5000);
    EXPECT_EQ(c.read.max_partition, 10000);
}

TEST_F(MemorySettings, UnreadableFileWarns) {
    fs::create_directory(path_);  // exists, but is no file
    EXPECT_EQ(start_up(), (std::vector<std::string>{kMemorySettingsWarning, path_ + " is not a regular file"}));
}

TEST_F(MemorySettings, DefaultNameIsLookedUpInTheWorkingDirectory) {
    write("max_krt\n");
    fs::path old = fs::current_path();
    fs::current_path(dir_);
    std::vector<std::string> warnings;
    check_memory_settings([&](const std::string& w) { warnings.push_back(w); });
    fs::current_path(old);
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace tarnwell
