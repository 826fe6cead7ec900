/*
 * Runs a script file line by line against a workspace and tells how it ended. run_script() reads
 * the whole file first, then hands each line that is not blank to Runner, which looks up the
 * command and acts by its kind. Mistakes have three weights: a refused setting is noted and makes
 * the next go skip its job, a failed job is counted and the script goes on, and an exception from
 * another command ends the script. Runner carries the state between lines, and run_script() checks
 * for a stop request after each one.
 */
#include "script/script_runner.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "jobs/go_command.h"
#include "jobs/workspace.h"
#include "script/chart_hints.h"
#include "script/job_warnings.h"
#include "script/script_commands.h"
#include "shell/errors.h"
#include "shell/safe_file.h"
#include "shell/tokens.h"

namespace tarnwell {

namespace {

// Ends the script: an error outside `go`.
class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The line after its command word, trimmed: file names may hold "/" and blanks.
std::string rest_after_command(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && !is_token_char(line[i])) ++i;
    while (i < line.size() && is_token_char(line[i])) ++i;
    return trim(std::string_view(line).substr(i));
}

// A name that starts with "@/" is taken from the script's own folder, so
// that a script and its data run together from any working directory.
std::string script_file_name(const std::string& name, const std::string& folder) {
    if (name.rfind("@/", 0) != 0) return name;
    // Dropping only the @ keeps the slash: folder data and @/a.csv give data/a.csv, and the empty
    // folder of a script in the root gives /a.csv.
    return folder + name.substr(1);
}

// A relative name of a file the script reads that the working directory
// does not hold is looked up beside the script, so a script and its data run
// from anywhere; files it saves stay relative to the working directory.
std::string read_file_name(const std::string& name, const std::string& folder) {
    if (name.empty() || name[0] == '/' || name.rfind("@/", 0) == 0) return name;
    // With an error code exists() returns false on failure instead of throwing, so a folder that
    // cannot be read counts as a missing file.
    std::error_code ignored;
    if (std::filesystem::exists(name, ignored)) return name;
    const std::string beside = (folder.empty() ? std::string() : folder + "/") + name;
    return std::filesystem::exists(beside, ignored) ? beside : name;
}

// Goes by the word's prefix. It decides both the lookup beside the script and the entry in the run
// record, so a reading command under another prefix would get neither.
bool reads_a_file(std::string_view word) {
    return word.rfind("open_", 0) == 0 || word.rfind("import_", 0) == 0;
}

// The path runs/a.txt gives runs, a.txt gives a single point, and /a.txt gives an empty string, so
// that an @/ name can be joined to the result with its own slash.
std::string script_folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "" : path.substr(0, slash);
}

std::string quoted(const std::string& token) {
    return "'" + token + "'";
}

// Each setting returns why the line is refused; "" when it was made.
std::string add_sibling_group_sizes(Workspace& ws, const StringArray& tokens) {
    const int32_t n = high(tokens);
    GridModel& g = ws.sibling_group_sizes;
    // Column 0 takes no data, so a grid of 7 columns has room for 6 numbers: N and up to 5 sizes.
    // The command word is token 1, which leaves n - 1 numbers on the line.
    const int columns = g.col_count() - 1;
    if (n < 3) return "takes N and at least one group size";
    if (n - 1 > columns)
        return "takes at most " + std::to_string(columns) + " numbers: N and up to " +
               std::to_string(columns - 1) + " group sizes";
    // All numbers are tested before the first cell is written, so a refused line leaves the grid
    // as it was.
    for (int32_t k = 2; k <= n; ++k)
        if (!is_positive_integer(tokens[static_cast<size_t>(k)]))
            return quoted(tokens[static_cast<size_t>(k)]) + " is not a whole number of at least 1";
    for (int r = 1; r < g.row_count(); ++r) {
        if (is_positive_integer(g.cell(1, r))) continue;
        for (int32_t k = 2; k <= n; ++k) g.set_cell(k - 1, r, tokens[static_cast<size_t>(k)]);
        return "";
    }
    return "the Sibling Group Sizes grid is full; clear_sibling_group_sizes empties it";
}

std::string set_range(Workspace& ws, const ScriptCommand& cmd, const StringArray& tokens) {
    if (high(tokens) != 4 || tokens[3] != "to")
        return "takes FIRST to LAST, with the word to in lower case";
    const std::string& a = tokens[2];
    const std::string& b = tokens[4];
    if (!is_nonnegative_integer(a) || !is_nonnegative_integer(b))
        return "FIRST and LAST must be whole numbers (0 or more)";
    const int64_t first = str_to_int(a);
    const int64_t last = str_to_int(b);
    if (cmd.arg() == ScriptArg::GenotypeColumns) {
        if (first <= 0) return "the first genotype column must be 1 or more";
        if (first >= last) return "the last genotype column must come after the first";
        // Two columns per locus: 3 to 8 is 6 columns and passes, 3 to 7 is 5 and is refused.
        if ((last - first + 1) % 2 != 0)
            return "the genotype columns must be an even number of columns";
    } else if (last < first) {
        return "LAST must not be below FIRST";
    }
    // Both fields are set only after the last test, so a refused range changes neither. The texts
    // are stored as written, leading zeros too.
    ws.panel.set_text(cmd.field, a);
    ws.panel.set_text(cmd.last_field(), b);
    return "";
}

// Sets one control, or a row of the size grid, from a line split into tokens. Each case tests the
// token count before the value and touches the panel last, so a refused line leaves the option as
// it was.
std::string apply_setting(Workspace& ws, const ScriptCommand& cmd, const StringArray& tokens) {
    if (cmd.kind == CommandKind::SiblingSizes) return add_sibling_group_sizes(ws, tokens);
    PanelModel& p = ws.panel;
    const OptionInfo& info = option_info(cmd.field);
    const int32_t n = high(tokens);
    const std::string arg = n >= 2 ? tokens[2] : "";
    switch (cmd.arg()) {
        case ScriptArg::Check: {
            if (n != 2) return "takes one argument, T or F";
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
            if (c != 'T' && c != 'F') return quoted(arg) + " does not begin with T or F";
            p.set_checked(cmd.field, c == 'T');
            return "";
        }
        case ScriptArg::Positive:
            if (n != 2) return "takes one argument, a whole number of at least 1";
            if (!is_positive_integer(arg))
                return quoted(arg) + " is not a whole number of at least 1";
            p.set_text(cmd.field, arg);
            return "";
        case ScriptArg::NonNegative:
            if (n != 2) return "takes one argument, a whole number (0 or more)";
            if (!is_nonnegative_integer(arg))
                return quoted(arg) + " is not a whole number (0 or more)";
            p.set_text(cmd.field, arg);
            return "";
        case ScriptArg::Decimal:
            if (n != 2) return "takes one argument, a decimal number (0 or more)";
            // A digit is asked for as well, so that a lone point is not taken as a number.
            if (!is_decimal(arg) || arg.find_first_of("0123456789") == std::string::npos)
                return quoted(arg) + " is not a decimal number (0 or more)";
            p.set_text(cmd.field, arg);
            return "";
        case ScriptArg::Spin: {
            const std::string bounds = "a whole number from " + std::to_string(info.min) + " to " +
                                       std::to_string(info.max);
            if (n != 2) return "takes one argument, " + bounds;
            if (!is_nonnegative_integer(arg)) return quoted(arg) + " is not " + bounds;
            const int32_t v = str_to_int(arg);
            if (v < info.min || v > info.max) return quoted(arg) + " is not " + bounds;
            p.set_spin_value(cmd.field, v);
            return "";
        }
        case ScriptArg::Choice: {
            const std::string bounds = "a whole number from 1 to " + std::to_string(info.max);
            if (n != 2) return "takes one argument, " + bounds;
            if (!is_positive_integer(arg) || str_to_int(arg) > info.max)
                return quoted(arg) + " is not " + bounds;
            p.set_choice(cmd.field, str_to_int(arg) - 1);
            return "";
        }
        case ScriptArg::Range:
        case ScriptArg::GenotypeColumns:
            return set_range(ws, cmd, tokens);
        case ScriptArg::None:
            break;
    }
    return "unknown command";
}

std::string unknown_command_reason(const std::string& word) {
    std::string lower = word;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Adds a hint only when the lower-case word is a real command: Go is told about go, while Foo
    // gets the plain reason.
    if (lower != word && find_script_command(lower))
        return "unknown command (commands are lower case: " + lower + ")";
    if (word.size() > 1 && word[0] == '*')
        return "unknown command (a comment is * followed by a blank)";
    return "unknown command";
}

void problem_line(Workspace& ws, const StringArray& tokens) {
    std::string line = ">Problem with command: ";
    for (int32_t k = 1; k <= high(tokens); ++k) line += " " + tokens[static_cast<size_t>(k)];
    ws.append_line(line);
}

// "line 3", "lines 3 and 5", "lines 3, 5 and 8"
std::string line_list(const std::vector<int>& lines) {
    std::string out = lines.size() == 1 ? "line " : "lines ";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += i + 1 == lines.size() ? " and " : ", ";
        out += std::to_string(lines[i]);
    }
    return out;
}

bool task_reads_genotype_chart(const PanelModel& p) {
    const int task = p.choice(Opt::Task);
    return task == 0 || task == 1 || p.choice(Opt::SimulationType) == 0;
}

// Runs the lines of one script and keeps what must last from line to line. It holds references to
// the workspace, options and outcome, which must outlive it, and counts straight into the outcome
// that run_script() returns.
struct Runner {
    Runner(Workspace& w, const ScriptOptions& o, ScriptOutcome& out, std::string folder)
        : ws(w), options(o), outcome(out), script_folder(std::move(folder)) {}

    Workspace& ws;
    const ScriptOptions& options;
    ScriptOutcome& outcome;
    std::string script_folder;  // "@/" names are taken from here
    // Set by a refused line, together with its entry in failed_lines, and cleared by the next go,
    // run or skipped.
    bool skip = false;
    std::vector<int> failed_lines;  // refused since the last go
    bool missing_code_set = false;  // missing_value_code set since the last job
    bool seed_text_set = false;     // random_seed_text set since the last job

    void report(int line, ReportKind kind, const std::string& text) {
        if (options.on_report) options.on_report({line, kind, text});
    }

    // Runs or skips one job. An exception from the job is turned into a failure here, so the lines
    // after it still run; if it left run_line() it would end the script.
    void run_go(int line) {
        if (skip) {
            ++outcome.skipped_jobs;
            report(line, ReportKind::Skipped, "go skipped: " + line_list(failed_lines) + " failed");
        } else {
            warn_unused_missing_code(line);
            for (const std::string& w : job_warnings(ws, {seed_text_set}))
                report(line, ReportKind::Warning, w);
            try {
                go(ws, options.clock);
            } catch (const Cancelled& e) {
                // A stop says so once, for the whole script, when it ends.
                if (ws.stop_requested()) {
                    // The stop is counted and put in the memo but not reported here; run_script()
                    // sees the request after this line and ends the script as Cancelled.
                    ++outcome.failed_jobs;
                    ws.append_line(">Unable to complete job");
                } else {
                    job_failed(line, e.what());
                }
            } catch (const std::exception& e) {
                job_failed(line, e.what());
            }
        }
        skip = false;
        seed_text_set = false;
        failed_lines.clear();
    }

    // The code means something only while "Use Missing Value" is on, or when
    // Go turns it on for the error iterations.
    void warn_unused_missing_code(int line) {
        const PanelModel& p = ws.panel;
        if (missing_code_set && !p.checked(Opt::UseMissingValue) &&
            !is_positive_integer(p.text(Opt::NumberOfErrorIterations)))
            report(line, ReportKind::Warning,
                   "warning: missing_value_code is set but use_missing_value is off: the code is "
                   "read as an allele");
        // Cleared with or without a warning, so a code set once is warned about at most once.
        missing_code_set = false;
    }

    void job_failed(int line, const std::string& message) {
        ++outcome.failed_jobs;
        ws.append_line(">Unable to complete job");
        if (options.on_job_error) options.on_job_error(message);
        report(line, ReportKind::JobFailed, "job not completed: " + message);
        if (task_reads_genotype_chart(ws.panel))
            if (const auto hint = genotype_chart_hint(ws))
                report(line, ReportKind::Hint, "hint: " + *hint);
    }

    // Carries out one trimmed line. A text left in reason refuses the line and lets the script go
    // on, while a throw, here or in a command, ends it.
    void run_line(int number, const std::string& line) {
        const StringArray tokens = split_tokens(line);
        // A line of separators alone, such as a comma, passes the blank test in run_script() but
        // gives no token, so there would be no tokens[1] to look up.
        if (high(tokens) == 0) throw ScriptError("the line holds no command");
        const ScriptCommand* cmd = find_script_command(tokens[1]);
        std::string reason;
        if (!cmd) {
            reason = unknown_command_reason(tokens[1]);
        } else {
            switch (cmd->kind) {
                case CommandKind::Comment:
                    break;
                case CommandKind::Action:
                    cmd->action(ws);
                    break;
                case CommandKind::Go:
                    run_go(number);
                    break;
                case CommandKind::File:
                    if (high(tokens) < 2) throw ScriptError(tokens[1] + " needs a file name");
                    {
                        // Taken from the line itself, since the tokens have lost the blanks inside
                        // a name. The lookup beside the script comes next and leaves @/ names
                        // alone; script_file_name() then resolves those, for saved files too.
                        std::string name = rest_after_command(line);
                        if (reads_a_file(cmd->word)) name = read_file_name(name, script_folder);
                        name = script_file_name(name, script_folder);
                        // Comes before the record entry, so a read that throws is not entered.
                        cmd->file_action(ws, name);
                        // Every command that reads data names it in the run record.
                        if (reads_a_file(cmd->word)) ws.run_record.add_chart(number, name);
                    }
                    break;
                case CommandKind::Option:
                case CommandKind::SiblingSizes:
                    reason = apply_setting(ws, *cmd, tokens);
                    // Only an accepted line sets these marks. For sibling sizes the field is
                    // Opt::Count_, which matches neither.
                    if (reason.empty() && cmd->field == Opt::MissingValueCode)
                        missing_code_set = true;
                    if (reason.empty() && cmd->field == Opt::RandomSeedText) seed_text_set = true;
                    break;
            }
        }
        if (!reason.empty()) {
            problem_line(ws, tokens);
            skip = true;
            failed_lines.push_back(number);
            ++outcome.refused_lines;
            report(number, ReportKind::Refused, line + ": " + reason);
        }
    }
};

void write_completion_line(Workspace& ws, const JobClock& clock) {
    const ClockReading now = read_clock(clock);
    ws.append_line(">Script completed at " + now.time_text + " on " + now.date_text);
}

}  // namespace

// Runs the script at path and returns its end state and counts. Exceptions from reading the file
// or from a line become the outcome's end and message, and the completion line goes to the memo on
// each of these ways out.
ScriptOutcome run_script(Workspace& ws, const std::string& path, const ScriptOptions& options) {
    ScriptOutcome outcome;
    // Every line is read before the first command runs.
    struct Line {
        int number;
        std::string text;
    };
    std::vector<Line> lines;
    try {
        const std::vector<std::string> raw = read_file_lines(path);
        for (size_t i = 0; i < raw.size(); ++i) {
            std::string t = trim(raw[i]);
            // Blank lines are dropped, but i + 1 keeps the file's own numbering, which reports and
            // messages use.
            if (!t.empty()) lines.push_back({static_cast<int>(i + 1), std::move(t)});
        }
    } catch (const std::exception& e) {
        outcome.end = ScriptEnd::Unreadable;
        outcome.message = e.what();
        write_completion_line(ws, options.clock);
        return outcome;
    }

    Runner runner(ws, options, outcome, script_folder_of(path));
    ws.run_record.begin_script(path);
    for (const Line& line : lines) {
        try {
            // Set before the line runs and back to 0 after the loop, so the record holds a line
            // number only while the lines are being run.
            ws.run_record.set_line(line.number);
            runner.run_line(line.number, line.text);
        } catch (const std::exception& e) {
            outcome.end = ScriptEnd::Stopped;
            outcome.message = "Script " + path + " stopped at line " + std::to_string(line.number) +
                              " (" + line.text + "): " + e.what();
            break;
        }
        // Comes after the catch, so a line that threw ends the script as Stopped even if a stop
        // was requested too.
        if (ws.stop_requested()) {
            outcome.end = ScriptEnd::Cancelled;
            outcome.line = line.number;
            break;
        }
    }
    ws.run_record.set_line(0);
    write_completion_line(ws, options.clock);
    return outcome;
}

}  // namespace tarnwell
