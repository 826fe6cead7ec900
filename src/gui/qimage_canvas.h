// A plot image as a QImage painted with QPainter, for the window and for
// batch mode. Text needs a QGuiApplication (the offscreen platform will do).
// A job paints on its own thread while the window shows the picture: every
// drawing call holds the canvas's lock and counts a change, and the window
// copies the picture under the same lock when the count has moved.
#pragma once
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "plots/canvas.h"

namespace tarnwell {

class QImageCanvas : public Canvas {
  public:
    // The client area of a plot page.
    static constexpr int kWidth = 799;
    static constexpr int kHeight = 451;

    // display_ratio > 1 also paints a copy at the screen's device pixel
    // ratio, for a sharp view; the picture itself keeps its pixel size.
    explicit QImageCanvas(int width = kWidth, int height = kHeight, qreal display_ratio = 1);

    // The picture itself, for the thread that draws (or when nothing draws).
    const QImage& image() const { return image_; }
    // A copy of the picture, safe while another thread draws.
    QImage snapshot() const;
    // The same at the display ratio, to be shown (the picture itself at 1),
    // sharing its pixels until the canvas is drawn on again.
    QImage display_snapshot() const;
    // Moves on every drawing call; readable from any thread.
    uint64_t changes() const { return changes_.load(std::memory_order_acquire); }

    enum class Format { Bmp, Png };
    // PNG when the name ends in ".png" (any case), BMP otherwise; written
    // through a temporary file, so a failed save keeps the old file. Throws
    // UserError "Cannot write file <path>: <reason>".
    void save(const std::string& path) const;
    void save(const std::string& path, Format format) const;
    static bool names_png(const std::string& path);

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
    void changed() { changes_.fetch_add(1, std::memory_order_release); }
    // Calls paint with a painter on the picture, then on the display copy.
    template <class F>
    void paint(F paint);

    mutable std::mutex mutex_;  // guards image_ against a copy while drawing
    std::atomic<uint64_t> changes_{0};
    QImage image_;
    QImage display_;  // null at ratio 1
    QPen pen_;
    QColor brush_;
    QFont font_;
    QPoint position_;
};

}  // namespace tarnwell
