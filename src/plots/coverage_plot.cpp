/*
 * Turns simulation trials into coverage curves, which show how often the true distance is covered
 * at each nominal level. trial_share scores one trial at one level, coverage_curve averages those
 * scores over the trials, and coverage_curves gathers the defined curves of the chosen modes. The
 * plot and the text listing both read that gathered list and compute no coverage themselves.
 */
#include "plots/coverage_plot.h"

#include <array>
#include <string>
#include <vector>

#include "plots/axes.h"
#include "plots/legend.h"
#include "plots/plot_area.h"
#include "shell/number_texts.h"

namespace tarnwell {

namespace {

// The divisor 1000.0 in coverage_curve goes with this value, so that the last level is exactly 1.
constexpr int kLevels = 1000;

// What one trial adds to the coverage at the nominal level x.
double trial_share(const boot_record& trial, double x) {
    // Needs at least one entry, which coverage_curve checks beforehand. The level x is bracketed
    // by lo, the last occupied value with frequency at most x, and hi, the first with frequency at
    // least x. For value 0 up to 0.5 and value 2 up to 1.0, x = 0.6 gives lo 0 and hi 2.
    const summary_type& s = trial.summary;
    int32_t lo = s[1].value;
    double lo_frequency = s[1].cumulative_frequency;
    for (int32_t k = 1; k <= high(s); ++k) {
        if (s[k].count > 0 && s[k].cumulative_frequency <= x) {
            lo = s[k].value;
            lo_frequency = s[k].cumulative_frequency;
        }
    }
    // The last entry has frequency 1, so some entry reaches every level.
    int32_t k = 1;
    while (k < high(s) && !(s[k].count > 0 && s[k].cumulative_frequency >= x)) ++k;
    const int32_t hi = s[k].value;
    const int32_t hi_count = s[k].count;

    const int32_t d = trial.distance;
    // Both ends coincide when x equals an entry's frequency or lies below that of an occupied
    // first entry, where lo keeps its starting value.
    if (lo == hi) return d <= hi ? 1.0 : 0.0;
    if (d < hi) return 1.0;
    // The boundary value's integer count, not its share, divides here.
    if (d == hi) return (x - lo_frequency) / hi_count;
    return 0.0;
}

AxisType coverage_axes() {
    AxisType a;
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
    a.x_min = 0.0;
    a.x_max = 1.0;
    a.x_ticks = 10;
    a.x_precision = 1;
    a.x_digits = 1;
    a.x_show_ticks = true;
    a.y_min = 0.0;
    a.y_max = 1.0;
    a.y_ticks = 10;
    a.y_precision = 1;
    a.y_digits = 1;
    a.y_show_ticks = true;
    a.tick_length = 30;
    // Negative offsets move the labels outside the frame: 3 x 30 = 90 units below the x axis and
    // 1.5 x 80 = 120 left of the y axis.
    a.x_label_offset = -30;
    a.y_label_offset = -80;
    a.title_offset = 10;
    return a;
}

// Styles by rank: the identity line first, then the curves in the order drawn.
const std::array<LegendType, 4> kStyles = {{
    {"Identity", 1, kBlack, PenStyle::Dot},
    {"", 1, kBlue, PenStyle::Solid},
    {"", 1, kMagenta, PenStyle::Solid},
    {"", 1, kRed, PenStyle::Solid},
}};

}  // namespace

std::optional<CoverageCurve> coverage_curve(const boot_summary& trials) {
    const int32_t t_count = high(trials);
    // Also protects the division by t_count and the reading of entry 1 in trial_share.
    if (t_count == 0) return std::nullopt;
    for (int32_t t = 1; t <= t_count; ++t)
        if (high(trials[t].summary) == 0) return std::nullopt;

    CoverageCurve c;
    c.nominal.assign(kLevels + 1, 0.0);
    c.observed.assign(kLevels + 1, 0.0);
    for (int i = 1; i <= kLevels; ++i) {
        const double x = static_cast<double>(i) / 1000.0;
        c.nominal[i] = x;
        for (int32_t t = 1; t <= t_count; ++t) c.observed[i] += trial_share(trials[t], x);
    }
    // The sums become means here: four trials scoring 1, 1, 0 and 0 give 0.5.
    for (int i = 1; i <= kLevels; ++i) c.observed[i] /= t_count;
    return c;
}

std::vector<ModeCurve> coverage_curves(const boot_summaries& summaries, const BootstrapModes& modes) {
    std::vector<ModeCurve> curves;
    for (const ModeBox& m : kModeBoxes) {
        if (!modes.contains(m.mode)) continue;
        // The summaries are one-based while the modes count from 0, hence the + 1. A mode without
        // a curve is left out, so later ones move up a rank and take an earlier style.
        if (auto c = coverage_curve(summaries[static_cast<size_t>(m.mode) + 1]))
            curves.push_back({mode_caption(m.mode), std::move(*c)});
    }
    return curves;
}

void draw_coverage_plot(Canvas& image, const std::vector<ModeCurve>& curves) {
    clear_plot(image);
    LegendArray legend(1);
    legend.push_back(kStyles[0]);
    AxisType axes = coverage_axes();
    draw_axes(image, axes);
    // The leading 0.0 in each list is the unused element 0; the line runs from (0, 0) to (1, 1).
    draw_polyline(image, {0.0, 0.0, 1.0}, {0.0, 0.0, 1.0}, axes, kStyles[0].pen_style,
                  kStyles[0].pen_color, kStyles[0].pen_width);
    for (size_t r = 0; r < curves.size(); ++r) {
        // Style 0 belongs to the identity line, which leaves three styles, so at most three curves
        // may be passed.
        LegendType style = kStyles[r + 1];
        style.label = curves[r].caption;
        draw_polyline(image, curves[r].curve.nominal, curves[r].curve.observed, axes, style.pen_style,
                      style.pen_color, style.pen_width);
        legend.push_back(style);
    }
    draw_legend(image, {1175, 700}, legend);
}

std::vector<std::string> coverage_xy_lines(const std::vector<ModeCurve>& curves) {
    std::vector<std::string> lines{">Boostrap Evaluation XY coordinates:"};
    for (const ModeCurve& mc : curves) {
        lines.push_back(mc.caption + " X,Y:");
        // Observed values starting 0.2, 0.2, 0.5, 0.5 list points 1 and 3 of these four.
        const RealArray& x = mc.curve.nominal;
        const RealArray& y = mc.curve.observed;
        // Flat stretches are left out: only the ends and the points where the curve rises.
        for (int i = 1; i <= kLevels; ++i)
            if (i == 1 || i == kLevels || y[i] > y[i - 1])
                lines.push_back(format_general(x[i]) + " " + format_general(y[i]));
    }
    return lines;
}

}  // namespace tarnwell
