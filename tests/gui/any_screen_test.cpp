// The windows on a given screen: TARNWELL_TEST_SCREEN="WIDTHxHEIGHT@SCALE"
// (default 1600x1000 at 200 %) sets the offscreen platform's screen and
// QT_SCALE_FACTOR before the application starts.
#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/app_windows.h"
#include "gui/control_panel.h"
#include "gui/fresh_settings.h"
#include "gui/main_window.h"
#include "gui/plot_view.h"
#include "gui/qimage_canvas.h"
#include "jobs/workspace.h"

using namespace tarnwell;

namespace {

// isVisible() stays true for a widget that its parent has clipped away entirely, so the visible
// region must also be non-empty. The rectangle is mapped to global coordinates because the
// screen's geometry is global as well.
bool shown_within(QWidget* w, const QRect& screen) {
    if (!w->isVisible() || w->visibleRegion().isEmpty()) return false;
    const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
    return screen.contains(global);
}

}  // namespace

class AnyScreenTest : public QObject {
    Q_OBJECT

  private slots:
    void panel_and_main_window_fit_the_screen() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        ControlPanel& panel = w.control_panel();
        MainWindow& main = w.main_window();
        // The frames are measured only once the panel is exposed; before that the window has not
        // been laid out and placed on its screen.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QRect area = panel.screen()->availableGeometry();
        qInfo() << "screen" << area << "ratio" << panel.devicePixelRatioF() << "panel"
                << panel.frameGeometry() << "main" << main.frameGeometry();

        QVERIFY(area.contains(panel.frameGeometry()));
        QVERIFY(area.contains(main.frameGeometry()));
        // Go, Cancel and every progress bar in sight, on every page.
        for (int p = 0; p < panel.pages()->count(); ++p) {
            panel.pages()->setCurrentIndex(p);
            // Lets the page just switched to be laid out before widget positions are mapped.
            QCoreApplication::processEvents();
            for (QWidget* b : {static_cast<QWidget*>(panel.go_button()),
                               static_cast<QWidget*>(panel.cancel_button())})
                QVERIFY2(shown_within(b, area), qPrintable(panel.pages()->tabText(p)));
            // findChildren reaches the bars of the whole panel, whichever page is current, and
            // shown_within fails for a hidden widget. So every bar has to stay in view on every
            // page.
            for (QProgressBar* bar : panel.findChildren<QProgressBar*>())
                QVERIFY(shown_within(bar, area));
        }
        // Side by side where the screen is wide enough for both.
        if (area.width() >= panel.frameGeometry().width() + MainWindow::kWidth + 20)
            QVERIFY(!panel.frameGeometry().intersects(main.frameGeometry()));
        // The panel grows and shrinks with its window.
        const QSize was = panel.size();
        // A minimum size above the reduced one would make the comparison below fail.
        panel.resize(was - QSize(40, 40));
        QTRY_COMPARE(panel.size(), was - QSize(40, 40));
    }

    void plots_drawn_at_the_screens_ratio_saved_at_their_size() {
        Workspace ws;
        AppWindows w(ws);
        w.show();
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        PlotView* view = w.control_panel().histogram_view();
        view->sample();
        QCOMPARE(view->picture().devicePixelRatio(), ratio);
        // The picture is held in device pixels: at ratio 2 it is 1598 by 902, while the widget
        // keeps 799 by 451 in logical pixels.
        QCOMPARE(view->picture().size(), QSize(qRound(799 * ratio), qRound(451 * ratio)));
        QCOMPARE(view->size(), QSize(799, 451));
        QTemporaryDir dir;
        // The saved file must not depend on the screen's ratio, so it is expected at 799 by 451 at
        // any scale.
        w.histogram_image().save(dir.filePath("h.png").toStdString());
        QCOMPARE(QImage(dir.filePath("h.png")).size(), QSize(799, 451));
    }
};

int main(int argc, char** argv) {
    QByteArray screen = qgetenv("TARNWELL_TEST_SCREEN");
    if (screen.isEmpty()) screen = "1600x1000@2";
    // In "1600x1000@2" the x is at 4 and the @ at 9, so the width is the 4 characters before the
    // x, the height the 9 - 4 - 1 = 4 between the two, and the scale the rest. The scale is a
    // factor, 2 and not 200.
    const int x = static_cast<int>(screen.indexOf('x')), at = static_cast<int>(screen.indexOf('@'));
    const QByteArray width = screen.left(x), height = screen.mid(x + 1, at - x - 1),
                     scale = screen.mid(at + 1);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return 2;
    f.write("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " + width +
            ", \"height\": " + height + ", \"logicalDpi\": 96}]}");
    // Flushes the buffered text, since the platform plugin reads the file while the application is
    // being constructed.
    f.close();
    // Both variables are read when QApplication is constructed, so they must be set above it. The
    // temporary folder lives until main returns and keeps the configuration in place.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", scale);
    QApplication app(argc, argv);
    AnyScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "any_screen_test.moc"
