/*
 * Writes the partition, distances, support and coverage kept from earlier jobs to comma-separated
 * files. Each export refuses with a UserError when the workspace holds nothing of its kind, then
 * gathers a header line and the rows in memory and passes them to a single write, so an error
 * while gathering leaves the file untouched. The memo gets its line after that write has returned.
 * Rows come from the kept records, not from the chart or the option boxes, so later changes there
 * do not reach the files.
 */
#include "jobs/result_export.h"

#include <vector>

#include "jobs/workspace.h"
#include "partition/distance_records.h"
#include "partition/family_support.h"
#include "plots/coverage_plot.h"
#include "shell/errors.h"
#include "shell/number_texts.h"
#include "shell/output_files.h"
#include "shell/safe_file.h"

namespace tarnwell {

void write_partition_file(const Workspace& ws, const std::string& path) {
    // The more specific case is tested first: go() drops the estimate and sets last_job_incomplete
    // when a job fails, and a user who did run a job should learn why nothing is left.
    if (!ws.last_estimate && ws.last_job_incomplete)
        throw UserError(
            "No estimated partition to export: the last job did not complete, so it left none");
    if (!ws.last_estimate)
        throw UserError(
            "No estimated partition to export: run task (1), a single trial, or task (2) with "
            "\"Output Family Support\" first");
    const Workspace::EstimateRecord& e = *ws.last_estimate;
    // Turns members by group into group by individual. Groups {1, 4} and {2} become 1, 2, 0, 1 for
    // individuals 1 to 4: one in no group keeps 0, and one listed twice would show the later
    // group.
    IntegerArray group(static_cast<size_t>(e.individuals) + 1, 0);
    for (int32_t g = 1; g <= high(e.partition); ++g)
        for (int32_t m = 1; m <= high(e.partition[static_cast<size_t>(g)].members); ++m)
            group[static_cast<size_t>(
                e.partition[static_cast<size_t>(g)].members[static_cast<size_t>(m)])] = g;
    std::vector<std::string> lines{"individual,label,group"};
    for (int32_t i = 1; i <= e.individuals; ++i) {
        // The label list is empty when the individuals were not rows of the chart or the label
        // columns were unusable; the bound test then gives a blank label.
        const std::string label = high(e.labels) >= i ? e.labels[static_cast<size_t>(i)] : "";
        lines.push_back(std::to_string(i) + "," + csv_field(label) + "," +
                        std::to_string(group[static_cast<size_t>(i)]));
    }
    write_file_atomically(path, lines, "\n");
}

// Adds the memo line to write_partition_file, which takes the workspace as const and can be called
// without changing the memo.
void export_partition(Workspace& ws, const std::string& path) {
    write_partition_file(ws, path);
    ws.append_line(">Save Partition to file " + path);
}

void export_distances(Workspace& ws, const std::string& path) {
    if (ws.distance_tables.empty())
        throw UserError("No partition distances to export: run task (2), (3) or (4) first");
    std::vector<std::string> lines{"mode,value,count,cumulative_frequency"};
    for (const Workspace::DistanceRecord& d : ws.distance_tables.tables) {
        summary_type summary;
        // Counts again from the kept distances with the same function as report_distances, so the
        // file and the memo rest on the same summary.
        build_distance_summary(d.distances, summary);
        const std::string mode = csv_field(d.title) + ",";
        for (int32_t c = 1; c <= high(summary); ++c) {
            const summary_entry& s = summary[static_cast<size_t>(c)];
            lines.push_back(mode + std::to_string(s.value) + "," + std::to_string(s.count) + "," +
                            format_shortest(s.cumulative_frequency));
        }
    }
    write_file_atomically(path, lines, "\n");
    ws.append_line(">Save Distances to file " + path);
}

void export_support(Workspace& ws, const std::string& path) {
    if (ws.support_tables.empty())
        throw UserError(
            "No family support to export: run task (2), or task (4) with \"Single Trial \", with "
            "\"Output Family Support\" on first");
    std::vector<std::string> lines{
        "mode,individual,label,family,family_exact,family_whole,individual_support"};
    for (const Workspace::SupportRecord& r : ws.support_tables.tables) {
        const FamilySupport& s = *r.support;
        const std::string mode = csv_field(r.mode) + ",";
        for (int32_t i = 1; i <= s.individuals(); ++i) {
            // Uses the labels kept with this record, not those of the latest estimate, which may
            // cover other individuals.
            const std::string label = high(r.labels) >= i ? r.labels[static_cast<size_t>(i)] : "";
            const int32_t g = s.family_of(i);
            std::string line = mode + std::to_string(i) + "," + csv_field(label) + "," + std::to_string(g) + ",";
            // With g = 0 there is no family to take shares from. The lone comma here and the one
            // appended next leave both share fields empty, so a row such as M,3,,0,,,0.5 still has
            // its seven fields.
            line += g > 0 ? format_shortest(s.family_exact(g)) + "," + format_shortest(s.family_whole(g)) : ",";
            // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "," + text.
            line += ',';
            line += format_shortest(s.individual_support(i));
            lines.push_back(std::move(line));
        }
    }
    write_file_atomically(path, lines, "\n");
    ws.append_line(">Save Support to file " + path);
}

void export_coverage(Workspace& ws, const std::string& path) {
    if (ws.coverage_tables.empty())
        throw UserError("No coverage curve to export: run task (4) with repeated trials first");
    std::vector<std::string> lines{"mode,nominal,observed"};
    // report_coverage clears the earlier tables before adding its own, so these are the curves of
    // one job.
    for (const ModeCurve& m : ws.coverage_tables.tables) {
        const std::string mode = csv_field(m.caption) + ",";
        // nominal and observed are parallel lists read at the same index, so observed must be at
        // least as long as nominal; slot 0 is not written.
        for (int32_t i = 1; i <= high(m.curve.nominal); ++i)
            lines.push_back(mode + format_shortest(m.curve.nominal[static_cast<size_t>(i)]) + "," +
                            format_shortest(m.curve.observed[static_cast<size_t>(i)]));
    }
    write_file_atomically(path, lines, "\n");
    ws.append_line(">Save Coverage to file " + path);
}

}  // namespace tarnwell
