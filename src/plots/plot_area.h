// The drawing area of a plot image and its virtual coordinates: integers with
// the origin at the bottom-left corner, y upwards, 1000 units across the
// shorter side.
#pragma once
#include <cstdint>

#include "plots/canvas.h"

namespace tarnwell {

struct PlotPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PlotPoint&) const = default;
};

// White over the whole drawing area.
void clear_plot(Canvas& image);

// The pixel of a virtual point (halves round to even).
PlotPoint to_pixel(const Canvas& image, PlotPoint virtual_point);

// Nearest integer, halves to the even neighbour, as every plot position rounds.
int32_t round_half_even(double v);
// A line between two virtual points in the current pen.
void line(Canvas& image, PlotPoint from, PlotPoint to);

}  // namespace tarnwell
