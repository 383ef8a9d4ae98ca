// The about box CAboutDlg: the program's icon and two centred lines.
#pragma once

#include <QDialog>

namespace zeftran {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace zeftran
