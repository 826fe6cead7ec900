// The two result windows inside the frame: the Output Memo and the Output
// Grid. They show the workspace's memo and grid; their close box minimises
// them inside the frame.
#pragma once
#include <QMdiSubWindow>

class QLineEdit;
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

// "Output Memo": one multi-line text box with both scroll bars, in a
// fixed-width face so the tables align; Find (Ctrl+F, a bar below the text)
// and Clear in its context menu.
class OutputMemoWindow : public ResultWindow {
    Q_OBJECT

  public:
    explicit OutputMemoWindow(ModelBridge& bridge, QWidget* parent = nullptr);
    QPlainTextEdit* memo() const { return memo_; }
    QLineEdit* find_box() const { return find_; }

    // Shows the find bar with its text selected.
    void start_find();
    // Selects the next match after the cursor, starting over from the top;
    // false when there is none.
    bool find_next();
    // Empties the memo (the workspace's lines with it).
    void clear_memo();

  private:
    ModelBridge& bridge_;
    QPlainTextEdit* memo_;
    QWidget* find_bar_;
    QLineEdit* find_;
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
