// The legend of a plot: one short line and its label per entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plots/canvas.h"
#include "plots/plot_area.h"

namespace tarnwell {

struct LegendType {
    std::string label;
    int32_t pen_width = 1;
    Color pen_color = kBlack;
    PenStyle pen_style = PenStyle::Solid;
};
// Entries 1..E, top to bottom; element 0 unused.
using LegendArray = std::vector<LegendType>;

// Entry rows one text height apart from the pixel of the virtual point `at`.
void draw_legend(Canvas& image, PlotPoint at, const LegendArray& legend);

}  // namespace tarnwell
