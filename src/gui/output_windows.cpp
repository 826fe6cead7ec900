#include "gui/output_windows.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "gui/grid_table_model.h"
#include "gui/grid_view.h"
#include "gui/model_bridge.h"
#include "shell/workspace.h"

namespace tarnwell {

void ResultWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    showMinimized();
}

OutputMemoWindow::OutputMemoWindow(ModelBridge& bridge, QWidget* parent)
    : ResultWindow(parent), memo_(new QPlainTextEdit) {
    setWindowTitle(QStringLiteral("Output Memo"));
    setObjectName(QStringLiteral("OutputMemo"));
    // The memo is the log: only the program writes it, the user reads,
    // selects and copies.
    memo_->setReadOnly(true);
    memo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setUndoRedoEnabled(false);
    setWidget(memo_);

    for (const std::string& line : bridge.workspace().memo.lines())
        memo_->appendPlainText(QString::fromStdString(line));
    connect(&bridge, &ModelBridge::memoCleared, memo_, &QPlainTextEdit::clear);
    connect(&bridge, &ModelBridge::memoLinesAppended, memo_, [this](const QStringList& lines) {
        QScrollBar* bar = memo_->verticalScrollBar();
        const bool at_end = bar->value() == bar->maximum();
        memo_->appendPlainText(lines.join(QLatin1Char('\n')));
        if (at_end) bar->setValue(bar->maximum());
    });
}

OutputGridWindow::OutputGridWindow(ModelBridge& bridge, QWidget* parent) : ResultWindow(parent) {
    setWindowTitle(QStringLiteral("Output Grid"));
    setObjectName(QStringLiteral("OutputGrid"));
    model_ = new GridTableModel(bridge.workspace().output_grid, bridge, {}, this);
    view_ = new GridView(*model_);
    setWidget(view_);
}

}  // namespace tarnwell
