// "Tarnwell": the frame window that holds the Output Memo and the Output Grid
// and carries the menu.
#pragma once
#include <QMainWindow>
#include <string>

#include "gui/dialogs.h"

class QAction;
class QMdiArea;
class QMenu;
class QTimer;

namespace tarnwell {

class JobRunner;
class ModelBridge;
class ControlPanel;
class HelpWindow;
class OutputGridWindow;
class AboutBox;
class OutputMemoWindow;
class Workspace;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr int kWidth = 636;
    static constexpr int kHeight = 438;

    MainWindow(ModelBridge& bridge, JobRunner& runner, const FileChooser& choose_file,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The windows the menu acts on; the two result windows go into the frame.
    void attach_about_box(AboutBox* about) { about_ = about; }
    void attach_control_panel(ControlPanel* panel) { panel_ = panel; }
    void add_output_grid(OutputGridWindow* grid);
    void add_output_memo(OutputMemoWindow* memo);

    QMdiArea* mdi_area() const { return mdi_; }
    HelpWindow* help_window() const { return help_; }

    // The menu's commands.
    void open_genotype_chart();
    void import_genotypes();
    // File > Recent Files: the files opened last, most recent first.
    QMenu* recent_menu() const { return recent_; }
    void fill_recent_menu();
    void open_recent_file(const QString& path);
    void export_partition();
    void export_distances();
    void export_coverage();
    void export_support();
    void save_genotype_chart();
    void save_output_grid();
    void save_output_memo();
    void save_options();
    void load_options();
    void clipboard_command(int which);  // 0 cut, 1 copy, 2 paste
    void find_in_memo();
    void clear_memo();
    void show_control_panel();
    void tile_panels();
    void cascade_panels();
    void show_help();
    void show_about();
    void show_last_run();

  private:
    // Asks for a CSV file and writes one of the exports to it; a refusal shows in a box.
    void export_csv(const QString& title, void (*write)(Workspace&, const std::string&));

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    Workspace& ws() const;
    void build_menu();
    void show_chart_title(const QString& title);
    void set_busy(bool busy);
    QString ask_file(const FileDialogSpec& spec);

    ModelBridge& bridge_;
    JobRunner& runner_;
    const FileChooser& choose_file_;
    QMdiArea* mdi_;
    AboutBox* about_ = nullptr;
    ControlPanel* panel_ = nullptr;
    OutputGridWindow* grid_ = nullptr;
    OutputMemoWindow* memo_ = nullptr;
    HelpWindow* help_ = nullptr;
    QMenu* recent_ = nullptr;
    bool about_placed_ = false;
    bool close_when_idle_ = false;
    QTimer* cancel_until_idle_ = nullptr;
    // Commands that change what a running job reads or writes.
    QList<QAction*> job_locked_;
};

}  // namespace tarnwell
