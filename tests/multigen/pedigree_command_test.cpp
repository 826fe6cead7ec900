/*
 * Runs the pedigree command in process and checks its exit status and its two output streams.
 * Before each test the fixture writes a simulated chart and its frequencies into a fresh
 * directory, and run feeds arguments to the command and collects the result. With --literal,
 * results and summary both go to standard output; the default search writes CSV there and its
 * summary to standard error. Status 0 means success, 1 a run that failed on its input and 2 wrong
 * usage, where the usage text follows the message.
 */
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

// String streams take the place of standard output and standard error, so a test can compare whole
// outputs and tell which stream a text went to.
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
        // Ten individuals at five loci. Later tests rely on these sizes: ten result lines, "loci =
        // 5", a third locus that two frequency blocks do not cover, and a chain length of 6 * 10 *
        // 9 / 2 = 270.
        pedigree_sim::write_files(pedigree_sim::simulate(10, 5, 6, 3), chart_, freqs_);
    }
    std::filesystem::path dir_;
    std::string chart_, freqs_;
};

TEST_F(PedigreeCommand, SeededRunRepeatsExactlyOnOneAndSeveralThreads) {
    const Outcome first =
        run({"--pedigree", chart_, "--literal", "--frequencies", freqs_, "--seed", "-7"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    for (const char* threads : {"1", "4"}) {
        // The options also come in another order, so neither that order nor the number of threads
        // may change a byte of the output.
        const Outcome again = run({"--threads", threads, "--seed", "-7", "--frequencies", freqs_,
                                   "--pedigree", chart_, "--literal"});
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
        // Reading the last number must hit the end of the line: eof without fail means that all
        // four fields were read and that nothing follows them, not even a space.
        EXPECT_TRUE(fields.eof() && !fields.fail()) << line;
        EXPECT_NE(p, i);
        EXPECT_NE(q, i);
        EXPECT_GT(ratio, 0);
    }
    // A blank line separates the individuals from the summary.
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    // The summary lines must come in this order. rfind with position 0 matches only at the start
    // of the line, so each head has to begin its line.
    for (const char* head :
         {"Random-sample mean = ", "Random-sample variance = ", "Best total log-likelihood = ",
          "Final total log-likelihood = ", "Chain length = 270", "Levels = "}) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    }
    EXPECT_FALSE(std::getline(lines, line));
    // Another seed must change the output; otherwise the equal runs above would also pass if the
    // seed were ignored.
    EXPECT_NE(run({"--pedigree", chart_, "--literal", "--frequencies", freqs_, "--seed", "8"}).out,
              first.out);
}

TEST_F(PedigreeCommand, TracesOneFileEach) {
    const auto traces = dir_ / "traces";
    // The directory has to exist beforehand: the command reports a missing one, as the last case
    // here shows, instead of creating it.
    std::filesystem::create_directory(traces);
    const Outcome o = run({"--pedigree", chart_, "--literal", "--frequencies", freqs_, "--seed", "5",
                           "--traces", traces.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    // Writing traces must leave standard output as it is without them, so tracing may not take
    // random draws of its own.
    EXPECT_EQ(o.out,
              run({"--pedigree", chart_, "--literal", "--frequencies", freqs_, "--seed", "5"}).out);
    // Counts newlines, so the last value in a trace file needs its newline too, and a header line
    // would make the count one too high.
    auto count_lines = [&](const char* name) {
        const std::string text = read_whole_file(traces / name);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    const auto at = o.out.find("Levels = ");
    // "Levels = " is 9 characters long, and stoi stops at the end of the number.
    const int levels = std::stoi(o.out.substr(at + 9));
    // With a single level, a file per level and a file of one value could not be told apart.
    EXPECT_GT(levels, 1);
    for (const char* name :
         {"temperature.txt", "level_mean.txt", "level_variance.txt", "acceptance_rate.txt"})
        EXPECT_EQ(count_lines(name), levels) << name;
    // These two files hold one value per move, and each level makes 270 moves: 4 levels would give
    // 1080 lines.
    EXPECT_EQ(count_lines("total_log_likelihood.txt"), levels * 270);
    EXPECT_EQ(count_lines("move_log_ratio.txt"), levels * 270);

    const Outcome missing = run({"--pedigree", chart_, "--literal", "--frequencies", freqs_,
                                 "--traces", (dir_ / "nowhere").string()});
    // A missing directory is a failure of the run, not of usage, so the status is 1 and the
    // message stands alone without the usage text.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "tarnwell: --traces: " + (dir_ / "nowhere").string() + " is not a directory\n");
}

TEST_F(PedigreeCommand, UsageErrorsGiveStatusTwo) {
    // Pairs arguments with the first line of the expected message. Some rows sit right at a limit:
    // 4294967296 is 2^32, one more than 32 bits can hold, an error rate of exactly 1 is already
    // too high, and 0 chains or 0 threads are one too few. "+2" shows that a thread count may not
    // carry a sign, though a seed may be negative.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--pedigree", chart_, "--literal"}, "--literal needs --frequencies FILE"},
        {{"--pedigree", chart_, "--traces", "t"}, "--traces goes with --literal only"},
        {{"--pedigree", chart_, "--literal", "--frequencies", freqs_, "--chains", "2"},
         "--chains does not go with --literal"},
        {{"--pedigree", chart_, "--chains", "0"}, "--chains takes a whole number from 1 to 1000"},
        {{"--pedigree", chart_, "--error-rate", "1"},
         "--error-rate takes a number from 0 to below 1"},
        {{"--pedigree", chart_, "--frequencies", freqs_, "--allele-chart", freqs_},
         "--frequencies and --allele-chart: give at most one of them"},
        {{"--pedigree", chart_, "--genepop", "--table"},
         "--genepop and --table: give at most one of them"},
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
        // Only the first line is compared in full, because the usage text comes after it.
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "tarnwell: " + why);
        EXPECT_NE(o.err.find("Usage: tarnwell --pedigree CHART [--frequencies FILE | "
                             "--allele-chart FILE]"),
                  std::string::npos);
        // Nothing may reach standard output before the arguments are accepted, or a caller reading
        // it would take a refused command for a result.
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(PedigreeCommand, RunFailuresGiveStatusOneWithTheMessage) {
    // Returns the full path, since the messages quote it and the expected texts are built from it.
    auto file = [&](const char* name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        write_whole_file(path, text);
        return path;
    };
    const std::string odd = file("odd.dat", "1,2,3\n");
    const std::string empty = file("empty.dat", "\n \n");
    // Three individuals at two loci. Read with --header and --labels, the first line and the first
    // column drop out and three genotype columns remain, which is the odd count that the case
    // below expects.
    const std::string small = file("small.dat", "1,1,2,2\n1,2,1,2\n2,2,1,1\n");
    // Two blocks for the chart's five loci: locus 3 is the first without frequencies.
    const std::string short_freqs = file("short.txt", "0.5\n0.5\n-1\n0.5\n0.5\n-1\n");
    const std::string large = file("large.txt", "1e200\n0.5\n-1\n");
    // A frequency of 0 is refused when the file is checked, so the message names the block and the
    // allele rather than an individual.
    const std::string zero = file("zero.txt", "0\n1\n-1\n");
    // Block 1 sums to 1 and passes; block 2 sums to 0.3 + 0.3 = 0.6, far outside the tolerance of
    // 0.01.
    const std::string off = file("off.txt", "0.5\n0.5\n-1\n0.3\n0.3\n-1\n");
    // The sum is 1 to double precision, so the file passes. Individual 1 is (1,1) at locus 1, and
    // 1e-200 * 1e-200 = 1e-400 is below the smallest double and becomes 0.
    const std::string tiny = file("tiny.txt", "1e-200\n1\n-1\n");
    // One block serves both loci. Individual 1 has code 2 at locus 2, yet the message names
    // individual 2 at locus 1: the codes are checked locus by locus, not individual by individual.
    const std::string one = file("one.txt", "1\n-1\n");
    const std::string ages = file("ages.csv", "id,birth,sex\n1,1990,M\n2,x,F\n");
    const std::string missing = (dir_ / "missing.dat").string();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--pedigree", odd, "--frequencies", freqs_},
         odd + ": the chart has 3 genotype columns (on its last line); a locus takes two columns"},
        {{"--pedigree", odd, "--literal", "--frequencies", freqs_},
         odd + ": the chart has 3 genotype columns (on its last line); a locus takes two columns"},
        {{"--pedigree", empty, "--literal", "--frequencies", freqs_},
         empty + ": the chart holds no genotypes (no line with a cell)"},
        {{"--pedigree", small, "--header", "--labels"},
         small + ": the chart has 3 genotype columns (on its last line, after the label); a "
                 "locus takes two columns"},
        {{"--pedigree", chart_, "--literal", "--frequencies", short_freqs},
         "Locus 3 has no frequencies: the frequency file " + short_freqs +
             " holds 2 blocks (one per locus, each ended by a negative number)"},
        {{"--pedigree", small, "--frequencies", large},
         "Frequency file " + large +
             " block 1: frequency 1e+200 of allele 1 is too large: no frequency is above 1"},
        {{"--pedigree", small, "--literal", "--frequencies", zero},
         "Frequency file " + zero +
             " block 1: frequency 0 of allele 1 is too small: every frequency must be above 0"},
        {{"--pedigree", small, "--frequencies", off},
         "Frequency file " + off +
             " block 2: the frequencies sum to 0.6, not 1 (within 0.01); --normalise divides "
             "them by their sum"},
        {{"--pedigree", small, "--literal", "--frequencies", tiny},
         "Individual 1 locus 1: the likelihood of its genotype with two unknown parents is too "
         "small to represent"},
        {{"--pedigree", small, "--frequencies", one},
         "Individual 2 locus 1: allele code 2 is not between 1 and 1, the number of frequencies "
         "of locus 1 (a missing genotype needs --missing-code)"},
        {{"--pedigree", small, "--ages", ages},
         ages + " line 3: the birth \"x\" is not a whole number (a year or a generation) or ?"},
    };
    for (const auto& [args, message] : cases) {
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 1) << message;
        // The whole of standard error is compared, so a failed run may write its one message and
        // nothing else, neither usage text nor part of a summary.
        EXPECT_EQ(o.err, "tarnwell: " + message + "\n");
        EXPECT_EQ(o.out, "");
    }
    const Outcome unreadable = run({"--pedigree", missing, "--frequencies", freqs_});
    EXPECT_EQ(unreadable.status, 1);
    // Only the path is looked for, which leaves the rest of the wording open.
    EXPECT_NE(unreadable.err.find(missing), std::string::npos);

    // The same frequencies as an Allele Chart file give the same pedigree.
    const std::string allele_chart = file("allele_chart.dat", "0.5,0.5\n0.5,0.5\n");
    // A single block is shared by both loci, so this file says the same as the two rows of the
    // Allele Chart.
    const std::string two = file("two.txt", "0.5\n0.5\n-1\n");
    const Outcome by_chart = run({"--pedigree", small, "--allele-chart", allele_chart, "--seed", "1"});
    EXPECT_EQ(by_chart.status, 0) << by_chart.err;
    EXPECT_EQ(by_chart.out, run({"--pedigree", small, "--frequencies", two, "--seed", "1"}).out);
    EXPECT_NE(by_chart.err.find("Frequencies = " + allele_chart + " (Allele Chart)\n"),
              std::string::npos);

    // What the literal search cannot hold the default one can, and a block
    // that is off is divided by its sum with a warning.
    EXPECT_EQ(run({"--pedigree", small, "--frequencies", tiny, "--seed", "1"}).status, 0);
    const Outcome normalised =
        run({"--pedigree", small, "--frequencies", off, "--normalise", "--seed", "1"});
    EXPECT_EQ(normalised.status, 0);
    // The warning has to be the first line, ahead of the summary that shares the stream. Dividing
    // by 0.6 turns 0.3 and 0.3 into 0.5 and 0.5.
    EXPECT_EQ(normalised.err.substr(0, normalised.err.find('\n')),
              "tarnwell: warning: Frequency file " + off +
                  " block 2: the frequencies sum to 0.6; divided by their sum");
}

// The default search: CSV with a header on standard output, the summary on
// standard error, the same bytes for one and several threads.
TEST_F(PedigreeCommand, DefaultSearchWritesCsvAndSummaryWhateverTheThreads) {
    const Outcome first = run({"--pedigree", chart_, "--frequencies", freqs_, "--seed", "11",
                               "--threads", "1"});
    ASSERT_EQ(first.status, 0) << first.err;
    for (const char* threads : {"2", "5"}) {
        const Outcome again = run({"--pedigree", chart_, "--frequencies", freqs_, "--seed", "11",
                                   "--threads", threads});
        // Only standard output is compared: the summary on standard error contains a time, which
        // may differ from run to run.
        EXPECT_EQ(again.out, first.out) << threads;
    }
    std::istringstream lines(first.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "individual,parent1,parent2,log_ratio,support1,support2");
    int rows = 0;
    while (std::getline(lines, line)) {
        ++rows;
        // Five commas make six fields. An unknown parent leaves its field empty but keeps the
        // comma, so the count holds for each row.
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 5) << line;
        // Without --labels the first field is the individual's number, and the rows follow the
        // order of the chart.
        EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(rows));
    }
    EXPECT_EQ(rows, 10);
    // The heads may stand anywhere in the summary. Four chains is what the command uses when
    // --chains is absent.
    for (const char* head : {"Seed = 11\n", "Individuals = 10, loci = 5\n", "Chains = 4 (winner ",
                             "Frequencies = " , "Levels = ", "Moves = ", "Time = "})
        EXPECT_NE(first.err.find(head), std::string::npos) << head;

    // Files instead of standard output; frequencies from the sample; the clock's seed told.
    const std::string out_file = (dir_ / "pedigree.csv").string();
    const std::string summary_file = (dir_ / "summary.txt").string();
    // No --seed and no --frequencies here, so the run differs each time; the checks look only at
    // where the output goes and what the summary says of its sources.
    const Outcome files = run({"--pedigree", chart_, "--output", out_file, "--summary",
                               summary_file});
    ASSERT_EQ(files.status, 0) << files.err;
    EXPECT_EQ(files.out, "");
    // The summary file comes in addition to standard error, while --output above leaves standard
    // output empty.
    EXPECT_EQ(read_whole_file(summary_file), files.err);
    EXPECT_NE(files.err.find(" (from the clock)\n"), std::string::npos);
    EXPECT_NE(files.err.find("Frequencies = estimated from the sample\n"), std::string::npos);
    // "individual," is 11 characters long, the start of the CSV header.
    EXPECT_EQ(read_whole_file(out_file).substr(0, 11), "individual,");
}

// Labels from the chart's first column name the individuals and their parents;
// an ages file by label makes the oldest a founder.
TEST_F(PedigreeCommand, LabelsAndAgesByLabel) {
    const pedigree_sim::Sample s = pedigree_sim::simulate(12, 12, 6, 5);
    std::ostringstream chart, ages;
    chart << "name";
    // Two columns per locus, so 12 loci give L1 to L24 after the label column.
    for (int32_t c = 1; c <= 2 * s.table.locus_count; ++c) chart << ",L" << c;
    chart << "\n";
    ages << "name,birth,sex\n";
    for (int32_t i = 1; i <= s.table.individual_count; ++i) {
        chart << "ind" << i;
        for (int32_t c = 1; c <= 2 * s.table.locus_count; ++c) chart << ',' << s.table.table[i][c];
        chart << "\n";
        // The generation number serves as the birth, lowest for the founders, and "?" leaves the
        // sex unknown.
        ages << "ind" << i << ',' << s.generation[i] << ",?\n";
    }
    const std::string chart_file = (dir_ / "labelled.csv").string();
    const std::string ages_file = (dir_ / "ages.csv").string();
    write_whole_file(chart_file, chart.str());
    write_whole_file(ages_file, ages.str());
    const Outcome o = run({"--pedigree", chart_file, "--labels", "--header", "--ages", ages_file,
                           "--seed", "2", "--error-rate", "0"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::string line;
    std::getline(lines, line);
    for (int32_t i = 1; i <= 12; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        // The comma after the number matters: without it "ind1" would also match the line of
        // "ind10".
        EXPECT_EQ(line.rfind("ind" + std::to_string(i) + ",", 0), 0u) << line;
        // Founders (generation 0) can have no parent in the sample.
        if (s.generation[i] == 0) {
            // Three commas in a row after the label mean that parent1 and parent2 are both empty.
            // No one in the sample was born before generation 0, so the ages alone rule out every
            // candidate.
            EXPECT_EQ(line.substr(line.find(','), 3), ",,,") << line;
        }
    }
}

// A GENEPOP file goes through its importer: labels name the individuals, and
// its allele names need frequencies counted in the sample.
TEST_F(PedigreeCommand, GenepopThroughTheImporter) {
    const std::string gen = std::string(TARNWELL_EXAMPLES) + "/example_genotypes.gen";
    const Outcome o = run({"--pedigree", gen, "--genepop", "--seed", "4", "--threads", "2"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("Frequencies = estimated from the sample\n"), std::string::npos);
    std::istringstream lines(o.out);
    std::string line;
    // The first getline drops the CSV header and the second fetches the first individual.
    std::getline(lines, line);
    std::getline(lines, line);
    // The first label, not the number 1.
    EXPECT_NE(line.substr(0, line.find(',')), "1") << line;
    EXPECT_FALSE(line.substr(0, line.find(',')).empty());
}

}  // namespace
}  // namespace tarnwell
