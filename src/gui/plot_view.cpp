#include "gui/plot_view.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <exception>

#include "gui/figure.h"
#include "gui/qimage_canvas.h"
#include "plots/plot_picture.h"

namespace tarnwell {

namespace {
// PNG, SVG and PDF are offered beside the BMP of the original dialog.
const QString kBitmapFilter = QStringLiteral(
    "Bit Map (*.bmp);;PNG Image (*.png);;SVG Drawing (*.svg);;PDF Document (*.pdf);;All (*)");
constexpr int kPngFilter = 1;
constexpr int kSvgFilter = 2;
constexpr int kPdfFilter = 3;
}  // namespace

PlotView::PlotView(QImageCanvas& canvas, const FileChooser& choose_file,
                   const PictureSlot* picture, QWidget* parent)
    : QWidget(parent), canvas_(canvas), choose_file_(choose_file), picture_slot_(picture) {
    setFixedSize(canvas_.width(), canvas_.height());
    setContextMenuPolicy(Qt::DefaultContextMenu);
    menu_ = new QMenu(this);
    connect(menu_->addAction(QStringLiteral("Copy bitmap to clipboard")), &QAction::triggered, this,
            &PlotView::copy_bitmap);
    connect(menu_->addAction(QStringLiteral("Save bitmap to file")), &QAction::triggered, this,
            &PlotView::save_bitmap);
    sample();
}

void PlotView::sample() {
    const uint64_t changes = canvas_.changes();
    if (sampled_ && changes == shown_changes_) return;
    // The count is read first: a drawing call after it moves it again, so the
    // next sample takes the picture once more.
    shown_changes_ = changes;
    sampled_ = true;
    picture_ = canvas_.display_snapshot();
    update();
}

void PlotView::copy_bitmap() {
    QGuiApplication::clipboard()->setImage(canvas_.snapshot());
}

void PlotView::save_bitmap() {
    int chosen = 0;
    FileDialogSpec spec;
    spec.save = true;
    spec.title = QStringLiteral("Save bitmap to file");
    spec.filter = kBitmapFilter;
    spec.default_suffix = QStringLiteral("bmp");
    spec.suffix_follows_filter = true;
    spec.chosen_filter = &chosen;
    const QString path = ask_file(choose_file_, this, spec);
    if (path.isEmpty()) return;
    const std::string file = path.toStdString();
    // BMP whatever the name says, unless the user asked for another format.
    FigureFormat format = figure_format(file);
    if (chosen == kPngFilter) format = FigureFormat::Png;
    if (chosen == kSvgFilter) format = FigureFormat::Svg;
    if (chosen == kPdfFilter) format = FigureFormat::Pdf;
    run_command(this, [&] {
        const std::shared_ptr<const PlotPicture> picture =
            picture_slot_ ? picture_slot_->get() : nullptr;
        save_figure(canvas_, picture.get(), file, format, FigureSize{});
    });
}

QSize PlotView::sizeHint() const {
    return {canvas_.width(), canvas_.height()};
}

void PlotView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

void PlotView::contextMenuEvent(QContextMenuEvent* event) {
    menu_->popup(event->globalPos());
}

void PlotView::showEvent(QShowEvent* event) {
    sample();
    QWidget::showEvent(event);
}

}  // namespace tarnwell
