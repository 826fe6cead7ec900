// Plot pictures saved as figures: BMP and PNG, and SVG and PDF through Qt's
// SVG generator and PDF writer, chosen by the file's extension. Without a
// size or resolution a BMP or PNG is the plot page's own picture, byte for
// byte; anything else is the picture drawn again on the figure's canvas.
#pragma once
#include <string>

namespace tarnwell {

class PlotPicture;
class QImageCanvas;

enum class FigureFormat { Bmp, Png, Svg, Pdf };

// By the name's extension, in any case: .png, .svg, .pdf; BMP otherwise.
FigureFormat figure_format(const std::string& path);

struct FigureSize {
    int width = 0, height = 0;  // pixels; 0: the page's 799 x 451, scaled by dpi
    int dpi = 0;                // 0: 96, the screen's
    bool is_default() const { return width == 0 && height == 0 && dpi == 0; }
};

// "WxH" (a whole number of 1 to 10000 each side); false for anything else.
bool parse_figure_size(const std::string& text, FigureSize& size);
// A whole number of 10 to 1200; false for anything else.
bool parse_figure_dpi(const std::string& text, FigureSize& size);

// Writes the figure through a temporary file, so a failed save keeps the old
// file. picture may be null (nothing drawn yet): a vector figure is then the
// blank page. Throws UserError "Cannot write file <path>: <reason>".
void save_figure(const QImageCanvas& page, const PlotPicture* picture, const std::string& path,
                 FigureFormat format, const FigureSize& size);

}  // namespace tarnwell
