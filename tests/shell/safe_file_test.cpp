#include "shell/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/errors.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

class SafeFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tarnwell_safe_file_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void put(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string error_of_write(const std::string& p) {
        try {
            write_file_atomically(p, {"new"}, "\n");
        } catch (const EInvalidInt& e) {
            return e.what();
        }
        return "(no error)";
    }
    fs::path dir;
};

TEST_F(SafeFile, WritesEveryLineWithItsEnding) {
    write_file_atomically(path("a.txt"), {"x", "", "y z"}, "\r\n");
    EXPECT_EQ(slurp(path("a.txt")), "x\r\n\r\ny z\r\n");
    write_file_atomically(path("a.txt"), {"only"}, "\n");
    EXPECT_EQ(slurp(path("a.txt")), "only\n");
    write_file_atomically(path("a.txt"), {}, "\n");
    EXPECT_EQ(slurp(path("a.txt")), "");
    // Nothing but the target is left in the folder.
    int entries = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(SafeFile, KeepsPermissionsAndWritesThroughLinks) {
    put(path("t.txt"), "old");
    chmod(path("t.txt").c_str(), 0640);
    fs::create_symlink(path("t.txt"), path("link.txt"));
    write_file_atomically(path("link.txt"), {"new"}, "\n");
    EXPECT_TRUE(fs::is_symlink(path("link.txt")));
    EXPECT_EQ(slurp(path("t.txt")), "new\n");
    struct stat st {};
    ASSERT_EQ(stat(path("t.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SafeFile, FailuresNameTheFileAndTouchNothing) {
    EXPECT_EQ(error_of_write(path("no/such/dir.txt")),
              "Cannot write file " + path("no/such/dir.txt") + ": No such file or directory");
    fs::create_directory(path("sub"));
    EXPECT_EQ(error_of_write(path("sub")), "Cannot write file " + path("sub") + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(path("sub")));
    EXPECT_EQ(error_of_write(""), "Cannot write file : No such file or directory");
}

TEST_F(SafeFile, ReadOnlyFileInWritableFolderIsNotReplaced) {
    const std::string p = path("ro.txt");
    put(p, "keep");
    chmod(p.c_str(), 0444);
    chmod(dir.c_str(), 0777);  // the folder would let a rename through
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        std::string msg = error_of_write(p);
        if (msg != "Cannot write file " + p + ": Permission denied") _exit(2);
        if (slurp(p) != "keep") _exit(3);
        _exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SafeFile, ReadsLinesWhateverTheLineEnds) {
    put(path("r.txt"), "a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_EQ(read_file_lines(path("r.txt")),
              (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    put(path("r.txt"), "one\n");
    EXPECT_EQ(read_file_lines(path("r.txt")), (std::vector<std::string>{"one"}));
    put(path("r.txt"), "");
    EXPECT_TRUE(read_file_lines(path("r.txt")).empty());

    try {
        read_file_lines(path("none.txt"));
        FAIL() << "no error";
    } catch (const EInvalidInt& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file " + path("none.txt") + ": No such file or directory");
    }
    try {
        read_file_lines(dir.string());
        FAIL() << "no error";
    } catch (const EInvalidInt& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read file " + dir.string() + ": Is a directory");
    }
}

}  // namespace
}  // namespace tarnwell
