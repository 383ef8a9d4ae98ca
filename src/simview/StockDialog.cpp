// The stock options dialog.
#include "simview/StockDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zeftran::simview {

namespace {

// The decimals come first because the spin box rounds its range and value to them: at its default
// of two, a lower limit of 0.0001 would become 0. A value outside lo..hi is moved to the nearer
// limit.
QDoubleSpinBox* number(double value, double lo, double hi, int decimals = 3) {
    auto* b = new QDoubleSpinBox;
    b->setDecimals(decimals);
    b->setRange(lo, hi);
    b->setValue(value);
    return b;
}

}  // namespace

// Returns the line edit for reading the path and hands the row that holds it out through the
// reference. The row has no parent yet, so the caller must put it in a layout or a stacked widget.
QLineEdit* StockDialog::fileField(const QString& filter, QWidget*& row) {
    row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit;
    auto* browse = new QToolButton;
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(tr("Valitse tiedosto"));
    connect(browse, &QToolButton::clicked, this, [this, edit, filter] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Valitse tiedosto"), edit->text(), filter);
        // A cancelled file dialog returns an empty path, and the text already in the field then
        // stays.
        if (!path.isEmpty()) edit->setText(path);
    });
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    return edit;
}

StockDialog::StockDialog(const StockSettings& s, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Simuloinnin asetukset"));
    auto* form = new QFormLayout;
    stock_ = new QComboBox;
    // The order of the items is a rule: the index is cast to and from StockSettings::Stock, and
    // the same index picks the page in stockPages_. A new kind needs its enum value, item and page
    // at the same position.
    stock_->addItems({tr("ohjelman mukaan"), tr("laatikko"), tr("sorvin tanko"), tr("suljettu STL-pinta")});
    stock_->setToolTip(tr("Ohjelman mukaan: syöttöliikkeiden ympärille, suurimman työkalun säteellä levennettynä"));
    form->addRow(tr("Aihio:"), stock_);

    stockPages_ = new QStackedWidget;
    // An empty page for the first kind, which has nothing to fill in, keeps the later pages at
    // their indices.
    stockPages_->addWidget(new QWidget);
    auto* boxPage = new QWidget;
    auto* grid = new QGridLayout(boxPage);
    grid->setContentsMargins(0, 0, 0, 0);
    const char* names[] = {"X0", "Y0", "Z0", "X1", "Y1", "Z1"};
    for (int k = 0; k < 6; ++k) {
        box_[k] = number(s.box[k], -1e6, 1e6);
        // Two rows of three label and field pairs: k = 4 (Y1) puts its label in row 1, column 2
        // and its field in column 3.
        grid->addWidget(new QLabel(QString::fromLatin1(names[k])), k / 3, (k % 3) * 2);
        grid->addWidget(box_[k], k / 3, (k % 3) * 2 + 1);
    }
    stockPages_->addWidget(boxPage);
    auto* barPage = new QWidget;
    auto* bar = new QFormLayout(barPage);
    bar->setContentsMargins(0, 0, 0, 0);
    diameter_ = number(s.diameter, 0, 1e5);
    length_ = number(s.length, 0, 1e5);
    bar->addRow(tr("Halkaisija:"), diameter_);
    bar->addRow(tr("Pituus:"), length_);
    stockPages_->addWidget(barPage);
    QWidget* stockRow = nullptr;
    stockFile_ = fileField(tr("STL (*.stl *.STL);;Kaikki (*)"), stockRow);
    stockFile_->setText(s.stockFile);
    stockPages_->addWidget(stockRow);
    form->addRow(QString(), stockPages_);
    connect(stock_, &QComboBox::currentIndexChanged, stockPages_, &QStackedWidget::setCurrentIndex);
    stock_->setCurrentIndex(static_cast<int>(s.stock));
    // Set directly as well, since the combo box signals only a change of index.
    stockPages_->setCurrentIndex(static_cast<int>(s.stock));

    resolution_ = number(s.resolution, 0, 100, 4);
    // The special text replaces the number at the minimum, so a resolution of 0 reads as the
    // default and settings() returns it as 0.
    resolution_->setSpecialValueText(tr("oletus"));
    resolution_->setToolTip(tr("Solun koko; oletus valitaan aihion koosta ja pienimmästä työkalusta"));
    form->addRow(tr("Resoluutio:"), resolution_);
    QWidget* toolsRow = nullptr;
    tools_ = fileField(tr("Työkalutiedosto (*)"), toolsRow);
    tools_->setText(s.toolsFile);
    tools_->setToolTip(tr("Varret ja pitimet työkalunumeroittain; tyhjä: oletukset"));
    form->addRow(tr("Työkalut:"), toolsRow);
    QWidget* partRow = nullptr;
    part_ = fileField(tr("STL (*.stl *.STL);;Kaikki (*)"), partRow);
    part_->setText(s.partFile);
    part_->setToolTip(tr("Valmis kappale, johon koneistettua verrataan; tyhjä: ei vertailua"));
    form->addRow(tr("Kappale:"), partRow);
    // The lower limit keeps the tolerance above zero, as StockView's colouring divides by it. Four
    // decimals are needed, because three would round that limit to 0.
    tolerance_ = number(s.tolerance, 0.0001, 100, 4);
    form->addRow(tr("Toleranssi:"), tolerance_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Simuloi"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Peruuta"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Reads the fields of all the pages, not just the visible one, so a box typed in before switching
// to a bar is still returned. Paths are trimmed, which turns a field of mere spaces into an empty
// path.
StockSettings StockDialog::settings() const {
    StockSettings s;
    s.stock = static_cast<StockSettings::Stock>(stock_->currentIndex());
    for (int k = 0; k < 6; ++k) s.box[k] = box_[k]->value();
    s.diameter = diameter_->value();
    s.length = length_->value();
    s.stockFile = stockFile_->text().trimmed();
    s.resolution = resolution_->value();
    s.toolsFile = tools_->text().trimmed();
    s.partFile = part_->text().trimmed();
    s.tolerance = tolerance_->value();
    return s;
}

}  // namespace zeftran::simview
