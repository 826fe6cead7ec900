// Answers every message box that opens with the given button, recording its
// title and text, so window tests run without anyone at the keyboard.
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

class BoxAnswerer : public QObject {
  public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                titles << box->windowTitle();
                texts << box->text();
                if (QAbstractButton* b = box->button(answer_))
                    b->click();
                else
                    box->done(QMessageBox::Ok);
            }
        });
        timer_.start(10);
    }
    void answer(QMessageBox::StandardButton a) { answer_ = a; }
    QStringList titles, texts;

  private:
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};
