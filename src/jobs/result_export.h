// The results where other tools can read them: the last estimated partition
// and the last table of partition distances as CSV files, written like every
// save (a failed write leaves the old file as it was).
#pragma once
#include <string>

namespace tarnwell {

class Workspace;

// "individual,label,group", then one line per individual 1..N in order: its
// number, its label from the chart's label columns ("" without them) and its
// group's number in the partition summary. Then logs
// ">Save Partition to file " + path. Throws UserError when no partition has
// been estimated yet or the file cannot be written; nothing is logged then.
void export_partition(Workspace& ws, const std::string& path);
// The same file without the log line (batch mode's --export-partition).
void write_partition_file(const Workspace& ws, const std::string& path);

// "mode,value,count,cumulative_frequency", then the frequency table of each
// distance report of the last job that made one (task (2), (3) or (4)), in
// the memo's order, one line per value; mode is the report's title (a
// bootstrap mode's caption, or "Simulation Summary"). Then logs
// ">Save Distances to file " + path. Throws UserError as above.
void export_distances(Workspace& ws, const std::string& path);

// "mode,individual,label,family,family_exact,family_whole,individual_support",
// then for each mode whose support the last such job reported, one line per
// individual 1..N: its family in the bootstrapped estimate and the shares of
// FamilySupport (the family's two repeated on each of its members' lines).
// Then logs ">Save Support to file " + path. Throws UserError as above.
void export_support(Workspace& ws, const std::string& path);

// "mode,nominal,observed", then the 1000 points of each coverage curve of
// the last coverage plot (task (4) with repeated trials): the nominal level
// i/1000 and the share of trials covered at it. Then logs
// ">Save Coverage to file " + path. Throws UserError as above.
void export_coverage(Workspace& ws, const std::string& path);

}  // namespace tarnwell
