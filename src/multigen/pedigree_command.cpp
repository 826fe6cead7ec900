/*
 * Turns the --pedigree arguments into one request, runs one of two pedigree searches on it and
 * returns the exit status. Both searches follow the same path: read the sample, obtain allele
 * frequencies for its loci, score the possible parent pairs, search, then write the result. The
 * sample has to come first, because its locus count, missing code and labels steer how the other
 * inputs are read. One run object owns the charts, the random generator and the worker pool that
 * these steps share. Usage errors return before any file is opened; later failures travel as
 * exceptions to the command function, which turns them into a message and status 1.
 */
#include "multigen/pedigree_command.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include "charts/allele_table.h"
#include "charts/chart_files.h"
#include "charts/chart_import.h"
#include "charts/chart_models.h"
#include "charts/genotype_table.h"
#include "multigen/best_pedigree_search.h"
#include "multigen/parent_pairs.h"
#include "multigen/pedigree_search.h"
#include "partition/random.h"
#include "shell/errors.h"
#include "shell/number_texts.h"
#include "shell/parallel.h"
#include "shell/safe_file.h"
#include "shell/tokens.h"
#include "shell/worker_pool.h"

namespace tarnwell {

// The first line's leading blanks must be exactly as many as kUsageHead has characters, because a
// usage error skips that many characters and prints the head in their place. A shorter indent
// would cut into the program name.
const char* const kPedigreeUsage =
    "       tarnwell --pedigree CHART [--frequencies FILE | --allele-chart FILE]\n"
    "                [--output FILE]\n"
    "                [--summary FILE] [--seed N] [--threads N] [--chains N]\n"
    "                [--patience N] [--couple-cost X] [--error-rate X]\n"
    "                [--missing-code N]\n"
    "                [--normalise] [--labels] [--header] [--genepop | --table]\n"
    "                [--ages FILE] [--min-age N] [--max-age N]\n"
    "       tarnwell --pedigree CHART --literal --frequencies FILE [--seed N]\n"
    "                [--threads N] [--normalise] [--traces DIR]\n";

// The defaults quoted in this text (4 chains, patience 8, couple cost 2, error rate 0.01) are
// plain words. A run takes its values from PedigreeRequest, whose model and search members start
// as their own types set them, so a changed default has to be changed here too.
const char* const kPedigreeHelp =
    "  --pedigree CHART\n"
    "                  search a pedigree within the sample: for every individual\n"
    "                  the two parents among the others (or unknown ones) that\n"
    "                  make the whole pedigree most likely, nobody their own\n"
    "                  ancestor. CHART is read as the Genotype Chart reads a file\n"
    "                  (two columns per locus, all rows), or with --genepop or\n"
    "                  --table as those importers read it. The default search is\n"
    "                  this program's own: it keeps the best pedigree met, runs\n"
    "                  independent chains, models genotyping errors and reads\n"
    "                  ages and sexes. Output: CSV with a header,\n"
    "                  individual,parent1,parent2,log_ratio,support1,support2\n"
    "                  (empty for an unknown parent; support: the share of the\n"
    "                  chains that give the same parent). The summary goes to\n"
    "                  standard error; on a terminal a progress line shows the\n"
    "                  level, temperature, best total and time, and Ctrl+C ends\n"
    "                  the run writing the best pedigree so far (exit status 130).\n"
    "  --frequencies FILE\n"
    "                  the allele frequencies: one per line, allele 1 first, a\n"
    "                  negative number ends a locus; one block serves every\n"
    "                  locus. Allele codes are numbers into these lists. Each\n"
    "                  frequency must be above 0 and at most 1 and each block\n"
    "                  sum to 1 within 0.01. Without it the frequencies are\n"
    "                  counted in the sample (the summary says so).\n"
    "  --allele-chart FILE\n"
    "                  the frequencies as an Allele Chart file: one row per locus,\n"
    "                  allele a's frequency in column a (an empty cell is 0).\n"
    "  --normalise     divide a block that does not sum to 1 by its sum, with a\n"
    "                  warning, instead of stopping.\n"
    "  --output FILE   write the CSV to FILE instead of standard output.\n"
    "  --summary FILE  also write the summary to FILE.\n"
    "  --seed N        the random seed (a 32-bit whole number); a run with the\n"
    "                  same seed and chain count repeats exactly, whatever\n"
    "                  --threads. Default: the clock (the summary gives it).\n"
    "  --chains N      independent chains, the best wins (default 4); they run\n"
    "                  on --threads threads.\n"
    "  --patience N    levels without a better pedigree that end a chain\n"
    "                  (default 8).\n"
    "  --couple-cost X the log prior cost of each distinct couple of parents the\n"
    "                  pedigree uses (default 2), so that a couple already seen\n"
    "                  wins a near tie; 0 scores each individual alone.\n"
    "  --error-rate X  the chance that an allele is mistyped (default 0.01): one\n"
    "                  mismatch lowers a pair's likelihood instead of excluding it.\n"
    "  --missing-code N\n"
    "                  the allele code of a missing genotype (default none); a\n"
    "                  missing locus counts for nothing.\n"
    "  --labels        the chart's first column holds the individuals' labels.\n"
    "  --header        the chart's first row is a header.\n"
    "  --genepop, --table\n"
    "                  read CHART as a GENEPOP file or a delimited table, with\n"
    "                  labels and missing genotypes as those importers take them.\n"
    "  --ages FILE     what is known of each individual, one line each:\n"
    "                  ID,BIRTH,SEX (commas, tabs or blanks); ID its label or\n"
    "                  number, BIRTH a year or generation, SEX M or F; ?, NA or\n"
    "                  empty for unknown. A parent is born at least --min-age\n"
    "                  (default 1) and at most --max-age (default: no limit)\n"
    "                  before its offspring, and two parents of known sex differ\n"
    "                  in sex.\n"
    "  --literal       the annealing search as the hidden Multiple Generation\n"
    "                  Tasks page runs it, draw for draw: output one line per\n"
    "                  individual (individual, parent 1, parent 2, 0 for unknown,\n"
    "                  the chosen pair's likelihood ratio), a blank line, then\n"
    "                  the run's summary, all on standard output.\n"
    "  --traces DIR    with --literal, also write the run's six traces into the\n"
    "                  folder DIR, one file each, one value per line.\n"
    "With --pedigree, --threads N shares the parent pairs and the chains out\n"
    "over N threads (the result does not depend on N); exit status 0 when the\n"
    "pedigree was written, 1 when the run failed (the reason on standard\n"
    "error), 2 for a usage error, 130 when stopped by Ctrl+C.\n";

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl+C.
constexpr int kStopped = 130;

// Chart also stands for "no format option given yet", which is how the argument loop notices a
// second --genepop or --table.
enum class InputFormat { Chart, Genepop, Table };

// In the text members an empty string means the option was not given. That works because the
// argument loop refuses empty values.
struct PedigreeRequest {
    std::string chart;
    std::string frequencies;
    std::string allele_chart;
    // Without a value the seed taken from the clock stays in force, and the summary says so.
    std::optional<int32_t> seed;
    std::optional<int> threads;
    std::string traces;
    bool literal = false;
    bool normalise = false;
    bool labels = false;
    bool header = false;
    InputFormat format = InputFormat::Chart;
    std::string output;
    std::string summary;
    std::string ages;
    // Its missing_code is only what the command line gave; read_sample may find another in an
    // imported file, so the searches go by the sample's copy.
    PedigreeModel model;
    BestSearchParameters search;
};

// A signed 32-bit decimal, as the seed box takes it.
std::optional<int32_t> parse_int32(const std::string& text) {
    if (text.empty()) return std::nullopt;
    try {
        return str_to_int(text);
    } catch (const EConvertError&) {
        // Text that is no number becomes an empty result, so that callers can answer with their
        // own message instead of an exception.
        return std::nullopt;
    }
}

// Accepts a number only if it takes up the whole text: "0.01" passes, while "0.01x" stops early
// and is refused. from_chars ignores the locale, so the decimal sign is a point everywhere. It
// does read "inf" and "nan", which is why the finite test is needed; a number too large for a
// double comes back as an error code.
std::optional<double> parse_double(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [rest, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || rest != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The index is the trace's number in the run's record, which counts from 1, so slot 0 is a filler.
// The order here decides which trace lands in which file.
const char* const kTraceFiles[7] = {
    "",
    "total_log_likelihood.txt",
    "temperature.txt",
    "level_mean.txt",
    "level_variance.txt",
    "acceptance_rate.txt",
    "move_log_ratio.txt",
};

// Slot 0 of a trace is unused, so the values start at 1: an array of size 4 gives three lines, and
// one of size 0 or 1 gives none.
std::vector<std::string> trace_lines(const RealArray& trace) {
    std::vector<std::string> lines;
    lines.reserve(trace.size());
    for (size_t e = 1; e < trace.size(); ++e) lines.push_back(format_shortest(trace[e]));
    return lines;
}

// What a run reads its input into, draws from and shares its work on.
struct PedigreeRun {
    ChartModels charts;
    Random random;
    int threads = available_cpus();
    // Owned by the run, so a pointer handed out by pool() must not be used after the run object is
    // gone.
    std::unique_ptr<WorkerPool> workers;

    // The clock seed comes first and a given seed replaces it, so the generator is seeded either
    // way before anything draws from it.
    explicit PedigreeRun(const PedigreeRequest& request) {
        random.seed_from_clock();
        if (request.seed) random.set_seed(*request.seed);
        if (request.threads) threads = *request.threads;
    }
    // The pool, made at first use, when the run has more than one thread.
    WorkerPool* pool() {
        // A null pointer tells the callers to work without a pool; no worker thread is started for
        // such a run.
        if (!runs_in_parallel(threads)) return nullptr;
        if (!workers) workers = std::make_unique<WorkerPool>(threads);
        return workers.get();
    }
};

// The sample as the search sees it.
struct Sample {
    dna_type table;
    // Emptiness is the test for "individuals go by number" in the ages file and in the CSV. With
    // labels, slot 0 holds a filler and individual i's label is at i.
    StringArray labels;  // one-based; empty when the input has none
    std::optional<int32_t> missing_code;
};

// Reads the chart into the chart models and its table, with messages that name
// what is wrong with the file rather than with the range boxes.
Sample read_sample(ChartModels& charts, const PedigreeRequest& request) {
    Sample s;
    // The command line's code has precedence: an imported file's code is used further down only
    // when this one is empty.
    s.missing_code = request.model.missing_code;
    PanelModel& p = charts.panel;
    if (request.format == InputFormat::Chart) {
        // Once the chart is open, the two "To" boxes are read back as the last row and column of
        // the data, and the checks below rest on them.
        open_genotype_chart(charts, request.chart);
        const int32_t rows = str_to_int(p.text(Opt::GenotypesInRowsTo));
        const int32_t columns = str_to_int(p.text(Opt::GenotypesInColumnsTo));
        const int32_t first_row = request.header ? 2 : 1;
        const int32_t first_column = request.labels ? 2 : 1;
        // With --header a chart of one row fails here (1 is below 2), and an empty chart fails
        // with or without it; the message tells the two cases apart.
        if (rows < first_row)
            throw UserError(request.chart + ": the chart holds no genotypes" +
                            (rows == 0 ? " (no line with a cell)" : " below its header row"));
        // Columns left after the label column, two per locus. A labelled chart of 7 columns gives
        // 7 - 2 + 1 = 6, which is three loci; one of 6 columns gives 5 and is refused. With no
        // column at all and --labels the result is -1, which the message shows as 0.
        const int32_t width = columns - first_column + 1;
        if (width <= 0 || width % 2 != 0)
            throw UserError(request.chart + ": the chart has " + std::to_string(std::max(width, 0)) +
                            " genotype column" + (width == 1 ? "" : "s") +
                            " (on its last line" + (request.labels ? ", after the label" : "") +
                            "); a locus takes two columns");
        // The extraction below is handed nothing but the charts, so the header row and label
        // column are left out by moving the start of the ranges before it runs.
        p.set_text(Opt::GenotypesInRowsFrom, std::to_string(first_row));
        p.set_text(Opt::GenotypesInColumnsFrom, std::to_string(first_column));
        if (request.labels) {
            p.set_text(Opt::IndivLabelsInColumnsFrom, "1");
            p.set_text(Opt::IndivLabelsInColumnsTo, "1");
        }
    } else {
        // Here the importer lays out the chart. --header and --labels shift the ranges only in the
        // plain chart branch above.
        if (request.format == InputFormat::Genepop)
            import_genepop(charts, request.chart);
        else
            import_table(charts, request.chart);
        if (p.checked(Opt::UseMissingValue) && !s.missing_code)
            s.missing_code = str_to_int(p.text(Opt::MissingValueCode));
    }
    // The extraction's own message does not have to name the file; rethrowing puts the chart's
    // path in front of it.
    try {
        extract_genotype_table(charts, s.table);
    } catch (const std::runtime_error& e) {
        throw UserError(request.chart + ": " + e.what());
    }
    // Imported files count as labelled even without --labels.
    const bool labelled = request.labels || request.format != InputFormat::Chart;
    if (labelled) {
        // Read back from the box, because in an imported file the first genotype row is the
        // importer's choice.
        const int32_t first_row = str_to_int(p.text(Opt::GenotypesInRowsFrom));
        s.labels.assign(1, "");
        // Individual i sits i - 1 rows below the first genotype row. With a header that row is 2,
        // so individual 3 takes its label from row 4, column 1.
        for (int32_t i = 1; i <= s.table.individual_count; ++i)
            s.labels.push_back(trim(charts.genotype_chart.cell(1, first_row + i - 1)));
    }
    return s;
}

// A cell of the ages file: commas, else tabs, else blanks separate.
StringArray life_cells(const std::string& line) {
    StringArray cells;
    // One separator is chosen for the whole line, the strongest one present: comma, tab,
    // semicolon, then blank. A label with a blank in it therefore survives in a comma-separated
    // line but is split in a blank-separated one.
    const char sep = line.find(',') != std::string::npos   ? ','
                     : line.find('\t') != std::string::npos ? '\t'
                     : line.find(';') != std::string::npos  ? ';'
                                                            : ' ';
    std::string cell;
    // The separator added at the end closes the last cell, so no extra step is needed after the
    // loop.
    for (char c : line + sep) {
        if (c == sep) {
            // Runs of blanks count as one separator, while with the other separators an empty cell
            // is kept because its position matters: "A1,,F" gives three cells with an unknown
            // birth, and "A1   1990 F" also gives three.
            if (sep != ' ' || !cell.empty()) cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    return cells;
}

// Serves births and sexes alike. "0" is not in the list because it can be a real generation;
// parse_sex adds it for the sex alone.
bool is_unknown(const std::string& cell) {
    return cell.empty() || cell == "?" || cell == "NA" || cell == "na" || cell == "N/A" ||
           cell == "-" || cell == "U" || cell == "u";
}

// An empty result means the cell could not be read, which is an error for the caller; Sex::Unknown
// means the cell says the sex is not known.
std::optional<Sex> parse_sex(const std::string& cell) {
    if (is_unknown(cell) || cell == "0") return Sex::Unknown;
    std::string lower;
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can have.
    for (char c : cell) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "m" || lower == "male") return Sex::Male;
    if (lower == "f" || lower == "female") return Sex::Female;
    return std::nullopt;
}

// Individuals the file does not mention keep an unknown birth and sex, so the file may cover just
// part of the sample. The arrays are one larger than the sample because individuals count from 1.
LifeData read_life_data(const std::string& path, const Sample& s) {
    const int32_t n = s.table.individual_count;
    LifeData life;
    life.birth.assign(static_cast<size_t>(n) + 1, std::nullopt);
    life.sex.assign(static_cast<size_t>(n) + 1, Sex::Unknown);
    std::map<std::string, int32_t> by_label;
    // emplace keeps the entry already there, so a label that occurs twice in the sample stands for
    // its first individual.
    for (int32_t i = 1; i <= high(s.labels); ++i) by_label.emplace(s.labels[i], i);
    // Holds the line on which each individual was given, 0 for not yet, and so serves both as the
    // duplicate test and as the line number in its message.
    std::vector<int> seen_at(static_cast<size_t>(n) + 1, 0);
    int line_number = 0;
    bool first = true;
    for (const std::string& raw : read_file_lines(path)) {
        // Counted before blank lines are skipped, so that messages give the line as an editor
        // shows it.
        ++line_number;
        const std::string line = trim(raw);
        if (line.empty()) continue;
        const StringArray cells = life_cells(line);
        const std::string where = path + " line " + std::to_string(line_number) + ": ";
        const std::string birth_cell = cells.size() > 1 ? cells[1] : "";
        const std::optional<int32_t> birth = parse_int32(birth_cell);
        // Only the first line with text can be a header, and only if its second cell is neither a
        // number nor a mark for unknown: "ID,BIRTH,SEX" is passed over, "A1,?,M" is data. A line
        // with a single cell has an empty birth here and goes on to the cell count check.
        if (first && !birth && !is_unknown(birth_cell)) {
            first = false;  // a header
            continue;
        }
        first = false;
        if (cells.size() < 2 || cells.size() > 3)
            throw UserError(where + "expected ID, BIRTH and SEX (the sex may be left out)");
        // Labels are tried first, and a number counts as a position only when the sample has no
        // labels. In a labelled sample "7" is thus the individual called 7 or an error, not the
        // seventh row. Whatever is not found stays 0 and fails the range test.
        int32_t i = 0;
        if (const auto it = by_label.find(cells[0]); it != by_label.end())
            i = it->second;
        else if (const auto number = parse_int32(cells[0]); number && s.labels.empty())
            i = *number;
        if (i < 1 || i > n)
            throw UserError(where + "\"" + cells[0] + "\" is no individual of the sample" +
                            (s.labels.empty() ? " (numbers run from 1 to " + std::to_string(n) + ")"
                                              : ""));
        if (seen_at[i])
            throw UserError(where + "\"" + cells[0] + "\" was given already on line " +
                            std::to_string(seen_at[i]));
        seen_at[i] = line_number;
        // A birth that did not parse is accepted only if it is a mark for unknown; it is then
        // stored as an empty value.
        if (!birth && !is_unknown(birth_cell))
            throw UserError(where + "the birth \"" + birth_cell +
                            "\" is not a whole number (a year or a generation) or ?");
        life.birth[i] = birth;
        if (cells.size() == 3) {
            const auto sex = parse_sex(cells[2]);
            if (!sex) throw UserError(where + "the sex \"" + cells[2] + "\" is not M, F or ?");
            life.sex[i] = *sex;
        }
    }
    return life;
}

// The Allele Chart's file as blocks: one row per locus, allele a's frequency
// in its a-th column; a column left empty is an allele of frequency 0.
frequency_list allele_chart_blocks(ChartModels& charts, const std::string& path) {
    open_allele_chart(charts, path);
    AlleleFrequencyTable table;
    try {
        table = extract_allele_frequency_table(charts);
    } catch (const std::runtime_error& e) {
        throw UserError(path + ": " + e.what());
    }
    // Slot 0 is a filler, so that block k belongs to locus k.
    frequency_list blocks(1);
    for (int32_t k = 1; k <= table.locus_count(); ++k) {
        const IntegerArray& codes = table.codes[k];
        // Sized by the last code of the locus, which relies on the codes being in ascending order;
        // a larger code earlier in the list would be written past the end. Codes 1 and 3 with
        // frequencies 0.4 and 0.6 give the block 0, 0.4, 0, 0.6: slot 0 is unused and allele 2
        // gets 0.
        RealArray block(static_cast<size_t>(codes.empty() ? 0 : codes.back()) + 1, 0.0);
        for (int32_t e = 1; e <= high(codes); ++e) block[codes[e]] = table.frequencies[k][e];
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Needs one of the two frequency options to be set: run_literal is reached only with
// --frequencies, and run_best calls this only when a file was given. Both kinds of file go through
// the same check against the sample's locus count, so the sample has to be read first.
frequency_list frequencies_for(ChartModels& charts, const PedigreeRequest& request, int32_t loci,
                               std::ostream& err) {
    const bool chart = !request.allele_chart.empty();
    const std::string& source = chart ? request.allele_chart : request.frequencies;
    return checked_frequencies(
        chart ? allele_chart_blocks(charts, source) : read_frequency_file(source), loci,
        request.normalise, source,
        [&err](const std::string& w) { err << "tarnwell: warning: " << w << '\n'; });
}

int finish_output(std::ostream& out, std::ostream& err, const std::string& what) {
    // Output can sit in a buffer, so a failed write may show only after the flush; testing the
    // stream before it could report success too early.
    out.flush();
    if (!out) {
        // A reader that went away (| head) wants no message.
        if (errno != EPIPE)
            err << "tarnwell: cannot write the " << what << " to standard output: "
                << std::strerror(errno) << '\n';
        // A closed pipe is silent but still counts as a failure.
        return kFailed;
    }
    return kDone;
}

int run_literal(const PedigreeRequest& request, std::ostream& out, std::ostream& err) {
    // Tested before anything is read, so that a mistyped folder does not come to light only after
    // a long search.
    if (!request.traces.empty() && !std::filesystem::is_directory(request.traces)) {
        err << "tarnwell: --traces: " << request.traces << " is not a directory\n";
        return kFailed;
    }
    PedigreeRun run(request);

    Sample s = read_sample(run.charts, request);
    // Unlike run_best, this search has no fallback to frequencies estimated from the sample.
    const frequency_list frequencies = frequencies_for(run.charts, request, s.table.locus_count, err);
    const frequency_list_list tables = transmission_tables(frequencies, s.table);
    // The pool is used for the pair lists only. The annealing below gets no pool and takes its
    // draws one after another from the run's generator.
    const LikListList lists =
        parent_pair_lists(tables, s.table, run.pool());

    PedigreeType pedigree;
    RealArray ratios;
    MCMCSummaryType record;
    // The step traces run to millions of values for a few hundred individuals.
    AnnealParameters parameters;
    parameters.step_traces = !request.traces.empty();
    anneal_pedigree(run.random, lists, pedigree, ratios, record, parameters);

    if (!request.traces.empty()) {
        for (int t = 1; t <= 6; ++t)
            write_file_atomically((std::filesystem::path(request.traces) / kTraceFiles[t]).string(),
                                  trace_lines(record.traces[t]), "\n");
    }
    // Individuals count from 1, so slot 0 is passed over; a parent of 0 is an unknown one and is
    // printed as it stands.
    for (int32_t i = 1; i < static_cast<int32_t>(pedigree.size()); ++i)
        out << i << ' ' << pedigree[i].first << ' ' << pedigree[i].second << ' '
            << format_shortest(ratios[i]) << '\n';
    // The level count is the last index of trace 3, the one written to level_mean.txt; as slot 0
    // is unused, that index equals the number of values.
    out << '\n'
        << "Random-sample mean = " << format_shortest(record.sample_mean) << '\n'
        << "Random-sample variance = " << format_shortest(record.sample_variance) << '\n'
        << "Best total log-likelihood = " << format_shortest(record.best_total) << '\n'
        << "Final total log-likelihood = " << format_shortest(record.final_total) << '\n'
        << "Chain length = " << record.chain_length << '\n'
        << "Levels = " << high(record.traces[3]) << '\n';
    return finish_output(out, err, "pedigree");
}

// A CSV cell: quoted when it holds a separator, a quote or a line end.
std::string csv_cell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        // A quote inside a quoted cell is written twice, so A"1 becomes "A""1".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Formats in a stream of its own, so the precision and flags of the output streams stay untouched.
// fixed(12.345, 1) gives 12.3.
std::string fixed(double value, int digits) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(digits);
    s << value;
    return s.str();
}

// One line on a terminal, rewritten in place while the chains run.
class ProgressPrinter {
  public:
    // Keeps references to the stream and the progress record, so both must outlive the printer.
    // The thread starts in the constructor's body, when the mutex, the condition and the flag it
    // uses have all been built. With on false there is no thread and nothing is printed.
    ProgressPrinter(bool on, std::ostream& err, const SearchProgress& progress)
        : on_(on), err_(err), progress_(progress), started_(std::chrono::steady_clock::now()) {
        if (on_) thread_ = std::thread([this] { loop(); });
    }
    ~ProgressPrinter() {
        if (!on_) return;
        {
            // The flag is set under the mutex so that the loop cannot test it, miss the change and
            // then sleep through the wake-up.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        // Joining before the line is erased makes sure that no late repaint follows; destroying a
        // thread object that is still joinable would end the program.
        thread_.join();
        err_ << "\r\033[K" << std::flush;
    }

  private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        // A timeout with the flag unset returns false and repaints; a set flag returns true and
        // leaves at once. The first line therefore appears after half a second, and a shorter
        // search shows none.
        while (!wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return done_; })) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
            // The search updates these values while this thread reads them, hence the atomic
            // loads. Each is read separately, so one line may mix values from slightly different
            // moments.
            const double best = progress_.best.load();
            // A best that is not above -1e299 is shown as a dash, since in fixed notation it would
            // fill the line with some 300 digits.
            err_ << "\r\033[Klevel " << progress_.level.load() << ", temperature "
                 << fixed(progress_.temperature.load(), 3) << ", best "
                 << (best > -1e299 ? fixed(best, 2) : std::string("-")) << ", "
                 << fixed(seconds, 0) << " s" << std::flush;
        }
    }

    bool on_;
    std::ostream& err_;
    const SearchProgress& progress_;
    std::chrono::steady_clock::time_point started_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Read and written under mutex_ only.
    bool done_ = false;
    std::thread thread_;
};

int run_best(const PedigreeRequest& request, std::ostream& out, std::ostream& err,
             const PedigreeHooks& hooks) {
    // The time in the summary runs from here to the end of the search: it includes reading and
    // scoring the input but not writing the results.
    const auto started = std::chrono::steady_clock::now();
    PedigreeRun run(request);
    // Noted before the search draws from the generator. The signed form is the one --seed accepts,
    // so the number in the summary can be typed back in.
    const int32_t seed = static_cast<int32_t>(run.random.random_seed);

    Sample s = read_sample(run.charts, request);
    PedigreeModel model = request.model;
    // The sample's code replaces the request's, because an imported file may have supplied it;
    // both the estimate of the frequencies and the scoring below depend on it.
    model.missing_code = s.missing_code;
    frequency_list frequencies;
    const bool given = !request.frequencies.empty() || !request.allele_chart.empty();
    if (!given)
        frequencies = estimate_frequencies(s.table, model.missing_code);
    else
        frequencies = frequencies_for(run.charts, request, s.table.locus_count, err);
    // Comes after the sample because the file names individuals by the sample's labels or numbers.
    if (!request.ages.empty()) model.life = read_life_data(request.ages, s);

    // One pool serves both the scoring and the chains.
    WorkerPool* pool = run.pool();
    const ScoredPairLists lists = scored_parent_pairs(frequencies, s.table, model, pool);
    SearchProgress progress;
    BestPedigree best;
    {
        // The block ends the printer as soon as the search returns or throws, so the progress line
        // is gone before the summary or an error message goes to the same stream.
        ProgressPrinter printer(hooks.progress_line, err, progress);
        best = search_best_pedigree(lists, model.life, run.random, request.search, pool, hooks.stop,
                                    &progress);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const int32_t n = s.table.individual_count;
    // Parent 0 is an unknown one and becomes an empty cell. Labels are quoted where CSV needs it;
    // numbers never need it.
    auto name = [&](int32_t i) {
        if (i == 0) return std::string();
        return s.labels.empty() ? std::to_string(i) : csv_cell(s.labels[i]);
    };
    // The lines are built in full before any is written, so the same list serves standard output
    // and --output.
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(n) + 1);
    lines.push_back("individual,parent1,parent2,log_ratio,support1,support2");
    for (int32_t i = 1; i <= n; ++i)
        lines.push_back(name(i) + ',' + name(best.pedigree[i].first) + ',' +
                        name(best.pedigree[i].second) + ',' + fixed(best.log_ratios[i], 4) + ',' +
                        fixed(best.support[0][i], 2) + ',' + fixed(best.support[1][i], 2));

    // Starts at the final total and rises to the largest chain total, so the "Best" line cannot
    // show less than the "Final" one. With a final total of -120.5 and chain totals of -120.5 and
    // -119.0 it shows -119.0.
    double best_chain = best.total;
    std::string totals;
    for (size_t c = 0; c < best.chain_totals.size(); ++c) {
        totals += (c ? ", " : "") + fixed(best.chain_totals[c], 4);
        best_chain = std::max(best_chain, best.chain_totals[c]);
    }
    std::vector<std::string> summary = {
        "Search = best pedigree met, " + std::to_string(best.chain_totals.size()) +
            " chains (this program's own; --literal for the annealing search as specified)",
        "Seed = " + std::to_string(seed) + (request.seed ? "" : " (from the clock)"),
        "Individuals = " + std::to_string(n) + ", loci = " + std::to_string(s.table.locus_count),
        "Frequencies = " + (!given                         ? std::string("estimated from the sample")
                            : request.allele_chart.empty() ? request.frequencies
                                                           : request.allele_chart + " (Allele Chart)"),
        "Error rate = " + format_shortest(model.error_rate),
        "Couple cost = " + format_shortest(request.search.couple_cost) +
            " (per distinct couple, taken off the totals)",
        "Levels = " + std::to_string(best.levels),
        "Moves = " + std::to_string(best.moves),
        "Best total log-likelihood = " + fixed(best_chain, 4),
        "Final total log-likelihood = " + fixed(best.total, 4),
        "Chains = " + std::to_string(best.chain_totals.size()) + " (winner " +
            std::to_string(best.winner) + "; totals " + totals + ")",
        "Time = " + fixed(seconds, 2) + " s",
    };
    if (best.stopped) summary.push_back("Stopped: the best pedigree met so far");

    int status = kDone;
    if (request.output.empty()) {
        for (const std::string& line : lines) out << line << '\n';
        status = finish_output(out, err, "pedigree");
    } else {
        write_file_atomically(request.output, lines, "\n");
    }
    // Goes to standard error even when the pedigree could not be written, and so never mixes with
    // CSV on standard output.
    for (const std::string& line : summary) err << line << '\n';
    if (!request.summary.empty()) write_file_atomically(request.summary, summary, "\n");
    // Only a successful run turns into 130: if standard output failed, status 1 stays even though
    // the search was stopped.
    if (status == kDone && best.stopped) status = kStopped;
    return status;
}

}  // namespace

int run_pedigree_command(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err, const PedigreeHooks& hooks) {
    // Returns the usage status itself, so that a check can report and leave the command in one
    // return statement.
    auto usage = [&err](const std::string& why) {
        // The usage lines alone: the head takes the place of the first one's indent.
        err << "tarnwell: " << why << '\n' << kUsageHead << (kPedigreeUsage + kUsageHead.size());
        return kUsage;
    };
    PedigreeRequest request;
    bool have_chart = false, have_frequencies = false;
    std::vector<std::string> best_only;  // options the literal search does not take
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument counts as a missing value. One that starts with a dash is accepted,
        // which "--seed -5" needs.
        const bool has_value = i + 1 < args.size() && !args[i + 1].empty();
        const std::string value = has_value ? args[i + 1] : std::string();
        // Refuses a second use of the same option, as the target is then no longer empty. It steps
        // over the value only on success; on failure the caller returns a usage error.
        auto file_option = [&](std::string& target) {
            if (!has_value || !target.empty()) return false;
            target = value;
            ++i;
            return true;
        };
        if (arg == "--pedigree" || arg == "--frequencies") {
            bool& have = arg == "--pedigree" ? have_chart : have_frequencies;
            if (!has_value || have)
                return usage(arg + (arg == "--pedigree" ? " takes exactly one chart file"
                                                        : " takes exactly one frequency file"));
            (arg == "--pedigree" ? request.chart : request.frequencies) = args[++i];
            have = true;
        } else if (arg == "--seed") {
            const auto seed = has_value ? parse_int32(value) : std::nullopt;
            // The second test refuses a repeated --seed.
            if (!seed || request.seed)
                return usage("--seed takes one whole number (32-bit, may be negative)");
            request.seed = seed;
            ++i;
        } else if (arg == "--threads") {
            const auto n = has_value ? parse_thread_count(value) : std::nullopt;
            if (!n) return usage("--threads takes a whole number of at least 1");
            request.threads = n;
            ++i;
        } else if (arg == "--traces") {
            if (!file_option(request.traces))
                return usage("--traces takes exactly one folder");
        } else if (arg == "--literal") {
            request.literal = true;
        } else if (arg == "--normalise") {
            request.normalise = true;
        } else if (arg == "--labels" || arg == "--header") {
            (arg == "--labels" ? request.labels : request.header) = true;
            // Only noted here, because --literal may still follow; the clash is tested after the
            // loop, so the order of the options does not matter.
            best_only.push_back(arg);
        } else if (arg == "--genepop" || arg == "--table") {
            // Any second format option is refused, even the same one again.
            if (request.format != InputFormat::Chart)
                return usage("--genepop and --table: give at most one of them");
            request.format = arg == "--genepop" ? InputFormat::Genepop : InputFormat::Table;
            best_only.push_back(arg);
        } else if (arg == "--output" || arg == "--summary" || arg == "--ages" ||
                   arg == "--allele-chart") {
            std::string& target = arg == "--output"    ? request.output
                                  : arg == "--summary" ? request.summary
                                  : arg == "--ages"    ? request.ages
                                                       : request.allele_chart;
            if (!file_option(target)) return usage(arg + " takes exactly one file");
            best_only.push_back(arg);
        } else if (arg == "--chains" || arg == "--patience") {
            // parse_thread_count is borrowed as the reader of a whole number of at least 1; the
            // upper limit of 1000 is this branch's own.
            const auto n = has_value ? parse_thread_count(value) : std::nullopt;
            if (!n || *n > 1000) return usage(arg + " takes a whole number from 1 to 1000");
            (arg == "--chains" ? request.search.chains : request.search.patience) = *n;
            best_only.push_back(arg);
            ++i;
        } else if (arg == "--min-age" || arg == "--max-age") {
            const auto n = has_value ? parse_int32(value) : std::nullopt;
            if (!n || *n < 0) return usage(arg + " takes a whole number of at least 0");
            if (arg == "--min-age")
                request.model.min_age = *n;
            else
                request.model.max_age = *n;
            best_only.push_back(arg);
            ++i;
        } else if (arg == "--missing-code") {
            const auto n = has_value ? parse_int32(value) : std::nullopt;
            if (!n || *n < 0) return usage("--missing-code takes a whole number of at least 0");
            request.model.missing_code = n;
            best_only.push_back(arg);
            ++i;
        } else if (arg == "--couple-cost") {
            const auto x = has_value ? parse_double(value) : std::nullopt;
            // parse_double has already refused "nan" and "inf", so these comparisons see ordinary
            // numbers only. A NaN would pass them, since each would be false.
            if (!x || *x < 0 || *x > 1000) return usage("--couple-cost takes a number from 0 to 1000");
            request.search.couple_cost = *x;
            best_only.push_back(arg);
            ++i;
        } else if (arg == "--error-rate") {
            const auto x = has_value ? parse_double(value) : std::nullopt;
            // 0 is allowed and 1 is not: the range is open at its upper end.
            if (!x || *x < 0 || *x >= 1) return usage("--error-rate takes a number from 0 to below 1");
            request.model.error_rate = *x;
            best_only.push_back(arg);
            ++i;
        } else {
            return usage("unknown argument " + arg);
        }
    }
    // From here on come the rules that involve several options and so need the whole command line.
    if (!have_chart) return usage("--pedigree CHART is missing");
    if (have_frequencies && !request.allele_chart.empty())
        return usage("--frequencies and --allele-chart: give at most one of them");
    if (request.literal) {
        if (!have_frequencies) return usage("--literal needs --frequencies FILE");
        // Names the first such option in the order typed. --allele-chart is among them, so the
        // literal search takes its frequencies from --frequencies alone.
        if (!best_only.empty()) return usage(best_only.front() + " does not go with --literal");
    } else if (!request.traces.empty()) {
        return usage("--traces goes with --literal only");
    }
    // Both searches throw on bad input, and nothing derived from std::exception leaves this
    // function from here: it becomes one line on err and status 1.
    try {
        return request.literal ? run_literal(request, out, err) : run_best(request, out, err, hooks);
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, from which bad_alloc
        // derives; otherwise the general one would take it and the advice would be lost. The hint
        // about the default search is added only for a literal run.
        err << "tarnwell: Not enough memory for this job: the parent-pair lists of the sample do "
               "not fit in the memory the process may use"
            << (request.literal ? "; the default search (without --literal) keeps far shorter lists"
                                : "")
            << '\n';
        return kFailed;
    } catch (const std::exception& e) {
        err << "tarnwell: " << e.what() << '\n';
        return kFailed;
    }
}

}  // namespace tarnwell
