#include "multigen/pedigree_command.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>

#include "charts/chart_files.h"
#include "charts/genotype_table.h"
#include "multigen/parent_pairs.h"
#include "multigen/pedigree_search.h"
#include "shell/errors.h"
#include "shell/safe_file.h"
#include "shell/tokens.h"
#include "shell/workspace.h"

namespace tarnwell {

const char* const kPedigreeUsage =
    "       tarnwell --pedigree CHART --frequencies FILE [--seed N] [--threads N]\n"
    "                [--traces DIR]\n";

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct PedigreeRequest {
    std::string chart;
    std::string frequencies;
    std::optional<int32_t> seed;
    std::optional<int> threads;
    std::string traces;
};

// A signed 32-bit decimal, as the seed box takes it.
std::optional<int32_t> parse_seed(const std::string& text) {
    if (text.empty()) return std::nullopt;
    try {
        return str_to_int(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

const char* const kTraceFiles[7] = {
    "",
    "total_log_likelihood.txt",
    "temperature.txt",
    "level_mean.txt",
    "level_variance.txt",
    "acceptance_rate.txt",
    "move_log_ratio.txt",
};

std::vector<std::string> trace_lines(const RealArray& trace) {
    std::vector<std::string> lines;
    lines.reserve(trace.size());
    for (size_t e = 1; e < trace.size(); ++e) lines.push_back(shortest_real(trace[e]));
    return lines;
}

int run(const PedigreeRequest& request, std::ostream& out, std::ostream& err) {
    if (!request.traces.empty() && !std::filesystem::is_directory(request.traces)) {
        err << "tarnwell: --traces: " << request.traces << " is not a directory\n";
        return kFailed;
    }
    Workspace ws;
    if (request.seed) ws.random.set_seed(*request.seed);
    if (request.threads) ws.threads = *request.threads;

    dna_type table;
    open_genotype_chart(ws, request.chart);
    try {
        extract_genotype_table(ws, table);
    } catch (const std::runtime_error& e) {
        throw UserError(request.chart + ": " + e.what());
    }
    const frequency_list frequencies = read_frequency_file(request.frequencies);
    const frequency_list_list tables = transmission_tables(frequencies, table);
    const LikListList lists =
        parent_pair_lists(tables, table, ws.threads > 1 ? &ws.pool() : nullptr);

    PedigreeType pedigree;
    RealArray ratios;
    MCMCSummaryType record;
    // The step traces run to millions of values for a few hundred individuals.
    AnnealParameters parameters;
    parameters.step_traces = !request.traces.empty();
    anneal_pedigree(ws.random, lists, pedigree, ratios, record, parameters);

    if (!request.traces.empty()) {
        for (int t = 1; t <= 6; ++t)
            write_file_atomically((std::filesystem::path(request.traces) / kTraceFiles[t]).string(),
                                  trace_lines(record.traces[t]), "\n");
    }
    for (int32_t i = 1; i < static_cast<int32_t>(pedigree.size()); ++i)
        out << i << ' ' << pedigree[i].first << ' ' << pedigree[i].second << ' '
            << shortest_real(ratios[i]) << '\n';
    out << '\n'
        << "Random-sample mean = " << shortest_real(record.sample_mean) << '\n'
        << "Random-sample variance = " << shortest_real(record.sample_variance) << '\n'
        << "Best total log-likelihood = " << shortest_real(record.best_total) << '\n'
        << "Final total log-likelihood = " << shortest_real(record.final_total) << '\n'
        << "Chain length = " << record.chain_length << '\n'
        << "Levels = " << high(record.traces[3]) << '\n';
    out.flush();
    if (!out) {
        // A reader that went away (| head) wants no message.
        if (errno != EPIPE)
            err << "tarnwell: cannot write the pedigree to standard output: "
                << std::strerror(errno) << '\n';
        return kFailed;
    }
    return kDone;
}

}  // namespace

std::string shortest_real(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

int run_pedigree_command(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
    auto usage = [&err](const std::string& why) {
        err << "tarnwell: " << why << "\nUsage:" << (kPedigreeUsage + 6);
        return kUsage;
    };
    PedigreeRequest request;
    bool have_chart = false, have_frequencies = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size() && !args[i + 1].empty();
        if (arg == "--pedigree" || arg == "--frequencies") {
            bool& have = arg == "--pedigree" ? have_chart : have_frequencies;
            if (!has_value || have)
                return usage(arg + (arg == "--pedigree" ? " takes exactly one chart file"
                                                        : " takes exactly one frequency file"));
            (arg == "--pedigree" ? request.chart : request.frequencies) = args[++i];
            have = true;
        } else if (arg == "--seed") {
            const auto seed = has_value ? parse_seed(args[i + 1]) : std::nullopt;
            if (!seed || request.seed)
                return usage("--seed takes one whole number (32-bit, may be negative)");
            request.seed = seed;
            ++i;
        } else if (arg == "--threads") {
            const auto n = has_value ? parse_thread_count(args[i + 1]) : std::nullopt;
            if (!n) return usage("--threads takes a whole number of at least 1");
            request.threads = n;
            ++i;
        } else if (arg == "--traces") {
            if (!has_value || !request.traces.empty())
                return usage("--traces takes exactly one folder");
            request.traces = args[++i];
        } else {
            return usage("unknown argument " + arg);
        }
    }
    if (!have_chart) return usage("--pedigree CHART is missing");
    if (!have_frequencies) return usage("--frequencies FILE is missing");
    try {
        return run(request, out, err);
    } catch (const std::exception& e) {
        err << "tarnwell: " << e.what() << '\n';
        return kFailed;
    }
}

}  // namespace tarnwell
