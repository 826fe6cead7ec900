// A file a script reads is looked up beside the script when the working
// directory does not hold it; files it saves stay in the working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "jobs/workspace.h"
#include "script/script_runner.h"

namespace fs = std::filesystem;
using namespace tarnwell;

namespace {

void write(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

}  // namespace

TEST(ScriptFolder, ReadFilesAreFoundBesideTheScriptAndSavesStayInTheWorkingDirectory) {
    const fs::path root =
        fs::temp_directory_path() / ("tarnwell_script_folder_" + std::to_string(::getpid()));
    fs::create_directories(root / "job");
    write(root / "job" / "chart.txt", "1,2,3,4\n3,4,1,2\n");
    write(root / "job" / "run.txt", "open_genotype_chart chart.txt\nsave_memo memo.txt\n");
    const fs::path before = fs::current_path();
    fs::current_path(root);

    Workspace ws;
    const ScriptOutcome outcome = run_script(ws, "job/run.txt");
    EXPECT_TRUE(outcome.clean()) << outcome.message;
    EXPECT_EQ(ws.genotype_chart.cell(4, 2), "2");
    EXPECT_EQ(ws.memo.lines().front(), ">File job/chart.txt read.");
    EXPECT_TRUE(fs::exists(root / "memo.txt"));
    EXPECT_FALSE(fs::exists(root / "job" / "memo.txt"));

    // A file the working directory holds is taken from there.
    write(root / "chart.txt", "5,6,7,8\n");
    Workspace again;
    run_script(again, "job/run.txt");
    EXPECT_EQ(again.genotype_chart.cell(1, 1), "5");

    fs::current_path(before);
    fs::remove_all(root);
}
