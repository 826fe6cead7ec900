/*
 * Reports a distribution of partition distances as text lines and as a histogram. Both forms read
 * the same one-based summary of values and counts; the text adds the weighted mean, and the
 * histogram scales each bar by its share of the total count. histogram_axes supplies the frame
 * that draw_histogram fills, and positions stay in virtual units until to_pixel converts them.
 */
#include "plots/distance_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "plots/axes.h"
#include "shell/number_texts.h"

namespace tarnwell {

namespace {

void black_pen(Canvas& image, int width) {
    image.set_pen_color(kBlack);
    image.set_pen_style(PenStyle::Solid);
    image.set_pen_width(width);
}

}  // namespace

std::string histogram_figure_title(const std::string& report_title) {
    if (report_title == "Simulation Summary") return "Partition distance to the true partition";
    std::string lower = report_title;
    // The cast to unsigned char is required because tolower is undefined for negative char values.
    // "Bootstrap Summary" ends up as "Partition distance, bootstrap summary".
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "Partition distance, " + lower;
}

std::vector<std::string> distance_summary_lines(const summary_type& summary) {
    std::vector<std::string> lines;
    // An empty summary yields no heading either, and the mean below is spared a division by zero.
    if (high(summary) == 0) return lines;
    lines.push_back("(value,count,cumulative frequency)");
    int64_t weighted = 0, total = 0;
    for (int32_t c = 1; c <= high(summary); ++c) {
        const summary_entry& e = summary[c];
        lines.push_back(std::to_string(e.value) + "     " + std::to_string(e.count) + "     " +
                        format_four_places(e.cumulative_frequency));
        // Widening before the multiplication keeps large products from overflowing 32 bits.
        weighted += static_cast<int64_t>(e.count) * e.value;
        total += e.count;
    }
    // Three distances of 0 and one of 4 give 4 / 4 = 1.
    const long double mean = static_cast<long double>(weighted) / static_cast<long double>(total);
    lines.push_back("Mean distance = " + format_one_or_two_places(mean));
    return lines;
}

// The tick fields keep their defaults because draw_histogram draws its own ticks and never reads
// them.
AxisType histogram_axes(const std::string& title) {
    AxisType axes;
    axes.origin_x = 400;
    axes.origin_y = 200;
    axes.length_x = 700;
    axes.length_y = 700;
    axes.x_label = "Partition Distance";
    axes.y_label = "Frequency";
    axes.title = title;
    return axes;
}

void draw_histogram(Canvas& image, const AxisType& axes, const summary_type& summary) {
    const int32_t x0 = axes.origin_x, y0 = axes.origin_y, w = axes.length_x, h = axes.length_y;
    const int32_t k = high(summary);
    // The total divides only inside the bar loop, so an empty summary still draws a frame without
    // dividing by zero.
    int64_t n = 0;
    for (int32_t i = 1; i <= k; ++i) n += summary[i].count;

    clear_plot(image);
    image.set_font(10, true);
    StringArray tick_labels(1);
    for (int j = 0; j <= 10; ++j) tick_labels.push_back(format_fixed(j / 10.0, 15, 1));
    StringArray bar_labels(1);
    for (int32_t i = 1; i <= k; ++i) bar_labels.push_back(std::to_string(summary[i].value));

    black_pen(image, 4);
    line(image, {x0, y0}, {x0 + w, y0});
    line(image, {x0, y0}, {x0, y0 + h});

    black_pen(image, 2);
    // Two extra slots leave a gap of one bar width at each end. With 5 bars on 700 units from 400,
    // bar 1 spans 500 to 600 and bar 5 spans 900 to 1000 of an axis ending at 1100.
    const double slots = k + 2.0;
    for (int32_t i = 1; i <= k; ++i) {
        const int32_t left = round_half_even(w * i / slots + x0);
        const int32_t right = round_half_even(w * (i + 1) / slots + x0);
        const int32_t top = round_half_even(static_cast<double>(summary[i].count) * h / n + y0);
        const PlotPoint a = to_pixel(image, {left, y0}), b = to_pixel(image, {left, top}),
                        c = to_pixel(image, {right, top}), d = to_pixel(image, {right, y0});
        // Only three sides are drawn, since the x axis closes the bar at the bottom.
        image.move_to(a.x, a.y);
        image.line_to(b.x, b.y);
        image.line_to(c.x, c.y);
        image.line_to(d.x, d.y);
    }

    // Many bars would crowd their labels: every (K div 10 + 1)-th one is labelled.
    const int32_t every = k / 10 + 1;
    // With 25 bars every is 3, so bars 3, 6 and so on up to 24 get labels; up to 9 bars are all
    // labelled.
    for (int32_t i = every; i <= k; i += every) {
        const int32_t mid = round_half_even(w * (i + 0.5) / slots + x0);
        line(image, {mid, y0}, {mid, y0 - 20});
        // Starts the label 25 units below the axis, 5 past the end of the tick.
        const PlotPoint p = to_pixel(image, {mid, y0 - round_half_even(1.25 * 20)});
        image.text_out(p.x - round_half_even(image.text_width(bar_labels[i]) / 2.0), p.y,
                       bar_labels[i]);
    }

    black_pen(image, 2);
    for (int j = 0; j <= 10; ++j) {
        const int32_t y = round_half_even(y0 + h * j / 10.0);
        line(image, {x0, y}, {x0 - 20, y});
        // Text hangs from its top-left corner, so it starts 20 units above the tick to sit beside
        // it.
        const PlotPoint p = to_pixel(image, {x0 - 80, round_half_even(y0 + h * j / 10.0 + 20)});
        image.text_out(p.x, p.y, tick_labels[j + 1]);
    }

    {
        const std::string& text = axes.x_label;
        const PlotPoint p = to_pixel(image, {x0, y0 - 90}), q = to_pixel(image, {x0 + w, y0 - 90});
        text_under_axis(image, p, q, text);
    }
    {
        const std::string& text = axes.y_label;
        const PlotPoint p = to_pixel(image, {x0 - 120, y0}),
                        q = to_pixel(image, {x0 - 120, y0 + h});
        text_beside_axis(image, p, q, text);
    }
    {
        // The larger font must be set before text_over_axis measures the title.
        image.set_font(14, true);
        const PlotPoint p = to_pixel(image, {x0, y0 + h + 30});
        const PlotPoint q = to_pixel(image, {x0 + w, y0 + h + 30});
        text_over_axis(image, p, q, axes.title);
    }
}

}  // namespace tarnwell
