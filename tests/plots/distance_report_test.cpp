/*
 * Checks the table of distances, the text report written to the memo and the histogram drawn from
 * the same results. build_distance_summary turns a list of results into one entry per value from
 * smallest to largest, and report_distances lists those entries with the mean and, when asked and
 * when the workspace has an image, draws a bar for each. The histogram tests find lines and texts
 * by index, so they depend on the drawing order: axes, bar outlines, bar ticks, then the vertical
 * ticks, with bar labels ahead of the tick labels and the axis labels and title last.
 */
#include "plots/distance_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "jobs/workspace.h"
#include "plots/axes.h"
#include "jobs/reports.h"
#include "recording_canvas.h"

namespace tarnwell {
namespace {

result_type results_of(const std::vector<int32_t>& distances) {
    // Slot 0 is a placeholder; an empty list of distances gives a vector of size 1, which counts
    // as no results.
    result_type r(1, 0);
    r.insert(r.end(), distances.begin(), distances.end());
    return r;
}

// The histogram of the distances as report_distances draws it.
RecordingCanvas* report(Workspace& ws, const std::vector<int32_t>& distances,
                        const std::string& title = "Simulation Summary") {
    auto image = std::make_unique<RecordingCanvas>();
    // The pointer is taken before ownership moves to the workspace, so the returned canvas lives
    // only as long as ws keeps this image.
    RecordingCanvas* raw = image.get();
    ws.histogram_image = std::move(image);
    report_distances(ws, results_of(distances), title, true);
    return raw;
}

TEST(DistanceSummary, OneEntryPerValueFromSmallestToLargest) {
    summary_type s(3);  // whatever was there is replaced
    build_distance_summary(results_of({5, 2, 2}), s);
    // high is the last index. Values 2 to 5 need four entries, because 3 and 4 get one although no
    // result has them.
    ASSERT_EQ(high(s), 4);
    const int32_t counts[] = {2, 0, 0, 1};
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(s[c].value, c + 1);
        EXPECT_EQ(s[c].count, counts[c - 1]);
    }
    EXPECT_DOUBLE_EQ(s[1].cumulative_frequency, 2.0 / 3.0);
    // An entry with count 0 repeats the frequency before it: 2 of 3 results are at most 2, and
    // still 2 of 3 at most 4.
    EXPECT_DOUBLE_EQ(s[3].cumulative_frequency, 2.0 / 3.0);
    // Compared exactly, as the last frequency has to be 1 and not merely close to it.
    EXPECT_EQ(s[4].cumulative_frequency, 1.0);

    build_distance_summary(results_of({}), s);
    // Without results the old entries are removed as well, leaving only slot 0.
    EXPECT_EQ(high(s), 0);
}

TEST(DistanceReport, WritesTheTableAndTheMean) {
    Workspace ws;
    report_distances(ws, results_of({2, 2, 5}), "Condition on Alleles", false);
    // The first two columns are padded to six characters, and the frequency has no zero before the
    // point. The mean is (2 + 2 + 5) / 3, taken over the results and not over the four table rows.
    EXPECT_EQ(ws.memo.lines(), (std::vector<std::string>{
                                   "> Condition on Alleles",
                                   "(value,count,cumulative frequency)",
                                   "2     2     .6667",
                                   "3     0     .6667",
                                   "4     0     .6667",
                                   "5     1     1",
                                   "Mean distance = 3.0",
                               }));
}

TEST(DistanceReport, EqualResultsGiveOneEntryAndTheValueWithOneDecimal) {
    Workspace ws;
    report_distances(ws, results_of({7, 7, 7}), "Simulation Summary", false);
    EXPECT_EQ(ws.memo.lines(), (std::vector<std::string>{"> Simulation Summary",
                                                         "(value,count,cumulative frequency)",
                                                         "7     3     1", "Mean distance = 7.0"}));
}

TEST(DistanceReport, NoResultsWriteOnlyTheTitle) {
    Workspace ws;
    report_distances(ws, results_of({}), "Unconditional Bootstrap", false);
    // With nothing to list, the column heading and the mean are left out too; a mean would divide
    // by zero.
    EXPECT_EQ(ws.memo.lines(), (std::vector<std::string>{"> Unconditional Bootstrap"}));
}

TEST(DistanceReport, WithoutAnImageOnlyTheMemoIsWritten) {
    Workspace ws;
    ASSERT_FALSE(ws.histogram_image);
    report_distances(ws, results_of({1, 2}), "Simulation Summary", true);
    // Title, column heading, two rows and the mean: asking for a histogram without an image
    // changes nothing in the memo.
    EXPECT_EQ(ws.memo.size(), 5u);
}

// Texts in the order drawn: bar labels come before the eleven tick labels.
std::vector<std::string> bar_labels(const RecordingCanvas& image) {
    std::vector<std::string> out;
    for (const auto& t : image.texts) {
        // Bar labels are whole numbers, so "0.0" can only be the first tick label and marks where
        // they end.
        if (t.text == "0.0") break;
        out.push_back(t.text);
    }
    return out;
}

TEST(Histogram, EmptyListShowsAxesTicksAndTextsOnly) {
    Workspace ws;
    const RecordingCanvas& image = *report(ws, {});
    ASSERT_EQ(image.fills.size(), 1u);
    EXPECT_EQ(image.fills[0], (RecordedFill{0, 0, 799, 451, kWhite}));
    // Two axes and eleven vertical ticks.
    ASSERT_EQ(image.lines.size(), 13u);
    EXPECT_EQ(image.lines[0], (RecordedLine{180, 361, 496, 361, kBlack, PenStyle::Solid, 4}));
    EXPECT_EQ(image.lines[1], (RecordedLine{180, 361, 180, 45, kBlack, PenStyle::Solid, 4}));
    // The ticks are 20 virtual units long: 380 * 0.451 = 171.4, giving column 171.
    EXPECT_EQ(image.lines[2], (RecordedLine{180, 361, 171, 361, kBlack, PenStyle::Solid, 2}));
    EXPECT_EQ(image.lines[12], (RecordedLine{180, 45, 171, 45, kBlack, PenStyle::Solid, 2}));

    // Eleven tick labels, two axis labels and the title; with no bars, the tick labels start at
    // index 0.
    ASSERT_EQ(image.texts.size(), 14u);
    EXPECT_EQ(image.texts[0], (RecordedText{144, 352, "0.0", 10, true}));
    EXPECT_EQ(image.texts[5].text, "0.5");
    EXPECT_EQ(image.texts[10], (RecordedText{144, 36, "1.0", 10, true}));
    // 18 characters of 6 px centred under the axis; "Frequency" right-aligned
    // at column 126 and centred on the axis ((45 - 361 - 17) / 2 = -166.5 gives -166).
    EXPECT_EQ(image.texts[11], (RecordedText{284, 401, "Partition Distance", 10, true}));
    EXPECT_EQ(image.texts[12], (RecordedText{72, 195, "Frequency", 10, true}));
    EXPECT_EQ(image.texts[13], (RecordedText{266, 11, "Simulation Summary", 14, true}));
}

TEST(Histogram, OneValueIsOneFullBarInTheMiddleSlot) {
    Workspace ws;
    const RecordingCanvas& image = *report(ws, {5, 5});
    // Slot 1 of 3: virtual 633 to 867, full height 900.
    ASSERT_EQ(image.lines.size(), 2u + 3u + 1u + 11u);
    EXPECT_EQ(image.lines[2], (RecordedLine{285, 361, 285, 45, kBlack, PenStyle::Solid, 2}));
    EXPECT_EQ(image.lines[3], (RecordedLine{285, 45, 391, 45, kBlack, PenStyle::Solid, 2}));
    EXPECT_EQ(image.lines[4], (RecordedLine{391, 45, 391, 361, kBlack, PenStyle::Solid, 2}));
    // Its tick at virtual 750, 20 down; its label from the row of y0 - 25.
    EXPECT_EQ(image.lines[5], (RecordedLine{338, 361, 338, 370, kBlack, PenStyle::Solid, 2}));
    // "5" is 6 px wide and centred on column 338, so it starts at 335.
    EXPECT_EQ(image.texts[0], (RecordedText{335, 372, "5", 10, true}));
}

TEST(Histogram, BarLabelsThinOutFromTenBarsOn) {
    const struct {
        // Two results are enough for a long row of bars, since the table fills in the values
        // between them.
        std::vector<int32_t> distances;  // values 20.. up to 20 + K - 1
        std::vector<std::string> labelled;
    } cases[] = {
        {{20, 28}, {"20", "21", "22", "23", "24", "25", "26", "27", "28"}},
        {{20, 29}, {"21", "23", "25", "27", "29"}},
        {{20, 34}, {"21", "23", "25", "27", "29", "31", "33"}},
        {{20, 40}, {"22", "25", "28", "31", "34", "37", "40"}},
    };
    for (const auto& c : cases) {
        Workspace ws;
        const RecordingCanvas& image = *report(ws, c.distances);
        // An entry is labelled when its position from 1 divides by the step. Nine bars have step
        // 1; ten and fifteen have step 2, starting at 21; twenty-one have step 3, starting at 22.
        EXPECT_EQ(bar_labels(image), c.labelled) << c.distances.back();
    }
}

TEST(Histogram, EmptyValuesAreFlatOutlinesAndHeightsAreShares) {
    Workspace ws;
    // Fifteen entries 20..34: three results at 20, one at 34.
    const RecordingCanvas& image = *report(ws, {20, 20, 20, 34});
    const int k = 15;
    // Two axes, three lines for each of the fifteen bars, a tick for every second bar (7) and
    // eleven vertical ticks. Values without results still draw their three lines.
    ASSERT_EQ(image.lines.size(), 2u + 3u * k + 7u + 11u);
    std::set<int> tops;
    for (int i = 1; i <= k; ++i) {
        // Each bar's first line is its left side, going up from the axis, so y1 is the row of the
        // bar's top.
        const RecordedLine& up = image.lines[2 + 3 * (i - 1)];
        EXPECT_EQ(up.y0, 361);
        tops.insert(up.y1);
        if (i > 1 && i < k) {
            // A count of 0 gives a side of no length, which starts and ends on the axis row.
            EXPECT_EQ(up.y1, 361) << "bar " << i;
        }
    }
    // 3/4 of 700 above 200 is virtual 725, pixel 124; 1/4 is 375, pixel 282.
    EXPECT_EQ(image.lines[2].y1, 124);
    EXPECT_EQ(image.lines[2 + 3 * (k - 1)].y1, 282);
    // Only three rows occur: the two bars with results and the axis row shared by the thirteen
    // empty ones.
    EXPECT_EQ(tops, (std::set<int>{124, 282, 361}));
}

}  // namespace
}  // namespace tarnwell
