#include "gui/app_windows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaObject>
#include <QScreen>
#include <QThread>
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
#include "plots/plot_area.h"
#include "shell/workspace.h"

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
    auto coverage = std::make_unique<QImageCanvas>();
    auto histogram = std::make_unique<QImageCanvas>();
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
    main_->resize(MainWindow::kWidth, MainWindow::kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), main_->size());
        frame.moveCenter(screen->availableGeometry().center());
        main_->move(frame.topLeft());
    }
    main_->show();
    grid_->show();
    memo_->show();
    main_->tile_panels();
    panel_->show();
}

}  // namespace tarnwell
