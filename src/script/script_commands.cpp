/*
 * Holds the script language's command list and looks words up in it. A fixed table supplies the
 * chart, file and job commands with the functions that carry them out, and build() adds one
 * command for each option with a script argument form, then the sibling size command. The list is
 * built once and shared: the runner finds a word in it and calls its function pointer, or sets the
 * control named by its field, while the reference prints the list from front to back. Its order
 * therefore decides the layout of the printed reference.
 */
#include "script/script_commands.h"

#include "charts/allele_table.h"
#include "charts/chart_files.h"
#include "charts/chart_import.h"
#include "charts/chart_rules.h"
#include "jobs/result_export.h"
#include "jobs/workspace.h"
#include "shell/output_files.h"

namespace tarnwell {

namespace {

using K = CommandKind;

// A chart command as a script line: it acts on the workspace's charts.
template <void (*command)(ChartModels&)>
void on_charts(Workspace& ws) {
    // The chart command is a template argument, so each instance is a plain function that fits the
    // action pointer; the workspace is passed on as the ChartModels& that the command takes.
    command(ws);
}
template <void (*command)(ChartModels&, const std::string&)>
void file_on_charts(Workspace& ws, const std::string& file_name) {
    // Same scheme for the file_action pointer, with the file name as it stands after the runner
    // has resolved an @/ prefix.
    command(ws, file_name);
}

// clang-format off
constexpr std::string_view kFileName =
    "a file name: the rest of the line, blanks and / included; relative names are taken from "
    "the working directory, names that start with @/ from the script's folder";

// Each row gives word, kind, field, action, file_action, effect and accepts by position. An Action
// row needs its action and a File row its file_action, because the runner calls them without a
// null test; Comment and Go have neither, as the runner handles those kinds itself. Rows of one
// section must stay together, since the reference starts a new section wherever the title changes.
// A File command that reads data needs a word starting with open_ or import_: the runner tells it
// from a saving command by that prefix.
const ScriptCommand kFixed[] = {
    {"*", K::Comment, Opt::Count_, nullptr, nullptr,
     "a comment: the line does nothing",
     "any text after the * and a blank"},
    {"clear_genotype_chart", K::Action, Opt::Count_,
     [](Workspace& ws) { clear_chart(ws, "GenotypeGrid", false); }, nullptr,
     "clears the Genotype Chart and sets its range fields back to 0, without asking"},
    {"rotate_genotype_chart", K::Action, Opt::Count_, on_charts<rotate_genotype_chart>, nullptr,
     "turns rows into columns in the Genotype Chart, as its \"Rotate\" button"},
    {"relabel_genotype_chart", K::Action, Opt::Count_, on_charts<relabel_genotype_chart>, nullptr,
     "labels the Genotype Chart's headings from its range fields, as its \"Relabel\" button"},
    {"clear_allele_chart", K::Action, Opt::Count_,
     [](Workspace& ws) { clear_chart(ws, "AlleleFrequencyGrid", false); }, nullptr,
     "clears the Allele Chart, without asking"},
    {"rotate_allele_chart", K::Action, Opt::Count_, on_charts<rotate_allele_chart>, nullptr,
     "turns rows into columns in the Allele Chart, as its \"Rotate\" button"},
    {"relabel_allele_chart", K::Action, Opt::Count_, on_charts<relabel_allele_chart>, nullptr,
     "labels the Allele Chart's headings from its range fields, as its \"Relabel\" button"},
    {"clear_memo", K::Action, Opt::Count_, [](Workspace& ws) { ws.memo.clear(); }, nullptr,
     "removes all lines of the Output Memo"},
    {"go", K::Go, Opt::Count_, nullptr, nullptr,
     "runs one job of the selected task, as the \"Go\" button; when a line since the last go "
     "was refused, the job does not run"},
    {"estimate_allele_frequencies", K::Action, Opt::Count_, on_charts<estimate_allele_frequencies>, nullptr,
     "fills the Allele Chart with the allele frequencies observed in the Genotype Chart's "
     "genotype columns, one row per locus, each frequency in the column of its allele code "
     "(missing values left out when \"Use Missing Value\" is on), and sets its ranges, so that "
     "simulation type 2 draws from these loci; as the Allele Chart's \"Estimate\" button"},
    {"clear_sibling_group_sizes", K::Action, Opt::Count_,
     [](Workspace& ws) { ws.sibling_group_sizes.clear_data(); }, nullptr,
     "empties the \"Sibling Group Sizes\" grid; its headings and row numbers stay"},

    {"open_genotype_chart", K::File, Opt::Count_, nullptr, file_on_charts<open_genotype_chart>,
     "reads the chart file into the Genotype Chart; the genotype ranges then take every row "
     "and column of the file, and the estimated groups go into the column after the last",
     kFileName},
    {"save_genotype_chart", K::File, Opt::Count_, nullptr, file_on_charts<save_genotype_chart>,
     "writes the Genotype Chart to the file, comma-separated", kFileName},
    {"open_allele_chart", K::File, Opt::Count_, nullptr, file_on_charts<open_allele_chart>,
     "reads the file into the Allele Chart; its ranges then take all of it", kFileName},
    {"save_allele_chart", K::File, Opt::Count_, nullptr, file_on_charts<save_allele_chart>,
     "writes the Allele Chart to the file, comma-separated", kFileName},
    {"save_output_grid", K::File, Opt::Count_, nullptr,
     [](Workspace& ws, const std::string& path) { save_output_grid(ws.output_grid, ws.memo, path); },
     "writes the Output Grid to the file", kFileName},
    {"save_memo", K::File, Opt::Count_, nullptr,
     [](Workspace& ws, const std::string& path) { save_memo(ws.memo, path); },
     "writes the Output Memo to the file, one line per memo line", kFileName},
    {"save_run_record", K::File, Opt::Count_, nullptr,
     [](Workspace& ws, const std::string& path) { save_run_record(ws.run_record, path); },
     "writes the run record to the file: the program's version and command line, the script "
     "and every file read with its SHA-256, and each job so far with its task, threads and "
     "seed (the clock seed too)",
     kFileName},
    {"import_genepop", K::File, Opt::Count_, nullptr, file_on_charts<import_genepop>,
     "reads a GENEPOP file into the Genotype Chart: labels in column 1, two columns per locus, "
     "the ranges set to take all of it; a missing allele (00 or 000) becomes a code that no "
     "allele uses, with \"Use Missing Value\" on; a wrong line stops the script with its line "
     "and column and leaves the chart as it was",
     kFileName},
    {"import_table", K::File, Opt::Count_, nullptr, file_on_charts<import_table>,
     "reads a table (tab, comma, semicolon or blank separated; an optional header row, which "
     "the memo names; an ID column; two columns per locus or one holding a/b or a-b; a last "
     "column of estimated groups, as a saved chart has) into the Genotype Chart as "
     "import_genepop does; empty, 0, -9, NA, N/A, -, -- and ? are missing, and allele names "
     "that are not whole numbers are numbered per locus, the codes written to the memo",
     kFileName},
    {"import_snp_matrix", K::File, Opt::Count_, nullptr, file_on_charts<import_snp_matrix>,
     "reads a SNP matrix (an ID column, then one column per SNP coded 0, 1 or 2, the copies of "
     "allele 2, with -9 or NA missing; with or without a header row; PLINK's --recode A layout "
     "too) into the Genotype Chart as import_genepop does, each SNP a locus of alleles 1 and 2",
     kFileName},
    {"import_colony", K::File, Opt::Count_, nullptr, file_on_charts<import_colony>,
     "reads the offspring genotypes of a COLONY .DAT file (its marker and offspring blocks; the "
     "rest is ignored and the memo says so) into the Genotype Chart as import_genepop does; "
     "allele 0 is missing",
     kFileName},
    {"export_partition", K::File, Opt::Count_, nullptr, export_partition,
     "writes the last partition estimated by task (1), a single trial, or task (2) with "
     "\"Output Family Support\" as CSV: individual,label,group",
     kFileName},
    {"export_distances", K::File, Opt::Count_, nullptr, export_distances,
     "writes the frequency table of each mode's partition distances of the last job that had "
     "some (tasks (2) to (4)) as CSV: mode,value,count,cumulative_frequency",
     kFileName},
    {"export_support", K::File, Opt::Count_, nullptr, export_support,
     "writes the family support of each mode of the last job that had it (\"Output Family "
     "Support\") as CSV: mode,individual,label,family,family_exact,family_whole,"
     "individual_support",
     kFileName},
    {"export_coverage", K::File, Opt::Count_, nullptr, export_coverage,
     "writes the coverage curve of each mode of the last coverage plot (task (4)) as CSV: "
     "mode,nominal,observed, 1000 points a mode",
     kFileName},
};

// Kept out of kFixed so that build() can put it after the options, which makes it the last section
// of the reference. Its field stays Opt::Count_, because the runner treats this kind apart before
// it looks up an option.
const ScriptCommand kSiblingSizes{
    "add_sibling_group_sizes", K::SiblingSizes, Opt::Count_, nullptr, nullptr,
    "writes the numbers, as written, into the first row of the \"Sibling Group Sizes\" grid "
    "whose \"N\" is not a number of at least 1: N, then \"Gr1\", \"Gr2\", ...",
    "whole numbers of at least 1: the count N and one to five group sizes, as many as the "
    "grid's columns \"Gr1\" to \"Gr5\" hold; refused when the grid has no free row"};
// clang-format on

std::vector<ScriptCommand> build() {
    // A copied row shares its text through string views, so that text must last as long as the
    // list; here it is string literals.
    std::vector<ScriptCommand> out(std::begin(kFixed), std::end(kFixed));
    // Option commands grouped by the form of their argument, each group in
    // the option table's order.
    for (ScriptArg arg : {ScriptArg::Check, ScriptArg::Positive, ScriptArg::NonNegative,
                          ScriptArg::Decimal, ScriptArg::Spin, ScriptArg::Choice, ScriptArg::Range}) {
        // The whole option table is scanned once per form. An option whose form is None matches no
        // pass and gets no command.
        for (const OptionInfo& o : option_table()) {
            // Genotype columns join the Range pass, so both kinds of range stay mixed in table
            // order under one heading; with a pass of their own they would follow the plain
            // ranges.
            const bool range = o.script_arg == ScriptArg::GenotypeColumns;
            if (o.script_arg == arg || (arg == ScriptArg::Range && range))
                out.push_back({o.script_key, K::Option, o.id, nullptr, nullptr, {}, {}});
        }
    }
    out.push_back(kSiblingSizes);
    return out;
}

}  // namespace

const std::vector<ScriptCommand>& script_commands() {
    // Built on the first call and not changed afterwards, so references and pointers to its
    // elements stay valid until the program ends.
    static const std::vector<ScriptCommand> commands = build();
    return commands;
}

// Compares the word exactly and by linear search, so Go does not match go. The first match wins,
// which makes a second row with the same word unreachable. The result points into the shared list
// and may be kept.
const ScriptCommand* find_script_command(std::string_view word) {
    for (const ScriptCommand& c : script_commands())
        if (c.word == word) return &c;
    // Null is an ordinary answer: the runner refuses the line and non_option_line reports the
    // word.
    return nullptr;
}

}  // namespace tarnwell
