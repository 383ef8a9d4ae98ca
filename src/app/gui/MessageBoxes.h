// Message boxes of the desktop front end: string-table texts in boxes titled
// with the program's name.
#pragma once

#include <QString>

class QWidget;

namespace zeftran {

// The title of every message box.
inline const QString& programName() {
    static const QString name = QStringLiteral("ZEFTRAN");
    return name;
}

// String `id` of the string table.
QString stringText(int id);

// An OK box with the warning icon; a non-empty `detail` becomes the box's
// detailed text.
void showWarningBox(QWidget* parent, const QString& text, const QString& detail = {});

// A Yes/No box with the question icon; true only when Yes is pressed.
bool askYesNo(QWidget* parent, const QString& text);

}  // namespace zeftran
