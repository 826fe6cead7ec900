/*
 * Checks what the plotting functions draw by recording it on a RecordingCanvas and comparing each
 * record with pixel values worked out by hand. Positions start as data values, which
 * data_to_virtual places in virtual units with y growing upwards, and to_pixel then scales them to
 * the image and turns y over. Records are looked up by index, so the tests also fix the drawing
 * order: the two axes, x ticks, then y ticks among the lines, and tick labels, axis labels, then
 * the title among the texts.
 */
#include "plots/axes.h"

#include <gtest/gtest.h>

#include "plots/legend.h"
#include "plots/plot_area.h"
#include "recording_canvas.h"

namespace tarnwell {
namespace {

// The coverage plot's axes: 0 to 1 both ways in ten intervals, one digit.
AxisType unit_axes() {
    AxisType a;
    // The axes span virtual 400 to 1100 across and 200 to 900 up. On the default image that is
    // columns 180 to 496 and rows 361 down to 45, the numbers that the expectations below are
    // built on.
    a.origin_x = 400;
    a.origin_y = 200;
    a.length_x = 700;
    a.length_y = 700;
    a.x_label = "Nominal";
    a.y_label = "Observed";
    a.title = "Coverage";
    a.label_font_size = 10;
    a.title_font_size = 14;
    a.axis_pen_width = 3;
    a.tick_pen_width = 2;
    a.x_min = a.y_min = 0.0;
    a.x_max = a.y_max = 1.0;
    a.x_ticks = a.y_ticks = 10;
    a.x_precision = a.y_precision = 1;
    a.x_digits = a.y_digits = 1;
    a.x_show_ticks = a.y_show_ticks = true;
    a.tick_length = 30;
    // Negative offsets put the x label below its axis and the y label left of its axis; the
    // positive title offset goes above the top, to virtual 910.
    a.x_label_offset = -30;
    a.y_label_offset = -80;
    a.title_offset = 10;
    return a;
}

TEST(PlotArea, VirtualPointsScaleBySmallerSideAndRoundHalfToEven) {
    RecordingCanvas image;  // 799 x 451
    // The scale is 451 / 1000 = 0.451, so x is 180.4, giving 180, and y is 451 - 90.2 = 360.8,
    // giving 361.
    EXPECT_EQ(to_pixel(image, {400, 200}), (PlotPoint{180, 361}));
    EXPECT_EQ(to_pixel(image, {1100, 900}), (PlotPoint{496, 45}));
    EXPECT_EQ(to_pixel(image, {0, 0}), (PlotPoint{0, 451}));
    RecordingCanvas tall(200, 1000);                         // the width is the shorter side here
    EXPECT_EQ(to_pixel(tall, {5, 5}), (PlotPoint{1, 999}));  // 1.0 and 999.0
    EXPECT_EQ(to_pixel(tall, {25, 0}), (PlotPoint{5, 1000}));
    EXPECT_EQ(to_pixel(tall, {2, 0}), (PlotPoint{0, 1000}));  // 0.4
    RecordingCanvas half(500, 500);  // s = 0.5: halves go to the even neighbour
    // y is rounded after it is turned over: 500 - 0.5 = 499.5 gives 500, and for 3 it is 498.5,
    // giving 498.
    EXPECT_EQ(to_pixel(half, {1, 1}), (PlotPoint{0, 500}));
    EXPECT_EQ(to_pixel(half, {3, 3}), (PlotPoint{2, 498}));
    AxisType a;
    a.length_x = 1;
    a.length_y = 3;
    EXPECT_EQ(data_to_virtual(a, 0.5, 0.5), (PlotPoint{0, 2}));
    a.origin_x = 1;
    // The origin is added before rounding: 1 + 0.5 = 1.5 gives 2, whereas rounding 0.5 first would
    // give 1.
    EXPECT_EQ(data_to_virtual(a, 0.5, 1.0), (PlotPoint{2, 3}));
}

TEST(PlotArea, ClearFillsTheWholeAreaWhite) {
    RecordingCanvas image;
    // A brush colour left over from earlier drawing must not reach the fill.
    image.set_brush_color(kRed);
    clear_plot(image);
    ASSERT_EQ(image.fills.size(), 1u);
    EXPECT_EQ(image.fills[0], (RecordedFill{0, 0, 799, 451, kWhite}));
}

TEST(Axes, TicksLabelsAndTitleSitWhereTheyShould) {
    RecordingCanvas image;
    AxisType a = unit_axes();
    draw_axes(image, a);
    // draw_axes stores the step, (1 - 0) / 10, in the struct it is given, so the axes cannot be
    // const here.
    EXPECT_DOUBLE_EQ(a.x_step, 0.1);
    EXPECT_DOUBLE_EQ(a.y_step, 0.1);

    ASSERT_GE(image.lines.size(), 2u);
    EXPECT_EQ(image.lines[0], (RecordedLine{180, 361, 496, 361, kBlack, PenStyle::Solid, 3}));
    EXPECT_EQ(image.lines[1], (RecordedLine{180, 361, 180, 45, kBlack, PenStyle::Solid, 3}));
    // Ten intervals have eleven ticks because both ends get one. The x ticks take indices 2 to 12
    // and the y ticks 13 to 23.
    ASSERT_EQ(image.lines.size(), 2u + 11u + 11u);
    // x tick 5 at virtual 750; y tick 10 at virtual 900, from 400 left to 370.
    EXPECT_EQ(image.lines[2 + 5], (RecordedLine{338, 361, 338, 374, kBlack, PenStyle::Solid, 2}));
    EXPECT_EQ(image.lines[13 + 10], (RecordedLine{180, 45, 167, 45, kBlack, PenStyle::Solid, 2}));

    // Eleven labels per axis, 0.0 to 1.0, in the label font (5 px a character).
    ASSERT_EQ(image.texts.size(), 22u + 3u);
    const char* values[] = {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5",
                            "0.6", "0.7", "0.8", "0.9", "1.0"};
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(image.texts[i].text, values[i]);
        EXPECT_EQ(image.texts[11 + i].text, values[i]);
        EXPECT_EQ(image.texts[i].size, 10);
        EXPECT_FALSE(image.texts[i].bold);
    }
    // Width 15: x labels start round(7.5) = 8 left of the tick; y labels
    // round(16.5) = 16 left of the tick's end and round(8.5) = 8 above its row.
    EXPECT_EQ(image.texts[0], (RecordedText{172, 374, "0.0", 10, false}));
    EXPECT_EQ(image.texts[5], (RecordedText{330, 374, "0.5", 10, false}));
    EXPECT_EQ(image.texts[21], (RecordedText{151, 37, "1.0", 10, false}));
    // Axis labels centred on their axes; (316 - 35) / 2 = 140.5 gives 140,
    // (45 - 361 - 17) / 2 = -166.5 gives -166.
    EXPECT_EQ(image.texts[22], (RecordedText{320, 401, "Nominal", 10, false}));
    EXPECT_EQ(image.texts[23], (RecordedText{86, 195, "Observed", 10, false}));
    // The title ends on its row: 41 less its height 21.
    EXPECT_EQ(image.texts[24], (RecordedText{306, 20, "Coverage", 14, true}));
}

TEST(Axes, HiddenTicksDrawOnlyTheAxesAndTexts) {
    RecordingCanvas image;
    AxisType a = unit_axes();
    // Hiding the ticks drops their labels too; the three texts left are the two axis labels and
    // the title.
    a.x_show_ticks = a.y_show_ticks = false;
    draw_axes(image, a);
    EXPECT_EQ(image.lines.size(), 2u);
    EXPECT_EQ(image.texts.size(), 3u);
}

TEST(Polyline, DrawsOnlyListsOfEqualLength) {
    const AxisType a = unit_axes();
    RecordingCanvas image;
    // Element 0 of each list is a placeholder, so these are the three points (0, 0), (0.5, 1) and
    // (1, 1), joined by two segments.
    draw_polyline(image, {0.0, 0.0, 0.5, 1.0}, {0.0, 0.0, 1.0, 1.0}, a, PenStyle::Dot, kRed, 2);
    ASSERT_EQ(image.lines.size(), 2u);
    EXPECT_EQ(image.lines[0], (RecordedLine{180, 361, 338, 45, kRed, PenStyle::Dot, 2}));
    EXPECT_EQ(image.lines[1], (RecordedLine{338, 45, 496, 45, kRed, PenStyle::Dot, 2}));

    RecordingCanvas one_point;
    draw_polyline(one_point, {0.0, 0.5}, {0.0, 0.5}, a, PenStyle::Solid, kBlue, 1);
    EXPECT_EQ(one_point.moves, 1);
    EXPECT_TRUE(one_point.lines.empty());

    RecordingCanvas unequal;
    draw_polyline(unequal, {0.0, 0.5, 1.0}, {0.0, 0.5}, a, PenStyle::Solid, kBlue, 1);
    // The lengths are compared before the pen is moved, so a mismatch leaves no trace, unlike a
    // single point, which still makes one move.
    EXPECT_EQ(unequal.moves, 0);
    EXPECT_TRUE(unequal.lines.empty());
}

TEST(Legend, RowsAreOneTextHeightApartWithTheLineInTheMiddle) {
    RecordingCanvas image;
    // Slot 0 is a placeholder and draws no row; the entries start at index 1.
    LegendArray legend(1);
    legend.push_back({"Identity", 1, kBlack, PenStyle::Dot});
    legend.push_back({"Condition on Alleles", 1, kBlue, PenStyle::Solid});
    legend.push_back({"Unconditional Bootstrap", 2, kMagenta, PenStyle::Solid});
    draw_legend(image, {1175, 700}, legend);
    // (1175, 700) is pixel (530, 135); the height of "I" at size 8 is 15, so
    // the lines sit at 135 + round(7.5), + round(22.5) and + round(37.5).
    ASSERT_EQ(image.lines.size(), 3u);
    EXPECT_EQ(image.lines[0], (RecordedLine{530, 143, 560, 143, kBlack, PenStyle::Dot, 1}));
    EXPECT_EQ(image.lines[1], (RecordedLine{530, 157, 560, 157, kBlue, PenStyle::Solid, 1}));
    EXPECT_EQ(image.lines[2], (RecordedLine{530, 173, 560, 173, kMagenta, PenStyle::Solid, 2}));
    ASSERT_EQ(image.texts.size(), 3u);
    EXPECT_EQ(image.texts[0], (RecordedText{565, 135, "Identity", 8, false}));
    EXPECT_EQ(image.texts[1], (RecordedText{565, 150, "Condition on Alleles", 8, false}));
    EXPECT_EQ(image.texts[2], (RecordedText{565, 165, "Unconditional Bootstrap", 8, false}));
}

}  // namespace
}  // namespace tarnwell
