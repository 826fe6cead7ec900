#include "app/window_main.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/qt_messages.h"
#include "gui/app_windows.h"
#include "gui/control_panel.h"
#include "gui/dialogs.h"
#include "jobs/workspace.h"
#include "shell/memory_settings.h"

namespace {

constexpr const char* kNoDisplay =
    "tarnwell: cannot open the window: no display is available.\n"
    "To run a script without any window: tarnwell --batch SCRIPT (see tarnwell --help).\n";

bool have_display() {
    // A platform named by the user (offscreen, wayland, ...) is taken as it is.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// A display that is named but cannot be reached ends Qt's start-up with a
// fatal message; say what to do instead of aborting. The runtime directory
// note is dropped, as in batch mode.
QtMessageHandler qt_default_handler = nullptr;
void window_qt_messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (is_runtime_dir_note(text)) return;
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n%s", qPrintable(text), kNoDisplay);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (qt_default_handler) qt_default_handler(type, context, text);
}

class QuitAfterPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int run_window(int argc, char** argv) {
    if (!have_display()) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    qt_default_handler = qInstallMessageHandler(window_qt_messages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwell"));
    qInstallMessageHandler(qt_default_handler);

    // The settings file is checked before any window exists; a well-formed one
    // sets the limits it names, and the System boxes show them.
    const tarnwell::MemoryLimits limits =
        tarnwell::check_memory_settings([](const std::string& message) {
            tarnwell::show_warning_box(nullptr, QString::fromStdString(message));
        });
    tarnwell::Workspace ws;
    ws.set_limits(limits);

    tarnwell::AppWindows windows(ws);
    windows.show();
    // For timing the start-up: quit once the control panel, the last window
    // shown, has been painted.
    QuitAfterPaint quit_after_paint;
    if (qEnvironmentVariableIsSet("TARNWELL_QUIT_AFTER_START"))
        windows.control_panel().installEventFilter(&quit_after_paint);
    return app.exec();
}
