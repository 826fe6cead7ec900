#include "multigen/pedigree_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "pedigree_sim.h"
#include "test_support.h"

namespace tarnwell {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = run_pedigree_command(args, out, err);
    return {status, out.str(), err.str()};
}

class PedigreeCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fresh_test_dir("tarnwell_pedigree_");
        chart_ = (dir_ / "chart.dat").string();
        freqs_ = (dir_ / "freqs.txt").string();
        pedigree_sim::write_files(pedigree_sim::simulate(10, 5, 6, 3), chart_, freqs_);
    }
    std::filesystem::path dir_;
    std::string chart_, freqs_;
};

TEST_F(PedigreeCommand, SeededRunRepeatsExactlyOnOneAndSeveralThreads) {
    const Outcome first = run({"--pedigree", chart_, "--frequencies", freqs_, "--seed", "-7"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    for (const char* threads : {"1", "4"}) {
        const Outcome again = run(
            {"--threads", threads, "--seed", "-7", "--frequencies", freqs_, "--pedigree", chart_});
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.out, first.out) << threads << " threads";
    }
    // One line per individual, then the summary.
    std::istringstream lines(first.out);
    std::string line;
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream fields(line);
        int individual = 0, p = -1, q = -1;
        double ratio = 0;
        fields >> individual >> p >> q >> ratio;
        EXPECT_EQ(individual, i);
        EXPECT_TRUE(fields.eof() && !fields.fail()) << line;
        EXPECT_NE(p, i);
        EXPECT_NE(q, i);
        EXPECT_GT(ratio, 0);
    }
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    for (const char* head :
         {"Random-sample mean = ", "Random-sample variance = ", "Best total log-likelihood = ",
          "Final total log-likelihood = ", "Chain length = 270", "Levels = "}) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    }
    EXPECT_FALSE(std::getline(lines, line));
    EXPECT_NE(run({"--pedigree", chart_, "--frequencies", freqs_, "--seed", "8"}).out, first.out);
}

TEST_F(PedigreeCommand, TracesOneFileEach) {
    const auto traces = dir_ / "traces";
    std::filesystem::create_directory(traces);
    const Outcome o = run({"--pedigree", chart_, "--frequencies", freqs_, "--seed", "5", "--traces",
                           traces.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, run({"--pedigree", chart_, "--frequencies", freqs_, "--seed", "5"}).out);
    auto count_lines = [&](const char* name) {
        const std::string text = read_whole_file(traces / name);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    const auto at = o.out.find("Levels = ");
    const int levels = std::stoi(o.out.substr(at + 9));
    EXPECT_GT(levels, 1);
    for (const char* name :
         {"temperature.txt", "level_mean.txt", "level_variance.txt", "acceptance_rate.txt"})
        EXPECT_EQ(count_lines(name), levels) << name;
    EXPECT_EQ(count_lines("total_log_likelihood.txt"), levels * 270);
    EXPECT_EQ(count_lines("move_log_ratio.txt"), levels * 270);

    const Outcome missing = run(
        {"--pedigree", chart_, "--frequencies", freqs_, "--traces", (dir_ / "nowhere").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "tarnwell: --traces: " + (dir_ / "nowhere").string() + " is not a directory\n");
}

TEST_F(PedigreeCommand, UsageErrorsGiveStatusTwo) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--pedigree", chart_}, "--frequencies FILE is missing"},
        {{"--frequencies", freqs_}, "--pedigree CHART is missing"},
        {{"--pedigree"}, "--pedigree takes exactly one chart file"},
        {{"--pedigree", chart_, "--pedigree", chart_}, "--pedigree takes exactly one chart file"},
        {{"--pedigree", chart_, "--frequencies", freqs_, "--seed", "x"},
         "--seed takes one whole number (32-bit, may be negative)"},
        {{"--pedigree", chart_, "--frequencies", freqs_, "--seed", "4294967296"},
         "--seed takes one whole number (32-bit, may be negative)"},
        {{"--pedigree", chart_, "--frequencies", freqs_, "--threads", "0"},
         "--threads takes a whole number of at least 1"},
        {{"--pedigree", chart_, "--frequencies", freqs_, "--threads", "+2"},
         "--threads takes a whole number of at least 1"},
        {{"--pedigree", chart_, "--frequencies", freqs_, "--batch", "s.txt"},
         "unknown argument --batch"},
    };
    for (const auto& [args, why] : cases) {
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2) << why;
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "tarnwell: " + why);
        EXPECT_NE(o.err.find("Usage: tarnwell --pedigree CHART --frequencies FILE"),
                  std::string::npos);
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(PedigreeCommand, RunFailuresGiveStatusOneWithTheMessage) {
    const std::string odd = (dir_ / "odd.dat").string();
    write_whole_file(odd, "1,2,3\n");
    const std::string short_freqs = (dir_ / "short.txt").string();
    write_whole_file(short_freqs, "0.5\n0.5\n-1\n0.5\n0.5\n-1\n");
    const std::string missing = (dir_ / "missing.dat").string();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--pedigree", odd, "--frequencies", freqs_},
         odd + ": Invalid integer in column definition"},
        {{"--pedigree", chart_, "--frequencies", short_freqs},
         "Locus 3 has no frequencies: the frequency file holds 2 blocks (one per locus, each "
         "ended by a negative number)"},
    };
    for (const auto& [args, message] : cases) {
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "tarnwell: " + message + "\n");
        EXPECT_EQ(o.out, "");
    }
    const Outcome unreadable = run({"--pedigree", missing, "--frequencies", freqs_});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find(missing), std::string::npos);
}

}  // namespace
}  // namespace tarnwell
