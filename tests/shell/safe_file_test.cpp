#include "shell/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/errors.h"
#include "test_support.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

class SafeFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fresh_test_dir("tarnwell_safe_file_");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string error_of_write(const std::string& p) {
        try {
            write_file_atomically(p, {"new"}, "\n");
        } catch (const UserError& e) {
            return e.what();
        }
        return "(no error)";
    }
    fs::path dir;
};

TEST_F(SafeFile, WritesEveryLineWithItsEnding) {
    write_file_atomically(path("a.txt"), {"x", "", "y z"}, "\r\n");
    EXPECT_EQ(read_whole_file(path("a.txt")), "x\r\n\r\ny z\r\n");
    write_file_atomically(path("a.txt"), {"only"}, "\n");
    EXPECT_EQ(read_whole_file(path("a.txt")), "only\n");
    write_file_atomically(path("a.txt"), {}, "\n");
    EXPECT_EQ(read_whole_file(path("a.txt")), "");
    // Nothing but the target is left in the folder.
    int entries = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(SafeFile, KeepsPermissionsAndWritesThroughLinks) {
    write_whole_file(path("t.txt"), "old");
    chmod(path("t.txt").c_str(), 0640);
    fs::create_symlink(path("t.txt"), path("link.txt"));
    write_file_atomically(path("link.txt"), {"new"}, "\n");
    EXPECT_TRUE(fs::is_symlink(path("link.txt")));
    EXPECT_EQ(read_whole_file(path("t.txt")), "new\n");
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

// A character device takes the text as it is; the device stays a device.
TEST_F(SafeFile, WritesToCharacterDevices) {
    write_file_atomically("/dev/null", {"gone", "too"}, "\n");
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // /dev/full says why the text did not fit.
    EXPECT_EQ(error_of_write("/dev/full"), "Cannot write file /dev/full: No space left on device");
}

// Leftovers of a killed save of the same name go at the next save; those of a
// live process, of other names and of other shapes stay.
TEST_F(SafeFile, SaveRemovesLeftoversOfDeadProcesses) {
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string d = std::to_string(dead), live = std::to_string(getppid());
    const std::vector<std::string> gone{".out.csv.tarnwell-" + d + "-0.part",
                                        ".out.csv.tarnwell-" + d + "-17.part"};
    const std::vector<std::string> kept{".out.csv.tarnwell-" + live + "-0.part",
                                        ".other.csv.tarnwell-" + d + "-0.part",
                                        ".out.csv.tarnwell-" + d + "-x.part",
                                        ".out.csv.tarnwell-" + d + "-0.partial", "out.csv.bak"};
    for (const auto& name : gone) write_whole_file(path(name), "half");
    for (const auto& name : kept) write_whole_file(path(name), "keep");
    write_file_atomically(path("out.csv"), {"new"}, "\n");
    EXPECT_EQ(read_whole_file(path("out.csv")), "new\n");
    for (const auto& name : gone) EXPECT_FALSE(fs::exists(path(name))) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(path(name))) << name;
}

TEST_F(SafeFile, ReadOnlyFileInWritableFolderIsNotReplaced) {
    const std::string p = path("ro.txt");
    write_whole_file(p, "keep");
    chmod(p.c_str(), 0444);
    chmod(dir.c_str(), 0777);  // the folder would let a rename through
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        std::string msg = error_of_write(p);
        if (msg != "Cannot write file " + p + ": Permission denied") _exit(2);
        if (read_whole_file(p) != "keep") _exit(3);
        _exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SafeFile, ReadsLinesWhateverTheLineEnds) {
    write_whole_file(path("r.txt"), "a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_EQ(read_file_lines(path("r.txt")),
              (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    write_whole_file(path("r.txt"), "one\n");
    EXPECT_EQ(read_file_lines(path("r.txt")), (std::vector<std::string>{"one"}));
    write_whole_file(path("r.txt"), "");
    EXPECT_TRUE(read_file_lines(path("r.txt")).empty());

    try {
        read_file_lines(path("none.txt"));
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file " + path("none.txt") + ": No such file or directory");
    }
    try {
        read_file_lines(dir.string());
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()), dir.string() + " is not a regular file");
    }
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

// A FIFO (which would block an open for reading) and a device are refused at
// once, naming the file.
TEST(ReadFileLines, RefusesWhatIsNotARegularFile) {
    const auto dir = fresh_test_dir("tarnwell_not_regular_");
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& p : {fifo, std::string("/dev/zero")}) {
        try {
            read_file_lines(p);
            ADD_FAILURE() << p << " was read";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), p + " is not a regular file");
        }
    }
    // Past the limit, refused before a byte is read (a sparse file takes no room).
    const std::string big = (dir / "big.txt").string();
    write_whole_file(big, "");
    std::filesystem::resize_file(big, static_cast<uintmax_t>(kMaxReadBytes) + 1);
    try {
        read_file_lines(big);
        ADD_FAILURE() << "a file beyond the limit was read";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()), big + " is larger than 1024 MB, more than a chart or script file may hold");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

// A save ended by SIGTERM or SIGINT leaves neither its temporary file nor a
// half-written target; the process still ends by that signal.
TEST(WriteFileAtomically, ASignalDuringTheSaveRemovesTheTemporaryFile) {
    for (int sig : {SIGTERM, SIGINT}) {
        const auto dir = fresh_test_dir("tarnwell_signal_save_");
        const std::string target = (dir / "big.txt").string();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Long enough to be caught in the middle, whatever the disk.
            const std::vector<std::string> lines(1'000'000, std::string(100, 'x'));
            for (;;) write_file_atomically(target, lines, "\n");
        }
        // Wait until the temporary file is there, then stop the child.
        bool seen = false;
        for (int i = 0; i < 20000 && !seen; ++i) {
            for (const auto& e : std::filesystem::directory_iterator(dir))
                seen = seen || e.path().filename().string().find(".tarnwell-") != std::string::npos;
            if (!seen) usleep(1000);
        }
        EXPECT_TRUE(seen);
        kill(child, sig);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        for (const auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".tarnwell-"), std::string::npos) << e.path();
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
}  // namespace tarnwell
