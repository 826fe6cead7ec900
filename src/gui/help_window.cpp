/*
 * Shows the built-in help pages in a text browser with Back, Forward and Find. The browser drives
 * the buttons: its signals enable them as its history allows, and their clicks move it through
 * that history. Enter in the find box and the Find Next key both lead to find_next().
 */
#include "gui/help_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tarnwell {

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      browser_(new QTextBrowser),
      find_(new QLineEdit),
      back_(new QToolButton),
      forward_(new QToolButton) {
    setObjectName(QStringLiteral("Help"));
    setWindowTitle(QStringLiteral("Tarnwell Help"));
    // An open help window must not keep the program running once the other windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    browser_->setOpenExternalLinks(true);

    back_->setText(QStringLiteral("Back"));
    back_->setShortcut(QKeySequence::Back);
    // Nothing has been visited yet; backwardAvailable enables the button later.
    back_->setEnabled(false);
    forward_->setText(QStringLiteral("Forward"));
    forward_->setShortcut(QKeySequence::Forward);
    forward_->setEnabled(false);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);

    find_->setObjectName(QStringLiteral("Find"));
    find_->setPlaceholderText(QStringLiteral("Find"));
    find_->setClearButtonEnabled(true);
    connect(find_, &QLineEdit::returnPressed, this, &HelpWindow::find_next);
    auto* find_key = new QShortcut(QKeySequence::Find, this);
    connect(find_key, &QShortcut::activated, this, [this] {
        // Selecting the old text lets the next typing replace it.
        find_->setFocus();
        find_->selectAll();
    });
    auto* again = new QShortcut(QKeySequence::FindNext, this);
    connect(again, &QShortcut::activated, this, &HelpWindow::find_next);

    auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close_key, &QShortcut::activated, this, &QWidget::close);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 0);
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addStretch(1);
    bar->addWidget(new QLabel(QStringLiteral("Find:")));
    bar->addWidget(find_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(browser_, 1);
    resize(760, 600);
}

void HelpWindow::show_page(const QString& url) {
    browser_->setSource(QUrl(url));
    show();
    // The window may already be open behind others, where show() alone would leave it.
    raise();
    activateWindow();
}

bool HelpWindow::find_next() {
    const QString text = find_->text();
    if (text.isEmpty()) return false;
    if (browser_->find(text)) return true;
    // textCursor() returns a copy, so the moved cursor has to be set back before the second
    // search. If that fails too, the cursor stays at the top of the page.
    QTextCursor top = browser_->textCursor();
    top.movePosition(QTextCursor::Start);
    browser_->setTextCursor(top);
    return browser_->find(text);
}

}  // namespace tarnwell
