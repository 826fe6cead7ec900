// The drawing surface of a plot image. The core draws through it; the window
// and batch mode hand it a QImage, tests a recorder with fixed text metrics.
#pragma once
#include <cstdint>
#include <string>

namespace tarnwell {

struct Color {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Color&) const = default;
};
inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlue{0, 0, 255};
inline constexpr Color kMagenta{255, 0, 255};
inline constexpr Color kRed{255, 0, 0};

enum class PenStyle { Solid, Dot };

class Canvas {
public:
    virtual ~Canvas() = default;
    // The drawing area (clip rectangle) in pixels; (0, 0) is the top-left corner.
    virtual int width() const = 0;
    virtual int height() const = 0;

    virtual void set_pen_color(Color c) = 0;
    virtual void set_pen_style(PenStyle s) = 0;
    virtual void set_pen_width(int w) = 0;
    virtual void set_brush_color(Color c) = 0;
    // Point size and boldness; the face stays the canvas's default sans-serif.
    virtual void set_font(int point_size, bool bold) = 0;

    virtual void move_to(int x, int y) = 0;
    virtual void line_to(int x, int y) = 0;
    // Text with its top-left corner at (x, y), in the current font.
    virtual void text_out(int x, int y, const std::string& text) = 0;
    virtual int text_width(const std::string& text) = 0;
    virtual int text_height(const std::string& text) = 0;
    // Fills the rectangle [left, right) x [top, bottom) with the brush.
    virtual void fill_rect(int left, int top, int right, int bottom) = 0;
};

}  // namespace tarnwell
