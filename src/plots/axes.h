// One set of plot axes with ticks, tick labels, axis labels and a title, and
// curves drawn against them.
#pragma once
#include <cstdint>
#include <string>

#include "plots/canvas.h"
#include "plots/plot_area.h"
#include "shell/types.h"

namespace tarnwell {

struct AxisType {
    int32_t origin_x = 0, origin_y = 0;  // virtual crossing point
    int32_t length_x = 0, length_y = 0;  // virtual lengths
    std::string x_label, y_label, title;
    int32_t label_font_size = 0;  // tick and axis labels, normal style
    int32_t title_font_size = 0;  // bold
    int32_t axis_pen_width = 0;
    int32_t tick_pen_width = 0;
    double x_min = 0.0, x_max = 0.0;
    int32_t x_ticks = 0;  // intervals; ticks 0..x_ticks
    double x_step = 0.0;  // set by draw_axes
    int32_t x_precision = 0, x_digits = 0;
    bool x_show_ticks = false;
    double y_min = 0.0, y_max = 0.0;
    int32_t y_ticks = 0;
    double y_step = 0.0;
    int32_t y_precision = 0, y_digits = 0;
    bool y_show_ticks = false;
    int32_t tick_length = 0;
    int32_t x_label_offset = 0;  // the label's top is 3 x this from origin_y
    int32_t y_label_offset = 0;  // the label's right end is 1.5 x this from origin_x
    int32_t title_offset = 0;    // the title's bottom is this above the vertical axis
};

// A data point of the unit square (u, v in 0..1) in virtual units.
PlotPoint data_to_virtual(const AxisType& axes, double u, double v);

// Sets x_step and y_step. Leaves the font bold at the title size.
void draw_axes(Canvas& image, AxisType& axes);

// The axis texts of both plots, between the pixels p and q of an axis:
// an x label with its top on p's row, centred between the two columns; a y
// label ending at p's column, centred between the two rows; a title ending on
// p's row, centred between the two columns.
void text_under_axis(Canvas& image, PlotPoint p, PlotPoint q, const std::string& text);
void text_beside_axis(Canvas& image, PlotPoint p, PlotPoint q, const std::string& text);
void text_over_axis(Canvas& image, PlotPoint p, PlotPoint q, const std::string& text);

// Points 1..P of x and y (unit square) joined in order; lists of different
// lengths draw nothing.
void draw_polyline(Canvas& image, const RealArray& x, const RealArray& y, const AxisType& axes,
                   PenStyle style, Color color, int width);

}  // namespace tarnwell
