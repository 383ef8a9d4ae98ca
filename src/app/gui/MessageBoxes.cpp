// Message boxes of the desktop front end.
#include "app/gui/MessageBoxes.h"

#include <QMessageBox>

#include "resources/StringTable.h"

namespace zeftran {

// Wraps the string table and Qt's message box for the front end. Both box functions block until
// the user answers.
QString stringText(int id) {
    std::string_view s = loadString(id);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void showWarningBox(QWidget* parent, const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Warning, programName(), text, QMessageBox::Ok, parent);
    // Keeps Qt from reading markup into a text, such as a file name containing "<b>".
    box.setTextFormat(Qt::PlainText);
    if (!detail.isEmpty()) box.setDetailedText(detail);
    box.exec();
}

bool askYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, programName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    // Esc or closing the box counts as No, although Enter means Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace zeftran
