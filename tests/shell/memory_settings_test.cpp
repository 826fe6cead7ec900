/*
 * Checks how the memory settings file is parsed and turned into the limits in force at start-up.
 * read_memory_settings reports whether the file was found, whether it is well formed and which
 * values it holds. check_memory_settings builds on the same file, passes each warning to a
 * callback and returns the limits, with defaults for whatever is absent or rejected. The tests
 * write a file into a directory of their own and compare both results.
 */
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

// SetUp only picks the path, so the settings file does not exist until a test creates it.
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
        // Callers that look only at the warnings pass no limits.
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
    // Two warnings are expected in this order: the general one, then the reason.
    EXPECT_EQ(start_up(), (std::vector<std::string>{kMemorySettingsWarning, path_ + " is not a regular file"}));
}

TEST_F(MemorySettings, WellFormedAndMalformedFiles) {
    // A malformed file's warning names its first wrong line and what is wrong.
    struct Case {
        const char* content;
        const char* problem;  // null: well formed
    };
    const Case cases[] = {
        {"tree_memory 200\n", nullptr},
        {"max_krt=5000", nullptr},
        {"  \t\n tree_memory 200 \r\n\n max_krt 5000\r\nmax_partition\t7000\n\n\n", nullptr},
        {"max_krt 10 extra tokens ignored\n", nullptr},
        {"max_krt 10\nmax_krt 20\n", nullptr},  // a key may repeat
        {"tree_memory 042\n", nullptr},
        {"tree_memory 2147483647\n", nullptr},
        {"\xEF\xBB\xBFmax_krt 5000\r\n", nullptr},  // a byte-order mark separates like a blank
        {"", "it holds no setting"},
        {"\n   \n\t\n", "it holds no setting"},
        {"tree_memory 1\n\nmax_krt 2\nmax_partition 3\njob_memory 4\ntree_memory 5\n",
         "line 6: more than four settings"},
        {"Tree_memory 200\n",
         "line 1: unknown key Tree_memory (the keys are tree_memory, max_krt and max_partition)"},
        // The colon belongs to the key.
        {"max_partition: 7000\n",
         "line 1: unknown key max_partition: (the keys are tree_memory, max_krt and max_partition)"},
        {"max_krt 0\n", "line 1: max_krt 0 is not a whole number of at least 1"},
        {"max_krt -5\n", "line 1: max_krt -5 is not a whole number of at least 1"},
        {"max_krt 5k\n", "line 1: max_krt 5k is not a whole number of at least 1"},
        {"max_krt 3.5\n", "line 1: max_krt 3.5 is not a whole number of at least 1"},
        {"max_krt\n", "line 1: max_krt has no value"},
        {"====\n", "line 1: no key"},
        {"max_krt 100\n,,,\n", "line 2: no key"},
        // Beyond 32 bits: malformed, not a crash.
        {"tree_memory 2147483648\n", "line 1: tree_memory 2147483648 is more than 2147483647"},
        {"tree_memory 99999999999999999999\n",
         "line 1: tree_memory 99999999999999999999 is more than 2147483647"},
    };
    for (const auto& c : cases) {
        write(c.content);
        const MemorySettingsCheck check = read_memory_settings(path_);
        EXPECT_EQ(check.well_formed, c.problem == nullptr) << c.content;
        MemoryLimits l;
        auto warnings = start_up(&l);
        // rfind with position 0 can match only at the start of the text, so this checks that no
        // warning begins with the malformed-file wording.
        if (!c.problem) {
            // (2147483647 MB is more than the machine has: a warning of its own.)
            for (const std::string& w : warnings)
                EXPECT_NE(w.rfind(kMemorySettingsWarning, 0), 0u) << c.content;
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{"Please check krt_proj_memory_settings.txt: " +
                                                         std::string(c.problem)})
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
    // The limits stand in the order tree_memory, max_krt, max_partition. A key the file does not
    // name keeps its default of 1000, 3000 or 6000, and "042" is read as decimal 42.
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
    // Each limit is judged by itself, so two are refused and the third is still taken.
    // max_partition 9000 passes although it exceeds 8192, because it is not an amount in
    // megabytes. For max_krt the memory needed is compared, not the number: 11445 MB for 300000 is
    // about 40,000 bytes apiece.
    write("tree_memory 9000\nmax_krt 300000\nmax_partition 9000\n");
    MemoryLimits l;
    const auto warnings = start_up(&l, physical);
    EXPECT_EQ(l, (MemoryLimits{1000, 3000, 9000}));
    // An assertion, because the lines below index both warnings.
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
    // max_partition is 6000 again: each start-up begins from the defaults, not from the 9000 taken
    // before.
    EXPECT_EQ(l, (MemoryLimits{8000, 100000, 6000}));
}

TEST_F(MemorySettings, JobLogNamesOnlyChangedLimits) {
    EXPECT_EQ(memory_limits_line(MemoryLimits{}), "");
    // One changed value is enough for the line to list all three limits.
    EXPECT_EQ(memory_limits_line(MemoryLimits{4000, 3000, 6000}),
              ">    Memory limits from krt_proj_memory_settings.txt: Tree Mem (MB) 4000, Max KRT 3000, "
              "Max Partition List 6000");
}

TEST_F(MemorySettings, ValuesOfKnownKeysAreRead) {
    MemorySettingsCheck none = read_memory_settings(path_);
    // The parsed record starts max_partition at 10000, while the limit in force without a file is
    // 6000. A key that is absent must therefore not be taken from this record as if it were the
    // limit.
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
    // A missing file is silent, so the single warning this key without a value causes proves that
    // the file was found.
    write("max_krt\n");
    fs::path old = fs::current_path();
    fs::current_path(dir_);
    std::vector<std::string> warnings;
    check_memory_settings([&](const std::string& w) { warnings.push_back(w); });
    // The working directory belongs to the whole process, so it is restored before the check and
    // before TearDown removes the directory.
    fs::current_path(old);
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace tarnwell
