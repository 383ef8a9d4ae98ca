// The simulation mode in the viewer's window: its actions, the run in the
// background, the stock following the play bar, the findings list and the
// exports.
#include "simview/SimulationMode.h"

#include <cmath>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QBuffer>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "files/ReplaceFile.h"
#include "sim/Surface.h"
#include "simview/StockDialog.h"
#include "view/ViewerWindow.h"

namespace zeftran::simview {

namespace {

QString fromStd(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A finding's mark's colour.
QColor kindColour(const std::string& kind) {
    if (kind == "leftover") return QColor(40, 90, 220);
    if (kind == "gouge") return QColor(220, 30, 30);
    if (kind == "below_floor" || kind == "spindle_off_cut" || kind == "no_feed_cut") return QColor(240, 150, 20);
    return QColor(200, 0, 160);  // collisions and rapids
}

}  // namespace

QTranslator* installSimulationTranslation(QApplication& app, const QLocale& locale) {
    return view::installEnglishTranslation(app, locale, QStringLiteral(":/i18n/zeftran-simview_en.qm"));
}

// A kind without a text here is shown by its raw name, so a new kind still appears in the list.
QString SimulationMode::kindText(const std::string& kind) {
    if (kind == "rapid_cut") return tr("pikaliike aineeseen");
    if (kind == "spindle_off_cut") return tr("leikkaus karan seistessä");
    if (kind == "no_feed_cut") return tr("leikkaus ilman syöttöä");
    if (kind == "shank_contact") return tr("varsi osuu aineeseen");
    if (kind == "holder_contact") return tr("pidin osuu aineeseen");
    if (kind == "below_floor") return tr("leikkaus lattiatason alle");
    if (kind == "gouge") return tr("ylileikkaus");
    if (kind == "leftover") return tr("jäännös");
    return fromStd(kind);
}

// Builds the widgets, actions and connections once. The stock view and the dock stay hidden until
// setActive(true), and the session actions stay disabled until a run has succeeded.
SimulationMode::SimulationMode(view::ViewerWindow& window) : QObject(&window), window_(window) {
    stock_ = new StockView;
    stock_->hide();
    // In the drawing area's place, under the same play bar.
    view::ToolpathView* path = window.view();
    if (auto* box = qobject_cast<QBoxLayout*>(path->parentWidget()->layout()))
        box->insertWidget(box->indexOf(path) + 1, stock_, 1);

    QToolBar* bar = window.addToolBar(tr("Simulointi"));
    bar->setMovable(false);
    // Connects to `triggered`, which Qt emits for the user's click or shortcut but not for
    // setChecked(). Ticking an action from code therefore does not call its slot. Slots that take
    // no argument simply drop the checked state.
    auto add = [&](const QString& text, QKeySequence key, auto slot) {
        QAction* a = bar->addAction(text);
        a->setShortcut(key);
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    modeAction_ = add(tr("Simulointi"), QKeySequence(Qt::Key_S), [this](bool on) { setActive(on); });
    modeAction_->setCheckable(true);
    add(tr("Aihio..."), QKeySequence(Qt::SHIFT | Qt::Key_S), [this] { chooseOptions(); });
    QAction* lines = add(tr("Rata"), QKeySequence(Qt::Key_P), [this](bool on) { stock_->setPathVisible(on); });
    lines->setCheckable(true);
    // Actions in this list need a finished session behind them; showSession() enables them and
    // fileLoaded() disables them again.
    sessionActions_.push_back(lines);
    QAction* part = add(tr("Kappale"), QKeySequence(Qt::Key_T), [this](bool on) { stock_->setPartVisible(on); });
    part->setCheckable(true);
    part->setChecked(true);
    sessionActions_.push_back(part);
    QAction* deviation =
        add(tr("Poikkeamavärit"), QKeySequence(Qt::Key_D), [this](bool on) { stock_->setDeviationVisible(on); });
    deviation->setCheckable(true);
    deviation->setChecked(true);
    sessionActions_.push_back(deviation);
    sessionActions_.push_back(add(tr("Vie STL..."), QKeySequence(Qt::CTRL | Qt::Key_E), [this] {
        const QString path = QFileDialog::getSaveFileName(&window_, tr("Vie aihio STL-tiedostoksi"), QString(),
                                                          tr("STL (*.stl)"));
        QString error;
        // An empty path means the user closed the file dialog, which is no error.
        if (!path.isEmpty() && !exportStl(path, error)) QMessageBox::warning(&window_, tr("Vie STL"), error);
    }));
    sessionActions_.push_back(add(tr("Tallenna kuva..."), QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        const QString path =
            QFileDialog::getSaveFileName(&window_, tr("Tallenna kuva"), QString(), tr("PNG (*.png)"));
        QString error;
        if (!path.isEmpty() && !savePicture(path, error)) QMessageBox::warning(&window_, tr("Tallenna kuva"), error);
    }));
    for (QAction* a : sessionActions_) a->setEnabled(false);

    dock_ = new QDockWidget(tr("Simuloinnin havainnot"), &window);
    dock_->setObjectName(QStringLiteral("simulation"));
    dock_->setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    summary_ = new QLabel;
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    findings_ = new QTreeWidget;
    findings_->setRootIsDecorated(false);
    findings_->setHeaderLabels({tr("Rivi"), tr("Havainto"), tr("Syvyys"), tr("Lause")});
    findings_->setToolTip(tr("Napsautus vie havainnon riville ja kohtaan"));
    connect(findings_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { selectFinding(findings_->indexOfTopLevelItem(item), true); });
    // Activation covers the keyboard. Where the platform also activates on a click, the same
    // finding is just selected twice.
    connect(findings_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { selectFinding(findings_->indexOfTopLevelItem(item), true); });
    layout->addWidget(summary_);
    layout->addWidget(findings_, 1);
    dock_->setWidget(panel);
    window.addDockWidget(Qt::RightDockWidgetArea, dock_);
    dock_->hide();

    progress_ = new QProgressBar;
    // The same scale as `permille_`, so its value goes in unconverted.
    progress_->setRange(0, 1000);
    progress_->setFormat(tr("Simuloidaan... %p %"));
    progress_->hide();
    window.statusBar()->addPermanentWidget(progress_, 1);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(50);
    // The worker only stores into the atomic; this timer reads it on the window's thread, so no
    // widget is touched from the worker.
    connect(progressTimer_, &QTimer::timeout, this, [this] { progress_->setValue(permille_); });

    // A marker's number is not a row number, since a finding without a place has a row but no
    // marker; `markerFinding_` translates.
    connect(stock_, &StockView::markerClicked, this, [this](int m) {
        if (m >= 0 && static_cast<size_t>(m) < markerFinding_.size())
            selectFinding(static_cast<int>(markerFinding_[static_cast<size_t>(m)]), true);
    });
    connect(window.playSlider(), &QSlider::valueChanged, this, [this] { followPlay(); });
    // The tool moves on within a piece while the play runs.
    auto* follow = new QTimer(this);
    // The slider reports whole vertices, so without this timer the tool would jump from one to the
    // next. It ticks 40 times a second but does nothing unless the mode is on and the play runs.
    follow->setInterval(25);
    connect(follow, &QTimer::timeout, this, [this] {
        if (active_ && window_.isPlaying()) followPlay();
    });
    follow->start();
    connect(&window, &view::ViewerWindow::loaded, this, [this] { fileLoaded(); });
}

// The worker uses this object's members, and destroying a std::thread that is still joinable ends
// the program, so it is told to stop and waited for. A finishRun() still queued is dropped by Qt
// along with its receiver.
SimulationMode::~SimulationMode() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

// Swaps the path view for the stock view, and on entry makes sure there is something to show: the
// current session, a run under way, a new run or the dialog. It is also called with true when
// already on, to start over after a file is loaded.
void SimulationMode::setActive(bool on) {
    {
        QSignalBlocker block(modeAction_);
        modeAction_->setChecked(on);
    }
    active_ = on;
    window_.view()->setVisible(!on);
    stock_->setVisible(on);
    dock_->setVisible(on);
    if (on) stock_->setFocus();
    else window_.view()->setFocus();
    if (!on) return;
    const QString file = QString::fromStdString(window_.shownRequest().path);
    // The file name alone is not enough: loading the same file again gives a new model, and the
    // old result no longer belongs to it.
    const bool current = session_ && sessionFile_ == file && sessionModel_ == window_.model();
    if (current || isRunning() || file.isEmpty() || !window_.model()) return;
    // The stored options again, unless they failed the last time.
    if (StockSettings::known(file) && failedFile_ != file) simulate(StockSettings::load(file));
    else chooseOptions();
}

void SimulationMode::chooseOptions() {
    const QString file = QString::fromStdString(window_.shownRequest().path);
    if (file.isEmpty() || !window_.model()) return;
    // For a file never simulated, load() gives the defaults.
    StockDialog dialog(session_ && sessionFile_ == file ? session_->settings : StockSettings::load(file), &window_);
    // Cancelling leaves the mode only when there is neither a result nor a run to look at;
    // otherwise the view stays as it is.
    if (dialog.exec() == QDialog::Accepted) simulate(dialog.settings());
    else if (!session_ && !isRunning()) setActive(false);
}

// Starts a run in the background, replacing one that is still going. The previous session stays on
// show until the new one succeeds, because the run fills `running_` and not `session_`.
void SimulationMode::simulate(const StockSettings& settings) {
    if (isRunning()) {
        // The join blocks the window until the old run notices the cancel. It must come before
        // `cancel_` is cleared and `running_` replaced below, since the old worker still uses
        // both.
        cancel_ = true;
        worker_.join();
    }
    const QString file = QString::fromStdString(window_.shownRequest().path);
    if (file.isEmpty() || !window_.model()) return;
    settings.save(file);
    cancel_ = false;
    permille_ = 0;
    runFile_ = file;
    running_ = std::make_unique<SimSession>();
    progress_->setValue(0);
    progress_->show();
    progressTimer_->start();
    summary_->setText(tr("Simuloidaan..."));
    // Numbers this run so that a finishRun() already queued by an earlier one can be told from its
    // own.
    const unsigned generation = ++generation_;
    // Request, line count and settings are copied into the thread, so the window may change its
    // own while the run goes on.
    const view::LoadRequest request = window_.shownRequest();
    const size_t lines = window_.aptText() ? window_.aptText()->lineCount() : 0;
    worker_ = std::thread([this, request, lines, settings, generation] {
        // `runOk_` and `runError_` are plain members written by the worker; finishRun() reads them
        // after the join, which makes that sound.
        runOk_ = running_->run(request, lines, settings, permille_, cancel_, runError_);
        // The queued call runs finishRun() on the thread of this object, where widgets may be
        // touched.
        QMetaObject::invokeMethod(
            this, [this, generation] { finishRun(generation); }, Qt::QueuedConnection);
    });
}

// Takes over the result of a run on the window's thread. A failed or cancelled run leaves the
// earlier session in place.
void SimulationMode::finishRun(unsigned generation) {
    // Must come before the join: if run 1 was replaced by run 2, its late call carries 1 while
    // `generation_` is 2, and `worker_` is by now run 2, which the window would wait for.
    if (generation != generation_) return;
    // Posting this call was the worker's last step, so the wait is short.
    if (worker_.joinable()) worker_.join();
    progressTimer_->stop();
    progress_->hide();
    if (cancel_) return;
    // A success clears the mark, so the stored options are used again without asking.
    failedFile_ = runOk_ ? QString() : runFile_;
    if (!runOk_) {
        summary_->setText(tr("Simulointi keskeytyi: %1").arg(fromStd(runError_)));
        running_.reset();
        emit simulated(false);
        return;
    }
    // The stock view holds pointers to the old session's replay, part and distances. They are
    // taken away before the move below destroys that session.
    stock_->setStock(nullptr);
    stock_->setPart(nullptr, nullptr, 0.05, QString());
    session_ = std::move(running_);
    sessionFile_ = runFile_;
    sessionModel_ = window_.model();
    showSession();
    emit simulated(true);
}

// Hands the stock view pointers into `session_`, which must therefore outlive them; finishRun()
// and fileLoaded() clear them before dropping a session.
void SimulationMode::showSession() {
    const SimSession& s = *session_;
    const sim::SimResult& r = s.result;
    const QString units = window_.model() ? fromStd(window_.model()->totals.units) : QString();
    stock_->setPath(window_.model());
    stock_->setPart(s.hasPart ? &s.part : nullptr, s.distance.get(), s.settings.tolerance, units);
    stock_->setStock(&s.replay);
    if (r.lathe) stock_->setPreset(view::ViewPreset::Lathe);
    for (QAction* a : sessionActions_) a->setEnabled(true);
    auto num = [](double v, int d = 3) { return QString::number(v, 'f', d); };
    QString text;
    // For a lathe the stock's hi[0] is the bar's radius, so 25 is shown as Ø50.000.
    if (r.lathe)
        text = tr("Tanko Ø%1 × %2, Z %3 … %4").arg(num(2 * r.stock.hi[0]), num(r.stock.hi[2] - r.stock.lo[2]),
                                                  num(r.stock.lo[2]), num(r.stock.hi[2]));
    else
        text = tr("Aihio X %1 … %2  Y %3 … %4  Z %5 … %6")
                   .arg(num(r.stock.lo[0]), num(r.stock.hi[0]), num(r.stock.lo[1]), num(r.stock.hi[1]),
                        num(r.stock.lo[2]), num(r.stock.hi[2]));
    text += QLatin1Char('\n') + tr("Resoluutio %1, poistettu %2, jäljellä %3 (tilavuus)")
                                    .arg(num(r.resolution, 4), num(r.removed, 1), num(r.finalVolume, 1));
    text += QLatin1Char('\n') + tr("Simuloitu %1 s").arg(num(s.seconds, 2));
    if (!s.replay.canSeek()) text += QLatin1Char('\n') + tr("Liian suuri toistettavaksi: vain lopputulos");
    summary_->setText(text);
    fillFindings();
    // Brings the new stock and tool to where the play bar already stands, as the slider sends no
    // signal of its own here. The replay must have been handed to the view before this.
    followPlay();
}

// Makes one row for each finding in the same order, so that a row's index is the finding's index,
// which selectFinding() relies on. Markers may be fewer: with findings 0, 1 and 2 where 1 has no
// place, `markerFinding_` is {0, 2}, and marker 1 means finding 2.
void SimulationMode::fillFindings() {
    findings_->clear();
    markerFinding_.clear();
    std::vector<Marker> marks;
    const view::ViewModel* m = window_.model();
    const auto& list = session_->result.findings;
    for (size_t k = 0; k < list.size(); ++k) {
        const sim::SimFinding& f = list[k];
        auto* item = new QTreeWidgetItem(findings_);
        item->setText(0, f.line ? QString::number(f.line) : QStringLiteral("—"));
        item->setText(1, kindText(f.kind));
        item->setText(2, f.depth > 0 ? QString::number(f.depth, 'f', 3) : QStringLiteral("—"));
        item->setText(3, fromStd(f.statement));
        item->setForeground(1, kindColour(f.kind));
        // Gouges and leftover carry their point; the others lie where the move ends.
        apt::Vec3 where = f.where;
        if (f.kind != "gouge" && f.kind != "leftover" && m) {
            const size_t v = m->vertexAtLine(f.line);
            // The row has been added already; the finding just goes without a marker.
            if (v == view::ViewModel::npos) continue;
            // `second` is the last vertex of the statement, where its move ends.
            const view::Vertex& x = m->vertices[m->statementVertices(v).second];
            where = {x.x, x.y, x.z};
        }
        marks.push_back({where, f.line, kindColour(f.kind), kindText(f.kind)});
        markerFinding_.push_back(k);
    }
    for (int c = 0; c < 3; ++c) findings_->resizeColumnToContents(c);
    stock_->setMarkers(std::move(marks));
}

// Selects a finding in the list and, if it has a marker, in the stock view. The index is checked
// first because the list widget gives -1 for an item it does not hold.
void SimulationMode::selectFinding(int index, bool jump) {
    if (!session_ || index < 0 || static_cast<size_t>(index) >= session_->result.findings.size()) return;
    const sim::SimFinding& f = session_->result.findings[static_cast<size_t>(index)];
    {
        // Keeps the list from announcing a selection that is made from code.
        QSignalBlocker block(findings_);
        findings_->setCurrentItem(findings_->topLevelItem(index));
    }
    const auto mark = std::find(markerFinding_.begin(), markerFinding_.end(), static_cast<size_t>(index));
    // A finding without a marker still gets its row selected and the jump to its line.
    if (mark != markerFinding_.end()) {
        const int m = static_cast<int>(mark - markerFinding_.begin());
        stock_->setSelectedMarker(m);
        stock_->centreOn(stock_->markers()[static_cast<size_t>(m)].where);
    }
    if (jump) window_.jumpToLine(f.line);
}

// Tells how many of the replay's jobs are done when the play bar stands at `vertex`. The replay
// counts jobs by program line, while one statement may draw several pieces, so the statement's
// jobs are shared out over them. With 10 jobs before the line, 16 through it and 2 of 4 pieces
// reached, the result is 10 + 6 * 0.5 = 13.
size_t SimulationMode::jobsAt(size_t vertex) const {
    const sim::Replay& r = session_->replay;
    const view::ViewModel* m = window_.model();
    // Without a vertex to go by, the answer is all the jobs, the finished stock.
    if (!m || vertex >= m->vertices.size()) return r.jobs();
    const size_t line = m->vertices[vertex].line;
    const auto [a, b] = m->statementVertices(vertex);
    const size_t first = r.jobsBefore(line), last = r.jobsThrough(line);
    // Within a statement, its jobs in proportion to the pieces reached (a
    // vertex that starts a run is the position before its first piece).
    size_t reached = 0, pieces = 0;
    for (size_t k = a; k <= b; ++k)
        if (m->vertices[k].joined()) {
            ++pieces;
            if (k <= vertex) ++reached;
        }
    // A statement that draws no piece counts as wholly done, so its jobs are not held back.
    const double share = pieces ? static_cast<double>(reached) / static_cast<double>(pieces) : 1.0;
    // Rounds up, so a piece that is partly covered by a job shows it: 5 jobs at a half give 3, not
    // 2. The small subtraction keeps a product that rounding left a hair above a whole number from
    // gaining a job.
    return first + static_cast<size_t>(std::ceil(static_cast<double>(last - first) * share - 1e-9));
}

// Puts the stock, the play position and the tool where the play bar stands. It is called on slider
// changes, by the timer during play and after a new session, so it works everything out afresh
// from the window's state.
void SimulationMode::followPlay() {
    // A session made for another model is not followed, as its lines and vertices would not match.
    if (!session_ || sessionModel_ != window_.model() || !window_.model()) return;
    const view::ViewModel& m = *window_.model();
    const QSlider* slider = window_.playSlider();
    const size_t v = static_cast<size_t>(std::max(0, slider->value()));
    // The end counts only once the play has stopped. Then all jobs are applied and the tool is
    // taken away, leaving the finished stock in view.
    const bool end = slider->value() >= slider->maximum() && !window_.isPlaying();
    const size_t jobs = end ? session_->replay.jobs() : jobsAt(v);
    // seek() returns the region that changed, which is passed on to the view along with the new
    // state.
    const sim::Box changed = session_->replay.seek(jobs);
    stock_->stockChanged(changed);
    stock_->setPlayVertex(end ? view::ViewModel::npos : v);
    if (end || v >= m.vertices.size()) {
        stock_->setTool(std::nullopt);
        return;
    }
    const view::Vertex& x = m.vertices[v];
    ToolPose pose;
    pose.tip = {x.x, x.y, x.z};
    // The axis components are stored scaled by 127, so 127 stands for 1.0. Rounding makes the
    // length only about 1: (0, 90, 90) gives 0.709 twice, a length of 1.002.
    if (x.hasAxis()) pose.axis = {x.ax / 127.0, x.ay / 127.0, x.az / 127.0};
    // Along the piece after the vertex as far as its time has run, as the
    // path view draws it.
    const double f = window_.view()->playFraction();
    // A next vertex that is not joined starts a new run, and there is no piece leading to it along
    // which to move the tool.
    if (f > 0.0 && v + 1 < m.vertices.size() && m.vertices[v + 1].joined()) {
        const view::Vertex& y = m.vertices[v + 1];
        // Straight interpolation: from X 10 to X 30 at a fraction of 0.25 the tip is at X 15. The
        // axis is blended the same way and not rescaled, so between two directions it is shorter
        // than a unit vector.
        pose.tip = pose.tip + f * (apt::Vec3{y.x, y.y, y.z} - pose.tip);
        if (y.hasAxis()) pose.axis = pose.axis + f * (apt::Vec3{y.ax / 127.0, y.ay / 127.0, y.az / 127.0} - pose.axis);
    }
    const view::ToolRow* row = x.tool < m.tools.size() ? &m.tools[x.tool] : nullptr;
    // A diameter that is not finite or not positive counts as untold, and the tool is then drawn
    // as a pointer below.
    const bool known = row && std::isfinite(row->diameter) && row->diameter > 0;
    double d = known ? row->diameter : 0.0;
    double rc = row && std::isfinite(row->cornerRadius) ? row->cornerRadius : 0.0;
    if (session_->result.lathe) {
        // Without a corner radius a nose of 0.4 is drawn. The diameter is twice the corner radius,
        // which makes the nose fully round, and the pieces behind it scale with it: a nose of 0.4
        // gives a diameter of 0.8.
        const double nose = rc > 0 ? rc : 0.4;
        pose.lathe = true;
        pose.axis = {1, 0, 0};
        pose.shape.diameter = 2 * nose;
        pose.shape.cornerRadius = nose;
        pose.shape.fluteLength = 2 * nose;
        pose.shape.pieces = {{3 * nose, 3 * nose, 6 * nose, false}, {12 * nose, 12 * nose, 10 * nose, true}};
    } else if (!known) {
        // No CUTTER told the tool (the simulation cut nothing with it): a
        // thin pointer along the axis, without shank or holder.
        const sim::SimResult& r = session_->result;
        // The diagonal of the stock's box sets the pointer's size, so it stays visible on large
        // and small stock alike: a box of 300 × 400 × 0 has a diagonal of 500, giving a pointer 5
        // across and 62.5 long.
        const double size = std::hypot(r.stock.hi[0] - r.stock.lo[0], r.stock.hi[1] - r.stock.lo[1],
                                       r.stock.hi[2] - r.stock.lo[2]);
        pose.shape.diameter = size / 100;
        pose.shape.fluteLength = size / 8;
    } else {
        const int number = row ? row->number : -1;
        // The tools file may leave this number out of either table. The shape is then made with a
        // null pointer for the pieces or 0.0 for the flute length.
        const auto pieces = session_->tools.pieces.find(number);
        const auto flute = session_->tools.flutes.find(number);
        pose.shape = sim::cutterShape(d, rc, std::string(), apt::kNaN,
                                      pieces == session_->tools.pieces.end() ? nullptr : &pieces->second,
                                      flute == session_->tools.flutes.end() ? 0.0 : flute->second);
    }
    stock_->setTool(pose);
}

void SimulationMode::fileLoaded() {
    // Another file, or the same one again: what was simulated no longer fits.
    if (isRunning()) {
        cancel_ = true;
        worker_.join();
        // The cancelled worker may already have queued its finishRun(). Without the new number
        // that call would adopt the old file's result and tie it to the model just loaded.
        ++generation_;
        progressTimer_->stop();
        progress_->hide();
    }
    if (session_ && sessionModel_ != window_.model()) {
        // The view's pointers go first, since session_.reset() below frees what they point to.
        stock_->setStock(nullptr);
        stock_->setPath(nullptr);
        stock_->setPart(nullptr, nullptr, 0.05, QString());
        stock_->setMarkers({});
        stock_->setTool(std::nullopt);
        findings_->clear();
        summary_->clear();
        session_.reset();
        for (QAction* a : sessionActions_) a->setEnabled(false);
    }
    // Entering the mode again starts a run with the new file's stored options, or opens the dialog
    // if there are none.
    if (active_) setActive(true);
}

// Asks whichever of the two stocks the replay holds, mill first. It is 0 without a session or when
// there is neither.
double SimulationMode::stockVolume() const {
    if (!session_) return 0.0;
    const sim::Replay& r = session_->replay;
    return r.mill() ? r.mill()->volume() : r.lathe() ? r.lathe()->volume() : 0.0;
}

// Writes the stock held by the replay, the same object the play bar seeks in. The mill's and the
// lathe's stock are each wrapped in a field of their own, from which the surface is made.
bool SimulationMode::exportStl(const QString& path, QString& error) {
    if (!session_) {
        error = tr("Ei simuloitua aihiota");
        return false;
    }
    // Through the replace-whole helper, as every file the suite writes.
    sim::SurfaceStats stats;
    const sim::Replay& r = session_->replay;
    const files::FileError failed =
        files::writeWholeStream(QFile::encodeName(path).toStdString(), files::InPlace::Refuse, [&](std::FILE* out) {
            return r.mill() ? sim::writeSurfaceStl(sim::DexelField(*r.mill()), out, stats)
                            : sim::writeSurfaceStl(sim::LatheField(*r.lathe()), out, stats);
        });
    // The helper's result is true on failure, not on success.
    if (failed) {
        error = tr("Tiedostoa %1 ei voi kirjoittaa").arg(path);
        return false;
    }
    return true;
}

bool SimulationMode::savePicture(const QString& path, QString& error) {
    const QImage image = stock_->picture();
    QByteArray png;
    QBuffer buffer(&png);
    // The steps run in this order and stop at the first failure, so `png` is complete before the
    // last one reads it. Encoding into memory first means that a picture that cannot be encoded
    // never touches the file. All failures give the same message.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") ||
        files::writeWholeFile(QFile::encodeName(path).toStdString(),
                              std::string_view(png.constData(), static_cast<size_t>(png.size())))) {
        error = tr("Tiedostoa %1 ei voi kirjoittaa").arg(path);
        return false;
    }
    return true;
}

}  // namespace zeftran::simview
