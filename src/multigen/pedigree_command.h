// The command-line pedigree search: a genotype chart file and an allele
// frequency file in, the pedigree and a summary of the run out.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tarnwell {

// The arguments after the program name. Writes the pedigree and the summary
// to out, messages to err; returns the exit status: 0 done, 1 the run failed,
// 2 a usage error.
int run_pedigree_command(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);

// The usage line of the command, for the program's usage text.
extern const char* const kPedigreeUsage;

// A double as the shortest text that reads back as the same value.
std::string shortest_real(double value);

}  // namespace tarnwell
