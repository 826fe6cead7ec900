/*
 * Draws the family picture in code and builds the About box around it. The constructor makes the
 * labels and the button without parents, then nests the layouts under one that belongs to the
 * dialog, which thereby comes to own them all. The OK button hides the box rather than destroying
 * it, so the same object can be shown again.
 */
#include "gui/about_box.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwell {

QPixmap family_picture() {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    // The lines come first because the shapes painted later cover their ends: the bar starts at x
    // 14, inside the square that reaches to 15. The drop at x 24 is midway between 14 and 34, and
    // the stems end at y 30, just above circles whose tops are at 31.
    p.drawLine(14, 10, 34, 10);
    p.drawLine(24, 10, 24, 24);
    p.drawLine(9, 24, 39, 24);
    for (int x : {9, 24, 39}) p.drawLine(x, 24, x, 30);
    p.setBrush(QColor(70, 110, 180));
    p.drawRect(4, 4, 11, 11);
    p.setBrush(QColor(200, 80, 80));
    p.drawEllipse(33, 4, 11, 11);
    p.setBrush(QColor(90, 160, 90));
    for (int x : {9, 24, 39}) p.drawEllipse(QPoint(x, 36), 5, 5);
    return pixmap;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Tarnwell"));
    setModal(false);
    // An About box left open does not keep the program running once its other windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* picture = new QLabel;
    picture->setPixmap(family_picture());
    auto* name = new QLabel(QStringLiteral("Tarnwell"));
    QFont bold = name->font();
    bold.setBold(true);
    // Relative to the user's own font, so a 10 point font gives a 13 point name.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    name->setObjectName(QStringLiteral("ProductName"));
    // One label per line, under the name; a new line goes into this list.
    struct Line {
        const char* object_name;
        QString text;
    };
    // The version is joined to the text by the preprocessor, so TARNWELL_VERSION must be a string
    // literal.
    const Line lines[] = {
        {"Version", QStringLiteral("Version " TARNWELL_VERSION)},
        {"Description",
         QStringLiteral("Full-sibling families from multi-locus genotypes of one generation")},
        // As LICENSE and CITATION.cff give them.
        {"Licence", QStringLiteral("Free software under the GNU General Public License, "
                                   "version 3 or (at your option) any later version")},
        {"Citation", QStringLiteral("Cite as: The Tarnwell developers. Tarnwell: full-sibling "
                                    "partitions from multi-locus codominant genotypes. "
                                    "Version " TARNWELL_VERSION ", 2026.")},
    };
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QWidget::hide);

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    for (const Line& line : lines) {
        auto* label = new QLabel(line.text);
        // The object name lets a label be found without relying on its text.
        label->setObjectName(QString::fromLatin1(line.object_name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(label);
    }
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Wide enough that the title bar shows the whole title beside its buttons.
    layout->addSpacerItem(new QSpacerItem(
        QFontMetrics(font()).horizontalAdvance(windowTitle()) + 160, 0, QSizePolicy::Fixed));
    // The dialog keeps to its layout's size hint and can't be resized by the user, so the spacer
    // above sets its least width: a title 110 pixels wide asks for 270.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace tarnwell
