// The command-line pedigree search: a genotype file and, optionally, allele
// frequencies in; the pedigree and a summary of the run out.
#pragma once
#include <atomic>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "multigen/pedigree_lists.h"

namespace tarnwell {

// What the front end supplies: whether standard error is a terminal (for the
// progress line), and a flag that Ctrl+C sets to end the run with the best
// pedigree met so far.
struct PedigreeHooks {
    bool progress_line = false;
    const std::atomic<bool>* stop = nullptr;
};

// The arguments after the program name. Writes the pedigree to out (or
// --output), the summary and messages to err; returns the exit status: 0
// done, 1 the run failed, 2 a usage error, 130 stopped (the best so far written).
int run_pedigree_command(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err, const PedigreeHooks& hooks = {});

// The head of a usage text; its lines stand under the first one's program
// name, indented by the head and a blank.
constexpr std::string_view kUsageHead = "Usage:";
// The command's usage lines, so indented, for the program's usage text.
extern const char* const kPedigreeUsage;
// The command's options, for the program's --help.
extern const char* const kPedigreeHelp;

}  // namespace tarnwell
