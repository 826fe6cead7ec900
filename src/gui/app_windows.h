// The program's windows over one workspace, made in their start-up order:
// the main window, the About box, the control panel, the Output Grid and the
// Output Memo. Also gives the workspace its two plot images and the window's
// question and warning boxes.
#pragma once
#include <memory>

#include "gui/dialogs.h"

namespace tarnwell {

class JobRunner;
class ModelBridge;
class QImageCanvas;
class MainWindow;
class ControlPanel;
class OutputGridWindow;
class AboutBox;
class OutputMemoWindow;
class Workspace;

class AppWindows {
  public:
    explicit AppWindows(Workspace& ws);
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    // Shows the main window, its two result windows side by side and the
    // control panel beside it, both within the screen; the About box stays
    // hidden.
    void show();
    // Sizes and places the main window and the control panel on the screen.
    void place_windows();
    // The widest the main window starts, where the screen has room.
    static constexpr int kUsefulMainWidth = 900;
    static constexpr int kReplaceMs = 300;

    Workspace& workspace() const { return ws_; }
    ModelBridge& bridge() const { return *bridge_; }
    JobRunner& runner() const { return *runner_; }
    MainWindow& main_window() const { return *main_; }
    AboutBox& about_box() const { return *about_; }
    ControlPanel& control_panel() const { return *panel_; }
    OutputGridWindow& output_grid() const { return *grid_; }
    OutputMemoWindow& output_memo() const { return *memo_; }
    QImageCanvas& coverage_image() const { return *coverage_; }
    QImageCanvas& histogram_image() const { return *histogram_; }

    // Every file dialog goes through this; tests answer in its place.
    FileChooser choose_file = run_file_dialog;

  private:
    Workspace& ws_;
    std::unique_ptr<ModelBridge> bridge_;
    std::unique_ptr<JobRunner> runner_;
    std::unique_ptr<MainWindow> main_;
    AboutBox* about_ = nullptr;  // owned by the main window
    std::unique_ptr<ControlPanel> panel_;
    OutputGridWindow* grid_ = nullptr;   // owned by the frame
    OutputMemoWindow* memo_ = nullptr;   // owned by the frame
    QImageCanvas* coverage_ = nullptr;   // owned by the workspace
    QImageCanvas* histogram_ = nullptr;  // owned by the workspace
};

}  // namespace tarnwell
