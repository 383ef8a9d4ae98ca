// The viewer's main window and the ways its parts follow each other.
#include "view/ViewerWindow.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zeftran::view {

namespace {

constexpr size_t kTextWindow = 4000;  // lines the text pane holds at a time
constexpr size_t kTextMargin = 200;   // lines from its edge where it moves on
// Characters of a line the text pane shows; the rest of a longer line (no
// statement is that long) is left out, since the pane lays out a line whole,
// at some 40 bytes per character.
constexpr size_t kShownLineLength = 4096;
constexpr int kPlayTicks = 400;       // steps from start to end when playing
constexpr int kPlayInterval = 25;     // milliseconds per step

const QString kDash = QStringLiteral("—");

QString number(double v, int decimals = 3) {
    if (!std::isfinite(v)) return kDash;
    return QString::number(v, 'f', decimals);
}

QIcon swatch(QColor colour) {
    QPixmap p(12, 12);
    p.fill(colour);
    QPainter painter(&p);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 11, 11);
    return QIcon(p);
}

QString fromStd(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QIcon viewerIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 256}) {
        QPixmap p(size, size);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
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
        g.end();
        icon.addPixmap(p);
    }
    return icon;
}

ViewerWindow::ViewerWindow(QWidget* parent) : QMainWindow(parent) {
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
    progress_->setRange(0, 1000);
    progress_->setTextVisible(true);
    progress_->setFormat(QStringLiteral("Ladataan... %p %"));
    progress_->hide();
    statusBar()->addPermanentWidget(progress_, 1);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(50);
    connect(progressTimer_, &QTimer::timeout, this, [this] { progress_->setValue(permille_); });

    playTimer_ = new QTimer(this);
    playTimer_->setInterval(kPlayInterval);
    connect(playTimer_, &QTimer::timeout, this, [this] {
        const int step = std::max(1, (slider_->maximum() + kPlayTicks - 1) / kPlayTicks);
        const int next = std::min(slider_->maximum(), slider_->value() + step);
        slider_->setValue(next);
        if (next >= slider_->maximum()) togglePlay();
    });

    buildActions();
    connect(view_, &ToolpathView::vertexClicked, this, &ViewerWindow::onVertexClicked);
    setTabOrder(view_, tools_);
    setTabOrder(tools_, text_);
    view_->setFocus();
}

ViewerWindow::~ViewerWindow() {
    cancel_ = true;
    if (loader_.joinable()) loader_.join();
}

void ViewerWindow::buildActions() {
    QToolBar* bar = addToolBar(QStringLiteral("Näkymä"));
    bar->setMovable(false);
    auto add = [&](const QString& text, QKeySequence key, auto slot) {
        QAction* a = bar->addAction(text);
        a->setShortcut(key);
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("Avaa..."), QKeySequence::Open, [this] { chooseFile(); });
    bar->addSeparator();
    add(QStringLiteral("Ylhäältä"), QKeySequence(Qt::Key_1), [this] { view_->setPreset(ViewPreset::Top); });
    add(QStringLiteral("Edestä"), QKeySequence(Qt::Key_2), [this] { view_->setPreset(ViewPreset::Front); });
    add(QStringLiteral("Sivulta"), QKeySequence(Qt::Key_3), [this] { view_->setPreset(ViewPreset::Side); });
    add(QStringLiteral("Isometrinen"), QKeySequence(Qt::Key_4), [this] { view_->setPreset(ViewPreset::Iso); });
    add(QStringLiteral("Sorvi"), QKeySequence(Qt::Key_5), [this] { view_->setPreset(ViewPreset::Lathe); });
    add(QStringLiteral("Sovita kaikki"), QKeySequence(Qt::Key_0), [this] { view_->fitAll(); });
    bar->addSeparator();
    QAction* rapids = add(QStringLiteral("Pikaliikkeet"), QKeySequence(Qt::Key_R),
                          [this](bool on) { view_->setRapidsVisible(on); });
    rapids->setCheckable(true);
    rapids->setChecked(true);
    axesAction_ = add(QStringLiteral("Työkaluakseli"), QKeySequence(Qt::Key_A),
                        [this](bool on) { view_->setAxesVisible(on); });
    axesAction_->setCheckable(true);
    bar->addSeparator();
    add(QStringLiteral("Sulje"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
}

QWidget* ViewerWindow::buildSidePanel() {
    auto* side = new QSplitter(Qt::Vertical);

    auto* toolBox = new QGroupBox(QStringLiteral("Työkalut"));
    tools_ = new QTreeWidget;
    tools_->setRootIsDecorated(false);
    tools_->setHeaderLabels({QStringLiteral("Nro"), QStringLiteral("Kuvaus"), QStringLiteral("Halkaisija"),
                             QStringLiteral("Aika")});
    tools_->setToolTip(QStringLiteral("Valintaruutu näyttää tai piilottaa työkalun; "
                                      "kaksoisnapsautus vaihtaa värin."));
    connect(tools_, &QTreeWidget::itemChanged, this, &ViewerWindow::onToolItemChanged);
    connect(tools_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        const size_t t = static_cast<size_t>(tools_->indexOfTopLevelItem(item));
        const QColor c = QColorDialog::getColor(view_->toolColour(t), this, QStringLiteral("Työkalun väri"));
        if (!c.isValid()) return;
        view_->setToolColour(t, c);
        item->setIcon(0, swatch(c));
    });
    (new QVBoxLayout(toolBox))->addWidget(tools_);
    side->addWidget(toolBox);

    auto* totalsBox = new QGroupBox(QStringLiteral("Yhteenveto"));
    auto* form = new QFormLayout(totalsBox);
    for (const char* name : {"Aika", "Syöttöliikkeet", "Pikaliikkeet", "X", "Y", "Z", "Liikkeet", "Reiät",
                             "Yksiköt", "Tarkistukset"}) {
        auto* value = new QLabel(kDash);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(name) + QLatin1Char(':'), value);
        totals_[QString::fromUtf8(name)] = value;
    }
    side->addWidget(totalsBox);

    auto* textBox = new QGroupBox(QStringLiteral("APT-teksti"));
    auto* textLayout = new QVBoxLayout(textBox);
    lineLabel_ = new QLabel;
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFont(QFont(QStringLiteral("Monospace")));
    text_->setTabChangesFocus(true);
    connect(text_, &QPlainTextEdit::cursorPositionChanged, this, &ViewerWindow::onTextCursor);
    textLayout->addWidget(lineLabel_);
    textLayout->addWidget(text_, 1);
    side->addWidget(textBox);
    side->setStretchFactor(2, 1);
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
    button(QStringLiteral("|◀"), QStringLiteral("Alkuun"), [this] { slider_->setValue(0); });
    button(QStringLiteral("◀"), QStringLiteral("Edellinen"), [this] { step(-1); });
    play_ = button(QStringLiteral("Toista"), QStringLiteral("Toista / pysäytä"), [this] { togglePlay(); });
    button(QStringLiteral("▶"), QStringLiteral("Seuraava"), [this] { step(1); });
    button(QStringLiteral("▶|"), QStringLiteral("Loppuun"), [this] { slider_->setValue(slider_->maximum()); });
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(0, 0);
    slider_->setToolTip(QStringLiteral("Toiston kohta"));
    connect(slider_, &QSlider::valueChanged, this, &ViewerWindow::onSlider);
    row->addWidget(slider_, 1);
    position_ = new QLabel;
    position_->setMinimumWidth(260);
    row->addWidget(position_);
    return bar;
}

void ViewerWindow::open(const LoadRequest& request) {
    if (isLoading()) {
        cancel_ = true;
        loader_.join();
    }
    cancel_ = false;
    permille_ = 0;
    loadingName_ = QFileInfo(fromStd(request.path)).fileName();
    progress_->setValue(0);
    progress_->show();
    progressTimer_->start();
    setWindowTitle(QStringLiteral("zeftran-view — %1 (ladataan...)").arg(loadingName_));
    const unsigned generation = ++generation_;
    loader_ = std::thread([this, request, generation] {
        result_ = load(request, [this](double f) { permille_ = static_cast<int>(std::clamp(f, 0.0, 1.0) * 1000); },
                       cancel_);
        QMetaObject::invokeMethod(
            this, [this, generation] { finishLoad(generation); }, Qt::QueuedConnection);
    });
}

void ViewerWindow::finishLoad(unsigned generation) {
    // The word of a load that a later one replaced.
    if (generation != generation_) return;
    if (loader_.joinable()) loader_.join();
    progressTimer_->stop();
    progress_->hide();
    if (result_.cancelled) return;
    if (playTimer_->isActive()) togglePlay();
    view_->setModel(nullptr);
    model_ = std::move(result_.model);
    aptText_ = std::move(result_.text);
    fileName_ = loadingName_;
    setWindowTitle(QStringLiteral("zeftran-view — %1").arg(fileName_));
    message_->setText(fromStd(result_.error));
    message_->setVisible(!result_.error.empty());
    result_ = Loaded();

    view_->setModel(model_.get());
    // Five-axis programs show their tool axes from the start.
    const bool axes = std::any_of(model_->vertices.begin(), model_->vertices.end(),
                                  [](const Vertex& v) { return v.hasAxis(); });
    axesAction_->setChecked(axes);
    view_->setAxesVisible(axes);
    fillTools();
    fillTotals();
    windowLines_ = 0;
    showLine(1);
    {
        QSignalBlocker block(slider_);
        slider_->setRange(0, model_->vertices.empty() ? 0 : static_cast<int>(model_->vertices.size() - 1));
        slider_->setValue(slider_->maximum());
    }
    onSlider(slider_->value());
    emit loaded();
}

void ViewerWindow::fillTools() {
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
    const auto range = [&](double lo, double hi) {
        return t.bounds.empty() ? kDash : QStringLiteral("%1 … %2").arg(number(lo), number(hi));
    };
    totals_[QStringLiteral("X")]->setText(range(t.bounds.min.x, t.bounds.max.x));
    totals_[QStringLiteral("Y")]->setText(range(t.bounds.min.y, t.bounds.max.y));
    totals_[QStringLiteral("Z")]->setText(range(t.bounds.min.z, t.bounds.max.z));
    totals_[QStringLiteral("Liikkeet")]->setText(QString::number(t.moves));
    totals_[QStringLiteral("Reiät")]->setText(QString::number(t.holes));
    totals_[QStringLiteral("Yksiköt")]->setText(t.units.empty() ? kDash : fromStd(t.units));
    totals_[QStringLiteral("Tarkistukset")]->setText(fromStd(t.checks));
    totals_[QStringLiteral("Tarkistukset")]->setToolTip(fromStd(t.findings));
}

QString ViewerWindow::totalText(const QString& name) const {
    auto it = totals_.find(name);
    return it == totals_.end() ? QString() : it->second->text();
}

size_t ViewerWindow::currentLine() const {
    return windowFirst_ + static_cast<size_t>(text_->textCursor().blockNumber());
}

void ViewerWindow::moveTextCursor(size_t line) {
    if (!aptText_ || line < 1 || line > aptText_->lineCount()) return;
    showLine(line);
    // As if the user had moved there: the view follows.
    onTextCursor();
}

void ViewerWindow::showLine(size_t line) {
    if (!aptText_) return;
    const size_t total = aptText_->lineCount();
    const bool inside = windowLines_ > 0 && line >= windowFirst_ && line < windowFirst_ + windowLines_;
    const bool nearStart = inside && windowFirst_ > 1 && line < windowFirst_ + kTextMargin;
    const bool nearEnd = inside && windowFirst_ + windowLines_ <= total &&
                         line + kTextMargin >= windowFirst_ + windowLines_;
    syncing_ = true;
    if (!inside || nearStart || nearEnd) {
        windowFirst_ = line > kTextWindow / 2 ? line - kTextWindow / 2 : 1;
        const std::vector<std::string> lines = aptText_->lines(windowFirst_, kTextWindow);
        QString text;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) text += QLatin1Char('\n');
            const size_t shown = std::min(lines[i].size(), kShownLineLength);
            text += QString::fromLatin1(lines[i].data(), static_cast<qsizetype>(shown));
            if (shown < lines[i].size()) text += QStringLiteral(" …");
        }
        windowLines_ = lines.size();
        text_->setPlainText(text);
    }
    // The statement: its line and the lines continued from it.
    QTextBlock block = text_->document()->findBlockByNumber(static_cast<int>(line - windowFirst_));
    QTextCursor cursor(block);
    text_->setTextCursor(cursor);
    QTextCursor span(block);
    QTextBlock last = block;
    while (last.isValid() && last.text().endsWith(QLatin1Char('$')) && !last.text().startsWith(QLatin1String("$$")) &&
           last.next().isValid())
        last = last.next();
    span.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    QTextEdit::ExtraSelection highlight;
    highlight.cursor = span;
    highlight.format.setBackground(QColor(255, 225, 150));
    text_->setExtraSelections({highlight});
    text_->centerCursor();
    lineLabel_->setText(total ? QStringLiteral("Rivi %1 / %2").arg(line).arg(total) : QString());
    syncing_ = false;
}

void ViewerWindow::onVertexClicked(size_t vertex) {
    if (!model_ || vertex == ViewModel::npos) return;
    showLine(model_->vertices[vertex].line);
}

void ViewerWindow::onTextCursor() {
    if (syncing_ || !model_ || !aptText_) return;
    const size_t line = currentLine();
    showLine(line);
    view_->setSelected(model_->vertexAtLine(line));
}

void ViewerWindow::onToolItemChanged(QTreeWidgetItem* item, int column) {
    if (column != 0) return;
    view_->setToolVisible(static_cast<size_t>(tools_->indexOfTopLevelItem(item)),
                          item->checkState(0) == Qt::Checked);
}

void ViewerWindow::onSlider(int value) {
    if (!model_ || model_->vertices.empty()) {
        position_->setText(QString());
        return;
    }
    const size_t i = static_cast<size_t>(value);
    const bool end = value >= slider_->maximum();
    view_->setPlayPosition(end ? ViewModel::npos : i);
    const Vertex& v = model_->vertices[i];
    position_->setText(QStringLiteral("Rivi %1  X %2  Y %3  Z %4  Aika %5")
                           .arg(v.line)
                           .arg(number(v.x), number(v.y), number(v.z), elapsedText(i)));
    if (playTimer_->isActive() || !end) showLine(v.line);
}

QString ViewerWindow::elapsedText(size_t vertex) const {
    const double s = vertex < model_->elapsed.size() ? model_->elapsed[vertex] : NAN;
    return std::isfinite(s) ? fromStd(report::formatDuration(s)) : kDash;
}

void ViewerWindow::togglePlay() {
    if (playTimer_->isActive()) {
        playTimer_->stop();
        view_->setPlaying(false);
        play_->setText(QStringLiteral("Toista"));
        return;
    }
    if (!model_ || model_->vertices.empty()) return;
    if (slider_->value() >= slider_->maximum()) slider_->setValue(0);
    play_->setText(QStringLiteral("Pysäytä"));
    view_->setPlaying(true);
    playTimer_->start();
}

void ViewerWindow::step(int direction) {
    if (!model_ || model_->vertices.empty()) return;
    // One statement on or back.
    auto [a, b] = model_->statementVertices(static_cast<size_t>(slider_->value()));
    if (direction > 0)
        slider_->setValue(static_cast<int>(std::min(b + 1, model_->vertices.size() - 1)));
    else if (a > 0)
        slider_->setValue(static_cast<int>(a - 1));
}

void ViewerWindow::chooseFile() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Avaa"), QString(),
        QStringLiteral("APT tai INC (*.apt *.APT *.inc *.INC);;Kaikki (*)"));
    if (path.isEmpty()) return;
    open(parseViewerArguments({QFile::encodeName(path).toStdString()}));
}

}  // namespace zeftran::view
