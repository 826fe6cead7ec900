/*
 * Delivers the results of a job in three ways: as memo lines, as tables kept under the job number
 * for the exports, and as pictures. Each picture object carries its own data, so it can be drawn
 * after the report function has returned. The report functions draw a picture at once when the
 * workspace has an image for it, then hand it over to the workspace.
 */
#include "jobs/reports.h"

#include <memory>

#include "jobs/workspace.h"
#include "plots/coverage_plot.h"
#include "plots/distance_report.h"
#include "shell/number_texts.h"
#include "plots/plot_picture.h"

namespace tarnwell {

namespace {

// Holds the finished summary rather than the raw distances, so drawing needs no new count. The
// figure flag changes the title and leaves the data alone.
class HistogramPicture : public PlotPicture {
public:
    HistogramPicture(std::string title, summary_type summary)
        : title_(std::move(title)), summary_(std::move(summary)) {}
    void draw(Canvas& image, bool figure) const override {
        draw_histogram(image, histogram_axes(figure ? histogram_figure_title(title_) : title_),
                       summary_);
    }
    // Summary entries count from 1, so a highest index of 0 means there are none.
    bool empty() const override { return high(summary_) == 0; }

private:
    std::string title_;
    summary_type summary_;
};

// The coverage plot's title already says what it shows, so a figure is the same picture.
class CoveragePicture : public PlotPicture {
public:
    explicit CoveragePicture(std::vector<ModeCurve> curves) : curves_(std::move(curves)) {}
    void draw(Canvas& image, bool) const override { draw_coverage_plot(image, curves_); }
    bool empty() const override { return curves_.empty(); }

private:
    std::vector<ModeCurve> curves_;
};

}  // namespace

void report_distances(Workspace& ws, const result_type& results, const std::string& title,
                      bool histogram) {
    ws.append_line("> " + title);
    summary_type summary;
    build_distance_summary(results, summary);
    for (const std::string& line : distance_summary_lines(summary)) ws.append_line(line);
    // Stored before the histogram test, so a job without a histogram can still export its
    // distances.
    ws.distance_tables.add(ws.job_number, Workspace::DistanceRecord{title, results});
    if (!histogram) return;
    // The summary is moved away here, so the memo lines above have to be built first.
    auto picture = std::make_shared<HistogramPicture>(title, std::move(summary));
    // Drawing comes before set, which is given the pointer by move; picture must not be used after
    // that.
    if (ws.histogram_image) picture->draw(*ws.histogram_image, false);
    ws.histogram_picture.set(std::move(picture));
}

void report_support(Workspace& ws, const FamilySupport& support, const std::string& mode) {
    // Without replicates there are neither memo lines nor a table, so this mode adds nothing for
    // export_support.
    if (support.replicates() == 0) return;
    const auto share = [](double v) { return format_picture(v, 1, 0, 4); };
    ws.append_line("(family,size,family_exact,family_whole)");
    for (int32_t g = 1; g <= support.families(); ++g)
        ws.append_line(std::to_string(g) + "     " + std::to_string(support.family_size(g)) + "     " +
                       share(support.family_exact(g)) + "     " + share(support.family_whole(g)));
    ws.append_line("(individual,family,individual_support)");
    for (int32_t i = 1; i <= support.individuals(); ++i)
        ws.append_line(std::to_string(i) + "     " + std::to_string(support.family_of(i)) + "     " +
                       share(support.individual_support(i)));
    Workspace::SupportRecord record;
    record.mode = mode;
    // The record gets a copy of its own and so does not depend on how long the caller keeps the
    // object.
    record.support = std::make_shared<const FamilySupport>(support);
    // The match is by number of individuals alone. With no estimate or a different number the
    // labels stay empty, and the export then writes blank ones.
    if (ws.last_estimate && ws.last_estimate->individuals == support.individuals())
        record.labels = ws.last_estimate->labels;
    ws.support_tables.add(ws.job_number, std::move(record));
}

void report_coverage(Workspace& ws, const boot_summaries& summaries, const BootstrapModes& modes,
                     bool xy_listing) {
    const std::vector<ModeCurve> curves = coverage_curves(summaries, modes);
    ws.coverage_tables.tables.clear();  // one plot a job: this one's curves replace the last
    for (const ModeCurve& c : curves) ws.coverage_tables.add(ws.job_number, c);
    // The picture gets a copy because the listing below still reads the curves.
    auto picture = std::make_shared<CoveragePicture>(curves);
    if (ws.coverage_image) picture->draw(*ws.coverage_image, false);
    ws.coverage_picture.set(std::move(picture));
    if (!xy_listing) return;
    for (const std::string& line : coverage_xy_lines(curves)) ws.append_line(line);
}

}  // namespace tarnwell
