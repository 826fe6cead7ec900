/*
 * Collects advice on panel settings that are accepted but probably not intended, and returns it as
 * text without changing the workspace. The seed check applies to any task; the others apply to the
 * two simulation tasks, after an early return. Label columns matter when sampling from the chart,
 * group sizes when families are simulated, so the simulation type selects between those checks.
 */
#include "script/job_warnings.h"

#include "jobs/workspace.h"
#include "shell/option_table.h"
#include "shell/tokens.h"

namespace tarnwell {

namespace {

// A simulated sample this large was rarely meant: N counts families.
constexpr int64_t kLargeSample = 500;

// Zero stands for blank, malformed, non-positive or longer than nine digits, so callers need one
// test. The length limit also keeps stoll in range.
int64_t positive_or_zero(const std::string& text) {
    if (!is_positive_integer(text) || trim(text).size() > 9) return 0;
    return std::stoll(trim(text));
}

}  // namespace

std::vector<std::string> job_warnings(const Workspace& ws, const WarningContext& context) {
    const PanelModel& p = ws.panel;
    std::vector<std::string> out;
    if (context.seed_text_set && !p.checked(Opt::SpecifyRandomSeed))
        out.push_back("warning: random_seed_text is set but specify_random_seed is off: the job "
                      "does not use the seed, and its results will differ from run to run");
    const int task = p.choice(Opt::Task);
    if (task != 2 && task != 3) return out;

    // Choices count from 0 while the messages count from 1: choice 0 is simulation type 1, and
    // tasks 2 and 3 are (3) and (4).
    const int type = p.choice(Opt::SimulationType);
    if (type == 0) {
        const std::string from = p.text(Opt::GroupLabelsInColumnsFrom);
        const std::string to = p.text(Opt::GroupLabelsInColumnsTo);
        const int64_t last = positive_or_zero(to);
        if (!is_positive_integer(from) || last == 0)
            out.push_back("warning: simulation type 1 with no group label columns: every "
                          "individual counts as its own family, so the distances measure "
                          "nothing; set group_labels_in_columns");
        else if (last > ws.genotype_chart.col_count() - 1)
            out.push_back("warning: the group label columns " + trim(from) + " to " + trim(to) +
                          " lie past the chart's last column " +
                          std::to_string(ws.genotype_chart.col_count() - 1) +
                          ": every individual counts as its own family");
    }
    // Sits outside the type branches because it applies to each simulation type.
    if (p.checked(Opt::UseMissingValue))
        out.push_back("warning: use_missing_value is on, but tasks (3) and (4) read the missing "
                      "code " + trim(p.text(Opt::MissingValueCode)) +
                      " as an ordinary allele; leave it off or remove the missing genotypes");
    if (type >= 1) {
        const GridModel& g = ws.sibling_group_sizes;
        int64_t total = 0;
        std::string largest;
        int64_t largest_count = 0;
        // Column 1 holds the number of families and columns 2 to 6 their group sizes; row 0 is
        // skipped. Unusable sizes are passed over, so 3, 5, blank, 4 counts as 3 x (5 + 4) = 27
        // individuals.
        for (int r = 1; r < g.row_count(); ++r) {
            const int64_t n = positive_or_zero(g.cell(1, r));
            if (n == 0) continue;
            int64_t sizes = 0;
            std::string shape;
            for (int c = 2; c < g.col_count() && c <= 6; ++c) {
                const int64_t s = positive_or_zero(g.cell(c, r));
                if (s == 0) continue;
                sizes += s;
                shape += (shape.empty() ? "" : " + ") + std::to_string(s);
            }
            total += n * sizes;
            // The strict comparison keeps the earlier row on a tie, and a row without sizes is not
            // recorded.
            if (n * sizes > largest_count) {
                largest_count = n * sizes;
                largest = "row " + std::to_string(r) + ": " + std::to_string(n) + " x (" + shape +
                          ") = " + std::to_string(n * sizes);
            }
        }
        // Zero also covers rows that have a family count but no sizes. The size warning starts
        // above the limit: exactly 500 passes silently, while 100 families of 5 + 4 make 900 and
        // are reported with the largest row.
        if (total == 0)
            out.push_back("warning: the Sibling Group Sizes grid is empty: fill a row per family "
                          "shape, e.g. add_sibling_group_sizes 3 5 4 for 3 families of two "
                          "full-sib groups of 5 and 4");
        else if (total > kLargeSample)
            out.push_back("warning: the Sibling Group Sizes rows make " + std::to_string(total) +
                          " individuals (" + largest + "); N is the number of families of the "
                          "row's shape, not the sample size");
    }
    return out;
}

}  // namespace tarnwell
