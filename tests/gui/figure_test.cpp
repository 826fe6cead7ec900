// Figures on the offscreen platform: without a size a BMP or PNG is the page's
// own picture byte for byte; drawn again, a bigger figure is the same picture
// larger, and the histogram's title names what is plotted.
#include "gui/figure.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "gui/qimage_canvas.h"
#include "jobs/reports.h"
#include "jobs/workspace.h"
#include "plots/distance_report.h"
#include "plots/plot_area.h"

using namespace tarnwell;

namespace {

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Workspace with a drawn histogram of the distances 2, 2, 5.
std::unique_ptr<Workspace> drawn_histogram() {
    auto ws = std::make_unique<Workspace>();
    ws->histogram_image = std::make_unique<QImageCanvas>();
    report_distances(*ws, {0, 2, 2, 5}, "Condition on Alleles", true);
    return ws;
}

int dark_pixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
}

}  // namespace

class FigureTest : public QObject {
    Q_OBJECT

  private slots:
    void the_default_bitmap_is_the_page_picture() {
        auto ws = drawn_histogram();
        const auto& page = static_cast<const QImageCanvas&>(*ws->histogram_image);
        QTemporaryDir dir;
        for (const char* name : {"page.bmp", "page.png"}) {
            const QString figure = dir.filePath(QString("figure_") + name);
            const QString plain = dir.filePath(name);
            save_figure(page, ws->histogram_picture.get().get(), figure.toStdString(),
                        figure_format(name), FigureSize{});
            page.save(plain.toStdString());
            QVERIFY(!bytes_of(plain).isEmpty());
            QCOMPARE(bytes_of(figure), bytes_of(plain));
        }
    }

    void a_bigger_figure_is_the_same_picture_larger() {
        auto ws = drawn_histogram();
        const auto& page = static_cast<const QImageCanvas&>(*ws->histogram_image);
        QTemporaryDir dir;
        const QString path = dir.filePath("big.png");
        FigureSize size;
        QVERIFY(parse_figure_size("1598x902", size));
        save_figure(page, ws->histogram_picture.get().get(), path.toStdString(),
                    FigureFormat::Png, size);
        QImage big;
        QVERIFY(big.load(path));
        QCOMPARE(big.size(), QSize(1598, 902));
        // The axes cross at twice the page's (180, 361), with lines twice as wide.
        QVERIFY(qGray(big.pixel(360, 722)) < 128);
        QVERIFY(qGray(big.pixel(360, 400)) < 128);  // the vertical axis
        QVERIFY(qGray(big.pixel(600, 722)) < 128);  // the horizontal axis
        const double ratio = double(dark_pixels(big)) / dark_pixels(page.image());
        QVERIFY2(ratio > 2.5 && ratio < 6.0, qPrintable(QString::number(ratio)));
    }

    void vector_figures_hold_the_named_title() {
        auto ws = drawn_histogram();
        const auto& page = static_cast<const QImageCanvas&>(*ws->histogram_image);
        QTemporaryDir dir;
        const QString svg = dir.filePath("h.svg");
        save_figure(page, ws->histogram_picture.get().get(), svg.toStdString(),
                    figure_format("h.SVG"), FigureSize{});
        const QByteArray text = bytes_of(svg);
        QVERIFY(text.startsWith("<?xml"));
        QVERIFY(text.contains("Partition distance, condition on alleles"));
        const QString pdf = dir.filePath("h.pdf");
        save_figure(page, nullptr, pdf.toStdString(), FigureFormat::Pdf, FigureSize{});
        QVERIFY(bytes_of(pdf).startsWith("%PDF-"));
        // The page itself keeps the report's own title.
        QCOMPARE(histogram_figure_title("Simulation Summary"),
                 std::string("Partition distance to the true partition"));
        QCOMPARE(histogram_figure_title("Unconditional Bootstrap"),
                 std::string("Partition distance, unconditional bootstrap"));
    }
};

QTEST_MAIN(FigureTest)
#include "figure_test.moc"
