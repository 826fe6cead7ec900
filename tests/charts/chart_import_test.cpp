/*
 * These tests hold down how genotype files of other programs become a genotype chart: GENEPOP
 * files, delimited tables, SNP matrices and COLONY files. Most walk through a list of small texts,
 * write each to a file, import it, and compare the chart rows, the panel's ranges and missing
 * code, and the memo. The cases of a test share one workspace, so each import has to replace what
 * the one before it left. Failing files are checked by their full message, which gives line and
 * column, and some tests also check that the old chart stays. Where two routes lead to the same
 * genotypes, the extracted tables or the charts are compared with each other.
 */
#include "charts/chart_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "charts/chart_files.h"
#include "charts/genotype_table.h"
#include "jobs/workspace.h"
#include "shell/errors.h"
#include "shared_data.h"
#include "test_support.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::vector<std::string>>;

// The workspace lives for one test and passes from case to case, which is why the loops clear the
// memo before they compare all of it.
class ChartImport : public ::testing::Test {
  protected:
    void SetUp() override { dir = fresh_test_dir("tarnwell_chart_import_"); }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        write_whole_file(path, bytes);
        return path;
    }
    // Data rows of the chart: label, then the genotype cells.
    Rows chart_rows() const {
        Rows out;
        const GridModel& g = ws.genotype_chart;
        // The last genotype column comes from the panel, so the estimated-label column behind it
        // stays out. Rows and columns start at 1, past the headers; with labels in column 1 each
        // row begins with its label.
        const int last = std::stoi(ws.panel.text(Opt::GenotypesInColumnsTo));
        for (int r = 1; r < g.row_count(); ++r) {
            std::vector<std::string> row;
            for (int c = 1; c <= last; ++c) row.push_back(g.cell(c, r));
            out.push_back(row);
        }
        return out;
    }
    std::vector<std::string> memo() const { return ws.memo.lines(); }

    fs::path dir;
    Workspace ws;
};

// The chart the readers make, ready for a job: ranges, missing code, memo.
TEST_F(ChartImport, GenepopShapes) {
    struct Case {
        const char* name;
        const char* text;
        // Alleles lose their leading zeros, and an allele of zeros is missing: "0003" gives the
        // missing code and 3. The width follows from the genotype, so "102098" is 102 and 98.
        Rows rows;
        // The code is 999 unless 999 is itself an allele in the file, as in the second case, where
        // 1000 is taken so that a real allele is not read as missing.
        const char* code;
        // True when the file has a missing allele. Without one the code is still set, but the box
        // must be off.
        bool use_missing;
        std::vector<std::string> memo_after_read;
    } cases[] = {
        {"two-digit alleles, one locus name per line",
         "Title line, anything\nLoc1\nLoc2\nPop\nA1 , 0102 0303\nA2 ,0101  0003\n",
         {{"A1", "1", "2", "3", "3"}, {"A2", "1", "1", "999", "3"}},
         "999",
         true,
         {">    2 individuals, 2 loci, 1 population", ">    Missing alleles: 1, written as 999"}},
        {"three-digit alleles, comma-separated names, two populations",
         "t\r\nL1, L2,L3\r\nPOP\r\nx , 102098 999999 000000\r\npop 2\r\ny,\t098102 100101 "
         "120120\r\n",
         {{"x", "102", "98", "999", "999", "1000", "1000"},
          {"y", "98", "102", "100", "101", "120", "120"}},
         "1000",
         true,
         {">    2 individuals, 3 loci, 2 populations", ">    Missing alleles: 2, written as 1000"}},
        {"nothing missing",
         "t\nL1\nPop\nonly one , 0101\n",
         {{"only one", "1", "1"}},
         "999",
         false,
         {">    1 individual, 1 locus, 1 population"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws.memo.clear();
        // The box starts at the opposite of what is expected, so an import that leaves it alone
        // fails, whichever way it should go.
        ws.panel.set_checked(Opt::UseMissingValue, !c.use_missing);
        const std::string path = write("in.gen", c.text);
        import_genepop(ws, path);
        EXPECT_EQ(chart_rows(), c.rows);
        const std::string n = std::to_string(c.rows.size());
        // A row holds the label and two alleles per locus, and its cells start at column 1, so its
        // size is also the number of the last genotype column. Two loci give 5 cells: genotypes in
        // columns 2 to 5 and estimated labels in 6.
        const std::string last = std::to_string(c.rows[0].size());
        EXPECT_EQ(ws.panel.text(Opt::IndivLabelsInColumnsFrom), "1");
        EXPECT_EQ(ws.panel.text(Opt::IndivLabelsInColumnsTo), "1");
        EXPECT_EQ(ws.panel.text(Opt::GenotypesInColumnsFrom), "2");
        EXPECT_EQ(ws.panel.text(Opt::GenotypesInColumnsTo), last);
        EXPECT_EQ(ws.panel.text(Opt::GenotypesInRowsFrom), "1");
        EXPECT_EQ(ws.panel.text(Opt::GenotypesInRowsTo), n);
        EXPECT_EQ(ws.panel.text(Opt::EstimatedSgLabelsInColumn),
                  std::to_string(c.rows[0].size() + 1));
        EXPECT_EQ(ws.panel.text(Opt::MissingValueCode), c.code);
        EXPECT_EQ(ws.panel.checked(Opt::UseMissingValue), c.use_missing);
        // The memo is compared whole and in order: the line naming the file, then the counts, then
        // the missing alleles if there are some.
        std::vector<std::string> want{">File " + path + " read."};
        want.insert(want.end(), c.memo_after_read.begin(), c.memo_after_read.end());
        EXPECT_EQ(memo(), want);
        // The ranges take the chart as it stands.
        dna_type t;
        // The extraction works from the panel, so a count equal to the file's individuals shows
        // that the ranges fit the chart without any typing.
        extract_genotype_table(ws, t);
        EXPECT_EQ(t.individual_count, static_cast<int32_t>(c.rows.size()));
    }
}

// A wrong file names the place and what was expected, and changes nothing.
TEST_F(ChartImport, MalformedFilesSayWhereAndChangeNothing) {
    struct Case {
        // Picks the importer: true for GENEPOP, false for a delimited table.
        bool genepop;
        const char* text;
        // The text after the file's path. For GENEPOP the column counts characters: in "b , 0101
        // 02x2" the bad genotype starts at character 10, and a missing one is placed just past the
        // line's end. For tables it counts cells: in "y,1/2,5" the 5 is in column 3.
        const char* message_tail;
    } cases[] = {
        {true, "", "line 1 column 1: expected a title line, found an empty file"},
        {true, "t\nL1\nL2\n",
         "line 4 column 1: expected a Pop line after the locus names, found the end of the file"},
        {true, "t\nPop\na , 0101\n",
         "line 2 column 1: expected locus names before the first Pop line"},
        {true, "t\nL1\nL2\nPop\na , 0101 0202\nb , 0101 02x2\n",
         "line 6 column 10: expected the genotype of locus L2 as 4 or 6 digits (two alleles of 2 "
         "or 3 digits), found \"02x2\""},
        {true, "t\nL1\nL2\nPop\na , 0101 20202\n",
         "line 5 column 10: expected the genotype of locus L2 as 4 or 6 digits (two alleles of 2 "
         "or 3 digits), found \"20202\""},
        {true, "t\nL1\nL2\nPop\na , 0101\n",
         "line 5 column 9: expected 2 genotypes, one per locus named from line 2, found 1"},
        {true, "t\nL1\nPop\na , 0101 0101\n",
         "line 4 column 10: expected 1 genotype, one per locus named from line 2, found 2"},
        {true, "t\nL1\nPop\n  a 0101\n",
         "line 4 column 3: expected an individual as \"label , genotypes\" or a Pop line, found "
         "\"a 0101\""},
        {true, "t\nL1\nPop\n , 0101\n",
         "line 4 column 2: expected the individual's label before the comma"},
        {true, "t\nL1\nPop\n",
         "line 4 column 1: expected an individual after the Pop line, found the end of the file"},
        {false, "\n\n", "line 1 column 1: expected a table, found an empty file"},
        {false, "id,a,b\nx,1,2\ny,1\n",
         "line 3 column 3: expected 3 columns as on line 1, found 2"},
        {false, "x,1,2,3\ny,1,2,3\n",
         "line 1 column 4: expected an ID column and two columns per locus (or one per locus as "
         "a/b), found 3 columns after the ID"},
        {false, "x\n",
         "line 1 column 1: expected an ID column and genotype columns, found 1 column"},
        {false, "id,L1,L2\nx,1/2,3/4\ny,1/2,5\n",
         "line 2 column 2: \"1/2\" reads as two alleles, which makes this a table of one column "
         "per locus (a/b or a-b), but line 3 column 3 holds \"5\", one allele"},
        {false, "x,1,2\n,1,2\n", "line 2 column 1: expected the individual's ID"},
    };
    write("before.txt", "k 1 2 3 4\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A good chart is opened again before each case, so every failing import has something to
        // spoil and a case does not depend on the one before.
        open_genotype_chart(ws, (dir / "before.txt").string());
        const Rows before = chart_rows();
        const std::string panel_before = ws.panel.text(Opt::GenotypesInColumnsTo);
        // The memo is not cleared in this loop; its size is taken after the good file was opened,
        // so a line added by the failing import shows.
        const size_t memo_before = memo().size();
        const std::string path = write("bad.txt", c.text);
        try {
            c.genepop ? import_genepop(ws, path) : import_table(ws, path);
            // Unlike a fatal failure, this one does not leave the test, so the checks below and
            // the other cases still run.
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), "File " + path + " " + c.message_tail);
        }
        EXPECT_EQ(chart_rows(), before);
        EXPECT_EQ(ws.panel.text(Opt::GenotypesInColumnsTo), panel_before);
        EXPECT_EQ(memo().size(), memo_before);
    }
}

// The separator, the presence of a header and the number of columns per locus are all worked out
// from the text, since the importer is given nothing but the path.
TEST_F(ChartImport, TableShapes) {
    struct Case {
        const char* name;
        const char* text;
        // With one column per locus a lone mark stands for both alleles. In the tab-separated case
        // "?/9" has one missing allele, "NA" two and "-9/-9" two, which makes the 5 in its memo.
        Rows rows;
        const char* code;
        // A locus with an allele that is not a number gets codes for all its alleles, in order of
        // appearance: "120a/98" and then "98/0120" give 120a = 1, 98 = 2, 120 = 3. The codes are
        // listed because the chart no longer shows the names. Loci of plain numbers keep them and
        // get no such line.
        std::vector<std::string> memo_after_read;
    } cases[] = {
        {"comma, header, two columns per locus",
         "ID,L1,,L2,\nx,120,124,7,7\ny,124,124,,0\nz,-9,NA,?,7\n",
         {{"x", "120", "124", "7", "7"},
          {"y", "124", "124", "999", "999"},
          {"z", "999", "999", "999", "7"}},
         "999",
         {">    3 individuals, 2 loci", ">    Line 1 read as the header row",
          ">    Missing alleles: 5, written as 999"}},
        {"tab, no header, a/b and a-b in one column per locus",
         "x\t120/124\t7-9\ny\t999/124\t?/9\nz\tNA\t-9/-9\n",
         {{"x", "120", "124", "7", "9"},
          {"y", "999", "124", "1000", "9"},
          {"z", "1000", "1000", "1000", "1000"}},
         "1000",
         {">    3 individuals, 2 loci", ">    Missing alleles: 5, written as 1000"}},
        {"semicolon, quoted IDs, letters recoded in the order they appear",
         "\"id\";\"L1\";\"L2\"\n\"a; b\";A/B;120a/98\nc;B/C;98/0120\n",
         {{"a; b", "1", "2", "1", "2"}, {"c", "2", "3", "2", "3"}},
         "999",
         {">    2 individuals, 2 loci", ">    Line 1 read as the header row",
          ">    Locus 1 (L1) allele codes: A = 1, B = 2, C = 3",
          ">    Locus 2 (L2) allele codes: 120a = 1, 98 = 2, 120 = 3"}},
        {"two columns per locus: a locus takes the first of its columns' names",
         "id,L1,L1b,,L2\nx,A,B,C,D\ny,B,A,D,C\n",
         {{"x", "1", "2", "1", "2"}, {"y", "2", "1", "2", "1"}},
         "999",
         {">    2 individuals, 2 loci", ">    Line 1 read as the header row",
          ">    Locus 1 (L1) allele codes: A = 1, B = 2",
          ">    Locus 2 (L2) allele codes: C = 1, D = 2"}},
        {"blanks, no header, numbers kept",
         "  i1   1 2    3 4\ni2 5 6 7 8  \n",
         {{"i1", "1", "2", "3", "4"}, {"i2", "5", "6", "7", "8"}},
         "999",
         {">    2 individuals, 2 loci"}},
        {"letters without a header: names recur, so the first row is data",
         "x,A,B\ny,B,B\n",
         {{"x", "1", "2"}, {"y", "2", "2"}},
         "999",
         {">    2 individuals, 1 locus", ">    Locus 1 allele codes: A = 1, B = 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every import adds its lines to the end of the memo, so the lines of the last case must
        // go first.
        ws.memo.clear();
        const std::string path = write("in.txt", c.text);
        import_table(ws, path);
        EXPECT_EQ(chart_rows(), c.rows);
        // Column 1 holds the IDs in each shape of table, so the genotypes start at 2 even when a
        // locus had one column in the file and takes two in the chart.
        EXPECT_EQ(ws.panel.text(Opt::GenotypesInColumnsFrom), "2");
        EXPECT_EQ(ws.panel.text(Opt::GenotypesInRowsTo), std::to_string(c.rows.size()));
        EXPECT_EQ(ws.panel.text(Opt::MissingValueCode), c.code);
        std::vector<std::string> want{">File " + path + " read."};
        want.insert(want.end(), c.memo_after_read.begin(), c.memo_after_read.end());
        EXPECT_EQ(memo(), want);
    }
}

// No row dropped and no cell split silently: a header is recognised by its
// cells and said in the memo, missing marks are missing in every shape, and a
// byte-order mark is not part of the first cell.
TEST_F(ChartImport, TableHeadersMissingMarksAndByteOrderMark) {
    const std::string header = ">    Line 1 read as the header row";
    struct Case {
        const char* name;
        // The bytes EF BB BF are the UTF-8 byte-order mark. Left in the first cell, it would stand
        // before the opening quote or before the "id" that marks a header.
        const char* text;
        // Marks are told from pairs before a cell is split: "N/A" is not the alleles N and A, and
        // "-9/-9" is split at the slash and not at a minus. In the case of marks whole and in
        // pairs, x has 4 missing alleles, y 5 and z 4, together 13.
        Rows rows;
        // Memo lines after the first two, which name the file and give the counts. An empty list
        // means that no header was taken and nothing was missing or recoded.
        std::vector<std::string> memo_after_counts;
    } cases[] = {
        {"allele names that do not recur below are data",
         "x,A,B\ny,C,D\n",
         {{"x", "1", "2"}, {"y", "3", "4"}},
         {">    Locus 1 allele codes: A = 1, B = 2, C = 3, D = 4"}},
        {"a numeric header is known by its ID column",
         "ID,1,1,2,2\nx,120,124,7,7\n",
         {{"x", "120", "124", "7", "7"}},
         {header}},
        {"a header known by names over numbered columns",
         "Fish;L1a;L1b\nf1;120;124\nf2;120;?\n",
         {{"f1", "120", "124"}, {"f2", "120", "999"}},
         {header, ">    Missing alleles: 1, written as 999"}},
        {"an empty first cell heads the ID column",
         ",L1,L1\nx,A,B\n",
         {{"x", "1", "2"}},
         {header, ">    Locus 1 (L1) allele codes: A = 1, B = 2"}},
        {"missing marks in two columns per locus",
         "x,N/A,n/a,-,--,1,2\ny,?,0,NA,000,-9,2\n",
         {{"x", "999", "999", "999", "999", "1", "2"},
          {"y", "999", "999", "999", "999", "999", "2"}},
         {">    Missing alleles: 9, written as 999"}},
        {"missing marks whole and in pairs",
         "x\tN/A\t1/2\t-\ny\t?/3\t--\tNA/0\nz\t-9/-9\t0/0\t3-4\n",
         {{"x", "999", "999", "1", "2", "999", "999"},
          {"y", "999", "3", "999", "999", "999", "999"},
          {"z", "999", "999", "999", "999", "3", "4"}},
         {">    Missing alleles: 13, written as 999"}},
        {"a byte-order mark before a quoted first cell",
         "\xEF\xBB\xBF\"x 1\",1,2\ny,1,1\n",
         {{"x 1", "1", "2"}, {"y", "1", "1"}},
         {}},
        {"a byte-order mark before a header",
         "\xEF\xBB\xBFid,a,b\nx,1,2\n",
         {{"x", "1", "2"}},
         {header}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws.memo.clear();
        const std::string path = write("in.txt", c.text);
        import_table(ws, path);
        EXPECT_EQ(chart_rows(), c.rows);
        const std::vector<std::string> lines = memo();
        // This check must end the test when it fails, because stepping two lines into a shorter
        // memo would go past its end.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), c.memo_after_counts);
    }
}

// Blanks in the name lines can be read in two ways, and the genotypes settle it. One line of three
// words before three genotypes is three loci; "Locus 1" and "Locus 2" on their own lines before
// two genotypes are two loci with blanks in their names.
TEST_F(ChartImport, GenepopLayoutsOtherProgramsWrite) {
    struct Case {
        const char* name;
        const char* text;
        // A comma after Pop or after the last genotype adds nothing: the third case has two loci,
        // and its second Pop line does not become an individual.
        Rows rows;
    } cases[] = {
        {"locus names separated by blanks and tabs",
         "t\nLoc1 Loc2\tLoc3\nPop\na , 0101 0202 0303\n",
         {{"a", "1", "1", "2", "2", "3", "3"}}},
        {"one name per line, with blanks in the names",
         "t\nLocus 1\nLocus 2\nPop\na , 0101 0202\n",
         {{"a", "1", "1", "2", "2"}}},
        {"Pop followed by a comma, a trailing comma after the genotypes",
         "t\nL1,L2\nPop,\na , 0101 0202,\nPOP ,\nb,0102 0203 ,\n",
         {{"a", "1", "1", "2", "2"}, {"b", "1", "2", "2", "3"}}},
        {"a byte-order mark before the title",
         "\xEF\xBB\xBFtitle\nL1\nPop\na , 0101\n",
         {{"a", "1", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        import_genepop(ws, write("in.gen", c.text));
        EXPECT_EQ(chart_rows(), c.rows);
    }
}

// Each message names the cell or line that is wrong, not one it led to.
TEST_F(ChartImport, MessagesNameTheCellThatIsWrong) {
    struct Case {
        bool genepop;
        const char* text;
        const char* message_tail;
    } cases[] = {
        {false, "x,120/122/124,7/7\n",
         "line 1 column 2: expected two alleles, found three in \"120/122/124\""},
        {false, "x,1-2,3-4-5\n", "line 1 column 3: expected two alleles, found three in \"3-4-5\""},
        {false, "id,L1,L1,L2,L2\nx,A,B,C,D\ny,A-1,B,C,D\n",
         "line 3 column 2: \"A-1\" reads as two alleles, which makes this a table of one column "
         "per locus (a/b or a-b), but line 2 column 2 holds \"A\", one allele"},
        {true, "t\nL1\nL2\na , 0101 0202\n",
         "line 4 column 1: expected a Pop line before the first individual, found \"a , 0101 "
         "0202\""},
        {true, "t\nL1 L2\nPop\na , 0101 0202 0303\n",
         "line 4 column 10: expected 1 genotype, one per locus named from line 2, found 3"},
        // The first population's Pop line left out, a later one there: its
        // individuals are not counted as locus names.
        {true, "t\nL1, L2\na , 0101 0202\nb , 0102 0202\nPop\nc , 0101 0202\n",
         "line 3 column 1: expected a Pop line before the first individual, found \"a , 0101 "
         "0202\""},
        // A name line may look like an individual when the counts agree.
        {true, "t\nL1,\n1001, 1002\nPop\nc , 0101 0202 0303\nd , 0101 0202 0303 0404\n",
         "line 6 column 20: expected 3 genotypes, one per locus named from line 2, found 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same file name serves every case; each text overwrites the last, and the path in the
        // message stays the same.
        const std::string path = write("bad.txt", c.text);
        try {
            c.genepop ? import_genepop(ws, path) : import_table(ws, path);
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), "File " + path + " " + c.message_tail);
        }
    }
}

// A SNP matrix in each of its layouts gives the chart of the same genotypes
// written as two alleles per SNP.
TEST_F(ChartImport, SnpMatrixImportsAsTheChartOfItsGenotypes) {
    // The expected chart comes from the table importer, with two alleles per SNP and 0 for
    // missing, so it does not have to be written out by hand.
    import_table(ws, write("chart.csv",
                           "a,1,1,1,2,2,2,0,0\nb,1,2,1,1,2,2,1,2\nc,2,2,1,2,1,1,1,1\n"
                           "d,1,1,2,2,1,2,2,2\ne,1,2,1,2,0,0,1,2\nf,2,2,2,2,1,1,1,1\n"));
    // A copy is needed, because the imports below replace the workspace's chart.
    const Rows chart = chart_rows();
    // The copied rows hold the missing code as text. With another code here, the comparisons with
    // the matrix imports would fail for a reason that has nothing to do with the genotypes.
    ASSERT_EQ(ws.panel.text(Opt::MissingValueCode), "999");
    // A number counts the copies of allele 2: the first individual's 1/1, 1/2, 2/2 and missing
    // pair are "0 1 2 NA". Here 0 is a genotype and not a missing mark, as it is in a table of
    // alleles.
    const char* const matrix = "0 1 2 NA\n1 0 2 1\n2 1 0 0\n0 2 1 2\n1 1 -9 1\n2 2 0 0\n";
    const char* const ids[] = {"a", "b", "c", "d", "e", "f"};
    std::string plain, headed = "ID\tsnp1\tsnp2\tsnp3\tsnp4\n",
                       plink = "FID IID PAT MAT SEX PHENOTYPE rs1_A rs2_G rs3_C rs4_T\n";
    std::istringstream rows(matrix);
    std::string line;
    // Builds the three layouts from the same rows. The counter picks the ID for each line, so the
    // matrix must not have more lines than there are IDs.
    for (int i = 0; std::getline(rows, line); ++i) {
        plain += std::string(ids[i]) + " " + line + "\n";
        std::string tabbed = line;
        std::replace(tabbed.begin(), tabbed.end(), ' ', '\t');
        headed += std::string(ids[i]) + "\t" + tabbed + "\n";
        // The second column is the individual's ID; the others before the genotypes have to be
        // skipped. The -9 among them is not a missing genotype, or the memo would count more than
        // 4 missing alleles.
        plink += "fam1 " + std::string(ids[i]) + " 0 0 1 -9 " + line + "\n";
    }
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> notes;
    } cases[] = {
        {"no header, blanks", plain, {}},
        {"a header, tabs", headed, {">    Line 1 read as the header row"}},
        {"PLINK's layout",
         plink,
         {">    Line 1 read as the header row",
          ">    Columns FID, PAT, MAT, SEX and PHENOTYPE not read"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws.memo.clear();
        const std::string path = write("snps.txt", c.text);
        import_snp_matrix(ws, path);
        EXPECT_EQ(chart_rows(), chart);
        EXPECT_EQ(ws.panel.text(Opt::MissingValueCode), "999");
        EXPECT_TRUE(ws.panel.checked(Opt::UseMissingValue));
        std::vector<std::string> want{">File " + path + " read.", ">    6 individuals, 4 SNPs"};
        // Notes on the layout stand between the counts and the line on the coding, so they are put
        // in before the last two lines.
        want.insert(want.end(), c.notes.begin(), c.notes.end());
        want.push_back(">    Each SNP has alleles 1 and 2: 0 is 1/1, 1 is 1/2, 2 is 2/2");
        // Two genotypes are missing, the NA of the first individual and the -9 of the fifth, and
        // each counts as two alleles.
        want.push_back(">    Missing alleles: 4, written as 999");
        EXPECT_EQ(memo(), want);
    }
    const std::string bad = write("bad.txt", "a 0 1\nb 1 3\n");
    try {
        import_snp_matrix(ws, bad);
        ADD_FAILURE() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "File " + bad +
                      " line 2 column 3: expected a SNP genotype 0, 1 or 2, or -9 or NA for a "
                      "missing one, found \"3\"");
    }
    EXPECT_EQ(chart_rows(), chart);
}

// The offspring of the COLONY reference file are the chart file's individuals.
TEST_F(ChartImport, ColonyFileImportsAsTheReferenceChart) {
    REQUIRE_SHARED_DATA("colony_sim/source/Colony2.DAT");
    REQUIRE_SHARED_DATA("colony_sim/offspring.csv");
    open_genotype_chart(ws, shared_data("colony_sim/offspring.csv"));
    dna_type from_chart;
    // The chart file's genotypes are extracted before the import, which puts its own chart and
    // ranges in the same workspace.
    extract_genotype_table(ws, from_chart);
    ws.memo.clear();
    const std::string dat = shared_data("colony_sim/source/Colony2.DAT");
    import_colony(ws, dat);
    dna_type from_dat;
    extract_genotype_table(ws, from_dat);
    // Each table was extracted with the ranges its own reader had set, so equal tables show that
    // both the cells and the ranges lead to the same genotypes.
    EXPECT_EQ(from_dat.table, from_chart.table);
    EXPECT_EQ(from_dat.individual_count, 61);
    // The first and the last label are checked, so a chart that starts one line late or stops one
    // early is noticed.
    EXPECT_EQ(ws.genotype_chart.cell(1, 1), "O1");
    EXPECT_EQ(ws.genotype_chart.cell(1, 61), "O61");
    // No allele is missing in this file: the box is off, and the memo has no line on missing
    // alleles.
    EXPECT_FALSE(ws.panel.checked(Opt::UseMissingValue));
    EXPECT_EQ(memo(), (std::vector<std::string>{
                          ">File " + dat + " read.", ">    61 individuals, 20 loci",
                          ">    Only the marker and offspring blocks are read: the run settings, "
                          "the candidate parents and the known relationships of the file are "
                          "ignored"}));
}

TEST_F(ChartImport, ColonyFilesThatCannotBeReadSayWhere) {
    // Six lines with the names, the counts and two more settings. Text after an exclamation mark
    // is a remark and not part of the value, so "2 ! offspring" reads as 2.
    const std::string head = "name ! C\nout\n2 ! offspring\n2 ! loci\n1234\n0\n";
    const std::string markers = "m1 m2 !ids\n0 0\n0 0\n0.01 0.01\n";
    struct Case {
        std::string text;
        // A null pointer marks the one text that must import. In it the line "0.5 0.5" after the
        // second offspring is not taken as a third, because the count in the head ends the block.
        const char* message_tail;
    } cases[] = {
        {head + markers + "o1 1 2 0 3\no2 1 1 2 2\n0.5 0.5\n", nullptr},
        {"a\nb\n", "line 3 column 1: expected the data set name, the output name, the number of "
                    "offspring and the number of loci, found the end of the file"},
        {"a\nb\nmany\n2\n",
         "line 3 column 1: expected the number of offspring, a whole number of at least 1, found "
         "\"many\""},
        {head + "m1 m2\n0 1\n0 0\n0 0\no1 1 2 1 3\no2 1 1 2 2\n",
         "line 8 column 3: marker m2 is dominant (type 1); only codominant markers (type 0) can be "
         "read"},
        {head + markers + "o1 1 2 0 3\no2 1 1 2\n",
         "line 12 column 9: expected an offspring ID and 4 alleles (two per locus), found 4 words"},
        {head + markers + "o1 1 2 0 3\no2 1 1 2 x2\n",
         "line 12 column 10: expected an allele of locus m2 as a whole number (0 for missing), found "
         "\"x2\""},
        {head + markers + "o1 1 2 0 3\n",
         "line 12 column 1: expected 2 offspring, found 1"},
        {head + "m1 m2\n", "line 8 column 1: expected the marker block (a line of 2 marker names, "
                           "then their types 0 or 1) after line 4, found none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = write("in.dat", c.text);
        if (c.message_tail == nullptr) {
            import_colony(ws, path);
            // A single 0 is one missing allele: the second locus of o1 becomes 999 and 3, and its
            // known allele is kept.
            EXPECT_EQ(chart_rows(), (Rows{{"o1", "1", "2", "999", "3"}, {"o2", "1", "1", "2", "2"}}));
            continue;
        }
        try {
            import_colony(ws, path);
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), "File " + path + " " + c.message_tail);
        }
    }
}

// A saved chart with labels reads back with the same labels and genotypes.
TEST_F(ChartImport, SavedChartImportsAsTheSameChart) {
    open_genotype_chart(ws, std::string(TARNWELL_EXAMPLES) + "/example_genotypes.txt");
    // This reader takes all columns as genotypes, so the label column is set by hand and the
    // genotype range moved to start at 2. Without this the labels would be extracted as alleles.
    ws.panel.set_text(Opt::IndivLabelsInColumnsFrom, "1");
    ws.panel.set_text(Opt::IndivLabelsInColumnsTo, "1");
    ws.panel.set_text(Opt::GenotypesInColumnsFrom, "2");
    const Rows original = chart_rows();
    // Both checks end the test on failure: the next one looks into the first row, which must
    // exist, and the rest makes sense only if column 1 holds the labels.
    ASSERT_EQ(original.size(), 40u);
    ASSERT_EQ(original[0][0], "ind01");
    dna_type before;
    // The rows and the table are both taken now, because the import below replaces the chart they
    // come from.
    extract_genotype_table(ws, before);

    const std::string saved = (dir / "saved.csv").string();
    // Headers are not saved, and the empty estimated-label column ends each line after its last
    // genotype, so the file holds just labels and alleles.
    save_genotype_chart(ws, saved);
    import_table(ws, saved);
    EXPECT_EQ(chart_rows(), original);
    dna_type after;
    extract_genotype_table(ws, after);
    EXPECT_EQ(after.table, before.table);
}

}  // namespace
}  // namespace tarnwell
