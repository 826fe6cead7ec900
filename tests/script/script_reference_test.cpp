/*
 * Keeps four lists of script commands in step: the fixed words below, the runner's own table, the
 * help text and the HTML table in docs/scripting.html. The help text's words must equal the
 * runner's, which must equal the fixed list, so adding or dropping a command means changing
 * kScriptWords too. The page's table is compared as a whole with one rendered here from
 * script_reference(), so renderer and page must change together. Sample rows are checked for their
 * details, and each listed word is also run as a one-line script.
 */
#include "script/script_reference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "script/script_commands.h"
#include "script/script_runner.h"
#include "test_support.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

const fs::path kDocs = fs::path(TARNWELL_EXAMPLES) / ".." / "docs";

// The words scripts are written with; a word lost here breaks users' scripts.
const std::set<std::string> kScriptWords = {
    "*", "clear_genotype_chart", "rotate_genotype_chart", "relabel_genotype_chart",
    "clear_allele_chart", "rotate_allele_chart", "relabel_allele_chart", "clear_memo", "go",
    "estimate_allele_frequencies", "clear_sibling_group_sizes", "open_genotype_chart", "save_genotype_chart",
    "open_allele_chart", "save_allele_chart", "save_output_grid", "save_memo", "save_run_record",
    "import_genepop", "import_table", "import_snp_matrix", "import_colony", "export_partition", "export_distances",
    "output_krt_list", "condition_on_alleles", "condition_on_genotypes",
    "unconditional_bootstrap", "numerical_validation_genotype_chart",
    "unlimited_triplet_iterations", "specify_random_seed", "single_trial",
    "numerical_validation_allele_chart", "output_nonexcluded_hsgs", "output_nonexcluded_parents",
    "use_missing_value", "output_bootstrap_plot_xy_data", "use_labels_for_partition_summary",
    "use_suggested_settings", "output_genotype_error_screen", "output_alternative_sg_assignments",
    "number_of_bootstrap_replications", "maximum_partition_list_size",
    "max_sib_size_for_full_search", "random_seed_text", "minimum_krt_size",
    "number_of_krt_iterations", "min_krt_size_increment", "maximum_triplet_iterations",
    "n_repeated_trials", "sample_size", "number_of_loci", "alleles_per_locus", "tree_mem_(MB)",
    "missing_value_code", "estimated_sg_labels_in_column", "number_of_error_iterations",
    "maximum_errors_per_locus", "reduced_search_deletion", "task",
    "select_enumeration_algorithm", "simulation_type", "genotypes_in_rows",
    "genotypes_in_columns", "indiv_labels_in_columns", "group_labels_in_columns",
    "loci_in_rows", "allele_freq_in_columns", "add_sibling_group_sizes",
    "refine_by_likelihood", "genotype_error_rate", "refine_threshold",
    "use_allele_chart_frequencies", "output_family_support", "export_support", "export_coverage"};

// Command words of --help-script: the lines indented by two blanks.
std::multiset<std::string> words_of_text(const std::string& text) {
    // A multiset keeps repeats, so a word printed twice in the text makes the comparison with the
    // runner's words fail.
    std::multiset<std::string> words;
    std::istringstream in(text);
    // The length is tested first so that line[2] exists, and a third blank marks a deeper indented
    // line that is passed over. In "  task ITEM" the next blank is at 6, so four characters from 2
    // give task; a word that ends its line has no blank after it, and substr then stops at the
    // line's end.
    for (std::string line; std::getline(in, line);)
        if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ')
            words.insert(line.substr(2, line.find(' ', 2) - 2));
    return words;
}

// Command words of the scripting page's table: the first cell of each row.
std::multiset<std::string> words_of_html(const std::string& html) {
    std::multiset<std::string> words;
    // Heading rows open with a th cell and the arguments cell follows a closed td, so neither
    // matches this whole string; a row's first cell does.
    const std::string open = "<tr><td><code>";
    for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
        // The text is taken as it stands, without turning entities back, which suffices because
        // the words hold none of the characters html_escape replaces.
        const size_t start = at + open.size();
        words.insert(html.substr(start, html.find("</code>", start) - start));
    }
    return words;
}

TEST(ScriptReference, EveryCommandTheRunnerKnowsIsListedAndNoOther) {
    std::set<std::string> runner;
    // insert() reports false for a word already present, so a double entry fails here instead of
    // vanishing in the set.
    for (const ScriptCommand& c : script_commands())
        EXPECT_TRUE(runner.insert(std::string(c.word)).second) << "listed twice: " << c.word;
    EXPECT_EQ(runner, kScriptWords);

    const std::multiset<std::string> listed = words_of_text(script_reference_text());
    // Built from a set, the right side holds each word once, so the help text must list each
    // exactly once; order does not count.
    EXPECT_EQ(listed, std::multiset<std::string>(runner.begin(), runner.end()));

    // Each listed word is one the runner dispatches on: alone on a line it may be
    // refused for its arguments, but never as an unknown command.
    const fs::path dir = fresh_test_dir("tarnwell_reference_");
    for (const std::string& word : listed) {
        Workspace ws;
        std::vector<std::string> reports;
        ScriptOptions options;
        options.on_report = [&](const ScriptReport& r) { reports.push_back(r.text); };
        write_whole_file(dir / "one.txt", word + "\n");
        // The outcome is left unread, since a word without its arguments may well be refused or
        // end the script; what counts is the text of the reports.
        run_script(ws, (dir / "one.txt").string(), options);
        for (const std::string& r : reports)
            EXPECT_EQ(r.find("unknown command"), std::string::npos) << word << ": " << r;
    }
    fs::remove_all(dir);
}

// Every option a script can set is listed with its control and default.
TEST(ScriptReference, RowsNameTheControlItsArgumentAndDefault) {
    // arguments and default_value are compared whole, the _part fields as substrings, so the
    // wording around them may change. An empty part is found in any text, so the go row checks
    // nothing about accepts.
    struct Case {
        const char* word;
        const char* arguments;
        const char* sets_part;
        const char* accepts_part;
        const char* default_value;
    };
    const Case cases[] = {
        {"task", "ITEM", "the \"Task\" choice", "\"(4) Evaluate Bootstrap with Simulations\"", "1"},
        {"simulation_type", "ITEM", "\"Simulation Type\"", "from 1 to 4", "3"},
        {"use_missing_value", "T|F", "\"Use Missing Value\" check box on the \"Genotype Chart\"",
         "T or F", "off"},
        {"condition_on_alleles", "T|F", "\"Condition on Alleles\"", "T or F", "on"},
        {"missing_value_code", "NUMBER", "\"Missing Value Code\" field", "0 or more", "999"},
        {"number_of_bootstrap_replications", "NUMBER", "\"Number of Bootstrap Replications\"",
         "at least 1", "200"},
        {"reduced_search_deletion", "NUMBER", "spin field", "from 0 to 2", "1"},
        {"random_seed_text", "NUMBER", "beside \"Specify Random Seed\"", "at least 1",
         "1234567890"},
        {"n_repeated_trials", "NUMBER", "\"N Repeated Trials \"", "at least 1", "50"},
        {"genotypes_in_columns", "FIRST to LAST", "\"Genotypes in columns:\"", "even number",
         "0 to 0"},
        {"loci_in_rows", "FIRST to LAST", "on the \"Allele Chart\" page", "LAST not below FIRST",
         "0 to 0"},
        {"open_genotype_chart", "FILE", "Genotype Chart", "the rest of the line", ""},
        {"add_sibling_group_sizes", "N SIZE [SIZE ...]", "\"Sibling Group Sizes\"", "at least 1",
         ""},
        {"go", "", "\"Go\" button", "", ""},
    };
    std::vector<ReferenceRow> rows;
    for (const ReferenceSection& s : script_reference())
        rows.insert(rows.end(), s.rows.begin(), s.rows.end());
    for (const Case& c : cases) {
        // Stays null when no row has the word; the ASSERT below then ends the test before row is
        // dereferenced.
        const ReferenceRow* row = nullptr;
        for (const ReferenceRow& r : rows)
            if (r.word == c.word) row = &r;
        ASSERT_NE(row, nullptr) << c.word;
        EXPECT_EQ(row->arguments, c.arguments) << c.word;
        EXPECT_NE(row->sets.find(c.sets_part), std::string::npos) << c.word << ": " << row->sets;
        EXPECT_NE(row->accepts.find(c.accepts_part), std::string::npos)
            << c.word << ": " << row->accepts;
        EXPECT_EQ(row->default_value, c.default_value) << c.word;
    }
}

// One pass over the input, adding to a separate string, so the ampersand of an entity just written
// is not escaped again.
std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The reference as the HTML table the scripting page holds.
std::string script_reference_html() {
    std::ostringstream os;
    // The page is compared with this text character by character, so a changed blank or line break
    // here calls for pasting the new table into the page.
    os << "<table class=\"commands\">\n"
          "<tr><th>Command</th><th>Arguments</th><th>Accepts</th><th>Sets or does</th>"
          "<th>Default</th></tr>\n";
    for (const ReferenceSection& s : script_reference()) {
        os << "<tr><th colspan=\"5\">" << html_escape(s.title) << "</th></tr>\n";
        for (const ReferenceRow& r : s.rows)
            os << "<tr><td><code>" << html_escape(r.word) << "</code></td><td>"
               << (r.arguments.empty() ? "" : "<code>" + html_escape(r.arguments) + "</code>")
               << "</td><td>" << html_escape(r.accepts) << "</td><td>" << html_escape(r.sets)
               << "</td><td>" << html_escape(r.default_value) << "</td></tr>\n";
    }
    os << "</table>\n";
    return os.str();
}

// The page's table is the one made from the program's reference; when they
// differ, the table made is written out to paste into the page.
TEST(ScriptReference, TheScriptingPageHoldsTheTableAndTheHelpPageLinksIt) {
    const std::string page = read_whole_file(kDocs / "scripting.html");
    ASSERT_FALSE(page.empty()) << "no " << (kDocs / "scripting.html");
    // The begin marker takes in its line break, so the extracted text starts right at the table;
    // the break after the closing table tag stays in it, as in the text made here.
    const std::string begin = "<!-- command table: made from the runner's commands and the "
                              "option table; a test checks it -->\n";
    const std::string end = "<!-- end of command table -->";
    const size_t from = page.find(begin);
    const size_t to = page.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The end marker must come after the begin marker, as the length is an unsigned difference:
    // with from 100, to 500 and a marker of 90 characters it is 310, starting at 190.
    const std::string table = page.substr(from + begin.size(), to - from - begin.size());
    const std::string made = script_reference_html();
    if (table != made) {
        const fs::path out = fs::temp_directory_path() / "tarnwell_command_table.html";
        write_whole_file(out, made);
        // ADD_FAILURE does not leave the test, so the word and link checks below still run after a
        // mismatch.
        ADD_FAILURE() << "docs/scripting.html's command table is not the program's; the "
                         "program's table is in "
                      << out;
    }
    EXPECT_EQ(words_of_html(table), words_of_text(script_reference_text()));
    EXPECT_NE(read_whole_file(kDocs / "help.html").find("href=\"scripting.html\""),
              std::string::npos);
}

}  // namespace
}  // namespace tarnwell
