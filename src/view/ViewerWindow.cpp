// The viewer's main window and the ways its parts follow each other.
#include "view/ViewerWindow.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "report/Compare.h"
#include "report/IncSource.h"

namespace zeftran::view {

namespace {

// showLine puts the wanted line in the middle of this window when it loads one. The margin below
// has to stay well under half of the window, or a freshly centred line would count as near the
// edge and the text would be loaded again on each call.
constexpr size_t kTextWindow = 4000;  // lines the text pane holds at a time
constexpr size_t kTextMargin = 200;   // lines from its edge where it moves on
// Characters of a line the text pane shows; the rest of a longer line (no
// statement is that long) is left out, since the pane lays out a line whole,
// at some 40 bytes per character.
constexpr size_t kShownLineLength = 4096;
constexpr int kPlayTicks = 400;       // steps from start to end where the time is not known
// onPlayTick takes this as the real time passed per tick and measures nothing itself. At ×100 one
// tick moves the play clock by 0.025 × 100 = 2.5 seconds of program time.
constexpr int kPlayInterval = 25;     // milliseconds per step
constexpr int kStatementInterval = 400;  // milliseconds per statement, statement by statement

const QString kDash = QStringLiteral("—");

// Fixed notation, so that columns of values read alike. NaN and infinity come out as a dash, for
// example the diameter of a tool that no CUTTER statement described.
QString number(double v, int decimals = 3) {
    if (!std::isfinite(v)) return kDash;
    return QString::number(v, 'f', decimals);
}

QIcon swatch(QColor colour) {
    QPixmap p(12, 12);
    p.fill(colour);
    QPainter painter(&p);
    painter.setPen(Qt::black);
    // With a pen one pixel wide, a rectangle of width 11 covers pixels 0 to 11, which is the edge
    // of the 12 pixel square.
    painter.drawRect(0, 0, 11, 11);
    return QIcon(p);
}

// The length is passed along, so a zero byte inside the string does not cut it short.
QString fromStd(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A source that ends early once `stop` is set, so that a comparison under way
// can be left.
class StoppableSource : public apt::ByteSource {
public:
    StoppableSource(apt::ByteSource& source, const std::atomic<bool>& stop) : source_(source), stop_(stop) {}
    // Returning 0 looks like the end of the input, so the reader finishes in its ordinary way over
    // a shortened text. The result of such a run means nothing; finishCompare drops it by its
    // generation number. The flag is looked at once per read, so a read under way is completed
    // first.
    size_t read(char* buffer, size_t n) override { return stop_ ? 0 : source_.read(buffer, n); }

private:
    // Both are references: the source and the flag have to outlive this object. In startCompare
    // the sources are held by the same block, and the flag belongs to the window, which joins the
    // thread before it goes.
    apt::ByteSource& source_;
    const std::atomic<bool>& stop_;
};

// The file's APT text: as it is, or an INC file translated in memory.
std::unique_ptr<apt::ByteSource> openSource(const LoadRequest& r, report::IncSource*& inc, std::string& error) {
    return report::openToolpath(r.path, r.inc, r.options, inc, error);
}

}  // namespace

QTranslator* installViewerTranslation(QApplication& app, const QLocale& locale) {
    return installEnglishTranslation(app, locale, QStringLiteral(":/i18n/zeftran-view_en.qm"));
}

QTranslator* installEnglishTranslation(QApplication& app, const QLocale& locale, const QString& qm) {
    // The texts in the source are Finnish, so without a translator the window is in Finnish. That
    // is what a locale other than English gets.
    if (locale.language() != QLocale::English) return nullptr;
    // The application is the parent and deletes the translator in the end. When loading or
    // installing fails it is deleted at once below, so that a null result leaves nothing behind.
    auto* translator = new QTranslator(&app);
    if (!translator->load(qm) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

QIcon viewerIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 256}) {
        QPixmap p(size, size);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        // The shapes below are given once in a square of 256 units and scaled to each size. At 16
        // pixels the factor is 0.0625, which makes the rounded square of 240 units 15 pixels wide.
        g.scale(size / 256.0, size / 256.0);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0x1f4e79));
        g.drawRoundedRect(QRectF(8, 8, 240, 240), 36, 36);
        g.setPen(QPen(QColor(0xcfe3ff), 4));
        const QPointF top[] = {{128, 60}, {214, 108}, {128, 156}, {42, 108}};
        const QPointF left[] = {{42, 108}, {128, 156}, {128, 212}, {42, 164}};
        const QPointF right[] = {{214, 108}, {128, 156}, {128, 212}, {214, 164}};
        g.setBrush(QColor(0x3d7cc0));
        g.drawPolygon(top, 4);
        g.setBrush(QColor(0x2b5f99));
        g.drawPolygon(left, 4);
        g.setBrush(QColor(0x24507f));
        g.drawPolygon(right, 4);
        const QPointF pass[] = {{86, 108}, {128, 84}, {150, 96}, {108, 120}, {130, 132}, {172, 108}};
        g.setBrush(Qt::NoBrush);
        g.setPen(QPen(QColor(0xffd23f), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.drawPolyline(pass, 6);
        g.setPen(QPen(Qt::white, 14, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(QPointF(172, 108), QPointF(172, 36));
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0xff7f0e));
        g.drawEllipse(QPointF(172, 108), 9, 9);
        // The painter has to let go of the pixmap before the icon takes it.
        g.end();
        icon.addPixmap(p);
    }
    return icon;
}

// The order of building matters. buildActions() and the tab order use the view, the tool list and
// the text pane, so the play bar and the side panel are made first. Widgets created here without a
// parent get one when they are put into a layout or a splitter.
ViewerWindow::ViewerWindow(QWidget* parent) : QMainWindow(parent) {
    // The language the window's texts came out in, for the loader's messages.
    language_ = tr("Toista") == QLatin1String("Toista") ? tools::Language::Finnish : tools::Language::English;
    setWindowTitle(QStringLiteral("zeftran-view"));
    setWindowIcon(viewerIcon());
    resize(1200, 800);

    view_ = new ToolpathView;
    message_ = new QLabel;
    message_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->hide();

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(message_);
    leftLayout->addWidget(view_, 1);
    leftLayout->addWidget(buildPlayBar());

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(buildSidePanel());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({800, 400});
    setCentralWidget(split);

    progress_ = new QProgressBar;
    // The same scale as permille_, which the loading thread sets from 0 to 1000.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(true);
    progress_->setFormat(tr("Ladataan... %p %"));
    progress_->hide();
    statusBar()->addPermanentWidget(progress_, 1);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(50);
    // Widgets may be touched only from the window's own thread. The loader therefore just stores a
    // number, and this timer carries it to the bar every 50 ms.
    connect(progressTimer_, &QTimer::timeout, this, [this] { progress_->setValue(permille_); });

    playTimer_ = new QTimer(this);
    playTimer_->setInterval(kPlayInterval);
    connect(playTimer_, &QTimer::timeout, this, &ViewerWindow::onPlayTick);

    buildActions();
    connect(view_, &ToolpathView::vertexClicked, this, &ViewerWindow::onVertexClicked);
    connect(view_, &ToolpathView::measured, this, &ViewerWindow::onMeasured);
    setTabOrder(view_, tools_);
    setTabOrder(tools_, text_);
    view_->setFocus();
}

// Both flags are raised before either join, so that the two threads wind down at the same time.
// The threads write into members of this window, so they must have ended before the members are
// destroyed; destroying a std::thread that is still joinable would also end the program.
ViewerWindow::~ViewerWindow() {
    cancel_ = true;
    cancelCompare_ = true;
    if (loader_.joinable()) loader_.join();
    if (comparer_.joinable()) comparer_.join();
}

void ViewerWindow::buildActions() {
    QToolBar* bar = addToolBar(tr("Näkymä"));
    bar->setMovable(false);
    // The slot hangs on triggered, which comes from the user's click or key and not from
    // setChecked(). Code that sets a check mark itself must also tell the view, as finishLoad does
    // for the tool axes.
    auto add = [&](const QString& text, QKeySequence key, auto slot) {
        QAction* a = bar->addAction(text);
        a->setShortcut(key);
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(tr("Avaa..."), QKeySequence::Open, [this] { chooseFile(); });
    add(tr("Vertaa..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { chooseCompareFile(); });
    bar->addSeparator();
    add(tr("Ylhäältä"), QKeySequence(Qt::Key_1), [this] { view_->setPreset(ViewPreset::Top); });
    add(tr("Edestä"), QKeySequence(Qt::Key_2), [this] { view_->setPreset(ViewPreset::Front); });
    add(tr("Sivulta"), QKeySequence(Qt::Key_3), [this] { view_->setPreset(ViewPreset::Side); });
    add(tr("Isometrinen"), QKeySequence(Qt::Key_4), [this] { view_->setPreset(ViewPreset::Iso); });
    add(tr("Sorvi"), QKeySequence(Qt::Key_5), [this] { view_->setPreset(ViewPreset::Lathe); });
    add(tr("Sovita kaikki"), QKeySequence(Qt::Key_0), [this] { view_->fitAll(); });
    bar->addSeparator();
    QAction* rapids = add(tr("Pikaliikkeet"), QKeySequence(Qt::Key_R),
                          [this](bool on) { view_->setRapidsVisible(on); });
    rapids->setCheckable(true);
    rapids->setChecked(true);
    axesAction_ = add(tr("Työkaluakseli"), QKeySequence(Qt::Key_A),
                        [this](bool on) { view_->setAxesVisible(on); });
    axesAction_->setCheckable(true);
    QAction* grid = add(tr("Ruudukko"), QKeySequence(Qt::Key_G), [this](bool on) { view_->setGridVisible(on); });
    grid->setCheckable(true);
    grid->setChecked(true);
    bar->addSeparator();
    add(tr("Sulje"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
    addToolBarBreak();
    bar = addToolBar(tr("Esitys"));
    bar->setMovable(false);
    bar->addWidget(new QLabel(tr("Väri:")));
    colour_ = new QComboBox;
    // The entries stand in the order of ColourBy, because the index is cast straight to it. They
    // are added before the signal is connected, so filling the box does not call the view.
    colour_->addItems({tr("työkalu"), tr("syöttö"), tr("Z"), tr("järjestys")});
    colour_->setToolTip(tr("Mitä viivan väri kertoo"));
    connect(colour_, &QComboBox::currentIndexChanged, this,
            [this](int i) { view_->setColourBy(static_cast<ColourBy>(std::clamp(i, 0, 3))); });
    bar->addWidget(colour_);
    bar->addSeparator();
    bar->addWidget(new QLabel(tr("Leikkaus:")));
    section_ = new QComboBox;
    // In the order of Section, whose values the index is cast to. A new kind needs its entry at
    // the same place here and a wider clamp in the slot.
    section_->addItems({tr("ei"), tr("Z-taso"), tr("näkymän taso")});
    section_->setToolTip(tr("Z-taso piilottaa sen, mikä on tason yläpuolella; näkymän taso sen, "
                            "mikä on katsojan ja tason välissä"));
    sectionLevel_ = new QDoubleSpinBox;
    sectionLevel_->setDecimals(3);
    // A QDoubleSpinBox holds values to 0 to 99.99 unless told otherwise, which would cut off
    // negative levels and large coordinates.
    sectionLevel_->setRange(-1e9, 1e9);
    sectionLevel_->setEnabled(false);
    sectionLevel_->setToolTip(tr("Leikkaustason korkeus tai syvyys"));
    connect(section_, &QComboBox::currentIndexChanged, this, [this](int i) {
        const auto kind = static_cast<Section>(std::clamp(i, 0, 2));
        // No level is given, so the view picks its own starting level, and the box then shows what
        // it picked.
        view_->setSection(kind);
        // Without the block, setValue would report a change and send the level back to the view,
        // rounded to the three decimals of the box.
        QSignalBlocker block(sectionLevel_);
        sectionLevel_->setValue(view_->sectionLevel());
        sectionLevel_->setEnabled(kind != Section::None);
    });
    connect(sectionLevel_, &QDoubleSpinBox::valueChanged, this,
            [this](double level) { view_->setSection(view_->section(), level); });
    bar->addWidget(section_);
    bar->addWidget(sectionLevel_);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
}

QWidget* ViewerWindow::buildSidePanel() {
    auto* side = new QSplitter(Qt::Vertical);

    auto* toolBox = new QGroupBox(tr("Työkalut"));
    tools_ = new QTreeWidget;
    tools_->setRootIsDecorated(false);
    tools_->setHeaderLabels({tr("Nro"), tr("Kuvaus"), tr("Halkaisija"), tr("Aika")});
    tools_->setToolTip(tr("Valintaruutu näyttää tai piilottaa työkalun; kaksoisnapsautus vaihtaa värin."));
    connect(tools_, &QTreeWidget::itemChanged, this, &ViewerWindow::onToolItemChanged);
    connect(tools_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        // The row number serves as the tool's index in the model. This holds as long as fillTools
        // adds the rows in the model's order and the list is not sorted.
        const size_t t = static_cast<size_t>(tools_->indexOfTopLevelItem(item));
        const QColor c = QColorDialog::getColor(view_->toolColour(t), this, tr("Työkalun väri"));
        if (!c.isValid()) return;
        view_->setToolColour(t, c);
        // Changing the icon also raises itemChanged for column 0; onToolItemChanged then only sets
        // the visibility the check box already shows.
        item->setIcon(0, swatch(c));
    });
    (new QVBoxLayout(toolBox))->addWidget(tools_);
    side->addWidget(toolBox);

    auto* totalsBox = new QGroupBox(tr("Yhteenveto"));
    auto* form = new QFormLayout(totalsBox);
    // Kept by their Finnish names, shown in the window's language.
    const std::pair<const char*, QString> rows[] = {
        {"Aika", tr("Aika")},       {"Syöttöliikkeet", tr("Syöttöliikkeet")}, {"Pikaliikkeet", tr("Pikaliikkeet")},
        {"X", tr("X")},             {"Y", tr("Y")},                           {"Z", tr("Z")},
        {"Liikkeet", tr("Liikkeet")}, {"Reiät", tr("Reiät")},                 {"Yksiköt", tr("Yksiköt")},
        {"Tarkistukset", tr("Tarkistukset")}};
    for (const auto& [name, label] : rows) {
        auto* value = new QLabel(kDash);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label + QLatin1Char(':'), value);
        // fillTotals and totalText look the labels up by these exact names. A name changed here
        // has to be changed there too.
        totals_[QString::fromUtf8(name)] = value;
    }
    side->addWidget(totalsBox);

    auto* lists = lists_ = new QTabWidget;
    findings_ = new QTreeWidget;
    findings_->setRootIsDecorated(false);
    findings_->setHeaderLabels({tr("Rivi"), tr("Tarkistus"), tr("Havainto")});
    findings_->setToolTip(tr("Napsautus vie havainnon riville ja kohtaan"));
    connect(findings_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // The line is stored as a number beside the shown text, which may be a dash. Zero means
        // the row has no line, and a click on it does nothing.
        const size_t line = item->data(0, Qt::UserRole).toULongLong();
        if (line) jumpToLine(line);
    });
    lists->addTab(findings_, tr("Havainnot"));
    // The operations of OPERTN: a click goes to the operation's first line.
    operations_ = new QTreeWidget;
    operations_->setRootIsDecorated(false);
    operations_->setHeaderLabels({tr("Rivi"), tr("Operaatio"), tr("Työkalut"), tr("Aika")});
    connect(operations_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        const size_t line = item->data(0, Qt::UserRole).toULongLong();
        if (line) jumpToLine(line);
    });
    lists->addTab(operations_, tr("Operaatiot"));
    // The comparison with a second file: a click goes to the line in this one.
    comparisonTab_ = new QWidget;
    auto* compareLayout = new QVBoxLayout(comparisonTab_);
    compareLayout->setContentsMargins(0, 0, 0, 0);
    auto* toleranceRow = new QHBoxLayout;
    toleranceRow->addWidget(new QLabel(tr("Toleranssi:")));
    tolerance_ = new QDoubleSpinBox;
    tolerance_->setDecimals(4);
    tolerance_->setRange(0.0, 1000.0);
    tolerance_->setSingleStep(0.001);
    // Set before the signal is connected, so that building the panel does not start a comparison.
    tolerance_->setValue(report::CompareOptions().tolerance);
    tolerance_->setToolTip(tr("Suurin ero, joka ei ole ero; muutos vertaa uudelleen"));
    // A new tolerance repeats the last comparison if one is shown or running. The handler passes
    // only the old request, because startCompare reads the tolerance from this box itself.
    connect(tolerance_, &QDoubleSpinBox::valueChanged, this, [this] {
        if (overlay_ || isComparing()) compare(compareRequest_);
    });
    toleranceRow->addWidget(tolerance_);
    toleranceRow->addStretch(1);
    compareLayout->addLayout(toleranceRow);
    comparison_ = new QTreeWidget;
    comparison_->setRootIsDecorated(false);
    comparison_->setHeaderLabels({tr("Rivi"), tr("Vertailtavan rivi"), tr("Ero"), tr("Kuvaus")});
    comparison_->setToolTip(tr("Napsautus vie eron riville ja kohtaan tässä tiedostossa"));
    connect(comparison_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        const size_t line = item->data(0, Qt::UserRole).toULongLong();
        if (line) jumpToLine(line);
    });
    compareLayout->addWidget(comparison_, 1);
    lists->addTab(comparisonTab_, tr("Vertailu"));
    side->addWidget(lists);

    auto* textBox = new QGroupBox(tr("APT-teksti"));
    auto* textLayout = new QVBoxLayout(textBox);
    lineLabel_ = new QLabel;
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFont(QFont(QStringLiteral("Monospace")));
    // Tab goes on to the next widget instead of being kept by the text pane.
    text_->setTabChangesFocus(true);
    // The signal comes both from the user and from showLine moving the cursor; syncing_ tells the
    // two apart in onTextCursor.
    connect(text_, &QPlainTextEdit::cursorPositionChanged, this, &ViewerWindow::onTextCursor);
    textLayout->addWidget(lineLabel_);
    textLayout->addWidget(text_, 1);
    side->addWidget(textBox);
    // Index 3 is the text box, the fourth part added to the splitter. Another part put in before
    // it would shift the number.
    side->setStretchFactor(3, 1);
    return side;
}

QWidget* ViewerWindow::buildPlayBar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    auto button = [&](const QString& text, const QString& tip, auto slot) {
        auto* b = new QToolButton;
        b->setText(text);
        b->setToolTip(tip);
        connect(b, &QToolButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    button(QStringLiteral("|◀"), tr("Alkuun"), [this] { slider_->setValue(0); });
    button(QStringLiteral("◀"), tr("Edellinen lause"), [this] { step(-1); });
    play_ = button(tr("Toista"), tr("Toista / pysäytä"), [this] { togglePlay(); });
    button(QStringLiteral("▶"), tr("Seuraava lause"), [this] { step(1); });
    button(QStringLiteral("▶|"), tr("Loppuun"), [this] { slider_->setValue(slider_->maximum()); });
    speed_ = new QComboBox;
    // The order is shared with PlaySpeed and with the factors in onPlayTick. Entry 0 plays by
    // statements; the others multiply the estimated machining time.
    speed_->addItems({tr("lause kerrallaan"), QStringLiteral("×1"), QStringLiteral("×10"), QStringLiteral("×100"),
                      QStringLiteral("×1000")});
    // Done before the slot below is connected, because playTimer_ is not created until the
    // constructor has built this bar.
    speed_->setCurrentIndex(static_cast<int>(PlaySpeed::x100));
    speed_->setToolTip(tr("Toiston nopeus arvioituun koneistusaikaan nähden"));
    connect(speed_, &QComboBox::currentIndexChanged, this, [this](int) {
        playTimer_->setInterval(speed_->currentIndex() == 0 ? kStatementInterval : kPlayInterval);
    });
    row->addWidget(speed_);
    slider_ = new QSlider(Qt::Horizontal);
    // The slider's value is a vertex index. finishLoad widens the range to the last vertex of the
    // loaded path.
    slider_->setRange(0, 0);
    slider_->setToolTip(tr("Toiston kohta"));
    connect(slider_, &QSlider::valueChanged, this, &ViewerWindow::onSlider);
    row->addWidget(slider_, 1);
    auto* info = new QWidget;
    auto* labels = new QHBoxLayout(info);
    labels->setContentsMargins(4, 0, 4, 0);
    position_ = new QLabel;
    time_ = new QLabel;
    labels->addWidget(position_, 1);
    labels->addWidget(time_, 1);
    labels->addWidget(new QLabel(tr("Rivi:")));
    jump_ = new QLineEdit;
    jump_->setMaximumWidth(90);
    jump_->setToolTip(tr("Siirry riville (Enter)"));
    labels->addWidget(jump_);
    connect(jump_, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        const qulonglong line = jump_->text().trimmed().toULongLong(&ok);
        if (ok && line > 0) jumpToLine(static_cast<size_t>(line));
    });
    auto* outer = new QWidget;
    auto* column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 0);
    measure_ = new QLabel;
    measure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    measure_->setToolTip(tr("Napsautus mittaa pisteen, vaihto+napsautus etäisyyden siihen"));
    column->addWidget(measure_);
    column->addWidget(bar);
    column->addWidget(info);
    return outer;
}

void ViewerWindow::open(const LoadRequest& request) {
    // The old thread has to be joined before loader_ is assigned again, since assigning over a
    // joinable std::thread ends the program. It also writes result_, which the new load will use.
    // The window waits here until the old load notices the flag.
    if (isLoading()) {
        cancel_ = true;
        loader_.join();
    }
    // Lowered only after the join; earlier, the old load could miss the request to stop.
    cancel_ = false;
    // A comparison was with the file shown until now.
    stopCompare();
    permille_ = 0;
    loadingName_ = QFileInfo(fromStd(request.path)).fileName();
    loadingRequest_ = request;
    progress_->setValue(0);
    progress_->show();
    progressTimer_->start();
    setWindowTitle(tr("zeftran-view — %1 (ladataan...)").arg(loadingName_));
    // A replaced load may already have queued its call to finishLoad. If load 1 has posted and
    // load 2 is then opened, the call arrives with 1 while generation_ is 2, and it is dropped.
    const unsigned generation = ++generation_;
    LoadRequest inLanguage = request;
    inLanguage.language = language_;
    // The thread owns its copy of the request and leaves its answer in result_, which finishLoad
    // reads after the join. The queued call brings the rest of the work back to the window's
    // thread, where widgets may be changed.
    loader_ = std::thread([this, request = std::move(inLanguage), generation] {
        result_ = load(request, [this](double f) { permille_ = static_cast<int>(std::clamp(f, 0.0, 1.0) * 1000); },
                       cancel_);
        QMetaObject::invokeMethod(
            this, [this, generation] { finishLoad(generation); }, Qt::QueuedConnection);
    });
}

void ViewerWindow::finishLoad(unsigned generation) {
    // The word of a load that a later one replaced.
    if (generation != generation_) return;
    // Posting the call was the last thing the thread did, so this join hardly waits.
    if (loader_.joinable()) loader_.join();
    progressTimer_->stop();
    progress_->hide();
    if (result_.cancelled) return;
    // Playing is stopped while the old model is still in place, because togglePlay refreshes the
    // position through onSlider, which reads that model.
    if (playTimer_->isActive()) togglePlay();
    // The view keeps a plain pointer, so it has to let go before the assignment below destroys the
    // old model.
    view_->setModel(nullptr);
    model_ = std::move(result_.model);
    aptText_ = std::move(result_.text);
    fileName_ = loadingName_;
    shownRequest_ = loadingRequest_;
    setWindowTitle(QStringLiteral("zeftran-view — %1").arg(fileName_));
    message_->setText(fromStd(result_.error));
    message_->setVisible(!result_.error.empty());
    result_ = Loaded();

    view_->setModel(model_.get());
    // Five-axis programs show their tool axes from the start.
    const bool axes = std::any_of(model_->vertices.begin(), model_->vertices.end(),
                                  [](const Vertex& v) { return v.hasAxis(); });
    // setChecked() does not raise triggered, so the view is told separately.
    axesAction_->setChecked(axes);
    view_->setAxesVisible(axes);
    // Comes after setModel because the colour squares are asked from the view.
    fillTools();
    fillTotals();
    fillFindings();
    fillOperations();
    measure_->clear();
    {
        // The box goes back to its first entry without running its slot; the view's section is
        // switched off explicitly below.
        QSignalBlocker block(section_);
        section_->setCurrentIndex(0);
        sectionLevel_->setEnabled(false);
    }
    view_->setSection(Section::None);
    view_->setColourBy(static_cast<ColourBy>(std::clamp(colour_->currentIndex(), 0, 3)));
    // A window of zero lines contains no line, so the next call of showLine fetches its text from
    // the new file even if the line numbers match the old window.
    windowLines_ = 0;
    showLine(1);
    {
        // Setting the range and then the value could call onSlider twice, the first time halfway
        // through the change. It is blocked here and called once by hand when both are set.
        QSignalBlocker block(slider_);
        slider_->setRange(0, model_->vertices.empty() ? 0 : static_cast<int>(model_->vertices.size() - 1));
        slider_->setValue(slider_->maximum());
    }
    playClock_ = endTime();
    onSlider(slider_->value());
    if (pendingCompare_) {
        // Copied before the reset, which destroys the stored request. It starts only now because
        // the comparison reads the first file's request from shownRequest_.
        const LoadRequest second = *pendingCompare_;
        pendingCompare_.reset();
        startCompare(second);
    }
    emit loaded();
}

void ViewerWindow::compare(const LoadRequest& request) {
    stopCompare();
    // Kept for the tolerance box, which passes this very member back in. stopCompare must
    // therefore leave it alone.
    compareRequest_ = request;
    if (isLoading()) {
        // Until the load has finished, the file to compare with is not known. finishLoad picks the
        // request up from here.
        pendingCompare_ = request;
        return;
    }
    startCompare(request);
}

void ViewerWindow::stopCompare() {
    pendingCompare_.reset();
    // A finished comparison may still have its call waiting in the event queue. The new number
    // makes finishCompare ignore it.
    ++compareGeneration_;
    if (comparer_.joinable()) {
        cancelCompare_ = true;
        comparer_.join();
    }
    // Lowered after the join, so that the old thread is sure to have seen it and the next one does
    // not stop at once.
    cancelCompare_ = false;
    compareResult_ = CompareResult();
    // The view points into the overlay model and has to let go of it before overlay_ is reset.
    view_->setOverlay(nullptr);
    view_->setDeviations({});
    overlay_.reset();
    comparison_->clear();
}

void ViewerWindow::startCompare(const LoadRequest& request) {
    comparison_->clear();
    if (!model_) {
        // The signal is sent even though nothing was compared, so that whoever waits for it gets
        // an answer.
        emit compared();
        return;
    }
    // What the thread needs is copied here, in the window's thread: the requests may be replaced
    // while it runs, and the tolerance sits in a widget it must not touch.
    const LoadRequest first = shownRequest_;
    LoadRequest second = request;
    second.language = language_;
    const double tolerance = tolerance_->value();
    const unsigned generation = ++compareGeneration_;
    (new QTreeWidgetItem(comparison_))->setText(3, tr("Verrataan..."));
    comparer_ = std::thread([this, first, second, tolerance, generation] {
        CompareResult out;
        // The second file's progress is not shown. The load listens to the same flag as the
        // comparison, so one flag stops both.
        out.loaded = load(second, [](double) {}, cancelCompare_);
        // Both files once more, in step: the second's model is drawn, the
        // comparison reads the text.
        std::string error;
        // An exception that left the thread's function would end the program. It is turned into an
        // error text for finishCompare to show.
        try {
            report::IncSource *oldInc = nullptr, *newInc = nullptr;
            auto oldSource = openSource(first, oldInc, error);
            std::unique_ptr<apt::ByteSource> newSource;
            // The second file is opened only if the first one was, so error still tells what was
            // wrong with the first.
            if (oldSource) newSource = openSource(second, newInc, error);
            if (oldSource && newSource && !cancelCompare_) {
                StoppableSource a(*oldSource, cancelCompare_), b(*newSource, cancelCompare_);
                report::CompareOptions options;
                options.tolerance = tolerance;
                // A translation with -W writes world positions already.
                options.report.localFrames = (first.inc && first.options.worldCoordinates) ||
                                             (second.inc && second.options.worldCoordinates);
                out.comparison = std::make_unique<report::Comparison>();
                out.comparison->oldFile = first.path;
                out.comparison->newFile = second.path;
                // A failed comparison is thrown away whole, so that half-counted differences are
                // not listed.
                if (!report::compareToolpaths(a, b, options, *out.comparison, error)) out.comparison.reset();
            }
            for (report::IncSource* inc : {oldInc, newInc})
                if (inc) inc->finish();
        } catch (const std::exception& e) {
            out.comparison.reset();
            error = e.what();
        }
        // The text is passed on only when there is no comparison to show.
        if (!out.comparison) out.error = error;
        compareResult_ = std::move(out);
        QMetaObject::invokeMethod(
            this, [this, generation] { finishCompare(generation); }, Qt::QueuedConnection);
    });
}

void ViewerWindow::finishCompare(unsigned generation) {
    // The word of a comparison that a later one or another file replaced.
    if (generation != compareGeneration_) return;
    if (comparer_.joinable()) comparer_.join();
    // Moved out, and the member emptied, so that the result is not held twice once the overlay
    // takes its model.
    CompareResult r = std::move(compareResult_);
    compareResult_ = CompareResult();
    comparison_->clear();
    // The drawn path and the list of differences are used independently: a second file that could
    // be read is drawn even when the comparison itself failed.
    if (r.loaded.model && !r.loaded.model->vertices.empty()) {
        overlay_ = std::move(r.loaded.model);
        view_->setOverlay(overlay_.get());
    }
    // The loader's message is in the window's language.
    const std::string& problem = r.loaded.error.empty() ? r.error : r.loaded.error;
    if (!problem.empty()) {
        const QString text = tr("Vertailu: %1").arg(fromStd(problem));
        // The message of the first file's load stays, and this one goes on a new line below it.
        // isHidden() is asked because isVisible() would also be false while the window itself has
        // not been shown yet.
        message_->setText(!message_->isHidden() ? message_->text() + QLatin1Char('\n') + text : text);
        message_->show();
    }
    if (r.comparison) {
        const report::Comparison& c = *r.comparison;
        // The deviation is marked only if points could be paired and the largest gap is above the
        // tolerance; fillComparison adds its row on the same condition.
        if (c.pairedPoints && c.deviation > c.tolerance) view_->setDeviations({{c.deviationOld, c.deviationNew}});
        fillComparison(c);
    }
    lists_->setCurrentWidget(comparisonTab_);
    emit compared();
}

void ViewerWindow::fillComparison(const report::Comparison& c) {
    auto add = [&](size_t oldLine, size_t newLine, const QString& kind, const QString& text) {
        auto* item = new QTreeWidgetItem(comparison_);
        item->setText(0, oldLine ? QString::number(oldLine) : kDash);
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(oldLine));
        item->setText(1, newLine ? QString::number(newLine) : kDash);
        item->setText(2, kind);
        item->setText(3, text);
        item->setToolTip(3, text);
    };
    const auto point = [](const apt::Vec3& p) {
        return QStringLiteral("X %1 Y %2 Z %3").arg(number(p.x), number(p.y), number(p.z));
    };
    // Four decimals, to match the tolerance box; with the usual three, a tolerance of 0.0005 could
    // not be shown as it is.
    if (!c.differs()) add(0, 0, tr("ei eroa"), tr("Tiedostot eivät eroa toleranssilla %1").arg(number(c.tolerance, 4)));
    if (c.pairedPoints && c.deviation > c.tolerance)
        add(c.deviationOldLine, c.deviationNewLine, tr("poikkeama"),
            QStringLiteral("%1  (%2 → %3)").arg(number(c.deviation), point(c.deviationOld), point(c.deviationNew)));
    if (c.oldOnly || c.newOnly)
        add(0, 0, tr("pisteet"), tr("%1 pistettä vain tässä, %2 vain vertailtavassa").arg(c.oldOnly).arg(c.newOnly));
    const std::pair<const report::DifferenceList*, QString> lists[] = {
        {&c.statements, tr("lause")}, {&c.tools, tr("työkalu")}, {&c.feeds, tr("syöttö")}, {&c.spindles, tr("kara")}};
    for (const auto& [list, name] : lists) {
        // Both statement texts go into one call of arg(), so a %1 inside a statement is not taken
        // for a place to fill.
        for (const report::StatementDifference& d : list->examples)
            add(d.oldLine, d.newLine, name,
                QStringLiteral("%1 → %2").arg(d.oldLine ? fromStd(d.oldText) : kDash,
                                              d.newLine ? fromStd(d.newText) : kDash));
        // The list keeps examples beside the full count. With 120 differences and 50 examples, a
        // last row tells of 70 more.
        if (list->count > list->examples.size())
            add(0, 0, name, tr("%1 muuta").arg(list->count - list->examples.size()));
    }
    for (int col = 0; col < 3; ++col) comparison_->resizeColumnToContents(col);
}

void ViewerWindow::fillTools() {
    // Each text, check mark and icon set below would raise itemChanged, and onToolItemChanged
    // would pass every one on to the view.
    QSignalBlocker block(tools_);
    tools_->clear();
    for (size_t t = 0; t < model_->tools.size(); ++t) {
        const ToolRow& r = model_->tools[t];
        auto* item = new QTreeWidgetItem(tools_);
        item->setText(0, r.number < 0 ? kDash : QString::number(r.number));
        item->setText(1, fromStd(r.description));
        item->setText(2, number(r.diameter));
        item->setText(3, fromStd(r.time));
        item->setCheckState(0, Qt::Checked);
        item->setIcon(0, swatch(view_->toolColour(t)));
    }
    for (int c = 0; c < tools_->columnCount(); ++c) tools_->resizeColumnToContents(c);
}

void ViewerWindow::fillTotals() {
    const Totals& t = model_->totals;
    totals_[QStringLiteral("Aika")]->setText(fromStd(t.time));
    totals_[QStringLiteral("Syöttöliikkeet")]->setText(number(t.feedLength));
    totals_[QStringLiteral("Pikaliikkeet")]->setText(number(t.rapidLength));
    // A path without points has no extents, so a dash stands in place of the limits of an empty
    // box.
    const auto range = [&](double lo, double hi) {
        return t.bounds.empty() ? kDash : QStringLiteral("%1 … %2").arg(number(lo), number(hi));
    };
    totals_[QStringLiteral("X")]->setText(range(t.bounds.min.x, t.bounds.max.x));
    totals_[QStringLiteral("Y")]->setText(range(t.bounds.min.y, t.bounds.max.y));
    totals_[QStringLiteral("Z")]->setText(range(t.bounds.min.z, t.bounds.max.z));
    totals_[QStringLiteral("Liikkeet")]->setText(QString::number(t.moves));
    totals_[QStringLiteral("Reiät")]->setText(QString::number(t.holes));
    totals_[QStringLiteral("Yksiköt")]->setText(t.units.empty() ? kDash : fromStd(t.units));
    totals_[QStringLiteral("Tarkistukset")]->setText(
        t.failedChecks == 0 ? tr("kaikki %1 kunnossa").arg(t.checks)
                            : tr("%1 / %2 ei kunnossa").arg(t.failedChecks).arg(t.checks));
}

QString ViewerWindow::checkName(const std::string& id) const {
    // The report's checks by their keys, in the window's language; a key
    // not known here is shown as it is.
    const std::pair<const char*, QString> names[] = {
        {"end", tr("loppu")},     {"read", tr("luku")},      {"feed", tr("syöttö")}, {"spindle", tr("kara")},
        {"tool", tr("työkalu")},  {"arc", tr("kaari")},      {"axis", tr("akseli")}, {"number", tr("lukuarvo")},
        {"clearance", tr("turvataso")}, {"envelope", tr("työalue")}};
    for (const auto& [key, name] : names)
        if (id == key) return name;
    return fromStd(id);
}

void ViewerWindow::fillOperations() {
    operations_->clear();
    for (const OperationRow& o : model_->operations) {
        auto* item = new QTreeWidgetItem(operations_);
        item->setText(0, o.line ? QString::number(o.line) : kDash);
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(o.line));
        item->setText(1, o.line ? fromStd(o.text) : tr("ennen ensimmäistä OPERTN:ää"));
        QStringList tools;
        for (int t : o.tools) tools << (t < 0 ? kDash : QString::number(t));
        item->setText(2, tools.join(QStringLiteral(", ")));
        item->setText(3, fromStd(o.time));
    }
    for (int c = 0; c < operations_->columnCount(); ++c) operations_->resizeColumnToContents(c);
}

void ViewerWindow::fillFindings() {
    findings_->clear();
    for (const FindingRow& f : model_->findings) {
        auto* item = new QTreeWidgetItem(findings_);
        item->setText(0, f.line ? QString::number(f.line) : kDash);
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(f.line));
        item->setText(1, checkName(f.check));
        item->setToolTip(1, fromStd(f.title));
        item->setText(2, fromStd(f.message));
        item->setToolTip(2, fromStd(f.statement.empty() ? f.message : f.statement + "\n" + f.message));
    }
    // The message column is left out, since long texts would push it far past the edge of the
    // panel.
    for (int c = 0; c < 2; ++c) findings_->resizeColumnToContents(c);
}

QString ViewerWindow::totalText(const QString& name) const {
    // find() is used because operator[] would add an empty entry for an unknown name, and is not
    // allowed in a const method. An unknown name gives an empty text.
    auto it = totals_.find(name);
    return it == totals_.end() ? QString() : it->second->text();
}

size_t ViewerWindow::currentLine() const {
    return windowFirst_ + static_cast<size_t>(text_->textCursor().blockNumber());
}

void ViewerWindow::moveTextCursor(size_t line) {
    if (!aptText_ || line < 1 || line > aptText_->lineCount()) return;
    // showLine moves the cursor with syncing_ set, so the signal this raises is ignored. The
    // handler is therefore called by hand afterwards.
    showLine(line);
    // As if the user had moved there: the view follows.
    onTextCursor();
}

// Shows a line in three steps: loads another part of the text if the line is outside the window or
// near its edge, highlights the statement that starts there, and centres it. Lines count from 1.
// The selection and the play position are left to the callers.
void ViewerWindow::showLine(size_t line) {
    if (!aptText_) return;
    const size_t total = aptText_->lineCount();
    const bool inside = windowLines_ > 0 && line >= windowFirst_ && line < windowFirst_ + windowLines_;
    const bool nearStart = inside && windowFirst_ > 1 && line < windowFirst_ + kTextMargin;
    const bool nearEnd = inside && windowFirst_ + windowLines_ <= total &&
                         line + kTextMargin >= windowFirst_ + windowLines_;
    // Stays set through the whole update, because both setPlainText and setTextCursor can raise
    // cursorPositionChanged. A return added between here and the end would leave the pane deaf to
    // the user.
    syncing_ = true;
    if (!inside || nearStart || nearEnd) {
        windowFirst_ = line > kTextWindow / 2 ? line - kTextWindow / 2 : 1;
        const std::vector<std::string> lines = aptText_->lines(windowFirst_, kTextWindow);
        QString text;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) text += QLatin1Char('\n');
            // Counted in bytes. Latin-1 makes one character of each byte, so the cut cannot fall
            // inside a character.
            const size_t shown = std::min(lines[i].size(), kShownLineLength);
            text += QString::fromLatin1(lines[i].data(), static_cast<qsizetype>(shown));
            if (shown < lines[i].size()) text += QStringLiteral(" …");
        }
        // Near the end of the file fewer lines come back than asked for, and the tests above need
        // the true number.
        windowLines_ = lines.size();
        text_->setPlainText(text);
    }
    // The statement: its line and the lines continued from it.
    QTextBlock block = text_->document()->findBlockByNumber(static_cast<int>(line - windowFirst_));
    QTextCursor cursor(block);
    text_->setTextCursor(cursor);
    QTextCursor span(block);
    QTextBlock last = block;
    // A $ at the end of a line carries the statement on to the next one, while a line that begins
    // with $$ is a remark and is not followed. The loop ends at the last loaded block, so a
    // statement that runs past the window is highlighted up to there.
    while (last.isValid() && last.text().endsWith(QLatin1Char('$')) && !last.text().startsWith(QLatin1String("$$")) &&
           last.next().isValid())
        last = last.next();
    // A block's length includes its line separator, hence the -1: a block at position 100 with
    // length 21 ends at 120.
    span.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    QTextEdit::ExtraSelection highlight;
    highlight.cursor = span;
    highlight.format.setBackground(QColor(255, 225, 150));
    text_->setExtraSelections({highlight});
    text_->centerCursor();
    lineLabel_->setText(total ? tr("Rivi %1 / %2").arg(line).arg(total) : QString());
    syncing_ = false;
}

void ViewerWindow::onVertexClicked(size_t vertex) {
    if (!model_ || vertex == ViewModel::npos) return;
    // Only the text follows the click. showLine holds back the cursor signal, so this does not
    // come round to setSelected.
    showLine(model_->vertices[vertex].line);
}

void ViewerWindow::onTextCursor() {
    // showLine below moves the cursor itself; without the syncing_ test that would call this
    // handler again from inside.
    if (syncing_ || !model_ || !aptText_) return;
    const size_t line = currentLine();
    showLine(line);
    view_->setSelected(model_->vertexAtLine(line));
}

void ViewerWindow::onToolItemChanged(QTreeWidgetItem* item, int column) {
    // Column 0 carries the check box. Changes to the other columns say nothing about visibility.
    if (column != 0) return;
    view_->setToolVisible(static_cast<size_t>(tools_->indexOfTopLevelItem(item)),
                          item->checkState(0) == Qt::Checked);
}

void ViewerWindow::onSlider(int value) {
    if (!model_ || model_->vertices.empty()) {
        position_->setText(QString());
        time_->setText(QString());
        return;
    }
    const size_t i = static_cast<size_t>(value);
    const bool end = value >= slider_->maximum();
    // Moved by hand: the clock follows.
    if (!playMoving_ && i < model_->elapsed.size()) playClock_ = model_->elapsed[i];
    // At rest at the end, npos draws the whole path. During play the index is given even at the
    // last vertex, so the view still has a play position there.
    view_->setPlayPosition(end && !playTimer_->isActive() ? ViewModel::npos : i);
    const Vertex& v = model_->vertices[i];
    position_->setText(tr("Rivi %1  X %2  Y %3  Z %4").arg(v.line).arg(number(v.x), number(v.y), number(v.z)));
    showTime(i);
    if (playTimer_->isActive() || !end) showLine(v.line);
}

void ViewerWindow::showTime(size_t vertex) {
    // The play clock, which runs along the pieces, and the time of the
    // statement played.
    const double statement = statementSeconds(vertex);
    // The clock can stand between two vertices, so it is preferred to the vertex's own time. That
    // time is used when the clock is not finite.
    const double at = std::isfinite(playClock_) ? playClock_ : model_->elapsed[vertex];
    time_->setText(tr("Aika %1 / %2  lause %3")
                       .arg(secondsText(at), fromStd(model_->totals.time),
                            std::isfinite(statement) && statement < 60.0
                                ? tr("%1 s").arg(QString::number(statement, 'f', 2))
                                : secondsText(statement)));
}

QString ViewerWindow::secondsText(double s) const {
    return std::isfinite(s) ? fromStd(report::formatDuration(s)) : kDash;
}

double ViewerWindow::statementSeconds(size_t vertex) const {
    const auto [a, b] = model_->statementVertices(vertex);
    if (b >= model_->elapsed.size()) return NAN;
    // Measured from the last vertex of the statement before, so a pause at that vertex counts too:
    // reached at 10 s, a 6 s tool change and an end at 18 s give 8 s. The first statement is
    // measured from zero.
    return static_cast<double>(model_->elapsed[b]) - (a > 0 ? static_cast<double>(model_->elapsed[a - 1]) : 0.0);
}

bool ViewerWindow::isPlaying() const { return playTimer_->isActive(); }

double ViewerWindow::endTime() const {
    // The program's time, with what comes after the last move (a last tool
    // change or dwell).
    if (!model_ || model_->elapsed.empty()) return 0.0;
    const double last = model_->elapsed.back(), total = model_->totals.seconds;
    // The vertex times are floats and may be rounded slightly above the total, so the later of the
    // two is taken. If the times are NaN the result is NaN, and advancePlay then goes by even
    // steps.
    return std::isfinite(total) && total > last ? total : last;
}

void ViewerWindow::setPlaySpeed(PlaySpeed speed) { speed_->setCurrentIndex(static_cast<int>(speed)); }

void ViewerWindow::setSliderFromPlay(size_t vertex) {
    // setValue calls onSlider before it returns. The flag keeps onSlider from setting the play
    // clock back to the vertex's time, which would lose the part of the piece already played.
    playMoving_ = true;
    slider_->setValue(static_cast<int>(std::min<size_t>(vertex, static_cast<size_t>(slider_->maximum()))));
    playMoving_ = false;
}

void ViewerWindow::onPlayTick() {
    if (!model_ || model_->vertices.empty()) return;
    if (speed_->currentIndex() == static_cast<int>(PlaySpeed::Statements)) {
        step(1);
        // step() stays at the last vertex once it is there, so play is ended here.
        if (slider_->value() >= slider_->maximum()) togglePlay();
        return;
    }
    static const double kFactor[] = {0.0, 1.0, 10.0, 100.0, 1000.0};
    advancePlay(kPlayInterval / 1000.0 * kFactor[std::clamp(speed_->currentIndex(), 0, 4)]);
}

// Moves play on by a span of program time and ends it at the end of the program. The clock leads:
// the vertex, the slider and the fraction of the piece are worked out from it on each call.
void ViewerWindow::advancePlay(double seconds) {
    if (!model_ || model_->vertices.empty()) return;
    const double total = endTime();
    bool end = false;
    // The negated form also sends a NaN time to the even steps.
    if (!(std::isfinite(total) && total > 0.0)) {
        // No time to play by: the path in even steps.
        const int step = std::max(1, (slider_->maximum() + kPlayTicks - 1) / kPlayTicks);
        // The step is rounded up: with a maximum of 1000 it is (1000 + 399) / 400 = 3 vertices, so
        // play takes no more than kPlayTicks ticks.
        setSliderFromPlay(static_cast<size_t>(std::min(slider_->maximum(), slider_->value() + step)));
        end = slider_->value() >= slider_->maximum();
    } else {
        playClock_ = std::min(total, playClock_ + seconds);
        // At the end of the time the last vertex is named outright, so rounding in the search by
        // time cannot leave play one vertex short.
        const size_t i = playClock_ >= total ? model_->vertices.size() - 1 : model_->vertexAtTime(playClock_);
        setSliderFromPlay(i);
        // Along the piece under way, by its time.
        if (i + 1 < model_->elapsed.size()) {
            // A piece that starts at 16 s and ends at 20 s is a quarter done when the clock shows
            // 17 s. Pauses at vertex i are already part of its start. This end is a time and hides
            // the flag of the same name outside the block.
            const double start = model_->pieceStart(i), end = model_->elapsed[i + 1];
            view_->setPlayFraction(end > start ? (playClock_ - start) / (end - start) : 0.0);
        }
        // On a long piece the slider stays on one vertex for many ticks and raises no signal, so
        // the time is refreshed here.
        showTime(i);
        // A last tool change or dwell takes its time at the last vertex.
        end = playClock_ >= total;
    }
    // This method can also be called while the timer stands still, and togglePlay would then start
    // playing instead of stopping.
    if (end && isPlaying()) togglePlay();
}

void ViewerWindow::jumpToLine(size_t line) {
    if (!model_ || !aptText_ || line < 1 || line > aptText_->lineCount()) return;
    showLine(line);
    const size_t v = model_->vertexAtLine(line);
    view_->setSelected(v);
    // A line before the first motion has no vertex. The text has moved and the selection is
    // cleared, but the play position stays.
    if (v == ViewModel::npos) return;
    // The play position at the end of the statement.
    setSliderFromPlay(model_->statementVertices(v).second);
    // The slider was moved as in play, which leaves the clock alone, so it is set here to the time
    // of the vertex reached.
    playClock_ = model_->elapsed[static_cast<size_t>(slider_->value())];
    showLine(line);
}

void ViewerWindow::onMeasured() {
    const Pick& a = view_->measureFirst();
    const Pick& b = view_->measureSecond();
    if (!model_ || !a.valid()) {
        measure_->clear();
        return;
    }
    const QString first = tr("Piste X %1  Y %2  Z %3  rivi %4")
                              .arg(number(a.point.x), number(a.point.y), number(a.point.z))
                              .arg(model_->vertices[a.vertex].line);
    if (!b.valid()) {
        measure_->setText(first);
        return;
    }
    // The second point minus the first, so the differences carry the sign of going from the first
    // to the second.
    const apt::Vec3 d = b.point - a.point;
    measure_->setText(tr("Etäisyys %1  ΔX %2  ΔY %3  ΔZ %4  (rivit %5 → %6)")
                          .arg(number(apt::length(d)), number(d.x), number(d.y), number(d.z))
                          .arg(model_->vertices[a.vertex].line)
                          .arg(model_->vertices[b.vertex].line));
}

void ViewerWindow::togglePlay() {
    if (playTimer_->isActive()) {
        // Stopped before onSlider is called below, since onSlider asks whether the timer runs: at
        // the end of the path it then shows the whole of it.
        playTimer_->stop();
        view_->setPlaying(false);
        play_->setText(tr("Toista"));
        // Shown where play stopped, the clock as it stands.
        playMoving_ = true;
        onSlider(slider_->value());
        playMoving_ = false;
        return;
    }
    if (!model_ || model_->vertices.empty()) return;
    if (slider_->value() >= slider_->maximum()) {
        slider_->setValue(0);
        // Moving the slider has set the clock to the first vertex's time, which can be above zero
        // when a tool change comes first. Play starts from zero so that this time is played too.
        playClock_ = 0.0;
    }
    play_->setText(tr("Pysäytä"));
    view_->setPlaying(true);
    // Set again at each start, since the speed decides between steps by statement and steps by
    // time.
    playTimer_->setInterval(speed_->currentIndex() == 0 ? kStatementInterval : kPlayInterval);
    playTimer_->start();
}

void ViewerWindow::step(int direction) {
    if (!model_ || model_->vertices.empty()) return;
    // One statement on or back.
    auto [a, b] = model_->statementVertices(static_cast<size_t>(slider_->value()));
    // Forward lands on the first vertex of the next statement, back on the last vertex of the one
    // before. From a statement with vertices 5 to 8 that is 9 or 4. In the first statement a step
    // back does nothing, and in the last one a step on goes no further than its last vertex.
    if (direction > 0)
        slider_->setValue(static_cast<int>(std::min(b + 1, model_->vertices.size() - 1)));
    else if (a > 0)
        slider_->setValue(static_cast<int>(a - 1));
}

void ViewerWindow::chooseFile() {
    const QString path = QFileDialog::getOpenFileName(this, tr("Avaa"), QString(),
                                                      tr("APT tai INC (*.apt *.APT *.inc *.INC);;Kaikki (*)"));
    if (path.isEmpty()) return;
    // The path is turned into the bytes the file system uses and goes through the same parsing as
    // the command line.
    open(parseViewerArguments({QFile::encodeName(path).toStdString()}));
}

void ViewerWindow::chooseCompareFile() {
    // Choosing is allowed during a load, because compare() keeps the request until the load has
    // finished.
    if (!model_ && !isLoading()) return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Vertaa"), QString(),
                                                      tr("APT tai INC (*.apt *.APT *.inc *.INC);;Kaikki (*)"));
    if (path.isEmpty()) return;
    // The second file is read with the switches of the first, which during a load is the file
    // being loaded and not the one still on show.
    compare(withSameSwitches(isLoading() ? loadingRequest_ : shownRequest_, QFile::encodeName(path).toStdString()));
}

}  // namespace zeftran::view
