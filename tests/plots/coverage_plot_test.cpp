/*
 * Checks the coverage curve as numbers, then as the plot and listing that report_coverage makes
 * from it. A curve has 1000 nominal levels, 0.001 to 1, and its observed value at a level is the
 * average of what the trials add there, found from each trial's true distance and its table of
 * bootstrap distances. The fixture supplies one summary per mode and a recording image held by the
 * workspace; each plot test sets the checked modes first, because the modes are read from the
 * panel when the report is called. Tables, summaries and curves are used from index 1, with slot 0
 * as a placeholder.
 */
#include "plots/coverage_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "jobs/reports.h"
#include "jobs/workspace.h"
#include "recording_canvas.h"

namespace tarnwell {
namespace {

// A trial: its true distance and the table of its bootstrap distances.
boot_record trial(int32_t distance, const std::vector<int32_t>& boot_distances) {
    // Slot 0 is a placeholder, so an empty list still gives a vector of size 1 and a table without
    // entries.
    result_type r(1, 0);
    r.insert(r.end(), boot_distances.begin(), boot_distances.end());
    boot_record b;
    b.distance = distance;
    build_distance_summary(r, b.summary);
    return b;
}

boot_summary trials(std::vector<boot_record> records) {
    // As in the result lists, the first record is a placeholder and is not counted as a trial.
    boot_summary s(1);
    s.insert(s.end(), records.begin(), records.end());
    return s;
}

TEST(CoverageCurve, BoundaryValueAddsItsShareOverItsCount) {
    // Values 2, 3, 4 with counts 3, 0, 1: frequencies 0.75, 0.75, 1.
    const auto c = coverage_curve(trials({trial(4, {2, 2, 2, 4})}));
    ASSERT_TRUE(c);
    ASSERT_EQ(high(c->nominal), 1000);
    ASSERT_EQ(high(c->observed), 1000);
    EXPECT_EQ(c->nominal[1], 0.001);
    EXPECT_EQ(c->nominal[1000], 1.0);
    // Up to level 0.75 the value 2 alone covers the level, and the true distance 4 lies above it,
    // so nothing is added.
    for (int i = 1; i <= 750; ++i) EXPECT_EQ(c->observed[i], 0.0) << i;
    // Past 0.75 the boundary value is 4, equal to the true distance, and it adds (level - 0.75) /
    // 1; level 0.751 gives 0.001.
    for (int i = 751; i <= 999; ++i) EXPECT_EQ(c->observed[i], i / 1000.0 - 0.75) << i;
    // At level 1 the last frequency is reached exactly, so 4 is fully inside and adds 1. The curve
    // therefore jumps from 0.249 to 1 instead of ending at 0.25.
    EXPECT_EQ(c->observed[1000], 1.0);
}

TEST(CoverageCurve, TrialsAddUpAndTheSumIsDividedByTheirNumber) {
    const struct {
        std::vector<boot_record> records;
        double level_100, level_900;
    } cases[] = {
        // One value v: a flat 1 when d <= v, a flat 0 when d > v.
        {{trial(3, {3, 3})}, 1.0, 1.0},
        {{trial(2, {3})}, 1.0, 1.0},
        {{trial(4, {3, 3, 3})}, 0.0, 0.0},
        {{trial(3, {3}), trial(4, {3})}, 0.5, 0.5},
        // d below the boundary value counts fully: 1, 2, 2, 2 with d = 1 is
        // lo = hi = 1 up to 0.25 (adds 1), then lo = 1, hi = 2 with d < 2.
        {{trial(1, {1, 2, 2, 2})}, 1.0, 1.0},
        // d = 2 at the boundary: (0.9 - 0.25) / 3 at level 0.9; at 0.1, lo = hi = 1 < d.
        {{trial(2, {1, 2, 2, 2})}, 0.0, (0.9 - 0.25) / 3},
    };
    for (const auto& c : cases) {
        const auto curve = coverage_curve(trials(c.records));
        ASSERT_TRUE(curve);
        // The index is the level times 1000, so 100 and 900 are levels 0.1 and 0.9.
        EXPECT_DOUBLE_EQ(curve->observed[100], c.level_100);
        EXPECT_DOUBLE_EQ(curve->observed[900], c.level_900);
    }
}

TEST(CoverageCurve, UndefinedWithoutTrialsOrWithAnEmptyTable) {
    EXPECT_FALSE(coverage_curve(trials({})));
    // One trial with an empty table leaves the whole curve undefined, even beside a usable trial;
    // it is not skipped in the average.
    EXPECT_FALSE(coverage_curve(trials({trial(1, {1, 2}), trial(2, {})})));
    EXPECT_FALSE(coverage_curve(trials({trial(2, {})})));
}

struct PlotFixture : ::testing::Test {
    Workspace ws;
    // Points into the canvas owned by ws.coverage_image, so it is valid only until that image is
    // reset or replaced.
    RecordingCanvas* image = nullptr;
    boot_summaries summaries;

    PlotFixture() {
        auto canvas = std::make_unique<RecordingCanvas>();
        image = canvas.get();
        ws.coverage_image = std::move(canvas);
        // The keys follow the mode order: 1 for alleles, 2 for genotypes, 3 for unconditional.
        // Mode 1 has the curve that rises after 0.75; modes 2 and 3 are flat at 1, since their
        // true distances do not exceed their smallest values.
        summaries[1] = trials({trial(4, {2, 2, 2, 4})});
        summaries[2] = trials({trial(1, {1, 1})});
        summaries[3] = trials({trial(0, {1, 2})});
    }

    // Only the named modes checked (at least one always is).
    void check_only(std::vector<Opt> modes) {
        // The wanted modes are switched on before the others are switched off, so the panel is
        // never asked to clear its last checked mode.
        for (Opt m : modes) ws.panel.set_checked(m, true);
        for (Opt m :
             {Opt::ConditionOnAlleles, Opt::ConditionOnGenotypes, Opt::UnconditionalBootstrap})
            if (std::find(modes.begin(), modes.end(), m) == modes.end())
                ws.panel.set_checked(m, false);
    }

    // The legend's lines: 30 px long, starting at column 530.
    std::vector<RecordedLine> legend_lines() const {
        std::vector<RecordedLine> out;
        // The plot area ends at column 496, so neither the axes nor a curve can match these
        // columns.
        for (const auto& l : image->lines)
            if (l.x0 == 530 && l.x1 == 560 && l.y0 == l.y1) out.push_back(l);
        return out;
    }
};

TEST_F(PlotFixture, CurvesTakeTheStyleOfTheirRankNotOfTheirMode) {
    // Genotypes is the second mode but the only one checked, so it ranks first and must be blue,
    // not magenta.
    check_only({Opt::ConditionOnGenotypes});
    report_coverage(ws, summaries, read_job_options(ws.panel, ws.limits, 1).bootstrap_modes,
                       ws.panel.checked(Opt::OutputBootstrapPlotXyData));
    ASSERT_EQ(image->fills.size(), 1u);
    const auto legend = legend_lines();
    ASSERT_EQ(legend.size(), 2u);
    EXPECT_EQ(legend[0].color, kBlack);
    EXPECT_EQ(legend[0].style, PenStyle::Dot);
    EXPECT_EQ(legend[1].color, kBlue);
    EXPECT_EQ(legend[1].style, PenStyle::Solid);
    EXPECT_EQ(image->texts[image->texts.size() - 2].text, "Identity");
    EXPECT_EQ(image->texts.back().text, "Condition on Genotypes");

    // The identity line from (0, 0) to (1, 1), then the curve's 999 segments.
    const auto identity = std::find(image->lines.begin(), image->lines.end(),
                                    RecordedLine{180, 361, 496, 45, kBlack, PenStyle::Dot, 1});
    ASSERT_NE(identity, image->lines.end());
    const long blue = std::count_if(image->lines.begin(), image->lines.end(),
                                    [](const RecordedLine& l) { return l.color == kBlue; });
    // 1000 points make 999 segments; the extra blue line is the one in the legend.
    EXPECT_EQ(blue, 999 + 1);
}

TEST_F(PlotFixture, ThreeModesAreBlueMagentaRedInModeOrder) {
    check_only({Opt::ConditionOnAlleles, Opt::ConditionOnGenotypes, Opt::UnconditionalBootstrap});
    report_coverage(ws, summaries, read_job_options(ws.panel, ws.limits, 1).bootstrap_modes,
                       ws.panel.checked(Opt::OutputBootstrapPlotXyData));
    const auto legend = legend_lines();
    ASSERT_EQ(legend.size(), 4u);
    EXPECT_EQ(legend[1].color, kBlue);
    EXPECT_EQ(legend[2].color, kMagenta);
    EXPECT_EQ(legend[3].color, kRed);
    const size_t n = image->texts.size();
    // The legend names are the last texts drawn, one per row, so the three modes sit at n - 3 to n
    // - 1, after "Identity".
    EXPECT_EQ(image->texts[n - 3].text, "Condition on Alleles");
    EXPECT_EQ(image->texts[n - 1].text, "Unconditional Bootstrap");
}

TEST_F(PlotFixture, AModeWithoutCoverageHasNoCurveAndTheIdentityStays) {
    check_only({Opt::UnconditionalBootstrap});
    // With only the placeholder left there is no curve for this mode. It gets no legend row and no
    // listing section, but the listing's heading is still written.
    summaries[3] = trials({});
    ws.panel.set_checked(Opt::OutputBootstrapPlotXyData, true);
    report_coverage(ws, summaries, read_job_options(ws.panel, ws.limits, 1).bootstrap_modes,
                       ws.panel.checked(Opt::OutputBootstrapPlotXyData));
    EXPECT_EQ(legend_lines().size(), 1u);
    EXPECT_EQ(image->texts.back().text, "Identity");
    EXPECT_EQ(ws.memo.lines(), (std::vector<std::string>{">Boostrap Evaluation XY coordinates:"}));
}

TEST_F(PlotFixture, ListingHasTheEndsAndEveryRise) {
    check_only({Opt::ConditionOnAlleles, Opt::ConditionOnGenotypes});
    ws.panel.set_checked(Opt::OutputBootstrapPlotXyData, true);
    // This destroys the canvas, so the fixture's image pointer must not be used in the rest of
    // this test.
    ws.coverage_image.reset();  // no image: the listing alone
    report_coverage(ws, summaries, read_job_options(ws.panel, ws.limits, 1).bootstrap_modes,
                       ws.panel.checked(Opt::OutputBootstrapPlotXyData));
    const auto lines = ws.memo.lines();
    // Alleles: 0 up to 0.75, then rising at every level to 1; Genotypes: flat 1.
    ASSERT_EQ(lines.size(), 1u + 1u + 1u + 250u + 1u + 2u);
    EXPECT_EQ(lines[0], ">Boostrap Evaluation XY coordinates:");
    EXPECT_EQ(lines[1], "Condition on Alleles X,Y:");
    EXPECT_EQ(lines[2], "0.001 0");
    EXPECT_EQ(lines[3], "0.751 0.001");
    EXPECT_EQ(lines[4], "0.752 0.002");
    EXPECT_EQ(lines[251], "0.999 0.249");
    EXPECT_EQ(lines[252], "1 1");
    EXPECT_EQ(lines[253], "Condition on Genotypes X,Y:");
    EXPECT_EQ(lines[254], "0.001 1");
    EXPECT_EQ(lines[255], "1 1");
}

TEST_F(PlotFixture, NoListingUnlessAskedFor) {
    report_coverage(ws, summaries, read_job_options(ws.panel, ws.limits, 1).bootstrap_modes,
                       ws.panel.checked(Opt::OutputBootstrapPlotXyData));
    EXPECT_EQ(ws.memo.size(), 0u);
}

}  // namespace
}  // namespace tarnwell
