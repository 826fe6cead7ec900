/*
 * Writes the findings of the partition screens to the memo. One kind of record list serves two
 * writers: a positive locus marks a genotype error, locus 0 an alternative assignment, and each
 * writer skips the other's records. The error writer also changes the chart. The lists are
 * one-based, so the loops pass over entry 0.
 */
#include "jobs/screen_reports.h"

#include <string>

#include "jobs/workspace.h"
#include "shell/errors.h"

namespace tarnwell {

void write_error_screen(Workspace& ws, const ReassignmentList& records, bool chart_rows) {
    bool any = false;
    int32_t r0 = 0, c0 = 0;
    std::string code;
    for (size_t i = 1; i < records.size(); ++i) {
        const ReassignmentRecord& r = records[i];
        if (r.locus <= 0) continue;
        ws.append_line("Ind " + std::to_string(r.individual) + " in SG " +
                       std::to_string(r.from_group) + " compatible with SG " +
                       std::to_string(r.to_group) + " except for locus " + std::to_string(r.locus) +
                       ", GT= " + std::to_string(r.allele1) + "-" + std::to_string(r.allele2));
        // The flagged genotype becomes missing in the chart as well.
        if (!chart_rows) {
            // Still counts as a finding, so the closing line stays away; the chart is left alone
            // because the row worked out below would not be this individual's.
            any = true;
            continue;
        }
        // The boxes are read at the first finding only, so a list without findings does not depend
        // on their texts.
        if (!any) {
            r0 = str_to_int(ws.panel.text(Opt::GenotypesInRowsFrom));
            c0 = str_to_int(ws.panel.text(Opt::GenotypesInColumnsFrom));
            code = ws.panel.text(Opt::MissingValueCode);
            any = true;
        }
        // With genotypes from row 2 and column 3, individual 4 at locus 2 has row 2 + 4 - 1 = 5
        // and columns 5 and 6, one per allele.
        const int32_t row = r0 + r.individual - 1;
        ws.genotype_chart.set_cell(c0 + 2 * r.locus - 2, row, code);
        ws.genotype_chart.set_cell(c0 + 2 * r.locus - 1, row, code);
    }
    if (!any) ws.append_line("No Genotype Error Screen Findings");
}

void write_alternative_assignments(Workspace& ws, const ReassignmentList& records) {
    bool any = false;
    for (size_t i = 1; i < records.size(); ++i) {
        const ReassignmentRecord& r = records[i];
        if (r.locus != 0) continue;
        any = true;
        ws.append_line("Ind " + std::to_string(r.individual) + " in SG " +
                       std::to_string(r.from_group) + " compatible with SG " +
                       std::to_string(r.to_group));
    }
    if (!any) ws.append_line("No Alternative SG Assignments Detected");
}

void write_hsg_pairs(Workspace& ws, const PairArray& pairs) {
    // high is the last one-based index, so 0 means no pairs.
    if (high(pairs) == 0) {
        ws.append_line("No FSG pairs compatible as HSG");
        return;
    }
    ws.append_line("FSG pairs compatible as HSG:");
    for (size_t i = 1; i < pairs.size(); ++i)
        ws.append_line(std::to_string(pairs[i].first) + "-" + std::to_string(pairs[i].second));
}

// Needs parents filled for 1..groups and, within each, 1..loci. A locus with an empty list still
// gets its heading and blank line.
void write_nonexcluded_parents(Workspace& ws, const QuadList& parents, int32_t groups,
                               int32_t loci) {
    ws.append_line("Nonexcluded Parents =");
    for (int32_t g = 1; g <= groups; ++g) {
        ws.append_line("FSG " + std::to_string(g));
        ws.append_line("");
        for (int32_t l = 1; l <= loci; ++l) {
            ws.append_line("Locus " + std::to_string(l));
            const QuadArray& list = parents[g][l];
            for (size_t i = 1; i < list.size(); ++i) {
                const Quad& q = list[i];
                // A quad of 1, 2, 3, 4 reads "(1,2)(3,4)".
                std::string line = "(";
                line += std::to_string(q[0]);
                line += ',';
                line += std::to_string(q[1]);
                line += ")(";
                line += std::to_string(q[2]);
                line += ',';
                line += std::to_string(q[3]);
                line += ')';
                ws.append_line(line);
            }
            ws.append_line("");
        }
    }
}

}  // namespace tarnwell
