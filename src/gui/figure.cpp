/*
 * Writes a plot to disk as BMP, PNG, SVG or PDF. A bitmap of default size is saved straight from
 * the on-screen page; for everything else save_figure settles the pixel size and dpi, then has the
 * picture redraw itself through a FigureCanvas on an image, SVG or PDF device. The result is
 * collected in memory and reaches the file only as the last step, so an encoding failure throws
 * before the path is written. The parse functions turn text into the size and dpi that save_figure
 * takes.
 */
#include "gui/figure.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QSvgGenerator>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "gui/qimage_canvas.h"
#include "plots/plot_area.h"
#include "plots/plot_picture.h"
#include "shell/errors.h"
#include "shell/safe_file.h"

namespace tarnwell {

namespace {

constexpr int kScreenDpi = 96;
constexpr int kMaxSide = 10000;

// A canvas with one painter open on any paint device for the whole drawing
// (a PDF page or an SVG document takes a single painter). Pens and fonts
// grow with the figure, so that a bigger figure is the same picture, larger.
class FigureCanvas : public Canvas {
public:
    // The smaller of the two ratios to the page's size becomes the scale, so pens and fonts fit
    // the tighter side: a figure twice as wide and three times as high gets scale 2.
    FigureCanvas(QPaintDevice* device, int width, int height, int dpi, bool smooth)
        : painter_(device), device_(device), width_(width), height_(height), dpi_(dpi),
          scale_(std::min(width / double(QImageCanvas::kWidth), height / double(QImageCanvas::kHeight))),
          pen_(Qt::black, scale_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
          font_(QGuiApplication::font()) {
        painter_.setRenderHint(QPainter::Antialiasing, smooth);
        painter_.setRenderHint(QPainter::TextAntialiasing, smooth);
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    void set_pen_color(Color c) override { pen_.setColor(QColor(c.red, c.green, c.blue)); }
    void set_pen_style(PenStyle s) override {
        pen_.setStyle(s == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
    }
    // Widths below 1 count as 1, since Qt draws a zero-width pen one pixel wide at any scale.
    void set_pen_width(int w) override { pen_.setWidthF(std::max(w, 1) * scale_); }
    void set_brush_color(Color c) override { brush_ = QColor(c.red, c.green, c.blue); }
    // Points at the screen's resolution, scaled with the figure.
    void set_font(int point_size, bool bold) override {
        // Qt turns points into pixels by the device's dpi, which the scale already covers when the
        // figure grew with it. At double size and 192 dpi, 10 points stay 10 * 2 * 96 / 192 = 10,
        // which is twice the pixels.
        font_.setPointSizeF(point_size * scale_ * kScreenDpi / dpi_);
        font_.setBold(bold);
    }
    void move_to(int x, int y) override { position_ = QPoint(x, y); }
    void line_to(int x, int y) override {
        painter_.setPen(pen_);
        painter_.drawLine(position_, QPoint(x, y));
        // The end point becomes the next start, so successive calls draw a connected line.
        position_ = QPoint(x, y);
    }
    void text_out(int x, int y, const std::string& text) override {
        painter_.setFont(font_);
        // Text is black whatever the pen colour; line_to sets its own pen again before drawing.
        painter_.setPen(Qt::black);
        // The y passed in is the top of the text, but drawText wants the baseline, hence the added
        // ascent. The metrics are taken for the device, so that they follow its dpi rather than
        // the screen's.
        painter_.drawText(QPoint(x, y + QFontMetrics(font_, device_).ascent()),
                          QString::fromStdString(text));
    }
    int text_width(const std::string& text) override {
        return QFontMetrics(font_, device_).horizontalAdvance(QString::fromStdString(text));
    }
    int text_height(const std::string&) override { return QFontMetrics(font_, device_).height(); }
    void fill_rect(int left, int top, int right, int bottom) override {
        // The right and bottom edges are excluded, and an empty or reversed rectangle draws
        // nothing.
        if (right > left && bottom > top)
            painter_.fillRect(QRect(left, top, right - left, bottom - top), brush_);
    }

private:
    QPainter painter_;
    QPaintDevice* device_;
    int width_, height_, dpi_;
    // Must stay declared before pen_, whose initializer reads it.
    double scale_;
    QPen pen_;
    QColor brush_{Qt::white};
    QFont font_;
    QPoint position_;
};

// Without a picture the canvas is given a cleared plot, so a figure is still produced.
void draw_figure(FigureCanvas& canvas, const PlotPicture* picture) {
    if (picture)
        picture->draw(canvas, true);
    else
        clear_plot(canvas);
}

// Compares without regard to case, but lowers only the path's characters, so tail must be given in
// lower case.
bool ends_with(const std::string& path, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != tail[i])
            return false;
    return true;
}

// Takes digits only: no sign, space or empty text. The limit of six characters keeps the value at
// 999999 or less, so the conversion cannot overflow an int. value may be changed even when the
// result is false, which is why callers pass a local.
bool parse_whole(std::string_view text, int lo, int hi, int& value) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value >= lo && value <= hi;
}

}  // namespace

// The extension decides, in any case: "plot.PNG" is PNG. Any other ending, or none, means BMP.
FigureFormat figure_format(const std::string& path) {
    if (ends_with(path, ".png")) return FigureFormat::Png;
    if (ends_with(path, ".svg")) return FigureFormat::Svg;
    if (ends_with(path, ".pdf")) return FigureFormat::Pdf;
    return FigureFormat::Bmp;
}

// Reads "800x600" as width 800 and height 600. The text is split at the first x, so a second one,
// as in "800x600x2", fails the digit check.
bool parse_figure_size(const std::string& text, FigureSize& size) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    if (!parse_whole(std::string_view(text).substr(0, x), 1, kMaxSide, w) ||
        !parse_whole(std::string_view(text).substr(x + 1), 1, kMaxSide, h))
        return false;
    // Written only once both sides are valid, so a rejected text leaves size unchanged.
    size.width = w;
    size.height = h;
    return true;
}

bool parse_figure_dpi(const std::string& text, FigureSize& size) {
    int dpi = 0;
    if (!parse_whole(text, 10, 1200, dpi)) return false;
    size.dpi = dpi;
    return true;
}

void save_figure(const QImageCanvas& page, const PlotPicture* picture, const std::string& path,
                 FigureFormat format, const FigureSize& size) {
    const bool bitmap = format == FigureFormat::Bmp || format == FigureFormat::Png;
    if (bitmap && size.is_default()) {
        page.save(path, format == FigureFormat::Png ? QImageCanvas::Format::Png
                                                   : QImageCanvas::Format::Bmp);
        return;
    }
    // A dpi of 0 means not given and falls back to the screen's 96.
    const int dpi = size.dpi > 0 ? size.dpi : kScreenDpi;
    int width = size.width, height = size.height;
    // A width of 0 means no size was asked for. At 192 dpi both sides come out at twice the page's
    // pixels.
    if (width == 0) {
        // The page's picture at the asked resolution: the same size on paper.
        width = static_cast<int>(std::lround(QImageCanvas::kWidth * double(dpi) / kScreenDpi));
        height = static_cast<int>(std::lround(QImageCanvas::kHeight * double(dpi) / kScreenDpi));
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool encoded = true;
    const char* name = "BMP";
    switch (format) {
        case FigureFormat::Bmp:
        case FigureFormat::Png: {
            name = format == FigureFormat::Png ? "PNG" : "BMP";
            QImage image(width, height, QImage::Format_RGB32);
            // Qt returns a null image when it cannot allocate one of this size.
            if (image.isNull()) throw UserError("Cannot write file " + path + ": the figure is too large");
            image.fill(Qt::white);
            // Image files store dots per metre: 96 dpi becomes 3780.
            const int per_metre = static_cast<int>(std::lround(dpi / 0.0254));
            image.setDotsPerMeterX(per_metre);
            image.setDotsPerMeterY(per_metre);
            {
                // The block ends the painter before the image is encoded.
                FigureCanvas canvas(&image, width, height, dpi, true);
                draw_figure(canvas, picture);
            }
            encoded = image.save(&buffer, name);
            break;
        }
        case FigureFormat::Svg: {
            name = "SVG";
            QSvgGenerator svg;
            svg.setOutputDevice(&buffer);
            svg.setSize(QSize(width, height));
            svg.setViewBox(QRect(0, 0, width, height));
            svg.setResolution(dpi);
            svg.setTitle(QStringLiteral("Tarnwell"));
            svg.setDescription(QStringLiteral("Tarnwell " TARNWELL_VERSION));
            {
                // The generator completes the document when its painter ends, so the canvas must
                // be gone before bytes is read.
                FigureCanvas canvas(&svg, width, height, dpi, true);
                draw_figure(canvas, picture);
            }
            break;
        }
        case FigureFormat::Pdf: {
            name = "PDF";
            QPdfWriter pdf(&buffer);
            pdf.setCreator(QStringLiteral("Tarnwell " TARNWELL_VERSION));
            pdf.setResolution(dpi);
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            // The page is sized in points so that it spans exactly width by height units at this
            // dpi: 1600 at 160 dpi is 720 points. ExactMatch keeps Qt from swapping in a standard
            // paper size that is merely close.
            pdf.setPageSize(QPageSize(QSizeF(width * 72.0 / dpi, height * 72.0 / dpi),
                                      QPageSize::Point, QString(), QPageSize::ExactMatch));
            {
                FigureCanvas canvas(&pdf, width, height, dpi, true);
                draw_figure(canvas, picture);
            }
            break;
        }
    }
    // Only the bitmap formats set encoded; for SVG and PDF, empty output is the sign of failure.
    if (!encoded || bytes.isEmpty())
        throw UserError("Cannot write file " + path + ": no " + name + " encoder");
    write_file_atomically(path, {std::string(bytes.constData(), static_cast<size_t>(bytes.size()))},
                          "");
}

}  // namespace tarnwell
