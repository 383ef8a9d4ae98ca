// The about box: title " INC --> APT", the program's name and version
// centred at the left, the icon in a frame and OK at the right.
#include "app/gui/AboutDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/ProgramIcon.h"

namespace zeftran {

// Builds the whole box in its constructor: a two-by-two grid with texts in the left column and the
// button and framed icon in the right. The widgets are created without a parent; adding them to
// layouts installed on the dialog or the frame hands over their ownership.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral(" INC --> APT"));
    setWindowIcon(programIcon());

    auto* name = new QLabel(QStringLiteral("VELMARC INC --> APT tiedostokääntäjä"));
    name->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QStringLiteral("Versio %1").arg(QStringLiteral(ZEFTRAN_VERSION)));
    version->setAlignment(Qt::AlignCenter);

    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    auto* icon = new QLabel;
    icon->setPixmap(programIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(icon);

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(name, 0, 0);
    grid->addWidget(version, 1, 0);
    grid->addWidget(ok, 0, 1);
    grid->addWidget(frame, 1, 1);
    // Multiplying before dividing keeps the precision: a width of 6 gives 1050 / 4 = 262 pixels.
    grid->setColumnMinimumWidth(0, fontMetrics().averageCharWidth() * 175 / 4);
    // Holds the dialog at its layout's preferred size, so it cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace zeftran
