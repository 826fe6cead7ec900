#include "gui/qimage_canvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cctype>

#include "shell/errors.h"
#include "shell/safe_file.h"

namespace tarnwell {

namespace {

QColor to_qcolor(Color c) {
    return QColor(c.red, c.green, c.blue);
}

QString to_qstring(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

bool QImageCanvas::names_png(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".png";
}

QImageCanvas::QImageCanvas(int width, int height, qreal display_ratio)
    : image_(width, height, QImage::Format_RGB32),
      pen_(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
      brush_(Qt::white),
      // The application's sans-serif face; the plots set only size and boldness.
      font_(QGuiApplication::font()) {
    image_.fill(Qt::white);
    if (display_ratio > 1) {
        display_ = QImage(qRound(width * display_ratio), qRound(height * display_ratio),
                          QImage::Format_RGB32);
        display_.setDevicePixelRatio(display_ratio);
        display_.fill(Qt::white);
    }
}

template <class F>
void QImageCanvas::paint(F paint) {
    std::lock_guard lock(mutex_);
    {
        QPainter p(&image_);
        paint(p);
    }
    if (!display_.isNull()) {
        QPainter p(&display_);
        paint(p);
    }
    changed();
}

QImage QImageCanvas::display_snapshot() const {
    // Shared, not copied: the next drawing call, under the lock, detaches the
    // canvas's own picture, so the view keeps what it was given.
    std::lock_guard lock(mutex_);
    return display_.isNull() ? image_ : display_;
}

QImage QImageCanvas::snapshot() const {
    std::lock_guard lock(mutex_);
    return image_.copy();  // a deep copy: the drawing thread never shares it
}

void QImageCanvas::save(const std::string& path) const {
    save(path, names_png(path) ? Format::Png : Format::Bmp);
}

void QImageCanvas::save(const std::string& path, Format f) const {
    const char* format = f == Format::Png ? "PNG" : "BMP";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool encoded = false;
    {
        std::lock_guard lock(mutex_);
        encoded = image_.save(&buffer, format);
    }
    if (!encoded) throw UserError("Cannot write file " + path + ": no " + format + " encoder");
    write_file_atomically(path, {std::string(bytes.constData(), static_cast<size_t>(bytes.size()))},
                          "");
}

void QImageCanvas::set_pen_color(Color c) {
    pen_.setColor(to_qcolor(c));
}

void QImageCanvas::set_pen_style(PenStyle s) {
    pen_.setStyle(s == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
}

void QImageCanvas::set_pen_width(int w) {
    pen_.setWidth(w);
}

void QImageCanvas::set_brush_color(Color c) {
    brush_ = to_qcolor(c);
}

void QImageCanvas::set_font(int point_size, bool bold) {
    font_.setPointSize(point_size);
    font_.setBold(bold);
}

void QImageCanvas::move_to(int x, int y) {
    position_ = QPoint(x, y);
}

void QImageCanvas::line_to(int x, int y) {
    const QPoint to(x, y);
    paint([&](QPainter& p) {
        p.setPen(pen_);
        p.drawLine(position_, to);
    });
    position_ = to;
}

void QImageCanvas::text_out(int x, int y, const std::string& text) {
    // Placed by the picture's metrics, so the display copy matches it.
    const QPoint at(x, y + QFontMetrics(font_, &image_).ascent());
    const QString shown = to_qstring(text);
    paint([&](QPainter& p) {
        p.setFont(font_);
        p.setPen(Qt::black);
        p.drawText(at, shown);
    });
}

int QImageCanvas::text_width(const std::string& text) {
    return QFontMetrics(font_, &image_).horizontalAdvance(to_qstring(text));
}

int QImageCanvas::text_height(const std::string&) {
    return QFontMetrics(font_, &image_).height();
}

void QImageCanvas::fill_rect(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return;
    const QRect area(left, top, right - left, bottom - top);
    paint([&](QPainter& p) { p.fillRect(area, brush_); });
}

}  // namespace tarnwell
