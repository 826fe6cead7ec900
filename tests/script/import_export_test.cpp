// Imports and exports as scripts use them: a GENEPOP file of the shrimp
// reference data gives the chart's partition, and the CSV exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "charts/chart_import.h"
#include "jobs/reports.h"
#include "jobs/result_export.h"
#include "jobs/workspace.h"
#include "plots/coverage_plot.h"
#include "plots/distance_report.h"
#include "script/script_runner.h"
#include "shared_data.h"
#include "shell/errors.h"
#include "test_support.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

// Runs scripts that import genotypes, run jobs and export results, then reads the written files
// back and compares them with the workspace's charts, memo and tables. The fixture gives a test
// its directory and runs script text in a workspace the test owns, so several scripts can act on
// the same state. Some tests call the import, report and export functions directly, to check them
// apart from a script. Individuals count from one, so vectors indexed by individual carry an
// unused element 0.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline() cuts at the line feed alone; a carriage return left behind would stick to the
        // last field and spoil comparisons.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Splits at each comma without regard to quotes, so it suits rows whose labels hold no comma. An
// empty field in the middle is kept, so "1,,2" gives three fields, but an empty one at the end is
// lost: "1,2," gives two.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');) out.push_back(f);
    return out;
}

// The memo lines of the estimate: from "Estimated Partition =" to the next ">" line.
std::vector<std::string> estimate_lines(const Workspace& ws) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : ws.memo.lines()) {
        // The heading sets the flag before the push below, so it becomes element 0 of the result.
        // A memo without the heading gives an empty vector, which callers must rule out before
        // they trust an equal comparison.
        if (l == "Estimated Partition =")
            in = true;
        else if (in && l.rfind(">", 0) == 0)
            break;
        if (in) out.push_back(l);
    }
    return out;
}

// True when the two one-based labellings group the individuals alike.
bool same_partition(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Pairs are compared, not names, so labels 1,1,2 match x,x,y but not x,y,y. Index 0 is a
    // placeholder and takes no part beyond the size check.
    if (a.size() != b.size()) return false;
    for (size_t i = 1; i < a.size(); ++i)
        for (size_t j = i + 1; j < a.size(); ++j)
            if ((a[i] == a[j]) != (b[i] == b[j])) return false;
    return true;
}

class ImportExport : public ::testing::Test {
  protected:
    void SetUp() override { dir = fresh_test_dir("tarnwell_import_export_"); }
    void TearDown() override { fs::remove_all(dir); }
    // script.txt is overwritten on each call while the workspace stays the caller's, so a second
    // call goes on from the charts and settings the first one left.
    ScriptOutcome run(Workspace& ws, const std::string& script) {
        write_whole_file(dir / "script.txt", script);
        return run_script(ws, (dir / "script.txt").string());
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(ImportExport, ShrimpGenepopFileGivesTheChartsPartitionInTwoCommands) {
    REQUIRE_SHARED_DATA("shrimp/offspring.csv");
    REQUIRE_SHARED_DATA("shrimp/truth.csv");
    // The GENEPOP file of the chart: 3-digit alleles, 999 written as 000.
    const std::vector<std::string> chart =
        lines_of(read_whole_file(shared_data("shrimp/offspring.csv")));
    const std::vector<std::string> truth =
        lines_of(read_whole_file(shared_data("shrimp/truth.csv")));
    ASSERT_EQ(chart.size(), 59u);
    // The truth file has a heading row and the chart has none, hence 60 lines against 59, and
    // truth[r + 1] belongs to chart[r].
    ASSERT_EQ(truth.size(), 60u);
    std::vector<std::string> ids(1), families(1);
    std::string gen =
        "Penaeus monodon offspring\nDTLP109, DTLP103, DTLP136, ZUXP4.82, DTLP110a, "
        "DTLP402a, DTLP313a\nPop\n";
    for (size_t r = 0; r < chart.size(); ++r) {
        const std::vector<std::string> t = fields(truth[r + 1]);
        ids.push_back(t[1]);
        families.push_back(t[2]);
        const std::vector<std::string> cells = fields(chart[r]);
        ASSERT_EQ(cells.size(), 14u);
        gen += t[1] + " ,";
        // Fourteen cells are seven loci of two alleles. The two are joined without a separator, so
        // cells 123 and 999 become 123000.
        for (size_t k = 0; k < 14; k += 2)
            gen += " " + (cells[k] == "999" ? "000" : cells[k]) +
                   (cells[k + 1] == "999" ? "000" : cells[k + 1]);
        gen += "\n";
    }
    write_whole_file(dir / "shrimp.gen", gen);

    Workspace from_chart;
    const ScriptOutcome a =
        run(from_chart, "open_genotype_chart " + shared_data("shrimp/offspring.csv") +
                            "\nuse_missing_value true\nmissing_value_code 999\n"
                            "go\nexport_partition " +
                            path("chart.csv") + "\n");
    ASSERT_TRUE(a.clean()) << a.message;
    Workspace from_genepop;
    // This script sets no missing value code, unlike the one above: the import has to turn 000
    // into 999 and set up the job itself.
    const ScriptOutcome b =
        run(from_genepop, "import_genepop " + path("shrimp.gen") + "\ngo\nexport_partition " +
                              path("genepop.csv") + "\n");
    ASSERT_TRUE(b.clean()) << b.message;

    EXPECT_EQ(estimate_lines(from_genepop), estimate_lines(from_chart));
    // Two empty lists would also have passed the comparison above.
    ASSERT_FALSE(estimate_lines(from_chart).empty());
    const std::vector<std::string> memo = from_genepop.memo.lines();
    EXPECT_EQ(memo[1], ">    59 individuals, 7 loci, 1 population");
    EXPECT_EQ(memo[2], ">    Missing alleles: 14, written as 999");
    // The export's line is the second from the end because the script run adds one more line after
    // its last command.
    EXPECT_EQ(memo.end()[-2], ">Save Partition to file " + path("genepop.csv"));

    // Both exports group the individuals as the truth does; the GENEPOP one
    // carries the individuals' labels.
    const std::vector<std::string> csv_chart = lines_of(read_whole_file(path("chart.csv")));
    const std::vector<std::string> csv_gen = lines_of(read_whole_file(path("genepop.csv")));
    ASSERT_EQ(csv_gen.size(), 60u);
    ASSERT_EQ(csv_chart.size(), 60u);
    EXPECT_EQ(csv_gen[0], "individual,label,group");
    std::vector<std::string> groups_chart(1), groups_gen(1);
    for (size_t i = 1; i <= 59; ++i) {
        const std::vector<std::string> c = fields(csv_chart[i]), g = fields(csv_gen[i]);
        ASSERT_EQ(c.size(), 3u) << csv_chart[i];
        ASSERT_EQ(g.size(), 3u) << csv_gen[i];
        EXPECT_EQ(c[0], std::to_string(i));
        // The opened chart has no label column, so its label field is empty, yet the row still
        // splits into three.
        EXPECT_EQ(c[1], "");
        EXPECT_EQ(g[1], ids[i]);
        groups_chart.push_back(c[2]);
        groups_gen.push_back(g[2]);
    }
    // The two exports must agree in the group numbers themselves, while the true families need
    // only group the individuals alike.
    EXPECT_EQ(groups_gen, groups_chart);
    EXPECT_TRUE(same_partition(groups_gen, families));
}

// The exported groups are those of the memo and of the estimated-label column.
TEST_F(ImportExport, PartitionExportFollowsTheSummaryAndQuotesLabels) {
    Workspace ws;
    // The first label holds a comma, so it is quoted here and must be quoted again in the export.
    write_whole_file(dir / "chart.csv",
                     "\"a,1\",1,2,1,2\nb,1,2,1,2\nc,3,4,3,4\nd,3,4,3,4\ne,5,6,5,6\n");
    const ScriptOutcome out =
        run(ws, "import_table " + path("chart.csv") +
                    "\nminimum_krt_size 2\ngo\nexport_partition " + path("p.csv") + "\n");
    ASSERT_TRUE(out.clean()) << out.message;
    const std::vector<std::string> summary = estimate_lines(ws);
    ASSERT_FALSE(summary.empty());
    std::vector<std::string> want{"individual,label,group"};
    const char* labels[] = {"\"a,1\"", "b", "c", "d", "e"};
    // The label is in column 1 and the two loci fill columns 2 to 5, so the job writes its groups
    // into column 6.
    for (int i = 1; i <= 5; ++i)
        want.push_back(std::to_string(i) + "," + labels[i - 1] + "," +
                       ws.genotype_chart.cell(6, i));
    EXPECT_EQ(lines_of(read_whole_file(path("p.csv"))), want);
    // "(g) i j ..." lines: the group of each member.
    std::vector<std::string> from_memo(6);
    // Starts at 1 to pass over the heading. The substr() call strips the brackets from the group:
    // "(12)" has four characters, so two are taken from position 1, giving "12".
    for (size_t l = 1; l < summary.size(); ++l) {
        std::istringstream in(summary[l]);
        std::string head, member;
        in >> head;
        while (in >> member) from_memo[std::stoul(member)] = head.substr(1, head.size() - 2);
    }
    // An individual the memo leaves out keeps an empty entry here, which does not match a group in
    // the chart.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(from_memo[i], ws.genotype_chart.cell(6, i)) << i;
}

// Labels that hold a delimiter or a quote are quoted when the chart is saved,
// so a saved chart, before or after a job wrote its estimate column, imports
// back as the same chart.
TEST_F(ImportExport, SavedChartImportsBackWithOrWithoutItsEstimate) {
    Workspace ws;
    // The labels hold a comma, a quote, semicolons and a tab, characters that could be taken for
    // separators or quoting when the saved file is read back.
    write_whole_file(dir / "chart.csv",
                     "id,L1,,L2,\n\"a,1\",1,2,1,2\n\"q\"\"x\",1,2,1,2\n\"s;t;u;v\",3,4,3,4\n"
                     "\"tab\there\",3,4,3,4\ne,5,6,5,6\n");
    // The chart is saved on both sides of "go", so plain.csv lacks the estimate column and
    // estimated.csv has it.
    const ScriptOutcome out = run(ws, "import_table " + path("chart.csv") + "\nsave_genotype_chart " +
                                          path("plain.csv") + "\nminimum_krt_size 2\ngo\n" +
                                          "save_genotype_chart " + path("estimated.csv") + "\n");
    ASSERT_TRUE(out.clean()) << out.message;
    EXPECT_EQ(lines_of(read_whole_file(path("plain.csv")))[1], "\"q\"\"x\",1,2,1,2");
    // Copies columns 1 to last and leaves out row 0, so cell(1, 1) becomes rows[0][0] and the
    // estimate in column 6 becomes index 5.
    auto chart = [](const Workspace& w, int last) {
        std::vector<std::vector<std::string>> rows;
        for (int r = 1; r < w.genotype_chart.row_count(); ++r) {
            rows.emplace_back();
            for (int c = 1; c <= last; ++c) rows.back().push_back(w.genotype_chart.cell(c, r));
        }
        return rows;
    };
    const auto with_estimate = chart(ws, 6);
    ASSERT_EQ(with_estimate[0][0], "a,1");
    ASSERT_EQ(with_estimate[3][0], "tab\there");
    // An empty estimate would make the two saved charts alike and the checks below meaningless.
    ASSERT_FALSE(with_estimate[0][5].empty());

    Workspace plain;
    import_table(plain, path("plain.csv"));
    // The chart saved before the job must equal the later one with the estimate blanked, labels
    // and genotypes included.
    auto without = with_estimate;
    for (auto& row : without) row[5].clear();
    EXPECT_EQ(chart(plain, 6), without);
    EXPECT_EQ(plain.panel.text(Opt::GenotypesInColumnsTo), "5");

    Workspace estimated;
    import_table(estimated, path("estimated.csv"));
    EXPECT_EQ(chart(estimated, 6), with_estimate);
    // The file now has six columns, yet the genotypes must still end at 5; taking column 6 for an
    // allele would change the next job.
    EXPECT_EQ(estimated.panel.text(Opt::GenotypesInColumnsTo), "5");
    EXPECT_EQ(estimated.panel.text(Opt::EstimatedSgLabelsInColumn), "6");
    EXPECT_NE(std::find(estimated.memo.lines().begin(), estimated.memo.lines().end(),
                        ">    Column 6 read as the estimated groups"),
              estimated.memo.lines().end());
}

// A job that fails leaves nothing to export, not the job before's partition.
TEST_F(ImportExport, ExportAfterAFailedJobSaysItLeftNoEstimate) {
    Workspace ws;
    write_whole_file(dir / "chart.csv", "a,1,2\nb,1,2\nc,3,4\n");
    // The first job succeeds and leaves a partition. The second asks for rows 1 to 9 of a chart
    // with three and fails, and the script still goes on to the export, whose message is the one
    // checked.
    const ScriptOutcome out =
        run(ws, "import_table " + path("chart.csv") + "\ngo\ngenotypes_in_rows 1 to 9\ngo\n" +
                    "export_partition " + path("p.csv") + "\n");
    EXPECT_EQ(out.end, ScriptEnd::Stopped);
    EXPECT_NE(out.message.find("No estimated partition to export: the last job did not complete, "
                               "so it left none"),
              std::string::npos)
        << out.message;
    EXPECT_FALSE(fs::exists(path("p.csv")));
    // The next job that completes has its partition exported again.
    const ScriptOutcome again = run(ws, "genotypes_in_rows 1 to 3\ngo\nexport_partition " +
                                            path("p.csv") + "\n");
    EXPECT_TRUE(again.clean()) << again.message;
    EXPECT_TRUE(fs::exists(path("p.csv")));
}

// Saves to a character device work as to a file: nothing to replace there.
TEST_F(ImportExport, SavesGoToCharacterDevices) {
    Workspace ws;
    write_whole_file(dir / "chart.csv", "a,1,2\nb,1,2\nc,3,4\n");
    const ScriptOutcome out =
        run(ws, "import_table " + path("chart.csv") +
                    "\ngo\nsave_memo /dev/null\nsave_genotype_chart /dev/null\n"
                    "export_partition /dev/null\nsave_output_grid /dev/null\n");
    EXPECT_TRUE(out.clean()) << out.message;
    const std::vector<std::string> memo = ws.memo.lines();
    ASSERT_GE(memo.size(), 2u);
    // save_output_grid is the last command and logs its file as the KRT; the script's closing line
    // comes after it.
    EXPECT_EQ(memo[memo.size() - 2], ">Save KRT to file /dev/null");
}

// Simulation type 2 draws from the loci of the user's own chart.
TEST_F(ImportExport, SimulationOnFrequenciesEstimatedFromTheChart) {
    Workspace ws;
    // An entry counts the copies of one allele, from 0 to 2, and NA is a missing genotype.
    write_whole_file(dir / "snps.txt", "id s1 s2 s3\na 0 1 1\nb 1 1 NA\nc 2 0 1\nd 1 2 0\n");
    const ScriptOutcome out =
        run(ws, "import_snp_matrix " + path("snps.txt") +
                    "\nestimate_allele_frequencies\ntask 3\nsimulation_type 2\n"
                    "add_sibling_group_sizes 2 3\nn_repeated_trials 2\nspecify_random_seed true\n"
                    "go\n");
    ASSERT_TRUE(out.clean()) << out.message;
    // Locus s1 has 0+1+2+1 = 4 copies among 8 alleles, which gives 0.5.
    EXPECT_EQ(ws.allele_chart.cell(1, 1), "0.5");
    // Column 2, row 3 is the second allele of s3: the NA drops out, leaving 1+1+0 = 2 copies among
    // 6 alleles, a third.
    EXPECT_EQ(ws.allele_chart.cell(2, 3), "0.3333333333333333");
    EXPECT_EQ(ws.panel.text(Opt::LociInRowsTo), "3");
    ASSERT_EQ(ws.distance_tables.tables.size(), 1u);
    // The distances are one-based, so the highest index equals the number of trials, here 2.
    EXPECT_EQ(high(ws.distance_tables.tables[0].distances), 2);
}

// A quote inside a label is doubled, whether or not the label also needs
// quoting for a comma; plain labels stay bare.
TEST_F(ImportExport, PartitionExportDoublesQuotesInLabels) {
    Workspace ws;
    Workspace::EstimateRecord e;
    // The record is filled by hand so that the writer is tested without a job. Labels are
    // one-based like the members, with an empty entry at 0.
    e.individuals = 4;
    e.partition = make_partition({{1, 3}, {2}, {4}});
    e.labels = {"", "say \"hi\"", "a,\"b\"", "\"", "plain"};
    ws.last_estimate = e;
    write_partition_file(ws, path("p.csv"));
    // A label that is a single quote comes out as four: the enclosing pair and the quote doubled.
    // Rows follow the individuals, not the groups, so group 1 appears on rows 1 and 3.
    EXPECT_EQ(read_whole_file(path("p.csv")),
              "individual,label,group\n1,\"say \"\"hi\"\"\",1\n2,\"a,\"\"b\"\"\",2\n"
              "3,\"\"\"\",1\n4,plain,3\n");
}

TEST_F(ImportExport, DistanceExportAndNothingToExport) {
    Workspace ws;
    EXPECT_THROW(export_partition(ws, path("p.csv")), UserError);
    // Caught by hand because the text is checked too; ADD_FAILURE() covers the case where nothing
    // is thrown.
    try {
        export_distances(ws, path("d.csv"));
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "No partition distances to export: run task (2), (3) or (4) first");
    }
    // The refusal has to come before the file is opened, or an empty file would be left behind.
    EXPECT_FALSE(fs::exists(path("d.csv")));
    // A script stops at an export with nothing to write, as at a chart it cannot write.
    const ScriptOutcome stopped = run(ws, "export_partition " + path("p.csv") + "\ngo\n");
    EXPECT_EQ(stopped.end, ScriptEnd::Stopped);
    EXPECT_NE(stopped.message.find(
                  "No estimated partition to export: run task (1), a single trial, or task (2) "
                  "with \"Output Family Support\" first"),
              std::string::npos);

    // Element 0 is a filler, so the distances are 2, 2 and 5. The export runs from the smallest to
    // the largest and writes the gaps 3 and 4 with count 0, the cumulative frequency staying at
    // 2/3 until 5 brings it to 1.
    report_distances(ws, {0, 2, 2, 5}, "Condition on Alleles", false);
    export_distances(ws, path("d.csv"));
    EXPECT_EQ(read_whole_file(path("d.csv")),
              "mode,value,count,cumulative_frequency\nCondition on Alleles,2,2,0.6666666666666666\n"
              "Condition on Alleles,3,0,0.6666666666666666\nCondition on Alleles,4,0,0.6666666666666666\n"
              "Condition on Alleles,5,1,1\n");
    // Called directly and not from a script, so no closing line follows and the export's line is
    // the last.
    EXPECT_EQ(ws.memo.lines().back(), ">Save Distances to file " + path("d.csv"));
}

// Task (4): every mode's coverage curve reads back as the plot's, and the
// distances file holds the job's table; support is refused with its reason.
TEST_F(ImportExport, CoverageAndSupportExports) {
    Workspace ws;
    for (const std::string word : {"export_coverage", "export_support"}) {
        const ScriptOutcome refused = run(ws, word + " " + path("x.csv") + "\n");
        EXPECT_EQ(refused.end, ScriptEnd::Stopped) << word;
        // Just the wording common to both refusals is matched, since the loop runs both commands.
        EXPECT_NE(refused.message.find("to export: run task"), std::string::npos) << refused.message;
    }
    EXPECT_FALSE(fs::exists(path("x.csv")));
    // The workspace that refused the exports is used again. Two modes are switched on,
    // conditioning on alleles and the unconditional bootstrap, so two coverage tables are
    // expected.
    const ScriptOutcome out = run(
        ws, "task 4\nsimulation_type 3\nadd_sibling_group_sizes 3 4\nn_repeated_trials 3\n"
            "number_of_bootstrap_replications 4\ncondition_on_alleles true\nunconditional_bootstrap true\n"
            "specify_random_seed true\nrandom_seed_text 5\ngo\nexport_coverage " +
                path("c.csv") + "\nexport_distances " + path("d.csv") + "\n");
    ASSERT_TRUE(out.clean()) << out.message;
    const std::vector<std::string> lines = lines_of(read_whole_file(path("c.csv")));
    ASSERT_EQ(ws.coverage_tables.tables.size(), 2u);
    // One heading and 1000 points for each of the two modes, 2001 lines.
    ASSERT_EQ(lines.size(), 1u + 2 * 1000);
    EXPECT_EQ(lines[0], "mode,nominal,observed");
    for (size_t k = 0; k < 2; ++k) {
        const ModeCurve& m = ws.coverage_tables.tables[k];
        for (size_t i = 1; i <= 1000; ++i) {
            const std::vector<std::string> f = fields(lines[k * 1000 + i]);
            ASSERT_EQ(f.size(), 3u);
            EXPECT_EQ(f[0], m.caption);
            // Compared for exact equality, so the file must carry enough digits for stod() to give
            // back the same double.
            EXPECT_EQ(std::stod(f[1]), m.curve.nominal[i]);
            EXPECT_EQ(std::stod(f[2]), m.curve.observed[i]);
        }
    }
    EXPECT_EQ(lines[1].rfind("Condition on Alleles,0.001,", 0), 0u);
    EXPECT_EQ(lines[2000].rfind("Unconditional Bootstrap,1,", 0), 0u);
    EXPECT_EQ(read_whole_file(path("d.csv")).rfind("mode,value,count,cumulative_frequency\nSimulation Summary,", 0), 0u);
    const std::vector<std::string> memo = ws.memo.lines();
    // Searched for and not taken from the end, because the distances export logs its own line
    // afterwards.
    EXPECT_NE(std::find(memo.begin(), memo.end(), ">Save Coverage to file " + path("c.csv")), memo.end());
}

}  // namespace
}  // namespace tarnwell
