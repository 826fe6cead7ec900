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

// "value,count,cumulative_frequency", then the frequency table of the last
// distance report (task (2), (3) or (4)), one line per value; then logs
// ">Save Distances to file " + path. Throws UserError as above.
void export_distances(Workspace& ws, const std::string& path);

}  // namespace tarnwell
