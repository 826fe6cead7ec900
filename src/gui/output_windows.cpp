#include "gui/output_windows.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/grid_table_model.h"
#include "gui/grid_view.h"
#include "gui/model_bridge.h"
#include "jobs/workspace.h"
#include "shell/grid_model.h"

namespace tarnwell {

void ResultWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    showMinimized();
}

OutputMemoWindow::OutputMemoWindow(ModelBridge& bridge, QWidget* parent)
    : ResultWindow(parent),
      bridge_(bridge),
      memo_(new QPlainTextEdit),
      find_bar_(new QWidget),
      find_(new QLineEdit) {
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
    memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = memo_->createStandardContextMenu();
        menu->addSeparator();
        connect(menu->addAction(QStringLiteral("Find...")), &QAction::triggered, this,
                &OutputMemoWindow::start_find);
        QAction* clear = menu->addAction(QStringLiteral("Clear"));
        clear->setEnabled(isEnabled());
        connect(clear, &QAction::triggered, this, &OutputMemoWindow::clear_memo);
        menu->exec(memo_->mapToGlobal(at));
        delete menu;
    });

    find_->setObjectName(QStringLiteral("MemoFind"));
    find_->setPlaceholderText(QStringLiteral("Find in the memo"));
    find_->setClearButtonEnabled(true);
    connect(find_, &QLineEdit::returnPressed, this, &OutputMemoWindow::find_next);
    auto* bar = new QHBoxLayout(find_bar_);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->addWidget(new QLabel(QStringLiteral("Find:")));
    bar->addWidget(find_, 1);
    auto* next = new QPushButton(QStringLiteral("Next"));
    connect(next, &QPushButton::clicked, this, &OutputMemoWindow::find_next);
    bar->addWidget(next);
    find_bar_->hide();
    auto* find_key =
        new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(find_key, &QShortcut::activated, this, &OutputMemoWindow::start_find);
    auto* again = new QShortcut(QKeySequence::FindNext, this, nullptr, nullptr,
                                Qt::WidgetWithChildrenShortcut);
    connect(again, &QShortcut::activated, this, &OutputMemoWindow::find_next);
    auto* hide_key = new QShortcut(QKeySequence(Qt::Key_Escape), find_bar_, nullptr, nullptr,
                                   Qt::WidgetWithChildrenShortcut);
    connect(hide_key, &QShortcut::activated, find_bar_, &QWidget::hide);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(memo_, 1);
    layout->addWidget(find_bar_);
    setWidget(body);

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

void OutputMemoWindow::start_find() {
    find_bar_->show();
    find_->setFocus();
    find_->selectAll();
}

bool OutputMemoWindow::find_next() {
    const QString text = find_->text();
    if (text.isEmpty()) return false;
    if (memo_->find(text)) return true;
    QTextCursor top = memo_->textCursor();
    top.movePosition(QTextCursor::Start);
    memo_->setTextCursor(top);
    return memo_->find(text);
}

void OutputMemoWindow::clear_memo() {
    bridge_.workspace().memo.clear();
}

OutputGridWindow::OutputGridWindow(ModelBridge& bridge, QWidget* parent) : ResultWindow(parent) {
    setWindowTitle(QStringLiteral("Output Grid"));
    setObjectName(QStringLiteral("OutputGrid"));
    model_ = new GridTableModel(bridge.workspace().output_grid, bridge, {}, this);
    view_ = new GridView(*model_);
    setWidget(view_);
    // Columns as wide as what they hold (judged from the first rows, so a
    // long table costs no more than a short one), never narrower than 36.
    view_->horizontalHeader()->setResizeContentsPrecision(200);
    connect(&bridge, &ModelBridge::gridChanged, view_, [this](GridModel* g) {
        if (g != &model_->grid()) return;
        QHeaderView* head = view_->horizontalHeader();
        for (int c = 0; c < model_->columnCount(); ++c)
            head->resizeSection(
                c, std::max(head->defaultSectionSize(),
                            static_cast<QAbstractItemView*>(view_)->sizeHintForColumn(c)));
    });
}

}  // namespace tarnwell
