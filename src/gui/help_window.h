// "Tarnwell Help": the help and scripting pages, built into the program, with
// Back, Forward and Find; Esc closes it.
#pragma once
#include <QWidget>

class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace tarnwell {

class HelpWindow : public QWidget {
    Q_OBJECT

  public:
    // The pages as the program carries them.
    static inline const char* kHelpPage = "qrc:/docs/help.html";

    explicit HelpWindow(QWidget* parent = nullptr);

    QTextBrowser* browser() const { return browser_; }
    QLineEdit* find_box() const { return find_; }
    QToolButton* back_button() const { return back_; }
    QToolButton* forward_button() const { return forward_; }

    // Shows the page at its top (the contents).
    void show_page(const QString& url = QString::fromLatin1(kHelpPage));
    // Selects the next match of the find box's text after the cursor,
    // starting over from the top; false when there is none.
    bool find_next();

  private:
    QTextBrowser* browser_;
    QLineEdit* find_;
    QToolButton* back_;
    QToolButton* forward_;
};

}  // namespace tarnwell
