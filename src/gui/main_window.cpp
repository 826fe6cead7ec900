/*
 * Builds the main window with its menus and carries out their commands on the workspace that the
 * bridge holds. A file command asks for a path, stops if it is empty, and otherwise hands the work
 * to functions outside this class, the saves and exports through run_command. While the runner is
 * busy, the actions in job_locked_ are disabled, since a running job reads the same workspace.
 * Closing during a job takes two passes: the first asks for the job's cancellation and refuses to
 * close, and the runner's finished signal then closes the window again.
 */
#include "gui/main_window.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <exception>

#include "charts/chart_files.h"
#include "gui/about_box.h"
#include "gui/chart_opening.h"
#include "gui/control_panel.h"
#include "gui/grid_view.h"
#include "gui/help_window.h"
#include "gui/job_runner.h"
#include "gui/model_bridge.h"
#include "gui/output_windows.h"
#include "gui/window_settings.h"
#include "jobs/result_export.h"
#include "jobs/workspace.h"
#include "script/option_script.h"
#include "shell/errors.h"
#include "shell/output_files.h"
#include "shell/safe_file.h"

namespace tarnwell {

namespace {

void centre_on_screen(QWidget* w) {
    // A widget without a screen of its own goes to the primary one; with no screen at all it stays
    // where it is.
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

}  // namespace

MainWindow::MainWindow(ModelBridge& bridge, JobRunner& runner, const FileChooser& choose_file,
                       QWidget* parent)
    : QMainWindow(parent),
      bridge_(bridge),
      runner_(runner),
      choose_file_(choose_file),
      mdi_(new QMdiArea) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tarnwell"));
    mdi_->setFrameShape(QFrame::NoFrame);
    setCentralWidget(mdi_);
    build_menu();
    resize(kWidth, kHeight);
    connect(&runner_, &JobRunner::busyChanged, this, &MainWindow::set_busy);
    // The title follows the option itself, so code that changes the chart's title in the panel
    // need not know this window.
    connect(&bridge_, &ModelBridge::optionChanged, this, [this](Opt id) {
        if (id == Opt::GenotypeGridTitle)
            show_chart_title(QString::fromStdString(ws().panel.text(id)));
    });
    // Runs only between a confirmed quit and the end of the job; closeEvent starts it.
    cancel_until_idle_ = new QTimer(this);
    cancel_until_idle_->setInterval(50);
    connect(cancel_until_idle_, &QTimer::timeout, this, [this] { ws().request_cancel(); });
    // The runner clears its busy flag before it emits finished, so this close() takes the path in
    // closeEvent that saves the geometry and quits.
    connect(&runner_, &JobRunner::finished, this, [this] {
        cancel_until_idle_->stop();
        if (close_when_idle_) close();
    });
}

MainWindow::~MainWindow() = default;

Workspace& MainWindow::ws() const {
    return bridge_.workspace();
}

// Actions put into job_locked_ are switched off by set_busy while a job runs. A new command that
// changes or reads the job's data belongs there too; the others, such as Help and Exit, stay
// usable.
void MainWindow::build_menu() {
    auto add = [this](QMenu* menu, const char* text, auto slot, QKeySequence keys = {}) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        connect(a, &QAction::triggered, this, slot);
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            // Also while the control panel or the help has the focus.
            a->setShortcutContext(Qt::ApplicationShortcut);
        }
        return a;
    };
    // "..." where a dialog follows; one accelerator letter per item of a menu.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    job_locked_ << add(file, "&Open...", &MainWindow::open_genotype_chart, QKeySequence::Open);
    // An addition: GENEPOP files and delimited tables into the Genotype Chart.
    job_locked_ << add(file, "&Import...", &MainWindow::import_genotypes);
    recent_ = file->addMenu(QStringLiteral("&Recent Files"));
    // The list is built anew each time the menu opens, so it needs no updating when a file is
    // opened.
    connect(recent_, &QMenu::aboutToShow, this, &MainWindow::fill_recent_menu);
    job_locked_ << add(file, "Save &Genotype Chart...", &MainWindow::save_genotype_chart,
                       QKeySequence::Save);
    job_locked_ << add(file, "Save O&utput Grid...", &MainWindow::save_output_grid);
    job_locked_ << add(file, "Save Output &Memo...", &MainWindow::save_output_memo);
    // An addition: the last estimated partition as CSV.
    job_locked_ << add(file, "E&xport Partition...", &MainWindow::export_partition);
    // Additions too: the last job's distance tables, coverage curves and families' support.
    job_locked_ << add(file, "Export &Distances...", &MainWindow::export_distances);
    job_locked_ << add(file, "Export &Coverage...", &MainWindow::export_coverage);
    job_locked_ << add(file, "Export Su&pport...", &MainWindow::export_support);
    file->addSeparator();
    // The panel's options as a script of option commands, and back.
    job_locked_ << add(file, "Sa&ve Options...", &MainWindow::save_options);
    job_locked_ << add(file, "&Load Options...", &MainWindow::load_options);
    file->addSeparator();
    // Goes through close(), so that closeEvent can ask about a running job and save the geometry.
    add(file, "&Exit Application", &QWidget::close, QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    const char* names[] = {"Cu&t", "&Copy", "&Paste"};
    const QKeySequence keys[] = {QKeySequence(Qt::CTRL | Qt::Key_X),
                                 QKeySequence(Qt::CTRL | Qt::Key_C),
                                 QKeySequence(Qt::CTRL | Qt::Key_V)};
    // The index i is the command number that clipboard_command expects: 0 cut, 1 copy, 2 paste.
    // The order of names and keys must match it.
    for (int i = 0; i < 3; ++i) {
        QAction* a = edit->addAction(QString::fromUtf8(names[i]));
        a->setShortcut(keys[i]);
        connect(a, &QAction::triggered, this, [this, i] { clipboard_command(i); });
    }
    edit->addSeparator();
    add(edit, "&Find in Memo...", &MainWindow::find_in_memo);
    job_locked_ << add(edit, "C&lear Memo", &MainWindow::clear_memo);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    add(view, "&Control Panel", &MainWindow::show_control_panel);
    add(view, "&Tile Panels", &MainWindow::tile_panels);
    add(view, "Ca&scade Panels ", &MainWindow::cascade_panels);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, "&Help", &MainWindow::show_help, QKeySequence(Qt::Key_F1));
    add(help, "&Last Run", &MainWindow::show_last_run);
    help->addSeparator();
    add(help, "&About ...", &MainWindow::show_about);
}

void MainWindow::show_chart_title(const QString& title) {
    // The title bar names the open chart.
    const QString name = QFileInfo(title).fileName();
    // Only the file name is shown: "data/a.dat" gives "a.dat - Tarnwell", and an empty title gives
    // the program's name alone.
    setWindowTitle(name.isEmpty() ? QStringLiteral("Tarnwell")
                                  : name + QStringLiteral(" - Tarnwell"));
}

void MainWindow::add_output_grid(OutputGridWindow* grid) {
    // Kept for tile_panels, which does nothing until both output windows have been added.
    grid_ = grid;
    mdi_->addSubWindow(grid);
}

void MainWindow::add_output_memo(OutputMemoWindow* memo) {
    memo_ = memo;
    mdi_->addSubWindow(memo);
}

QString MainWindow::ask_file(const FileDialogSpec& spec) {
    // The qualified name is needed: inside the class a plain ask_file would find this member and
    // not the free function. The same holds for the save and export functions below.
    return tarnwell::ask_file(choose_file_, this, spec);
}

void MainWindow::open_genotype_chart() {
    FileDialogSpec spec;
    // Open and Import use the same folder key.
    spec.title = QStringLiteral("Open");
    spec.folder_key = QStringLiteral("chart");
    const QString path = ask_file(spec);
    if (!path.isEmpty()) open_genotype_file(ws(), this, path);
}

void MainWindow::import_genotypes() {
    FileDialogSpec spec;
    spec.title = QStringLiteral("Import");
    spec.filter = kImportFilter;
    spec.folder_key = QStringLiteral("chart");
    const QString path = ask_file(spec);
    // What the file holds says GENEPOP or table, whatever filter was left on.
    if (!path.isEmpty()) import_genotype_file(ws(), this, path);
}

void MainWindow::open_recent_file(const QString& path) {
    // The recent entries are not in job_locked_, and a job may start after the menu was filled, so
    // the runner is asked again at the click.
    if (runner_.busy()) return;
    open_genotype_file(ws(), this, path);
}

void MainWindow::fill_recent_menu() {
    // clear() also deletes the old entries' actions, which belong to the menu.
    recent_->clear();
    const QStringList files = window_settings::recent_files();
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        // The path is put in last, so a "%1" or "%2" within a file name is not taken for a
        // placeholder.
        QAction* a = recent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
        a->setEnabled(!runner_.busy());
        // The path is captured by value, since the list it comes from is gone by the time of the
        // click.
        connect(a, &QAction::triggered, this, [this, path] { open_recent_file(path); });
    }
    if (files.isEmpty()) recent_->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

// The exports differ only in their title and in the function that writes the file, which is passed
// as a plain function pointer.
void MainWindow::export_csv(const QString& title, void (*write)(Workspace&, const std::string&)) {
    const QString path =
        ask_file(save_dialog(title, QStringLiteral("CSV (*.csv);;All (*)"), 0, QStringLiteral("csv")));
    if (path.isEmpty()) return;
    run_command(this, [&] { write(ws(), path.toStdString()); });
}

void MainWindow::export_partition() { export_csv(QStringLiteral("Export Partition"), tarnwell::export_partition); }
void MainWindow::export_distances() { export_csv(QStringLiteral("Export Distances"), tarnwell::export_distances); }
void MainWindow::export_coverage() { export_csv(QStringLiteral("Export Coverage"), tarnwell::export_coverage); }
void MainWindow::export_support() { export_csv(QStringLiteral("Export Support"), tarnwell::export_support); }

void MainWindow::save_genotype_chart() {
    const QString path = ask_file(save_dialog(QStringLiteral("Save Genotype Chart"),
                                              kDataFileFilter, 0, QStringLiteral("dat")));
    if (path.isEmpty()) return;
    run_command(this, [&] { tarnwell::save_genotype_chart(ws(), path.toStdString()); });
}

void MainWindow::save_output_grid() {
    const QString path = ask_file(
        save_dialog(QStringLiteral("Save KRT List"), kDataFileFilter, 0, QStringLiteral("dat")));
    if (path.isEmpty()) return;
    run_command(this, [&] { tarnwell::save_output_grid(ws().output_grid, ws().memo, path.toStdString()); });
}

void MainWindow::save_output_memo() {
    const QString path = ask_file(
        save_dialog(QStringLiteral("Save Output Text"), kDataFileFilter, 1, QStringLiteral("txt")));
    if (path.isEmpty()) return;
    run_command(this, [&] { save_memo_with_log(ws().memo, path.toStdString()); });
}

namespace {
const QString kOptionsFilter = QStringLiteral("Script (*.txt);;All (*)");
}  // namespace

void MainWindow::save_options() {
    FileDialogSpec spec =
        save_dialog(QStringLiteral("Save Options"), kOptionsFilter, 0, QStringLiteral("txt"));
    // The same key as in load_options, in place of the one save_dialog sets up.
    spec.folder_key = QStringLiteral("options");
    const QString path = ask_file(spec);
    if (path.isEmpty()) return;
    run_command(this, [&] {
        write_file_atomically(path.toStdString(),
                              option_script(ws().panel, ws().sibling_group_sizes), "\n");
    });
}

void MainWindow::load_options() {
    FileDialogSpec spec;
    spec.title = QStringLiteral("Load Options");
    spec.filter = kOptionsFilter;
    spec.folder_key = QStringLiteral("options");
    const QString path = ask_file(spec);
    // The panel runs the script, so without one there is nothing to load into.
    if (path.isEmpty() || !panel_) return;
    // Only option commands: a script that opens files or runs jobs goes
    // through Run Script.
    bool options_only = false;
    run_command(this, [&] {
        // The whole file is checked before any of it runs, so a script refused for its last line
        // has not changed an option with its first.
        const std::string problem = non_option_line(read_file_lines(path.toStdString()));
        if (!problem.empty())
            throw UserError(
                path.toStdString() + ", " + problem +
                "; Load Options reads only option commands (Run Script runs any script)");
        // Set as the last step: a failed read or a refused line leaves it false, and the script is
        // not run.
        options_only = true;
    });
    if (options_only) panel_->run_script_file(path);
}

void MainWindow::clipboard_command(int which) {
    // With a cell editor open the focus is on its line edit and not on the grid, so the command
    // then works on the text and not on the cells. Without a focus widget the casts below give
    // null and nothing happens.
    QWidget* w = QApplication::focusWidget();
    if (auto* grid = qobject_cast<GridView*>(w)) {
        if (which == 0)
            grid->cut_selection();
        else if (which == 1)
            grid->copy_selection();
        else
            grid->paste();
        return;
    }
    // A spin box has no cut, copy or paste of its own; the line edit inside it does.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) w = spin->findChild<QLineEdit*>();
    // A generic lambda, because the three editor classes have these methods but no common base
    // that declares them.
    auto act = [which](auto* t) {
        if (which == 0)
            t->cut();
        else if (which == 1)
            t->copy();
        else
            t->paste();
    };
    if (auto* e = qobject_cast<QLineEdit*>(w))
        act(e);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        act(p);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        act(t);
}

void MainWindow::find_in_memo() {
    if (!memo_) return;
    // A minimized memo has to be restored before the search can be seen in it.
    memo_->showNormal();
    mdi_->setActiveSubWindow(memo_);
    memo_->start_find();
}

void MainWindow::clear_memo() {
    // The menu item is disabled during a job, but the check here also covers a call that does not
    // come from the menu.
    if (memo_ && !runner_.busy()) memo_->clear_memo();
}

void MainWindow::show_control_panel() {
    if (!panel_) return;
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void MainWindow::tile_panels() {
    if (!grid_ || !memo_) return;
    const QSize client = mdi_->viewport()->size();
    // In a client area of 1000 x 600 the grid gets x 0 and width 500, the memo x 501 and width
    // 1000 - 500 - 10 = 490, and both are 590 high, which leaves a small margin at the right and
    // the bottom.
    const int h = client.height(), c = client.width(), w = c / 2;
    grid_->showNormal();
    grid_->setGeometry(0, 0, w, h - 10);
    memo_->showNormal();
    memo_->setGeometry(w + 1, 0, c - w - 10, h - 10);
}

void MainWindow::cascade_panels() {
    mdi_->cascadeSubWindows();
}

void MainWindow::show_help() {
    // Made at the first request and then reused; as a child of this window it is deleted with it.
    if (!help_) help_ = new HelpWindow(this);
    help_->show_page();
}

// The run record of the last script or job: what a rerun needs, read-only.
void MainWindow::show_last_run() {
    // The box is found again by its object name, so the class needs no member for it.
    auto* box = findChild<QPlainTextEdit*>(QStringLiteral("LastRun"));
    if (!box) {
        box = new QPlainTextEdit(this);
        box->setObjectName(QStringLiteral("LastRun"));
        // Without this flag a child widget would be drawn inside the main window instead of as a
        // window of its own.
        box->setWindowFlag(Qt::Window);
        box->setWindowTitle(QStringLiteral("Last Run"));
        box->setReadOnly(true);
        box->resize(640, 320);
    }
    QString text;
    for (const std::string& line : ws().run_record.lines()) text += QString::fromStdString(line) + '\n';
    // The text is taken when the command is chosen; a box left open does not follow later runs.
    box->setPlainText(text);
    box->show();
    box->raise();
}

void MainWindow::show_about() {
    if (!about_) return;
    about_->show();
    // Centred only the first time, so that a place the user moved it to is kept. It comes after
    // show(), as the size of the window's frame may not be known before.
    if (!about_placed_) {
        centre_on_screen(about_);
        about_placed_ = true;
    }
    about_->raise();
    about_->activateWindow();
}

void MainWindow::set_busy(bool busy) {
    for (QAction* a : job_locked_) a->setEnabled(!busy);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A running job reads the workspace; it is cancelled, and the program
    // ends when it has stopped.
    if (runner_.busy()) {
        // The question is asked once; closing again while the job is still stopping goes straight
        // on to another cancel request.
        if (!close_when_idle_ &&
            !ask_yes_no(this, QStringLiteral("A job is running. Stop it and quit?"))) {
            event->ignore();
            return;
        }
        // Go forgets a request made before its job started, so the request is
        // repeated until the job has stopped.
        ws().request_cancel();
        // Tells the finished handler to call close() again; until then the event is ignored and
        // the window stays open.
        close_when_idle_ = true;
        cancel_until_idle_->start();
        event->ignore();
        return;
    }
    // Where the windows were, for the next start.
    window_settings::set_geometry(QStringLiteral("main"), saveGeometry());
    // Reached only when no job runs, so a close that was refused or put off saves nothing.
    window_settings::set_geometry(QStringLiteral("main_state"), saveState());
    if (panel_) window_settings::set_geometry(QStringLiteral("panel"), panel_->saveGeometry());
    event->accept();
    // Quits outright, because another window still open, such as the control panel, could
    // otherwise keep the program running.
    QCoreApplication::quit();
}

}  // namespace tarnwell
