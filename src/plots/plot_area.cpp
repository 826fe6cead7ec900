/*
 * Clears a plot image and maps virtual points to its pixels, so that lines keep their place at any
 * image size.
 */
#include "plots/plot_area.h"

#include <algorithm>
#include <cmath>

namespace tarnwell {

void clear_plot(Canvas& image) {
    image.set_brush_color(kWhite);
    image.fill_rect(0, 0, image.width(), image.height());
}

PlotPoint to_pixel(const Canvas& image, PlotPoint virtual_point) {
    const int left = 0, top = 0, right = image.width(), bottom = image.height();
    const double s = std::min((bottom - top) / 1000.0, (right - left) / 1000.0);
    // Pixel y grows downwards, hence the subtraction: on an 800 x 600 image s is 0.6 and (500,
    // 100) becomes (300, 540).
    return {round_half_even(left + virtual_point.x * s), round_half_even(bottom - virtual_point.y * s)};
}

int32_t round_half_even(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

void line(Canvas& image, PlotPoint from, PlotPoint to) {
    const PlotPoint a = to_pixel(image, from), b = to_pixel(image, to);
    image.move_to(a.x, a.y);
    image.line_to(b.x, b.y);
}

}  // namespace tarnwell
