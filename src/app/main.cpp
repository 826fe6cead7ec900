// The executable. Batch mode runs a script without any window; the window
// itself comes with its own front end. Task (1) needs no toolkit object, so
// this program links the core alone.
#include <cstring>
#include <iostream>
#include <string>

#include "script/script_runner.h"
#include "shell/memory_settings.h"
#include "shell/workspace.h"

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitStopped = 1;
constexpr int kExitUsage = 2;

void print_help(std::ostream& os) {
    os << "Usage: tarnwell --batch SCRIPT\n"
          "       tarnwell --help | --version\n"
          "\n"
          "Estimates full-sibling partitions from multi-locus codominant genotypes.\n"
          "\n"
          "  --batch SCRIPT  run the script file SCRIPT without any window. Every line\n"
          "                  the script writes to the Output Memo is printed on standard\n"
          "                  output as it is written; error messages go to standard\n"
          "                  error. A job that fails inside `go` writes \">Unable to\n"
          "                  complete job\" to the memo and its message to standard\n"
          "                  error, and the script goes on. Relative file names in the\n"
          "                  script are taken from the working directory.\n"
          "  --help          show this text\n"
          "  --version       show the version\n"
          "\n"
          "The memory settings file krt_proj_memory_settings.txt in the working\n"
          "directory is checked at start; a malformed one gives a warning on standard\n"
          "error.\n"
          "\n"
          "Exit status: 0 when the script ran to its end, 1 when an error outside `go`\n"
          "ended it, 2 for a usage error or a script that cannot be read.\n";
}

int usage_error(const std::string& why) {
    std::cerr << "tarnwell: " << why << "\n"
              << "Usage: tarnwell --batch SCRIPT | --help | --version\n";
    return kExitUsage;
}

int run_batch(const std::string& script) {
    auto warn = [](const std::string& message) { std::cerr << "tarnwell: warning: " << message << "\n"; };
    const tarnwell::MemoryLimits limits = tarnwell::check_memory_settings(warn);

    tarnwell::Workspace ws;
    ws.limits = limits;
    ws.warn = warn;
    // Batch mode asks nothing: no asker means No.
    ws.memo.add_observer([](const std::string& line) { std::cout << line << std::endl; });

    tarnwell::ScriptOptions options;
    options.on_job_error = [](const std::string& message) {
        std::cout.flush();
        std::cerr << "tarnwell: job not completed: " << message << std::endl;
    };
    const tarnwell::ScriptOutcome outcome = tarnwell::run_script(ws, script, options);
    std::cout.flush();
    switch (outcome.end) {
        case tarnwell::ScriptEnd::Completed:
            return kExitCompleted;
        case tarnwell::ScriptEnd::Stopped:
            std::cerr << "tarnwell: " << outcome.message << std::endl;
            return kExitStopped;
        case tarnwell::ScriptEnd::Unreadable:
            std::cerr << "tarnwell: cannot run script: " << outcome.message << std::endl;
            return kExitUsage;
    }
    return kExitStopped;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "tarnwell " << TARNWELL_VERSION << "\n";
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_help(std::cout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--batch") == 0) {
        if (argc != 3) return usage_error("--batch takes exactly one script file");
        try {
            return run_batch(argv[2]);
        } catch (const std::exception& e) {
            std::cerr << "tarnwell: " << e.what() << std::endl;
            return kExitStopped;
        }
    }
    if (argc == 1) return usage_error("no window in this build; use --batch SCRIPT");
    return usage_error(std::string("unknown argument ") + argv[1]);
}
