/*
 * Turns chart grids into simulation inputs, and genotypes into a chart that can serve as such an
 * input. One path reads a range of rows into allele codes and frequencies per locus, and another
 * expands rows of family counts and group sizes into numbered individuals. The third counts
 * alleles in the genotype table, writes their shares into the Allele Chart and sets the range
 * boxes that the first path reads. Each gathers and checks its data before handing over a result,
 * and input it rejects ends in a UserError.
 */
#include "charts/allele_table.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "charts/chart_rules.h"
#include "charts/genotype_table.h"
#include "shell/errors.h"
#include "shell/memory_settings.h"
#include "shell/tokens.h"
#include "charts/chart_models.h"

namespace tarnwell {

namespace {

const char kBadFrequencies[] = "Invalid allele frequencies in Allele Chart";

}  // namespace

AlleleFrequencyTable extract_allele_frequency_table(ChartModels& charts) {
    const PanelModel& p = charts.panel;
    const std::string a_text = p.text(Opt::LociInRowsFrom), b_text = p.text(Opt::LociInRowsTo);
    if (!is_positive_integer(a_text) || !is_positive_integer(b_text))
        throw UserError("Invalid row specifications for Allele Chart");
    const std::string c_text = p.text(Opt::AlleleFreqInColumnsFrom);
    const std::string d_text = p.text(Opt::AlleleFreqInColumnsTo);
    if (!is_positive_integer(c_text) || !is_positive_integer(d_text))
        throw UserError("Invalid column specifications for Allele Chart");
    // Held in 64 bits so that row and column arithmetic near the 32-bit limit, such as b - a + 1,
    // does not overflow.
    const int64_t a = str_to_int(a_text), b = str_to_int(b_text);
    const int64_t c = str_to_int(c_text), d = str_to_int(d_text);
    if (b < a) throw UserError("Start Row > End Row for Allele Chart");
    if (d < c) throw UserError("Start Column > End Column for Allele Chart");

    const auto cells = charts.allele_chart.snapshot();
    AlleleFrequencyTable t;
    // Slot 0 is a placeholder, so that locus k sits at index k in both lists.
    t.codes.emplace_back();
    t.frequencies.emplace_back();
    // Each locus's sum is checked as soon as its row is read: the message is
    // the same as for a bad cell, and a row range past the grid stops at its
    // first missing row instead of building lists for all of it.
    for (int64_t k = 1; k <= b - a + 1; ++k) {
        const int64_t row = a + k - 1;
        IntegerArray codes = new_list();
        frequency_type freqs(1, 0.0);
        double sum = 0;
        // The column range is cut to the cells the row really has. A row past the grid gets 0, so
        // the loop below does not run, the sum stays 0 and the row is refused.
        const int64_t last = std::min<int64_t>(d, row < static_cast<int64_t>(cells.size())
                                                      ? static_cast<int64_t>(cells[row].size()) - 1
                                                      : 0);
        for (int64_t j = c; j <= last; ++j) {
            const std::string& text = snapshot_cell(cells, j, row);
            if (!is_decimal(text)) continue;
            const std::string number = trim(text);
            double value = 0;
            auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
            // A lone "." passes the decimal check but is no number.
            if (ec != std::errc() || end != number.data() + number.size())
                throw UserError(kBadFrequencies);
            // The code comes from the column's place in the range, not from a running count, so
            // skipped cells leave gaps. With a range starting at column 3 and numbers in columns 3
            // and 5 only, the codes are 1 and 3.
            codes.push_back(static_cast<int32_t>(j - c + 1));
            freqs.push_back(value);
            sum += value;
        }
        // Refuses a row without numbers as well as one of zeros. The values are kept as read and
        // are not scaled to a sum of 1.
        if (!(sum > 0)) throw UserError(kBadFrequencies);
        t.codes.push_back(std::move(codes));
        t.frequencies.push_back(std::move(freqs));
    }
    return t;
}

// Works in two passes over the same snapshot: the first only adds up individuals and compares them
// with the limits, the second builds the groups. An oversized request is thus turned down before
// memory is spent on its member lists.
GroupSizePartition extract_group_size_partition(const GridModel& sizes, const MemoryLimits& limits) {
    const auto cells = sizes.snapshot();
    // The individuals a data set would hold, counted before anything is sized.
    const int64_t most = static_cast<int64_t>(job_memory_bytes(limits) / kBytesPerSimulatedIndividual);
    int64_t all = 0;
    for (size_t r = 1; r < cells.size(); ++r) {
        const std::string& n_text = snapshot_cell(cells, 1, static_cast<int64_t>(r));
        // A number beyond 32 bits is no partition: the count below says so.
        auto value = [](const std::string& text) -> int64_t {
            if (!is_positive_integer(text) || text.size() > 10) return 0;
            // Ten characters at most reach this call, so the value fits 64 bits and can be
            // compared with the 32-bit limit, itself ten digits long.
            const int64_t v = std::stoll(text);
            return v <= INT32_MAX ? v : 0;
        };
        // Column 1 holds the number of families and columns 2 to 6 the group sizes within each. A
        // row of 10 families with sizes 2 and 3 adds 10 * 5 = 50.
        int64_t per_family = 0;
        for (int col = 2; col <= 6; ++col)
            per_family += value(snapshot_cell(cells, col, static_cast<int64_t>(r)));
        all += value(n_text) * per_family;
        // Individual numbers are 32-bit; past that is no partition.
        if (all > INT32_MAX) throw UserError("Invalid partition in Sibling Group Sizes grid");
        if (all > most)
            throw UserError("Sibling Group Sizes: the " + std::to_string(all) +
                            " individuals of rows 1 to " + std::to_string(r) +
                            " are more than this job can keep: at most " + std::to_string(most) +
                            " with Tree Mem (MB) " + std::to_string(limits.tree_memory));
    }
    GroupSizePartition out;
    out.groups.emplace_back();
    out.families = new_list();
    int64_t m = 0;
    int64_t f = 0;
    const char kBadPartition[] = "Invalid partition in Sibling Group Sizes grid";
    for (size_t r = 1; r < cells.size(); ++r) {
        const std::string& n_text = snapshot_cell(cells, 1, static_cast<int64_t>(r));
        if (!is_positive_integer(n_text)) continue;
        const int32_t families = str_to_int(n_text);
        // Hides the grid parameter of the same name; the grid is read through cells from here on.
        std::vector<int32_t> sizes;
        for (int col = 2; col <= 6; ++col) {
            const std::string& s_text = snapshot_cell(cells, col, static_cast<int64_t>(r));
            if (is_positive_integer(s_text)) sizes.push_back(str_to_int(s_text));
        }
        if (sizes.empty()) {
            f += families;  // families without groups still take their numbers
            continue;
        }
        // Numbers run on across groups, families and rows. Starting from zero, 2 families with
        // sizes 2 and 3 give the groups 1-2, 3-5, 6-7 and 8-10, with family numbers 1, 1, 2, 2.
        for (int32_t rep = 0; rep < families; ++rep) {
            ++f;
            for (int32_t s : sizes) {
                // Individual and family numbers are 32-bit; past that is no partition.
                if (m + s > INT32_MAX || f > INT32_MAX) throw UserError(kBadPartition);
                partitionunit g;
                g.members.reserve(static_cast<size_t>(s) + 1);
                for (int32_t i = 1; i <= s; ++i) g.members.push_back(static_cast<int32_t>(m + i));
                out.groups.push_back(std::move(g));
                out.families.push_back(static_cast<int32_t>(f));
                m += s;
            }
        }
    }
    // Reached with m at 0 when no row has both a family count and a group size.
    if (m == 0) throw UserError(kBadPartition);
    out.individual_count = static_cast<int32_t>(m);
    return out;
}

void estimate_allele_frequencies(ChartModels& charts) {
    dna_type t;
    extract_genotype_table(charts, t);
    PanelModel& p = charts.panel;
    // A code taken from the box is never negative, so -1 marks the option as off.
    int64_t missing_code = -1;
    if (p.checked(Opt::UseMissingValue)) {
        const std::string code = p.text(Opt::MissingValueCode);
        if (!is_nonnegative_integer(code)) throw UserError("Invalid Missing Value Code");
        missing_code = str_to_int(code);
    }
    const int32_t columns_max = 10000;  // the Allele Chart's "Columns" at most

    // One map per locus, with index 0 unused. Keyed by allele code, it stores only codes that
    // occur, however far apart they are.
    std::vector<std::map<int32_t, int64_t>> counts(static_cast<size_t>(t.locus_count) + 1);
    int64_t left_out = 0;
    int32_t widest = 1;
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        for (int32_t i = 1; i <= t.individual_count; ++i)
            for (int which : {1, 2}) {
                const int32_t a = t.allele(i, k, which);
                if (a == missing_code) {
                    // Counts single alleles, not genotypes: an individual missing both at one
                    // locus adds 2.
                    ++left_out;
                    continue;
                }
                if (a < 1 || a > columns_max)
                    throw UserError("Allele code " + std::to_string(a) + " of locus " +
                                    std::to_string(k) +
                                    " has no column in the Allele Chart (codes 1 to " +
                                    std::to_string(columns_max) + ")");
                ++counts[static_cast<size_t>(k)][a];
                // Tracks the highest code at any locus, not the number of different alleles,
                // because a code is also its column. Codes 100 and 104 alone need 104 columns.
                widest = std::max(widest, a);
            }
        // Besides reporting the locus, this keeps the total that the frequencies are divided by
        // above zero.
        if (counts[static_cast<size_t>(k)].empty())
            throw UserError("No allele observed at locus " + std::to_string(k) +
                            ": every genotype there is missing");
    }

    std::vector<std::vector<std::string>> cells(static_cast<size_t>(t.locus_count) + 1);
    for (int32_t k = 1; k <= t.locus_count; ++k) {
        const auto& locus = counts[static_cast<size_t>(k)];
        int64_t total = 0;
        for (const auto& [code, n] : locus) total += n;
        std::vector<std::string>& row = cells[static_cast<size_t>(k)];
        row.assign(static_cast<size_t>(widest) + 1, "");
        for (const auto& [code, n] : locus) {
            // The shortest fixed-point text that reads back as the same double.
            char buffer[64];
            // Missing alleles are not part of the total. If code 2 was seen 3 times among 8
            // counted alleles, column 2 gets 0.375.
            const double f = static_cast<double>(n) / static_cast<double>(total);
            const auto [end, ec] =
                std::to_chars(buffer, buffer + sizeof buffer, f, std::chars_format::fixed);
            row[static_cast<size_t>(code)] = ec == std::errc() ? std::string(buffer, end) : "0";
        }
    }

    GridModel& g = charts.allele_chart;
    // The chart is first altered here, after the checks above have passed. The sizes include the
    // label row and column, so 3 loci with highest code 104 make a grid of 4 rows and 105 columns.
    g.clear_all();
    g.set_row_count(std::max(2, t.locus_count + 1));
    g.set_col_count(std::max(2, widest + 1));
    g.replace_cells(std::move(cells));
    // The range boxes count data rows and columns from 1, so extract_allele_frequency_table()
    // picks up the whole estimate, and each frequency keeps its allele code.
    p.set_text(Opt::LociInRowsFrom, "1");
    p.set_text(Opt::LociInRowsTo, std::to_string(t.locus_count));
    p.set_text(Opt::AlleleFreqInColumnsFrom, "1");
    p.set_text(Opt::AlleleFreqInColumnsTo, std::to_string(widest));
    set_spin_value_and_apply(charts, Opt::AlleleColumns, g.col_count() - 1);
    set_spin_value_and_apply(charts, Opt::AlleleRows, g.row_count() - 1);
    p.set_text(Opt::AlleleGridTitle, "Estimated from the Genotype Chart");
    // Labels are renewed once the size, ranges and title are all in place.
    relabel_allele_chart(charts);
    charts.append_line(">Allele Chart estimated from the Genotype Chart: " +
                   std::to_string(t.locus_count) + (t.locus_count == 1 ? " locus, " : " loci, ") +
                   std::to_string(t.individual_count) +
                   (t.individual_count == 1 ? " individual" : " individuals"));
    if (left_out > 0)
        charts.append_line(">    Missing alleles left out: " + std::to_string(left_out));
}

}  // namespace tarnwell
