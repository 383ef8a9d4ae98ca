// The simulation's stock options in a small dialog: the stock (chosen from
// the program, a box, a lathe bar or a closed STL), the resolution, the tools
// file, the part and its tolerance.
#pragma once

#include <QDialog>

#include "simview/SimSession.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QStackedWidget;

namespace zeftran::simview {

class StockDialog : public QDialog {
    Q_OBJECT
public:
    explicit StockDialog(const StockSettings& settings, QWidget* parent = nullptr);
    StockSettings settings() const;

private:
    QLineEdit* fileField(const QString& filter, QWidget*& row);

    QComboBox* stock_ = nullptr;
    QStackedWidget* stockPages_ = nullptr;
    QDoubleSpinBox* box_[6] = {};
    QDoubleSpinBox* diameter_ = nullptr;
    QDoubleSpinBox* length_ = nullptr;
    QLineEdit* stockFile_ = nullptr;
    QDoubleSpinBox* resolution_ = nullptr;
    QLineEdit* tools_ = nullptr;
    QLineEdit* part_ = nullptr;
    QDoubleSpinBox* tolerance_ = nullptr;
};

}  // namespace zeftran::simview
