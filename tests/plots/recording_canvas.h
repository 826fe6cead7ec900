// A canvas that records what is drawn, with text metrics fixed so tests can
// check exact pixel positions: each character is half the point size wide
// (one more when bold), and a line of text is the point size plus 7 high.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "plots/canvas.h"

namespace tarnwell {

// Stores one line_to call together with the pen settings in force at that moment. The end points
// keep their drawing direction, so a line from (0,0) to (5,0) does not equal the same line drawn
// from (5,0) to (0,0).
struct RecordedLine {
    int x0, y0, x1, y1;
    Color color;
    PenStyle style;
    int width;
    bool operator==(const RecordedLine&) const = default;
};

struct RecordedText {
    int x, y;
    std::string text;
    int size;
    bool bold;
    bool operator==(const RecordedText&) const = default;
};

struct RecordedFill {
    int left, top, right, bottom;
    Color color;
    bool operator==(const RecordedFill&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const RecordedLine& l) {
    // The color channels are cast to int so that they print as numbers, even where the channel
    // type is a character type.
    return os << "(" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ") rgb "
              << int(l.color.red) << "," << int(l.color.green) << "," << int(l.color.blue)
              << (l.style == PenStyle::Dot ? " dot" : " solid") << " w" << l.width;
}
inline std::ostream& operator<<(std::ostream& os, const RecordedText& t) {
    return os << "\"" << t.text << "\" at (" << t.x << "," << t.y << ") size " << t.size
              << (t.bold ? " bold" : "");
}

class RecordingCanvas : public Canvas {
  public:
    explicit RecordingCanvas(int width = 799, int height = 451) : width_(width), height_(height) {}

    int width() const override { return width_; }
    int height() const override { return height_; }
    void set_pen_color(Color c) override { color_ = c; }
    void set_pen_style(PenStyle s) override { style_ = s; }
    void set_pen_width(int w) override { pen_width_ = w; }
    void set_brush_color(Color c) override { brush_ = c; }
    void set_font(int point_size, bool bold) override {
        size_ = point_size;
        bold_ = bold;
    }
    void move_to(int x, int y) override {
        x_ = x;
        y_ = y;
        ++moves;
    }
    // The line starts at the current position and its end becomes the new one, so move_to(0,0),
    // line_to(5,0), line_to(5,9) records (0,0)-(5,0) and then (5,0)-(5,9).
    void line_to(int x, int y) override {
        lines.push_back({x_, y_, x, y, color_, style_, pen_width_});
        x_ = x;
        y_ = y;
    }
    void text_out(int x, int y, const std::string& text) override {
        texts.push_back({x, y, text, size_, bold_});
    }
    int text_width(const std::string& text) override {
        // Halving is done in integers: at size 9, "abc" is 3 * 4 = 12 wide, or 15 in bold. The
        // length counts bytes, so a multi-byte character takes more than one cell.
        return static_cast<int>(text.size()) * (size_ / 2 + (bold_ ? 1 : 0));
    }
    int text_height(const std::string&) override { return size_ + 7; }
    void fill_rect(int left, int top, int right, int bottom) override {
        fills.push_back({left, top, right, bottom, brush_});
    }

    // The first recorded text with this content; nullptr when there is none.
    const RecordedText* find_text(const std::string& text) const {
        // The result points into texts, so a later text_out may reallocate the vector and leave it
        // dangling.
        for (const auto& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }

    std::vector<RecordedLine> lines;
    std::vector<RecordedText> texts;
    std::vector<RecordedFill> fills;
    // Counts move_to calls; line_to also shifts the position but leaves this alone.
    int moves = 0;

  private:
    int width_, height_;
    Color color_ = kBlack, brush_ = kWhite;
    PenStyle style_ = PenStyle::Solid;
    int pen_width_ = 1, size_ = 8, x_ = 0, y_ = 0;
    bool bold_ = false;
};

}  // namespace tarnwell
