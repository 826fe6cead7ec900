/*
 * Draws a legend as rows of a short pen sample and its label, stacked downwards from one anchor
 * point.
 */
#include "plots/legend.h"

#include <cmath>

#include "shell/types.h"

namespace tarnwell {

void draw_legend(Canvas& image, PlotPoint at, const LegendArray& legend) {
    image.set_font(8, false);
    const int h = image.text_height("I");
    const PlotPoint p = to_pixel(image, at);
    for (int32_t i = 1; i <= high(legend); ++i) {
        const LegendType& entry = legend[i];
        image.set_pen_color(entry.pen_color);
        image.set_pen_style(entry.pen_style);
        image.set_pen_width(entry.pen_width);
        // The sample sits half a row below the label's top: with h = 12, entry 2 has offsets 18
        // and 12.
        const int row = p.y + static_cast<int>(std::nearbyint((i - 0.5) * h));
        image.move_to(p.x, row);
        image.line_to(p.x + 30, row);
        image.text_out(p.x + 35, p.y + static_cast<int>(std::nearbyint((i - 1.0) * h)),
                       entry.label);
    }
}

}  // namespace tarnwell
