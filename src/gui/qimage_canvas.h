// A plot image as a QImage painted with QPainter, for the window and for
// batch mode. Text needs a QGuiApplication (the offscreen platform will do).
#pragma once
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <string>

#include "plots/canvas.h"

namespace tarnwell {

class QImageCanvas : public Canvas {
  public:
    // The client area of a plot page.
    static constexpr int kWidth = 799;
    static constexpr int kHeight = 451;

    explicit QImageCanvas(int width = kWidth, int height = kHeight);

    const QImage& image() const { return image_; }
    // PNG when the name ends in ".png" (any case), BMP otherwise; written
    // through a temporary file, so a failed save keeps the old file. Throws
    // EInvalidInt "Cannot write file <path>: <reason>".
    void save(const std::string& path) const;

    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    void set_pen_color(Color c) override;
    void set_pen_style(PenStyle s) override;
    void set_pen_width(int w) override;
    void set_brush_color(Color c) override;
    void set_font(int point_size, bool bold) override;
    void move_to(int x, int y) override;
    void line_to(int x, int y) override;
    void text_out(int x, int y, const std::string& text) override;
    int text_width(const std::string& text) override;
    int text_height(const std::string& text) override;
    void fill_rect(int left, int top, int right, int bottom) override;

  private:
    QImage image_;
    QPen pen_;
    QColor brush_;
    QFont font_;
    QPoint position_;
};

}  // namespace tarnwell
