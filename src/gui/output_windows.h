// The two result windows inside the frame: the Output Memo and the Output
// Grid. They show the workspace's memo and grid; their close box minimises
// them inside the frame.
#pragma once
#include <QMdiSubWindow>

class QPlainTextEdit;

namespace tarnwell {

class GridTableModel;
class GridView;
class ModelBridge;

class ResultWindow : public QMdiSubWindow {
    Q_OBJECT

  public:
    using QMdiSubWindow::QMdiSubWindow;

  protected:
    void closeEvent(QCloseEvent* event) override;
};

// "Output Memo": one multi-line text box with both scroll bars.
class OutputMemoWindow : public ResultWindow {
    Q_OBJECT

  public:
    explicit OutputMemoWindow(ModelBridge& bridge, QWidget* parent = nullptr);
    QPlainTextEdit* memo() const { return memo_; }

  private:
    QPlainTextEdit* memo_;
};

// "Output Grid": one read-only string grid.
class OutputGridWindow : public ResultWindow {
    Q_OBJECT

  public:
    explicit OutputGridWindow(ModelBridge& bridge, QWidget* parent = nullptr);
    GridView* grid() const { return view_; }

  private:
    GridTableModel* model_;
    GridView* view_;
};

}  // namespace tarnwell
