/*
 * Draws a plot frame and curves on a canvas. Lines and ticks are laid out in virtual units, while
 * text is placed in pixels after to_pixel, because the canvas measures text in pixels. draw_axes
 * goes from axis lines through ticks to the texts, and the text functions can also be called by
 * other plots with their own anchor points. The canvas holds one current pen and font, so each
 * must be set before the drawing or measuring that depends on it.
 */
#include "plots/axes.h"

#include <cmath>

#include "shell/number_texts.h"

namespace tarnwell {

namespace {

void tick_pen(Canvas& image, const AxisType& axes) {
    image.set_pen_color(kBlack);
    image.set_pen_width(axes.tick_pen_width);
    image.set_pen_style(PenStyle::Solid);
}

// One axis's ticks, from min to max in `ticks` steps over `length` virtual
// units: the x axis's hang below it with their labels centred under them,
// the y axis's stand left of it with their labels before them, centred on
// them. Returns the step.
double draw_ticks(Canvas& image, const AxisType& axes, bool vertical, double min, double max,
                  int32_t ticks, int32_t length, int32_t precision, int32_t digits) {
    // Both ticks and max - min act as divisors and must not be zero.
    const double step = (max - min) / ticks;
    const int32_t start = vertical ? axes.origin_y : axes.origin_x;
    for (int i = 0; i <= ticks; ++i) {
        const std::string label = format_fixed(min + i * step, precision, digits);
        tick_pen(image, axes);
        // Maps the tick's share of the range onto the axis: with length 700, start 400 and range 0
        // to 1 in 10 steps, tick 3 lands at 610.
        const int32_t at = round_half_even(length * i * step / (max - min) + start);
        const PlotPoint foot = vertical ? PlotPoint{axes.origin_x, at} : PlotPoint{at, axes.origin_y};
        const PlotPoint tip = vertical ? PlotPoint{axes.origin_x - axes.tick_length, at}
                                       : PlotPoint{at, axes.origin_y - axes.tick_length};
        line(image, foot, tip);
        // Label gaps scale with the text itself: the factor 1.1 leaves a tenth of the label's
        // width between a y label and its tick.
        const PlotPoint end = to_pixel(image, tip);
        if (vertical)
            image.text_out(end.x - round_half_even(1.1 * image.text_width(label)),
                           end.y - round_half_even(0.5 * image.text_height(label)), label);
        else
            image.text_out(end.x - round_half_even(0.5 * image.text_width(label)), end.y, label);
    }
    return step;
}

}  // namespace

// Nothing is clamped, so a u above 1 lands beyond the end of the axis.
PlotPoint data_to_virtual(const AxisType& axes, double u, double v) {
    return {round_half_even(axes.length_x * u + axes.origin_x),
            round_half_even(axes.length_y * v + axes.origin_y)};
}

void draw_axes(Canvas& image, AxisType& axes) {
    // Set before the ticks because draw_ticks measures its labels in the current font.
    image.set_font(axes.label_font_size, false);
    image.set_pen_color(kBlack);
    image.set_pen_style(PenStyle::Solid);
    image.set_pen_width(axes.axis_pen_width);
    const PlotPoint origin{axes.origin_x, axes.origin_y};
    line(image, origin, {axes.origin_x + axes.length_x, axes.origin_y});
    line(image, origin, {axes.origin_x, axes.origin_y + axes.length_y});

    // The step is stored only when ticks are shown; otherwise x_step keeps its earlier value.
    if (axes.x_show_ticks)
        axes.x_step = draw_ticks(image, axes, false, axes.x_min, axes.x_max, axes.x_ticks,
                                 axes.length_x, axes.x_precision, axes.x_digits);
    if (axes.y_show_ticks)
        axes.y_step = draw_ticks(image, axes, true, axes.y_min, axes.y_max, axes.y_ticks,
                                 axes.length_y, axes.y_precision, axes.y_digits);

    {
        // A negative offset puts the label below the axis: -30 with origin 200 gives row 110.
        const int32_t y = axes.origin_y + round_half_even(3.0 * axes.x_label_offset);
        const PlotPoint p = to_pixel(image, {axes.origin_x, y});
        const PlotPoint q = to_pixel(image, {axes.origin_x + axes.length_x, y});
        text_under_axis(image, p, q, axes.x_label);
    }
    {
        const int32_t x = axes.origin_x + round_half_even(1.5 * axes.y_label_offset);
        const PlotPoint p = to_pixel(image, {x, axes.origin_y});
        const PlotPoint q = to_pixel(image, {x, axes.origin_y + axes.length_y});
        text_beside_axis(image, p, q, axes.y_label);
    }
    {
        // The font changes only after the axis labels are out, and before text_over_axis measures
        // the title.
        image.set_font(axes.title_font_size, true);
        const int32_t y = axes.origin_y + axes.length_y + axes.title_offset;
        const PlotPoint p = to_pixel(image, {axes.origin_x, y});
        const PlotPoint q = to_pixel(image, {axes.origin_x + axes.length_x, y});
        text_over_axis(image, p, q, axes.title);
    }
}

namespace {
// Where a text of the given size starts when centred between a and b.
int32_t centred(int32_t a, int32_t b, int size) { return a + round_half_even((b - a - size) / 2.0); }
}  // namespace

// With p.x 100, q.x 300 and a text 40 pixels wide, the text starts at 180; one wider than the span
// overhangs both ends equally.
void text_under_axis(Canvas& image, PlotPoint p, PlotPoint q, const std::string& text) {
    image.text_out(centred(p.x, q.x, image.text_width(text)), p.y, text);
}

void text_beside_axis(Canvas& image, PlotPoint p, PlotPoint q, const std::string& text) {
    // centred works with p below q as well: from row 500 to row 100 with height 20 it gives 290,
    // so the text spans 290 to 310 around the middle row 300.
    const int h = image.text_height(text);
    image.text_out(p.x - image.text_width(text), centred(p.y, q.y, h), text);
}

void text_over_axis(Canvas& image, PlotPoint p, PlotPoint q, const std::string& text) {
    const int w = image.text_width(text);
    image.text_out(centred(p.x, q.x, w), p.y - image.text_height(text), text);
}

void draw_polyline(Canvas& image, const RealArray& x, const RealArray& y, const AxisType& axes,
                   PenStyle style, Color color, int width) {
    image.set_pen_color(color);
    image.set_pen_style(style);
    image.set_pen_width(width);
    // The pen has already been changed here, even when nothing is drawn.
    if (x.size() != y.size()) return;
    for (int32_t i = 1; i <= high(x); ++i) {
        const PlotPoint p = to_pixel(image, data_to_virtual(axes, x[i], y[i]));
        if (i == 1)
            image.move_to(p.x, p.y);
        else
            image.line_to(p.x, p.y);
    }
}

}  // namespace tarnwell
