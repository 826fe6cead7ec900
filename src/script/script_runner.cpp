#include "script/script_runner.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "charts/chart_files.h"
#include "charts/chart_rules.h"
#include "shell/errors.h"
#include "shell/output_files.h"
#include "shell/safe_file.h"
#include "shell/tokens.h"
#include "shell/workspace.h"

namespace tarnwell {

namespace {

enum class Kind { Comment, Action, Go, File, Check, Positive, NonNegative, Spin, Choice, Range, SiblingSizes };
enum class RangeRule { LastNotBeforeFirst, GenotypeColumns };

using Action = void (*)(Workspace&);
using FileAction = void (*)(Workspace&, const std::string&);

struct Command {
    std::string_view word;
    Kind kind;
    Opt field = Opt::Count_;
    Opt last_field = Opt::Count_;  // ranges only
    RangeRule rule = RangeRule::LastNotBeforeFirst;
    Action action = nullptr;
    FileAction file_action = nullptr;
};

// clang-format off
const Command kCommands[] = {
    {"*", Kind::Comment},
    {"clear_genotype_chart", Kind::Action, Opt::Count_, Opt::Count_, {},
     [](Workspace& ws) { clear_chart(ws, "GenotypeGrid", false); }},
    {"rotate_genotype_chart", Kind::Action, Opt::Count_, Opt::Count_, {}, rotate_genotype_chart},
    {"relabel_genotype_chart", Kind::Action, Opt::Count_, Opt::Count_, {}, relabel_genotype_chart},
    {"clear_allele_chart", Kind::Action, Opt::Count_, Opt::Count_, {},
     [](Workspace& ws) { clear_chart(ws, "AlleleFrequencyGrid", false); }},
    {"rotate_allele_chart", Kind::Action, Opt::Count_, Opt::Count_, {}, rotate_allele_chart},
    {"relabel_allele_chart", Kind::Action, Opt::Count_, Opt::Count_, {}, relabel_allele_chart},
    {"clear_memo", Kind::Action, Opt::Count_, Opt::Count_, {}, [](Workspace& ws) { ws.memo.clear(); }},
    {"go", Kind::Go},
    {"clear_sibling_group_sizes", Kind::Action, Opt::Count_, Opt::Count_, {},
     [](Workspace& ws) { ws.sibling_group_sizes.clear_data(); }},

    {"open_genotype_chart", Kind::File, Opt::Count_, Opt::Count_, {}, nullptr, open_genotype_chart},
    {"save_genotype_chart", Kind::File, Opt::Count_, Opt::Count_, {}, nullptr, save_genotype_chart},
    {"open_allele_chart", Kind::File, Opt::Count_, Opt::Count_, {}, nullptr, open_allele_chart},
    {"save_allele_chart", Kind::File, Opt::Count_, Opt::Count_, {}, nullptr, save_allele_chart},
    {"save_output_grid", Kind::File, Opt::Count_, Opt::Count_, {}, nullptr, save_output_grid},
    {"save_memo", Kind::File, Opt::Count_, Opt::Count_, {}, nullptr, save_memo},

    {"output_krt_list", Kind::Check, Opt::OutputKrtList},
    {"condition_on_alleles", Kind::Check, Opt::ConditionOnAlleles},
    {"condition_on_genotypes", Kind::Check, Opt::ConditionOnGenotypes},
    {"unconditional_bootstrap", Kind::Check, Opt::UnconditionalBootstrap},
    {"numerical_validation_genotype_chart", Kind::Check, Opt::NumericalValidationGenotypeChart},
    {"unlimited_triplet_iterations", Kind::Check, Opt::UnlimitedTripletIterations},
    {"specify_random_seed", Kind::Check, Opt::SpecifyRandomSeed},
    {"single_trial", Kind::Check, Opt::SingleTrial},
    {"numerical_validation_allele_chart", Kind::Check, Opt::NumericalValidationAlleleChart},
    {"output_nonexcluded_hsgs", Kind::Check, Opt::OutputNonexcludedHsgs},
    {"output_nonexcluded_parents", Kind::Check, Opt::OutputNonexcludedParents},
    {"use_missing_value", Kind::Check, Opt::UseMissingValue},
    {"output_bootstrap_plot_xy_data", Kind::Check, Opt::OutputBootstrapPlotXyData},
    {"use_labels_for_partition_summary", Kind::Check, Opt::UseLabelsForPartitionSummary},
    {"use_suggested_settings", Kind::Check, Opt::UseSuggestedSettings},
    {"output_genotype_error_screen", Kind::Check, Opt::OutputGenotypeErrorScreen},
    {"output_alternative_sg_assignments", Kind::Check, Opt::OutputAlternativeSgAssignments},

    {"number_of_bootstrap_replications", Kind::Positive, Opt::NumberOfBootstrapReplications},
    {"maximum_partition_list_size", Kind::Positive, Opt::MaximumPartitionListSize},
    {"max_sib_size_for_full_search", Kind::Positive, Opt::MaxSibSizeForFullSearch},
    {"random_seed_text", Kind::Positive, Opt::RandomSeedText},
    {"minimum_krt_size", Kind::Positive, Opt::MinimumKrtSize},
    {"number_of_krt_iterations", Kind::Positive, Opt::NumberOfKrtIterations},
    {"min_krt_size_increment", Kind::Positive, Opt::MinKrtSizeIncrement},
    {"maximum_triplet_iterations", Kind::Positive, Opt::MaximumTripletIterations},
    {"n_repeated_trials", Kind::Positive, Opt::NRepeatedTrials},
    {"sample_size", Kind::Positive, Opt::SampleSize},
    {"number_of_loci", Kind::Positive, Opt::NumberOfLoci},
    {"alleles_per_locus", Kind::Positive, Opt::AllelesPerLocus},
    {"tree_mem_(MB)", Kind::Positive, Opt::TreeMem},

    {"missing_value_code", Kind::NonNegative, Opt::MissingValueCode},
    {"estimated_sg_labels_in_column", Kind::NonNegative, Opt::EstimatedSgLabelsInColumn},
    {"number_of_error_iterations", Kind::NonNegative, Opt::NumberOfErrorIterations},
    {"maximum_errors_per_locus", Kind::NonNegative, Opt::MaximumErrorsPerLocus},

    {"reduced_search_deletion", Kind::Spin, Opt::ReducedSearchDeletion},
    {"task", Kind::Choice, Opt::Task},
    {"select_enumeration_algorithm", Kind::Choice, Opt::SelectEnumerationAlgorithm},
    {"simulation_type", Kind::Choice, Opt::SimulationType},

    {"genotypes_in_rows", Kind::Range, Opt::GenotypesInRowsFrom, Opt::GenotypesInRowsTo},
    {"genotypes_in_columns", Kind::Range, Opt::GenotypesInColumnsFrom, Opt::GenotypesInColumnsTo,
     RangeRule::GenotypeColumns},
    {"indiv_labels_in_columns", Kind::Range, Opt::IndivLabelsInColumnsFrom, Opt::IndivLabelsInColumnsTo},
    {"group_labels_in_columns", Kind::Range, Opt::GroupLabelsInColumnsFrom, Opt::GroupLabelsInColumnsTo},
    {"loci_in_rows", Kind::Range, Opt::LociInRowsFrom, Opt::LociInRowsTo},
    {"allele_freq_in_columns", Kind::Range, Opt::AlleleFreqInColumnsFrom, Opt::AlleleFreqInColumnsTo},

    {"add_sibling_group_sizes", Kind::SiblingSizes},
};
// clang-format on

const Command* find_command(const std::string& word) {
    for (const Command& c : kCommands)
        if (c.word == word) return &c;
    return nullptr;
}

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

bool add_sibling_group_sizes(Workspace& ws, const StringArray& tokens) {
    const int32_t n = high(tokens);
    GridModel& g = ws.sibling_group_sizes;
    if (n < 3 || n - 1 > g.col_count() - 1) return false;
    for (int32_t k = 2; k <= n; ++k)
        if (!is_positive_integer(tokens[static_cast<size_t>(k)])) return false;
    for (int r = 1; r < g.row_count(); ++r) {
        if (is_positive_integer(g.cell(1, r))) continue;
        for (int32_t k = 2; k <= n; ++k) g.set_cell(k - 1, r, tokens[static_cast<size_t>(k)]);
        return true;
    }
    return false;
}

bool set_range(Workspace& ws, const Command& cmd, const StringArray& tokens) {
    if (high(tokens) != 4 || tokens[3] != "to") return false;
    const std::string& a = tokens[2];
    const std::string& b = tokens[4];
    if (!is_nonnegative_integer(a) || !is_nonnegative_integer(b)) return false;
    const int64_t first = str_to_int(a);
    const int64_t last = str_to_int(b);
    if (cmd.rule == RangeRule::GenotypeColumns) {
        if (first <= 0 || first >= last || (last - first + 1) % 2 != 0) return false;
    } else if (last < first) {
        return false;
    }
    ws.panel.set_text(cmd.field, a);
    ws.panel.set_text(cmd.last_field, b);
    return true;
}

// Makes the setting a line names; false when the line is not recognised.
bool apply_setting(Workspace& ws, const Command& cmd, const StringArray& tokens) {
    PanelModel& p = ws.panel;
    const int32_t n = high(tokens);
    switch (cmd.kind) {
        case Kind::Check: {
            if (n != 2) return false;
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(tokens[2][0])));
            if (c != 'T' && c != 'F') return false;
            p.set_checked(cmd.field, c == 'T');
            return true;
        }
        case Kind::Positive:
            if (n != 2 || !is_positive_integer(tokens[2])) return false;
            p.set_text(cmd.field, tokens[2]);
            return true;
        case Kind::NonNegative:
            if (n != 2 || !is_nonnegative_integer(tokens[2])) return false;
            p.set_text(cmd.field, tokens[2]);
            return true;
        case Kind::Spin: {
            if (n != 2 || !is_nonnegative_integer(tokens[2])) return false;
            const int32_t v = str_to_int(tokens[2]);
            const OptionInfo& info = option_info(cmd.field);
            if (v < info.min || v > info.max) return false;
            p.set_spin_value(cmd.field, v);
            return true;
        }
        case Kind::Choice: {
            if (n != 2 || !is_positive_integer(tokens[2])) return false;
            const int32_t d = str_to_int(tokens[2]);
            if (d > option_info(cmd.field).max) return false;
            p.set_choice(cmd.field, d - 1);
            return true;
        }
        case Kind::Range:
            return set_range(ws, cmd, tokens);
        case Kind::SiblingSizes:
            return add_sibling_group_sizes(ws, tokens);
        default:
            return false;
    }
}

void problem_line(Workspace& ws, const StringArray& tokens) {
    std::string line = ">Problem with command: ";
    for (int32_t k = 1; k <= high(tokens); ++k) line += " " + tokens[static_cast<size_t>(k)];
    ws.append_line(line);
}

struct Runner {
    Workspace& ws;
    const ScriptOptions& options;
    bool skip = false;

    void run_go() {
        if (!skip) {
            try {
                go(ws, options.clock);
            } catch (const Cancelled& e) {
                job_failed(e.what());
            } catch (const std::exception& e) {
                job_failed(e.what());
            }
        }
        skip = false;
    }

    void job_failed(const std::string& message) {
        ws.append_line(">Unable to complete job");
        if (options.on_job_error) options.on_job_error(message);
    }

    void run_line(const std::string& line) {
        const StringArray tokens = split_tokens(line);
        if (high(tokens) == 0) throw ScriptError("the line holds no command");
        const Command* cmd = find_command(tokens[1]);
        bool recognised = false;
        if (cmd) {
            switch (cmd->kind) {
                case Kind::Comment:
                    recognised = true;
                    break;
                case Kind::Action:
                    cmd->action(ws);
                    recognised = true;
                    break;
                case Kind::Go:
                    run_go();
                    recognised = true;
                    break;
                case Kind::File: {
                    if (high(tokens) < 2) throw ScriptError(tokens[1] + " needs a file name");
                    cmd->file_action(ws, rest_after_command(line));
                    recognised = true;
                    break;
                }
                default:
                    recognised = apply_setting(ws, *cmd, tokens);
                    break;
            }
        }
        if (!recognised) {
            problem_line(ws, tokens);
            skip = true;
        }
    }
};

void write_completion_line(Workspace& ws, const JobClock& clock) {
    const ClockReading now = read_clock(clock);
    ws.append_line(">Script completed at " + now.time_text + " on " + now.date_text);
}

}  // namespace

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
            if (!t.empty()) lines.push_back({static_cast<int>(i + 1), std::move(t)});
        }
    } catch (const std::exception& e) {
        outcome.end = ScriptEnd::Unreadable;
        outcome.message = e.what();
        write_completion_line(ws, options.clock);
        return outcome;
    }

    Runner runner{ws, options};
    for (const Line& line : lines) {
        try {
            runner.run_line(line.text);
        } catch (const std::exception& e) {
            outcome.end = ScriptEnd::Stopped;
            outcome.message = "Script " + path + " stopped at line " + std::to_string(line.number) +
                              " (" + line.text + "): " + e.what();
            break;
        }
    }
    write_completion_line(ws, options.clock);
    return outcome;
}

}  // namespace tarnwell
