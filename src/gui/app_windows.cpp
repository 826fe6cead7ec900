#include "gui/app_windows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaObject>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "gui/about_box.h"
#include "gui/control_panel.h"
#include "gui/job_runner.h"
#include "gui/main_window.h"
#include "gui/model_bridge.h"
#include "gui/output_windows.h"
#include "gui/qimage_canvas.h"
#include "gui/window_settings.h"
#include "jobs/workspace.h"
#include "plots/plot_area.h"

namespace tarnwell {

namespace {
// Boxes belong to the UI thread; a job that asks from its own thread waits
// for the answer there.
template <class R, class F>
R on_ui_thread(QObject* context, F f) {
    if (QThread::currentThread() == context->thread()) return f();
    R result{};
    QMetaObject::invokeMethod(
        context, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}
}  // namespace

AppWindows::AppWindows(Workspace& ws)
    : ws_(ws), bridge_(std::make_unique<ModelBridge>(ws)), runner_(std::make_unique<JobRunner>()) {
    QApplication::setWindowIcon(QIcon(family_picture()));
    main_ = std::make_unique<MainWindow>(*bridge_, *runner_, choose_file);
    about_ = new AboutBox(main_.get());
    panel_ = std::make_unique<ControlPanel>(*bridge_, *runner_, choose_file);
    grid_ = new OutputGridWindow(*bridge_);
    memo_ = new OutputMemoWindow(*bridge_);
    main_->attach_about_box(about_);
    main_->attach_control_panel(panel_.get());
    main_->add_output_grid(grid_);
    main_->add_output_memo(memo_);
    QObject::connect(panel_.get(), &ControlPanel::showMainFormRequested, main_.get(), [this] {
        main_->show();
        main_->raise();
        main_->activateWindow();
    });

    // The plot pictures, blank as at every start: coverage first, then histogram.
    // Drawn at the screen's pixel ratio as well, so they show sharp when scaled.
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1;
    auto coverage =
        std::make_unique<QImageCanvas>(QImageCanvas::kWidth, QImageCanvas::kHeight, ratio);
    auto histogram =
        std::make_unique<QImageCanvas>(QImageCanvas::kWidth, QImageCanvas::kHeight, ratio);
    coverage_ = coverage.get();
    histogram_ = histogram.get();
    ws_.coverage_image = std::move(coverage);
    ws_.histogram_image = std::move(histogram);
    clear_plot(*ws_.coverage_image);
    clear_plot(*ws_.histogram_image);
    panel_->attach_plot_images(*histogram_, *coverage_);

    MainWindow* main = main_.get();
    ControlPanel* panel = panel_.get();
    ws_.confirm = [panel](const std::string& question) {
        return on_ui_thread<bool>(
            panel, [&] { return ask_yes_no(panel, QString::fromStdString(question)); });
    };
    ws_.warn = [main](const std::string& message) {
        on_ui_thread<bool>(main, [&] {
            show_warning_box(main, QString::fromStdString(message));
            return true;
        });
    };
}

AppWindows::~AppWindows() {
    // A job still running would write to windows that are going away.
    // A job still running would write to windows that are going away. A
    // request made before the job's Go has cleared old requests would be
    // forgotten, so it is repeated until the job has stopped.
    while (runner_->running()) {
        ws_.request_cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    runner_->wait();
    ws_.confirm = nullptr;
    ws_.warn = nullptr;
    panel_.reset();
    main_.reset();
}

void AppWindows::show() {
    // Where the user left them last time, else placed on the screen.
    const QByteArray main_geometry = window_settings::geometry(QStringLiteral("main"));
    const QByteArray panel_geometry = window_settings::geometry(QStringLiteral("panel"));
    const bool restored = !main_geometry.isEmpty() && !panel_geometry.isEmpty() &&
                          main_->restoreGeometry(main_geometry) &&
                          panel_->restoreGeometry(panel_geometry);
    if (restored) main_->restoreState(window_settings::geometry(QStringLiteral("main_state")));
    // Placed before they are shown, so a window manager takes the places as
    // the program's; again once shown, with their frames known; and once
    // more when the window manager has framed them.
    if (!restored) place_windows();
    main_->show();
    grid_->show();
    memo_->show();
    panel_->show();
    if (!restored) {
        place_windows();
        QTimer::singleShot(kReplaceMs, main_.get(), [this] {
            place_windows();
            main_->tile_panels();
        });
    }
    main_->tile_panels();
}

// The panel at its own size where the screen has room, else as large as the
// screen lets it be; the main window beside it, filling the rest of the width
// up to a reading size. The two overlap only on a screen too narrow for both.
void AppWindows::place_windows() {
    QScreen* screen = main_->screen() ? main_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const auto frame_of = [](QWidget* w) {
        const QRect f = w->frameGeometry(), g = w->geometry();
        return QSize(f.width() - g.width(), f.height() - g.height());
    };
    const QSize panel_frame = frame_of(panel_.get()), main_frame = frame_of(main_.get());
    const QSize panel_room = area.size() - panel_frame;
    const QSize panel_size(
        std::max(std::min(ControlPanel::kClientWidth, panel_room.width()),
                 std::min(panel_->minimumSizeHint().width(), panel_room.width())),
        std::max(std::min(ControlPanel::kClientHeight, panel_room.height()),
                 std::min(panel_->minimumSizeHint().height(), panel_room.height())));
    panel_->resize(panel_size);

    const int panel_width = panel_size.width() + panel_frame.width();
    const int beside = area.width() - panel_width - main_frame.width();
    const int main_width = std::clamp(beside, MainWindow::kWidth, kUsefulMainWidth);
    const int main_height = std::clamp(area.height() - main_frame.height(), MainWindow::kHeight,
                                       std::max(MainWindow::kHeight, panel_size.height()));
    main_->resize(std::min(main_width, area.width() - main_frame.width()),
                  std::min(main_height, area.height() - main_frame.height()));
    const int total = main_->width() + main_frame.width() + panel_width;
    const int left = area.left() + std::max(0, (area.width() - total) / 2);
    main_->move(left, area.top());
    panel_->move(
        std::min(left + main_->width() + main_frame.width(), area.right() + 1 - panel_width),
        area.top());
}

}  // namespace tarnwell
