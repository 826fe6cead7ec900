// A plot page's picture: shows its canvas at 1:1 and offers the popup menu
// "Copy bitmap to clipboard" / "Save bitmap to file". The canvas is drawn by
// jobs on their own thread; the view copies it when its change count moved.
#pragma once
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "gui/dialogs.h"

class QMenu;

namespace tarnwell {

class PictureSlot;
class QImageCanvas;

class PlotView : public QWidget {
    Q_OBJECT

  public:
    // picture, when given, is what the canvas shows, drawn again for SVG and PDF.
    PlotView(QImageCanvas& canvas, const FileChooser& choose_file,
             const PictureSlot* picture = nullptr, QWidget* parent = nullptr);

    QImageCanvas& canvas() const { return canvas_; }
    QMenu* popup_menu() const { return menu_; }
    // What the view shows now.
    const QImage& picture() const { return picture_; }

    // Takes a new copy of the canvas if anything was drawn since the last one.
    void sample();

    // The popup menu's commands.
    void copy_bitmap();
    void save_bitmap();

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QImageCanvas& canvas_;
    const FileChooser& choose_file_;
    const PictureSlot* picture_slot_ = nullptr;
    QMenu* menu_ = nullptr;
    QImage picture_;
    uint64_t shown_changes_ = 0;
    bool sampled_ = false;
};

}  // namespace tarnwell
