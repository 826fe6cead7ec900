// The QImage canvas on the offscreen platform: a font is there, text shows,
// and a histogram saves and reloads as BMP and PNG.
#include "gui/qimage_canvas.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "gui/fresh_settings.h"
#include "jobs/reports.h"
#include "jobs/workspace.h"
#include "plots/distance_report.h"
#include "plots/plot_area.h"
#include "shell/errors.h"

using tarnwell::QImageCanvas;

namespace {

// QRect's bottom and right are the last row and column inside it, so the loops include them and
// cover exactly width times height pixels. The area must lie within the image.
int dark_pixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
}

// Gives at most n bytes, and none when the file cannot be opened, so a file that was not written
// fails the comparison with its signature.
QByteArray head_of(const QString& path, int n) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(n);
}

}  // namespace

class QImageCanvasTest : public QObject {
    Q_OBJECT

  private slots:
    void font_is_found_and_text_renders() {
        QVERIFY(!QFontDatabase::families().isEmpty());
        QImageCanvas canvas;
        tarnwell::clear_plot(canvas);
        canvas.set_font(10, false);
        const int normal = canvas.text_width("Frequency");
        // Measuring follows the font set last, so the width is taken once for each weight; bold
        // must be at least as wide as normal.
        canvas.set_font(10, true);
        const int w = canvas.text_width("Frequency");
        const int h = canvas.text_height("Frequency");
        QVERIFY(normal > 0);
        QVERIFY(w >= normal);
        QVERIFY(h > 0);
        canvas.set_font(14, true);
        QVERIFY(canvas.text_height("I") > h);
        // Back to the font that w and h were measured with; at size 14 the text would outgrow the
        // box checked below.
        canvas.set_font(10, true);
        canvas.text_out(20, 30, "Frequency");
        QVERIFY(dark_pixels(canvas.image(), QRect(20, 30, w, h)) > 20);
        // Nothing is drawn outside the text's box.
        QCOMPARE(dark_pixels(canvas.image(), QRect(20 + w + 2, 30, 50, h)), 0);
    }

    void histogram_saves_and_reloads_as_bmp_and_png() {
        tarnwell::Workspace ws;
        ws.histogram_image = std::make_unique<QImageCanvas>();
        tarnwell::report_distances(ws, {0, 2, 2, 5}, "Condition on Alleles", true);
        // The cast holds because the workspace's image was created as a QImageCanvas just above;
        // save() is called on that type.
        const auto& canvas = static_cast<const QImageCanvas&>(*ws.histogram_image);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const struct {
            const char* name;
            QByteArray signature;
        } cases[] = {
            {"plot.bmp", "BM"},
            {"plot.png", "\x89PNG\r\n\x1a\n"},
            {"PLOT.PNG", "\x89PNG\r\n\x1a\n"},
            {"plot.image", "BM"},  // anything but .png is BMP
        };
        for (const auto& c : cases) {
            const QString path = dir.filePath(c.name);
            canvas.save(path.toStdString());
            // Compares as many bytes as the signature has: 2 for BMP, 8 for PNG. PLOT.PNG shows
            // that the case of the extension does not matter.
            QCOMPARE(head_of(path, c.signature.size()), c.signature);
            const QImage back(path);
            QVERIFY2(!back.isNull(), c.name);
            QCOMPARE(back.size(), QSize(799, 451));
            // The axes cross at (180, 361); the plot's corner stays white.
            QCOMPARE(back.pixel(180, 361) & 0xffffff, 0u);
            // The mask drops the alpha byte that pixel() returns on top, so white, 0xffffffff,
            // compares as 0xffffff.
            QCOMPARE(back.pixel(5, 445) & 0xffffff, 0xffffffu);
        }
    }

    void failed_save_names_the_file() {
        QImageCanvas canvas;
        QTemporaryDir dir;
        const std::string path = dir.filePath("missing/plot.bmp").toStdString();
        try {
            canvas.save(path);
            QFAIL("no error");
        } catch (const tarnwell::UserError& e) {
            // Only the start of the message is fixed: the file's full path, then a colon. What
            // follows is the reason and is left open.
            QVERIFY(std::string(e.what()).rfind("Cannot write file " + path + ": ", 0) == 0);
        }
    }
};

QTEST_MAIN(QImageCanvasTest)
#include "qimage_canvas_test.moc"
