// The README's script for a user's own chart, run as the README says: from the
// repository root, with the reference data beside the repository.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "partition/partition_distance.h"
#include "script/script_runner.h"
#include "shared_data.h"
#include "test_support.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(TARNWELL_EXAMPLES);

// Groups of the one-based labels, in order of first appearance.
partition_type partition_of(const std::vector<std::string>& labels) {
    std::map<std::string, size_t> group_of;
    partition_type p(1);
    for (size_t i = 1; i < labels.size(); ++i) {
        auto [it, added] = group_of.emplace(labels[i], p.size());
        if (added) p.emplace_back();
        p[it->second].members.push_back(static_cast<int32_t>(i));
    }
    return p;
}

// Puts the working directory back however the test ends.
struct WorkingDirectory {
    fs::path saved = fs::current_path();
    explicit WorkingDirectory(const fs::path& to) { fs::current_path(to); }
    ~WorkingDirectory() { fs::current_path(saved); }
};

TEST(ReadmeExample, EstimatesTheShrimpFamiliesWithMissingValues) {
    const std::string script = read_whole_file(kExamples / "shrimp_estimate.txt");
    ASSERT_FALSE(script.empty());
    const std::string readme = read_whole_file(kExamples / ".." / "README.md");
    EXPECT_NE(readme.find("```text\n" + script + "```"), std::string::npos)
        << "README.md does not quote examples/shrimp_estimate.txt as it is";

    REQUIRE_SHARED_DATA("shrimp/offspring.csv");
    REQUIRE_SHARED_DATA("shrimp/truth.csv");
    // A repository root with examples/ in it and the reference data at ../shared/data.
    const fs::path dir = fresh_test_dir("tarnwell_readme_");
    fs::create_directories(dir / "repo");
    fs::create_directories(dir / "shared");
    fs::create_directory_symlink(fs::absolute(kExamples), dir / "repo" / "examples");
    fs::create_directory_symlink(fs::absolute(shared_data("")), dir / "shared" / "data");

    Workspace ws;
    std::vector<std::string> reports;
    ScriptOptions options;
    options.on_report = [&](const ScriptReport& r) { reports.push_back(r.text); };
    ScriptOutcome out;
    {
        WorkingDirectory root(dir / "repo");
        out = run_script(ws, "examples/shrimp_estimate.txt", options);
    }
    EXPECT_TRUE(out.clean()) << out.message;
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_NE(read_whole_file(dir / "repo" / "shrimp_estimate.txt").find("Estimated Partition ="),
              std::string::npos);

    // The families written into column 15 are the 13 true ones.
    std::vector<std::string> estimated(1), truth(1);
    for (int r = 1; r <= 59; ++r) estimated.push_back(ws.genotype_chart.cell(15, r));
    std::ifstream in(shared_data("shrimp/truth.csv"));
    std::string line;
    std::getline(in, line);  // row,id,family,mother,father
    while (std::getline(in, line)) {
        std::stringstream cells(line);
        std::string row, id, family;
        std::getline(cells, row, ',');
        std::getline(cells, id, ',');
        std::getline(cells, family, ',');
        truth.push_back(family);
    }
    ASSERT_EQ(truth.size(), estimated.size());
    EXPECT_EQ(partition_distance(partition_of(estimated), partition_of(truth)), 0);
    EXPECT_EQ(high(partition_of(estimated)), 13);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tarnwell
