// "About Tarnwell": a small picture, the program's name, its version and OK.
#pragma once
#include <QDialog>
#include <QPixmap>

namespace tarnwell {

// Two parents above three full sibs, 48 x 48 pixels: the picture of the About
// box and the windows' icon.
QPixmap family_picture();

class AboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace tarnwell
