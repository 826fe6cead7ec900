// The executable. Batch mode runs a script without any window; the window
// itself comes with its own front end. Batch mode still paints the two plot
// images, on Qt's offscreen platform, so that they can be saved.
#include <unistd.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "app/progress_line.h"
#include "app/qt_messages.h"
#include "app/signal_stop.h"
#include "app/window_main.h"
#include "gui/figure.h"
#include "gui/qimage_canvas.h"
#include "jobs/workspace.h"
#include "multigen/pedigree_command.h"
#include "jobs/result_export.h"
#include "plots/plot_area.h"
#include "script/script_reference.h"
#include "script/script_runner.h"
#include "shell/memory_settings.h"
#include "shell/tokens.h"
#ifdef TARNWELL_HAVE_MPI
#include "cluster/mpi_cluster.h"
#endif

namespace {

// These are the statuses listed by print_help, so a change here needs one there. A script
// cancelled by a signal returns 128 plus the signal number instead.
constexpr int kExitCompleted = 0;
constexpr int kExitStopped = 1;
constexpr int kExitUsage = 2;
constexpr int kExitProblems = 3;

// The pedigree command's lines come from the command itself.
const std::string kUsage = std::string(tarnwell::kUsageHead) + " tarnwell\n" +
                           "       tarnwell --batch SCRIPT [--threads N] [--save-histogram FILE]\n"
                           "                [--save-coverage FILE] [--figure-size WxH] [--figure-dpi N]\n"
                           "                [--export-partition FILE] [--run-record] [--seed N]\n" +
                           tarnwell::kPedigreeUsage +
                           "       tarnwell --help | --help-script | --version\n";

// The text repeats limits and defaults that are held in code elsewhere, such as the seed range of
// parse_seed and the minute of progress_log_interval; they have to be changed together.
void print_help(std::ostream& os) {
    os << kUsage
       << "\n"
          "Estimates full-sibling partitions from multi-locus codominant genotypes.\n"
          "Without arguments it opens its window.\n"
          "\n"
          "  --batch SCRIPT  run the script file SCRIPT without any window. Every line\n"
          "                  the script writes to the Output Memo is printed on standard\n"
          "                  output as it is written. Relative file names in the script\n"
          "                  are taken from the working directory; a file it reads that\n"
          "                  is not there is looked up beside the script, and a name\n"
          "                  that starts with @/ is taken from the script's folder.\n"
          "  --threads N     run bootstrap replicates and simulation trials on N threads\n"
          "                  (a whole number, at least 1; default: the CPUs the process\n"
          "                  may use). Results do not depend on N.\n"
          "  --save-histogram FILE\n"
          "                  after the script, save the \"Histogram Display\" picture\n"
          "                  (799 x 451) to FILE: PNG when FILE ends in .png, SVG for\n"
          "                  .svg, PDF for .pdf, BMP otherwise. A plot with nothing\n"
          "                  drawn is not saved: standard error says so, exit status 3.\n"
          "  --save-coverage FILE\n"
          "                  the same for the \"Bootstrap Coverage Display\" picture.\n"
          "  --figure-size WxH\n"
          "                  draw the saved pictures again at W x H pixels (PNG and BMP;\n"
          "                  the page size of SVG and PDF), lines and text scaled with\n"
          "                  them; the histogram's title then names what is plotted\n"
          "                  (an SVG or PDF is always drawn so).\n"
          "  --figure-dpi N  the resolution of the saved pictures, 10 to 1200 (default\n"
          "                  96); without --figure-size the picture keeps its size on\n"
          "                  paper and gets N/96 times the pixels.\n"
          "  --export-partition FILE\n"
          "                  after the script, write the last partition estimated by\n"
          "                  task (1), a single trial, or task (2) with \"Output Family\n"
          "                  Support\" to FILE as CSV: individual,label,group, one line\n"
          "                  per individual.\n"
          "  --run-record    write the run record to standard error before the first\n"
          "                  job, then each line as it comes: the version and this\n"
          "                  command line, the script and each file it reads with its\n"
          "                  SHA-256, and each job's task, threads and seed, with the\n"
          "                  clock seed of a run without \"Specify Random Seed\". The\n"
          "                  script command save_run_record FILE saves the same lines.\n"
          "  --seed N        start the random generator at N (0 to 4294967295) instead\n"
          "                  of the clock: with the clock seed of a run record, the run\n"
          "                  repeats exactly.\n"
          "  --help          show this text\n"
          "  --help-script   list every script command: its arguments, what it accepts,\n"
          "                  the control it sets and that control's default\n"
          "  --version       show the version\n"
          "\n"
          "The options may come before or after --batch SCRIPT.\n"
          "\n"
          "A build with MPI (cmake -DTARNWELL_MPI=ON) started by mpirun or srun runs\n"
          "the script on rank 0 and shares the replicates and trials of tasks (2) to\n"
          "(4) over every rank, --threads N each, with the output of one process. A\n"
          "rank silent for TARNWELL_RANK_TIMEOUT seconds (default 30) ends the run with\n"
          "status 1. See the README, \"Running on a cluster\".\n"
          "\n"
          "\n";
    os << tarnwell::kPedigreeHelp
       << "\n"
          "Standard error tells what the memo does not: each refused line, with its\n"
          "line number and the reason (\"tarnwell: line 3: task 5: ...\"), each go that\n"
          "ran no job because an earlier line was refused, each job that ended with an\n"
          "error, and hints on what to change. The memo itself is the same as from the\n"
          "window. When standard error is a terminal, one line on it shows the\n"
          "\"Bootstrap Replications\" and \"Simulation Trials\" progress (count/total)\n"
          "and the time since the script started; it is cleared at the end. Otherwise\n"
          "a line \"tarnwell: progress: ...\" a minute names each bar under way, its\n"
          "count/total and the time (TARNWELL_PROGRESS_INTERVAL=SECONDS, 0 for none).\n"
          "SIGINT or SIGTERM cancels the running job as the Cancel button does (a\n"
          "bootstrap reports the replicates done), skips the rest of the script and\n"
          "says \"tarnwell: line N: cancelled by signal\"; a second one ends it at once.\n"
          "\n"
          "The memory settings file krt_proj_memory_settings.txt in the working\n"
          "directory is read at start; a malformed one gives a warning on standard\n"
          "error.\n"
          "\n"
          "Exit status:\n"
          "  0  every line did what it says and every job completed\n"
          "  1  an error outside go ended the script (a chart file that cannot be read\n"
          "     or written, a line without a command, a number too large), a picture\n"
          "     or the partition could not be saved, or standard output could not be\n"
          "     written (quietly when its reader has gone, as with | head)\n"
          "  2  a usage error, or a script that cannot be read\n"
          "  3  the script ran to its end, but a line was refused, a go ran no job, or a\n"
          "     job ended with an error; or a picture to save had nothing drawn\n"
          "  130, 143  SIGINT or SIGTERM cancelled the script\n"
          "\n"
          "The script reference, the chart file format and examples: tarnwell\n"
          "--help-script and docs/scripting.html.\n";
}

// Set by the SIGINT handler in run_program and read by the pedigree search through its hooks. It
// stands outside the function because a signal handler is a plain function pointer and cannot
// capture a local.
std::atomic<bool> pedigree_stop{false};

// Returns the status so that a caller can refuse an argument in one return statement, before any
// job has started.
int usage_error(const std::string& why) {
    std::cerr << "tarnwell: " << why << "\n" << kUsage;
    return kExitUsage;
}

// Filled by the argument loop of run_program and only read by run_batch. An empty file name means
// that the option was not given, which is why the loop refuses empty ones; threads and seed are
// optional because a seed of 0 is a valid choice.
struct BatchRequest {
    std::string script;
    std::optional<int> threads;
    std::string save_histogram;
    std::string save_coverage;
    std::string export_partition;
    tarnwell::FigureSize figure;
    bool run_record = false;
    std::optional<uint32_t> seed;
    std::string command_line;
};

// The command line as a shell would take it back: arguments with blanks or
// quotes in single quotes.
std::string shell_line(int argc, char** argv) {
    std::string out;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i > 0) out += ' ';
        // An empty argument is quoted too: written bare it would vanish from the line, and as '' a
        // shell gives it back.
        const bool plain = !arg.empty() && arg.find_first_not_of(
                                               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                               "0123456789_-+=./:,@%") == std::string::npos;
        if (plain) {
            out += arg;
            continue;
        }
        out += '\'';
        // Nothing can be escaped inside single quotes, so a quote in the argument closes them,
        // adds an escaped quote and opens them again: it's becomes 'it'\''s'.
        for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += '\'';
    }
    return out;
}

std::optional<uint32_t> parse_seed(const char* text) {
    const std::string_view s(text);
    // Ten digits at most keep the number below 10000000000, so from_chars cannot overflow the
    // 64-bit value and its result needs no check. A sign or a blank is refused here as no digit;
    // 4294967296 passes here and is refused by the range test below.
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    uint64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    if (v > 4294967295u) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// Everything Qt says but the runtime directory note goes on as usual.
QtMessageHandler qt_default_handler = nullptr;
void batch_qt_messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Dropping the note here keeps it off standard error; the rest goes to the handler that was in
    // place before run_batch installed this one.
    if (is_runtime_dir_note(text)) return;
    if (qt_default_handler) qt_default_handler(type, context, text);
}

// Standard output failed (a full disk, a closed pipe): the run cannot report
// what it does, so it ends. Not a std::exception, so that no job handler
// takes it for a job error and goes on.
struct OutputLost {
    // The errno of the failed write. run_program compares it with EPIPE to tell a reader that went
    // away from a real fault.
    int error = 0;
};

// After each write: a failed standard output ends the run.
void check_output() {
    // Call this right after a write or flush, since errno is read here and another library call
    // could change it first. The failed state of std::cout stays set, so later calls throw as
    // well.
    if (!std::cout) throw OutputLost{errno};
}

// Three outcomes, because run_batch turns them into different statuses: Failed leads to 1 and
// NothingToDraw to 3, while Done also covers an option that was not given.
enum class Saved { Done, Failed, NothingToDraw };

// A picture that shows nothing but axes is not saved: an empty file of a
// plot would pass for a result.
Saved save_picture(const tarnwell::QImageCanvas& image, const tarnwell::PictureSlot& slot,
                   const char* option, const std::string& path,
                   const tarnwell::FigureSize& size) {
    if (path.empty()) return Saved::Done;
    // The local shared_ptr keeps the picture alive until the save is over, whatever the slot holds
    // by then.
    const std::shared_ptr<const tarnwell::PlotPicture> picture = slot.get();
    if (!picture || picture->empty()) {
        // The option name also chooses the hint. It is made a std::string for the comparison, as
        // == on two char pointers would compare addresses and not text.
        std::cerr << "tarnwell: " << option << " " << path << ": nothing to draw: "
                  << (std::string(option) == "--save-coverage"
                          ? "no coverage curve was drawn (only task (4) with repeated trials "
                            "and a bootstrap mode draws one); the file is not written"
                          : "no histogram was drawn (tasks (2) to (4) draw one, from at least "
                            "one replicate or trial); the file is not written")
                  << std::endl;
        return Saved::NothingToDraw;
    }
    // An error is printed and returned rather than passed on, so that run_batch still tries the
    // other picture and the partition.
    try {
        tarnwell::save_figure(image, picture.get(), path, tarnwell::figure_format(path), size);
        return Saved::Done;
    } catch (const std::exception& e) {
        std::cerr << "tarnwell: " << e.what() << std::endl;
        return Saved::Failed;
    }
}

// A progress line a minute on a standard error that is no terminal;
// TARNWELL_PROGRESS_INTERVAL (seconds, 0 for none) changes it.
std::chrono::seconds progress_log_interval() {
    const char* text = std::getenv("TARNWELL_PROGRESS_INTERVAL");
    // A variable that is set but empty counts as unset.
    if (!text || !*text) return std::chrono::seconds{60};
    int seconds = 60;
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), seconds);
    // The whole text has to be a number that fits an int and is not negative, or the default
    // stands: "30s" parses as 30 but stops at the s, so it gives 60 seconds. "0" is passed on as
    // 0, which turns the lines off.
    if (ec != std::errc{} || *end != '\0' || seconds < 0) return std::chrono::seconds{60};
    return std::chrono::seconds{seconds};
}

// Sets up signals, Qt and the workspace, runs the script, turns its outcome into an exit status
// and then saves what was asked for. The saves come last and may change a status of 0 or 3, but
// not one that already tells of a stopped, unreadable or cancelled script. A lost standard output
// leaves as OutputLost, for run_program to catch.
int run_batch(const BatchRequest& request, char* program) {
    // Before any thread is made, so that the signals reach only its own.
#ifdef TARNWELL_HAVE_MPI
    tarnwell::SignalStop signal_stop(!tarnwell::cluster::started());
#else
    tarnwell::SignalStop signal_stop;
#endif
    // Text on the plot images needs an application object; no window is opened.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Installed before the application object is made, so that what Qt says while starting its
    // platform already passes through the filter.
    qt_default_handler = qInstallMessageHandler(batch_qt_messages);
    // QGuiApplication keeps a reference to the count and uses the array for as long as it lives,
    // so both are locals declared before it. Qt gets the program name alone and so does not see
    // the batch options.
    int qt_argc = 1;
    char* qt_argv[] = {program, nullptr};
    QGuiApplication app(qt_argc, qt_argv);

    tarnwell::Workspace ws;
    // Detaches the workspace on every way out, an exception included. It is declared after ws and
    // so destroyed before it: a signal that comes during the clean-up finds no half-destroyed
    // workspace. signal_stop is declared earlier and outlives both.
    struct Attached {
        tarnwell::SignalStop& stopper;
        ~Attached() { stopper.attach(nullptr); }
    } attached{signal_stop};
    signal_stop.attach(&ws);
    auto coverage = std::make_unique<tarnwell::QImageCanvas>();
    auto histogram = std::make_unique<tarnwell::QImageCanvas>();
    // Taken before the canvases are moved into the workspace, because save_picture needs them as
    // QImageCanvas. Moving a unique_ptr leaves the object where it is, so the references hold as
    // long as ws keeps these canvases.
    const tarnwell::QImageCanvas& coverage_picture = *coverage;
    const tarnwell::QImageCanvas& histogram_picture = *histogram;
    ws.coverage_image = std::move(coverage);
    ws.histogram_image = std::move(histogram);
    tarnwell::clear_plot(*ws.coverage_image);
    tarnwell::clear_plot(*ws.histogram_image);
    // Without --threads the workspace keeps its own default.
    if (request.threads) ws.threads = *request.threads;
    ws.run_record.set_command_line(request.command_line);
    // The generator and the run record get the same number, so that the record names the seed the
    // run started from.
    if (request.seed) {
        ws.random.random_seed = *request.seed;
        ws.run_record.set_start_seed(*request.seed, false);
    }
#ifdef TARNWELL_HAVE_MPI
    ws.remote = tarnwell::cluster::connect();
#endif

    // Declared outside the block because it is read after the progress line has ended.
    tarnwell::ScriptOutcome outcome;
    {
        // The block bounds the life of the progress line: it is gone before the closing messages,
        // which write to standard error directly. Inside the block, output goes through
        // progress.write. The callbacks set below refer to progress, so whatever calls them has to
        // run within the block.
        tarnwell::ProgressLine progress(ws.progress, isatty(STDERR_FILENO) == 1,
                                        progress_log_interval());
        auto warn = [&progress](const std::string& message) {
            progress.write([&] { std::cerr << "tarnwell: warning: " << message << "\n"; });
        };
        // Done before the script starts, so that its first job already runs under these limits; a
        // malformed settings file gives a warning and does not end the run.
        ws.set_limits(tarnwell::check_memory_settings(warn));
        if (request.run_record)
            ws.run_record.on_line = [&progress](const std::string& line) {
                progress.write([&] {
                    // Flushed first so that, where both streams go to one terminal or file, the
                    // record line comes after the memo lines written before it.
                    std::cout.flush();
                    std::cerr << "tarnwell: record: " << line << std::endl;
                });
            };
        ws.warn = warn;
        // Batch mode asks nothing: no asker means No.
        ws.memo.add_observer([&progress](const std::string& line) {
            progress.write([&] { std::cout << line << std::endl; });
            // The endl above has flushed the line, so a failure shows at the line that met it. The
            // exception then travels out through run_script, which ends the script without a
            // further job.
            check_output();
        });

        tarnwell::ScriptOptions options;
        // Refused lines, skipped jobs, job errors, warnings and hints, each
        // after the memo lines written before it.
        options.on_report = [&progress](const tarnwell::ScriptReport& report) {
            progress.write([&] {
                std::cout.flush();
                std::cerr << "tarnwell: line " << report.line << ": " << report.text << std::endl;
            });
        };
        // Returns for a stopped or cancelled script too; how it ended is told by outcome.end,
        // which the switch below turns into a status.
        outcome = tarnwell::run_script(ws, request.script, options);
    }
    // Text still in the buffer could otherwise fail unseen at exit. When the check throws, no
    // picture or partition is written.
    std::cout.flush();
    check_output();

    int status = kExitStopped;
    switch (outcome.end) {
        case tarnwell::ScriptEnd::Completed:
            // Reaching the end is not enough for 0: an outcome that is not clean, as after a
            // refused line, gives 3.
            status = outcome.clean() ? kExitCompleted : kExitProblems;
            break;
        case tarnwell::ScriptEnd::Stopped:
            std::cerr << "tarnwell: " << outcome.message << std::endl;
            status = kExitStopped;
            break;
        case tarnwell::ScriptEnd::Unreadable:
            std::cerr << "tarnwell: cannot run script: " << outcome.message << std::endl;
            status = kExitUsage;
            break;
        case tarnwell::ScriptEnd::Cancelled:
            std::cerr << "tarnwell: line " << outcome.line << ": cancelled by signal" << std::endl;
            // The shell's convention for a program ended by a signal: 2 for SIGINT gives 130, 15
            // for SIGTERM gives 143.
            status = 128 + signal_stop.signal();
            break;
    }
    // Tried whatever the outcome, so a script that stopped halfway still leaves the pictures it
    // had drawn. Both saves are made before the status is judged, so that one failure does not
    // keep the other picture from being written.
    const Saved histogram_saved = save_picture(histogram_picture, ws.histogram_picture,
                                               "--save-histogram", request.save_histogram,
                                               request.figure);
    const Saved coverage_saved = save_picture(coverage_picture, ws.coverage_picture,
                                              "--save-coverage", request.save_coverage,
                                              request.figure);
    bool saved = histogram_saved != Saved::Failed && coverage_saved != Saved::Failed;
    // Only a 0 becomes 3 here; a status that already reports something worse stays as it is.
    if ((histogram_saved == Saved::NothingToDraw || coverage_saved == Saved::NothingToDraw) &&
        status == kExitCompleted)
        status = kExitProblems;
    // Comes after the pictures and does not depend on them; its failure counts like that of a
    // picture.
    if (!request.export_partition.empty()) {
        try {
            tarnwell::write_partition_file(ws, request.export_partition);
        } catch (const std::exception& e) {
            std::cerr << "tarnwell: " << e.what() << std::endl;
            saved = false;
        }
    }
    // A failed save outranks 0 and 3: a script with a refused line and a histogram that could not
    // be written gives 1, not 3. The statuses 2, 130 and 143 are kept, as they tell why the script
    // did not run to its end.
    if (!saved && (status == kExitCompleted || status == kExitProblems)) status = kExitStopped;
    return status;
}

// Chooses what to run from the arguments: one of the three texts, the window, the pedigree search
// or a batch script. The texts are shown only when their option stands alone, so --version beside
// --batch reaches the loop below and is refused as unknown.
int run_program(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "tarnwell " << TARNWELL_VERSION << "\n";
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_help(std::cout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help-script") == 0) {
        std::cout << tarnwell::script_reference_text();
        return 0;
    }
    if (argc == 1) return run_window(argc, argv);
    // The pedigree search takes arguments of its own and needs no Qt at all.
    for (int i = 1; i < argc; ++i) {
        // Found anywhere, the option hands the whole command line to the pedigree command, and the
        // batch loop below does not see it.
        if (std::strcmp(argv[i], "--pedigree") == 0) {
            std::signal(SIGPIPE, SIG_IGN);
            // Ctrl+C ends the default search with the best pedigree met so
            // far, a second one at once; the literal search just ends.
            bool literal = false;
            // Looks at the whole line before a handler is set, since --literal may stand before or
            // after --pedigree.
            for (int j = 1; j < argc; ++j) literal = literal || std::strcmp(argv[j], "--literal") == 0;
            if (!literal)
                std::signal(SIGINT, [](int) {
                    // exchange returns the old value: the first Ctrl+C finds false and only sets
                    // the flag, the second finds true and ends with 130, which is 128 plus SIGINT.
                    // _exit is used because exit, which runs destructors and flushes streams, may
                    // not be called from a signal handler.
                    if (pedigree_stop.exchange(true)) _exit(130);
                });
            tarnwell::PedigreeHooks hooks;
            hooks.progress_line = isatty(STDERR_FILENO) == 1;
            // With --literal the handler is not installed, so the flag stays false and SIGINT
            // keeps its default effect.
            hooks.stop = &pedigree_stop;
            return tarnwell::run_pedigree_command(std::vector<std::string>(argv + 1, argv + argc),
                                                  std::cout, std::cerr, hooks);
        }
    }

    BatchRequest request;
    bool have_script = false;
    // An option that takes a value checks it first and then moves i past it, so that the value is
    // not read as the next option. Apart from --batch, an option may be repeated and the later one
    // counts: --seed 1 --seed 2 starts at 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tells only that another word follows, whatever it looks like. It has to be tested before
        // argv[i + 1] is used, because the entry after the last argument is a null pointer.
        const bool has_value = i + 1 < argc;
        if (arg == "--batch") {
            if (!has_value || have_script)
                return usage_error("--batch takes exactly one script file");
            request.script = argv[++i];
            have_script = true;
        } else if (arg == "--threads") {
            const auto n = has_value ? tarnwell::parse_thread_count(argv[i + 1]) : std::nullopt;
            if (!n) return usage_error("--threads takes a whole number of at least 1");
            request.threads = n;
            ++i;
        } else if (arg == "--export-partition") {
            // An empty name, as from an unset shell variable in quotes, would mean "not asked for"
            // in the request, and the run would end without the file and without a word.
            if (!has_value || argv[i + 1][0] == '\0')
                return usage_error(arg + " takes a file name");
            request.export_partition = argv[++i];
        } else if (arg == "--run-record") {
            request.run_record = true;
        } else if (arg == "--seed") {
            const auto seed = has_value ? parse_seed(argv[i + 1]) : std::nullopt;
            if (!seed) return usage_error("--seed takes a whole number of 0 to 4294967295");
            request.seed = seed;
            ++i;
        } else if (arg == "--figure-size") {
            // This parser and the one for --figure-dpi fill the same request.figure, so that a
            // size and a resolution can be given together.
            if (!has_value || !tarnwell::parse_figure_size(argv[i + 1], request.figure))
                return usage_error("--figure-size takes WxH, two whole numbers of 1 to 10000");
            ++i;
        } else if (arg == "--figure-dpi") {
            if (!has_value || !tarnwell::parse_figure_dpi(argv[i + 1], request.figure))
                return usage_error("--figure-dpi takes a whole number of 10 to 1200");
            ++i;
        } else if (arg == "--save-histogram" || arg == "--save-coverage") {
            // Both options share this check. The conditional below yields the chosen field itself,
            // not a copy, and so can be assigned to.
            if (!has_value || argv[i + 1][0] == '\0')
                return usage_error(arg + " takes a file name");
            (arg == "--save-histogram" ? request.save_histogram : request.save_coverage) =
                argv[++i];
        } else {
            return usage_error("unknown argument " + arg);
        }
    }
    // Tested after the loop because the other options may come before --batch; a wrong argument is
    // therefore reported ahead of a missing script.
    if (!have_script) return usage_error("--batch SCRIPT is missing");
    request.command_line = shell_line(argc, argv);

    // A closed pipe shows as a failed write, not as a signal that ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    // OutputLost needs a handler of its own, as it is no std::exception and would pass the second
    // one. By the time either runs, the locals of run_batch are destroyed, so the progress line
    // has ended and the signals are detached from the workspace.
    try {
        return run_batch(request, argv[0]);
    } catch (const OutputLost& lost) {
        // A reader that went away (| head) wants no message; anything else is a fault.
        if (lost.error != EPIPE)
            std::cerr << "tarnwell: cannot write the memo to standard output: "
                      << std::strerror(lost.error) << std::endl;
        return kExitStopped;
    } catch (const std::exception& e) {
        std::cerr << "tarnwell: " << e.what() << std::endl;
        return kExitStopped;
    }
}

#ifdef TARNWELL_HAVE_MPI
// Under mpirun or srun a batch run is shared: rank 0 runs the script, every
// other rank estimates what rank 0 sends it and writes nothing. Any other run
// is rank 0's alone.
int run_cluster(int argc, char** argv) {
    // A result of -1 tells main that this is no shared run, so that it leaves the cluster and goes
    // on with one process; it is not an exit status.
    bool batch = false;
    std::optional<int> threads;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--batch") batch = true;
        if (arg == "--pedigree") return -1;
        // Read here because ranks other than 0 do not go through run_program in a shared run. A
        // malformed number leaves them at the default, while rank 0 reports it as a usage error.
        if (arg == "--threads" && i + 1 < argc) threads = tarnwell::parse_thread_count(argv[i + 1]);
    }
    if (!batch) return -1;
    if (tarnwell::cluster::rank() != 0)
        return tarnwell::cluster::serve(threads.value_or(tarnwell::Workspace::default_thread_count()));
    // The status passes through finish even when run_program refuses the command line before any
    // job, as the other ranks are already in serve by then.
    return tarnwell::cluster::finish(run_program(argc, argv));
}
#endif

}  // namespace

// In a build with MPI the cluster is tried first, and a status of 0 or more from run_cluster is
// final. Otherwise, and in a build without MPI, the program runs as a single process.
int main(int argc, char** argv) {
#ifdef TARNWELL_HAVE_MPI
    if (tarnwell::cluster::start(argc, argv)) {
        const int status = run_cluster(argc, argv);
        if (status >= 0) return status;
        // Asked before leave(), so that the answer does not depend on the cluster after it.
        const bool first = tarnwell::cluster::rank() == 0;
        tarnwell::cluster::leave();
        // The other ranks end quietly, so that a help text, a window or a pedigree search started
        // under mpirun appears once and not once per rank.
        if (!first) return 0;
    }
#endif
    return run_program(argc, argv);
}
