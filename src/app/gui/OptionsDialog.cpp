// The options dialog: template 102 built with Qt widgets, its data exchange,
// the browse buttons, the overwrite question on OK and the window menu.
#include "app/gui/OptionsDialog.h"

#include <algorithm>
#include <charconv>
#include <sys/stat.h>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/gui/AboutDialog.h"
#include "app/gui/MessageBoxes.h"
#include "app/gui/ProgramIcon.h"
#include "inc/IncStream.h"
#include "resources/StringTable.h"

namespace zeftran {

namespace {

// The check boxes in the order of the data exchange.
struct FlagControl {
    // Template control id; it doubles as the key under which the constructor files the check box
    // in controls_.
    int id;
    // Pointer to the option's member, so a single loop in updateData can copy every flag in either
    // direction.
    int32_t TranslatorOptions::*field;
};
// Must list the same ids as kCheckRows. A row missing here would show a box that is never
// exchanged, and an id without a row would make controls_.at() throw in check().
constexpr FlagControl kExchangedFlags[] = {
    {CZEFTRANDlg::kWorldCoordinates, &TranslatorOptions::worldCoordinates},
    {CZEFTRANDlg::kToolVectors, &TranslatorOptions::toolVectors},
    {CZEFTRANDlg::kRapidLevels, &TranslatorOptions::rapidLevels},
    {CZEFTRANDlg::kRowStatements, &TranslatorOptions::rowStatements},
    {CZEFTRANDlg::kOutputMatrix, &TranslatorOptions::outputMatrix},
    {CZEFTRANDlg::kOperationInfo, &TranslatorOptions::operationInfo},
    {CZEFTRANDlg::kQuadrantMoves, &TranslatorOptions::quadrantMoves},
    {CZEFTRANDlg::kToolInfo, &TranslatorOptions::toolInfo},
    {CZEFTRANDlg::kWarnOverwrite, &TranslatorOptions::warnOverwrite},
    {CZEFTRANDlg::kFeedAfterRapid, &TranslatorOptions::feedAfterRapid},
    {CZEFTRANDlg::kToolPreselect, &TranslatorOptions::toolPreselect},
    {CZEFTRANDlg::kCviewInfo, &TranslatorOptions::cviewInfo},
    {CZEFTRANDlg::kEventOutput, &TranslatorOptions::eventOutput},
    {CZEFTRANDlg::kDebugComments, &TranslatorOptions::debugComments},
    {CZEFTRANDlg::kLatheRoughingCycle, &TranslatorOptions::latheRoughingCycle},
};

// The check-box rows of the template, top to bottom.
struct CheckRow {
    int id;
    const char* label;
    const char* description;
};
// The constructor creates one check box per entry and gives it the next grid row, so the order
// here is the order on screen. The texts hold non-ASCII letters and are therefore decoded with
// fromUtf8.
constexpr CheckRow kCheckRows[] = {
    {CZEFTRANDlg::kWorldCoordinates, "-W", "Tulostus maailmakoordinaateissa"},
    {CZEFTRANDlg::kOutputMatrix, "-M", "Tulosta muunnosmatriisi (pakottaa -W päälle)"},
    {CZEFTRANDlg::kToolVectors, "-5", "Tulosta työkaluvektorit"},
    {CZEFTRANDlg::kOperationInfo, "-OP", "Tulosta työvaiheen informaatio"},
    {CZEFTRANDlg::kToolPreselect, "-P", "Tulosta seuraavan työkalun esivalinta"},
    {CZEFTRANDlg::kRowStatements, "-B", "Tulosta ROW/START,ROW/END"},
    {CZEFTRANDlg::kToolInfo, "-TOOLINFO", "Tulosta työkaluinformaatio"},
    {CZEFTRANDlg::kQuadrantMoves, "-X", "Lisää liike kun vektori ohittaa kvadrantin"},
    {CZEFTRANDlg::kWarnOverwrite, "-C", "Varoita jos tulost. APT-tiedosto olemassa"},
    {CZEFTRANDlg::kFeedAfterRapid, "-FAR", "Tulosta Feedrate jokaisen Rapidin jälkeen"},
    {CZEFTRANDlg::kRapidLevels, "-N", "Tulostus RAPID0/RAPID1 formaatissa"},
    {CZEFTRANDlg::kCviewInfo, "-CVIEW", "Tulosta Knäky numero ja nimi"},
    {CZEFTRANDlg::kEventOutput, "-EVENT", "Tulosta tapahtuma"},
    {CZEFTRANDlg::kDebugComments, "-DEBUG", "Tulosta tukemattomat elementit kommenttitekstinä"},
    {CZEFTRANDlg::kLatheRoughingCycle, "-TC", "Tulosta sorvin rouhintatyökierto"},
};

// Keyboard order of the template.
constexpr int kTabOrder[] = {
    CZEFTRANDlg::kInputPath,        CZEFTRANDlg::kBrowseInput,     CZEFTRANDlg::kOutputPath,
    CZEFTRANDlg::kBrowseOutput,     CZEFTRANDlg::kFeedAngleLimit,  CZEFTRANDlg::kRapidAngleLimit,
    CZEFTRANDlg::kWorldCoordinates, CZEFTRANDlg::kOutputMatrix,    CZEFTRANDlg::kToolVectors,
    CZEFTRANDlg::kOperationInfo,    CZEFTRANDlg::kToolPreselect,   CZEFTRANDlg::kRowStatements,
    CZEFTRANDlg::kToolInfo,         CZEFTRANDlg::kQuadrantMoves,   CZEFTRANDlg::kWarnOverwrite,
    CZEFTRANDlg::kFeedAfterRapid,   CZEFTRANDlg::kRapidLevels,     CZEFTRANDlg::kCviewInfo,
    CZEFTRANDlg::kEventOutput,      CZEFTRANDlg::kDebugComments,   CZEFTRANDlg::kDecimalPrecision,
    CZEFTRANDlg::kVectorPrecision,  CZEFTRANDlg::kOk,              CZEFTRANDlg::kCancel,
    CZEFTRANDlg::kHelp,             CZEFTRANDlg::kLatheRoughingCycle,
};

// Both limits are inclusive; updateData checks against them and rangeMessage prints them.
constexpr int kPrecisionMin = 1;
constexpr int kPrecisionMax = 16;

// Follows symbolic links and is also true for a directory. Any failure of stat counts as "not
// there", not just a missing name.
bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Paths are kept as bytes in the options and as text in the controls; this pair converts with the
// platform's file name encoding. Bytes that are invalid in that encoding do not come back
// unchanged, which is why updateData compares before it stores.
QString fromStd(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }
std::string toStd(const QString& s) { return QFile::encodeName(s).toStdString(); }

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Narrows the half-open range [b, e) from both ends. For a text of blanks only, b meets e and the
// result is empty. Only space and tab count, so other white space stays and makes the number
// parsers refuse the field.
QString trimBlanks(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    return text.mid(b, e - b);
}

// "Anna kokonaisluku väliltä %d - %d." with both limits filled in.
QString rangeMessage(int low, int high) {
    QString text = stringText(kStrEnterIntegerRange);
    // The placeholders are filled one at a time. Once the first has become digits, the second
    // search, again from the start, finds the other one: limits 1 and 16 end up as "1 - 16". A
    // text without placeholders passes through unchanged.
    qsizetype at = text.indexOf(QStringLiteral("%d"));
    if (at >= 0) text.replace(at, 2, QString::number(low));
    at = text.indexOf(QStringLiteral("%d"));
    if (at >= 0) text.replace(at, 2, QString::number(high));
    return text;
}

// The extension is not left to the chooser (which would add it as given, in
// upper case, beside a file that has it in lower case): the dialog completes
// the name. So the open chooser takes a name without its extension as well,
// and the dialog checks that the file exists.
QString chooseWithQtDialog(QWidget* parent, const FileChooserRequest& request) {
    QFileDialog chooser(parent);
    chooser.setNameFilters(request.nameFilters);
    if (request.fileMustExist) {
        chooser.setAcceptMode(QFileDialog::AcceptOpen);
        chooser.setFileMode(QFileDialog::AnyFile);
    } else {
        // A name that does not exist yet can only be typed into a save
        // chooser on every platform; the dialog itself asks about overwriting.
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.setFileMode(QFileDialog::AnyFile);
        // The overwrite question belongs to onOk, which asks it only if the option is on. Without
        // this the chooser would ask as well, even with the option off.
        chooser.setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    // An empty result stands for a cancelled chooser; onBrowse then leaves the fields as they are.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    return QFileInfo(chooser.selectedFiles().constFirst()).absoluteFilePath();
}

// The open-failure message for an input that the run could not open, or
// nothing when it opens.
QString inputOpenFailure(const std::string& path) {
    std::error_code ec;
    // Only whether the file opens matters here, so the opened stream is not kept. The error code
    // is read on the failure path alone.
    if (IncStream::open(path, ec)) return {};
    return fromStd(fillPathReason(kStrInputOpenFailed, path, systemReason(ec.value())));
}

}  // namespace

QString completeChosenPath(const QString& chosen, const QString& extension) {
    const QFileInfo info(chosen);
    // Anything after the last point counts as an extension, so "part.v2" is returned as it is and
    // gets no ".inc". An existing file without an extension also wins, and a path that ends in a
    // slash has no name to complete.
    if (info.exists() || !info.suffix().isEmpty() || info.fileName().isEmpty()) return chosen;
    const QString wanted = info.fileName() + u'.' + extension;
    const QDir folder = info.dir();
    // The exact spelling is tried first, so "pocket.inc" is preferred when "pocket.INC" lies
    // beside it.
    if (folder.exists(wanted)) return folder.filePath(wanted);
    // Sorting by name makes the choice repeatable when several spellings exist, such as
    // "pocket.INC" and "pocket.Inc". The comparison below covers the whole name, so "pocket" can
    // also find "Pocket.INC".
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) return folder.filePath(name);
    // Nothing matches, so this names a file that is not there yet. That is fine for an output; for
    // an input, onBrowse finds that it cannot be opened and refuses it.
    return folder.filePath(wanted);
}

QString formatDialogDouble(double value) {
    char buf[64];
    // General format with 15 digits drops trailing zeros, always uses a point whatever the locale,
    // and switches to an exponent for large values: 1e20 becomes "1e+20", which parseDialogDouble
    // accepts. The longest such text is far shorter than the buffer, so the result code needs no
    // check.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return QString::fromLatin1(buf, r.ptr - buf);
}

std::optional<double> parseDialogDouble(const QString& text) {
    const QString t = trimBlanks(text);
    const QByteArray a = t.toLatin1();
    // The whole field must be one decimal number: sign, digits with an
    // optional point, an optional exponent with digits.
    qsizetype i = 0, n = a.size();
    // Tests the bound itself, so it may be called with the index at the end of the text.
    auto digit = [&](qsizetype k) { return k < n && a[k] >= '0' && a[k] <= '9'; };
    if (i < n && (a[i] == '+' || a[i] == '-')) ++i;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while ".", "-" and
    // an empty field are refused.
    qsizetype digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < n && a[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (a[i] == 'e' || a[i] == 'E')) {
        ++i;
        if (i < n && (a[i] == '+' || a[i] == '-')) ++i;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (!digit(i)) return std::nullopt;
        while (digit(i)) ++i;
    }
    // Whatever is left over makes the field invalid. For "1,5" the scan stops at the comma with i
    // = 1 and n = 3, so a decimal comma is refused rather than read as 1.
    if (i != n) return std::nullopt;
    return scanDouble(std::string_view(a.constData(), static_cast<size_t>(n)));
}

std::optional<int64_t> parseDialogInt(const QString& text) {
    const QString t = trimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    // Takes the sign and steps past it in one go; a sign alone then fails the next test, as an
    // empty field does.
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
    if (i >= t.size()) return std::nullopt;
    int64_t v = 0;
    // Far beyond 32 bits, yet small enough that ten times the cap plus a digit still fits in 64
    // bits, so a text of any length cannot overflow.
    constexpr int64_t kCap = int64_t{1} << 40;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
        // Once the cap is reached, every further digit leaves the value there. A field of twenty
        // nines yields 1099511627776, so updateData answers with the range message instead of the
        // "enter an integer" one. Scanning goes on to the end, so a later letter is still refused.
        v = std::min(v * 10 + (t[i].unicode() - u'0'), kCap);
    }
    return negative ? -v : v;
}

QStringList previewArguments(const TranslatorOptions& o) {
    QStringList args;
    // An absolute path does not begin with "-" on Linux, so an input file named like a switch is
    // still taken as a file.
    if (!o.inputPath.empty()) args << QFileInfo(fromStd(o.inputPath)).absoluteFilePath();
    // Every digit needed to read the same number back; a negative number
    // gets a leading blank, since a leading "-" would make it a switch.
    auto shortest = [](double v) {
        char buf[64];
        // The number is written from the second byte on, with the blank kept ready in front. For
        // -5 the text starts at the blank and gives " -5"; for 5 it starts one later and gives
        // "5".
        buf[0] = ' ';
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, unlike formatDialogDouble with its 15 digits.
        auto r = std::to_chars(buf + 1, buf + sizeof buf, v);
        const char* from = buf[1] == '-' ? buf : buf + 1;
        return QString::fromLatin1(from, r.ptr - from);
    };
    args << QStringLiteral("-F") << shortest(o.feedAngleLimit) << QStringLiteral("-R")
         << shortest(o.rapidAngleLimit) << QStringLiteral("-Precision")
         << QString::number(o.decimalPrecision) << QStringLiteral("-VPrecision")
         << QString::number(o.vectorPrecision);
    // The overwrite warning and the output path are left out on purpose of the list's use: they
    // concern the writing of the APT file, not the translation shown.
    const std::pair<const char*, int32_t> flags[] = {
        {"-M", o.outputMatrix},     {"-W", o.worldCoordinates}, {"-5", o.toolVectors},
        {"-X", o.quadrantMoves},    {"-B", o.rowStatements},    {"-N", o.rapidLevels},
        {"-OP", o.operationInfo},   {"-TOOLINFO", o.toolInfo},  {"-CVIEW", o.cviewInfo},
        {"-EVENT", o.eventOutput},  {"-DEBUG", o.debugComments}, {"-TC", o.latheRoughingCycle},
        {"-FAR", o.feedAfterRapid}, {"-P", o.toolPreselect},
    };
    for (auto [name, on] : flags)
        if (on) args << QString::fromLatin1(name);
    return args;
}

QString previewProgram() {
    const QString name = QStringLiteral("zeftran-view");
    QStringList places{QCoreApplication::applicationDirPath()};
#ifdef ZEFTRAN_BINDIR
    places << QStringLiteral(ZEFTRAN_BINDIR);
#endif
    // The first match wins, so a viewer beside the running program goes before an installed one.
    for (const QString& dir : places) {
        const QFileInfo candidate(dir + QLatin1Char('/') + name);
        // The isFile test is needed because a folder of that name would usually count as
        // executable too.
        if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(name);
    // The bare name is returned when nothing is found, so the result is never empty; the failure
    // then appears when the program is started, and onPreview reports it.
    return onPath.isEmpty() ? name : onPath;
}

bool startDetachedProgram(const QString& program, const QStringList& arguments) {
    // Qt starts it from a child of its own that ends at once and is reaped
    // here, so the program's parent is init and no zombie is left.
    return QProcess::startDetached(program, arguments);
}

DialogServices standardDialogServices() {
    DialogServices s;
    // The lambda is needed because showWarningBox has a third parameter, and its default value is
    // not part of the type that std::function calls.
    s.warn = [](QWidget* parent, const QString& text) { showWarningBox(parent, text); };
    s.confirmOverwrite = [](QWidget* parent) {
        return askYesNo(parent, stringText(kStrOverwriteQuestion));
    };
    s.chooseFile = chooseWithQtDialog;
    s.showAbout = [](QWidget* parent) {
        // exec() returns only when the box is closed, so it can live on the stack.
        CAboutDlg about(parent);
        about.exec();
    };
    s.preview = [](QWidget*, const TranslatorOptions& options) {
        return startDetachedProgram(previewProgram(), previewArguments(options));
    };
    return s;
}

CZEFTRANDlg::CZEFTRANDlg(DialogServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
    setWindowTitle(QStringLiteral("VELMARC  INC --> APT tiedostokääntäjä"));
    setWindowIcon(programIcon());

    // Sizes of the template are in dialog units: a quarter of the average
    // character width across, an eighth of the line height down.
    const QFontMetrics fm = fontMetrics();
    // Multiplies before dividing to keep the fraction: with an average width of 7 pixels, 60 units
    // give 420 / 4 = 105, whereas dividing first would give 60.
    auto dluX = [&](int n) { return n * fm.averageCharWidth() / 4; };

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(dluX(4));
    grid->setVerticalSpacing(2);
    // The field column takes all extra width. Only the path fields grow with it, as the number
    // fields have a fixed width.
    grid->setColumnStretch(2, 1);
    // Shared by addField, which captures it by reference, and the check box loop; each advances it
    // by one per row.
    int row = 0;

    // A browseId of 0 means a number field: fixed width and no button. The widgets are created
    // without a parent; they become children of the dialog when the grid joins the top layout.
    auto addField = [&](const char* label, const char* description, int id, int widthDlu,
                        int browseId) {
        auto* sw = new QLabel(QString::fromUtf8(label));
        auto* desc = new QLabel(QString::fromUtf8(description));
        desc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* field = new QLineEdit;
        field->setObjectName(QString::number(id));
        desc->setBuddy(field);
        grid->addWidget(sw, row, 0);
        grid->addWidget(desc, row, 1);
        if (browseId != 0) {
            field->setMinimumWidth(dluX(widthDlu));
            grid->addWidget(field, row, 2);
            auto* browse = new QPushButton(QStringLiteral("..."));
            browse->setObjectName(QString::number(browseId));
            browse->setFixedWidth(dluX(16));
            grid->addWidget(browse, row, 3);
            controls_[browseId] = browse;
            const bool input = browseId == kBrowseInput;
            browse->setToolTip(input ? QStringLiteral("Valitse luettava INC tiedosto")
                                     : QStringLiteral("Valitse tulostettava APT tiedosto"));
            // Captures input by value, because the slot runs long after this call of addField has
            // ended.
            connect(browse, &QPushButton::clicked, this, [this, input] { onBrowse(input); });
        } else {
            field->setFixedWidth(dluX(widthDlu));
            grid->addWidget(field, row, 2, Qt::AlignLeft);
        }
        controls_[id] = field;
        ++row;
    };
    addField("-I", "Luettava INC tiedosto:", kInputPath, 189, kBrowseInput);
    addField("-O", "Tulostettava APT tiedosto:", kOutputPath, 189, kBrowseOutput);
    addField("-F", "Syöttöl.kulman raja-arvo:", kFeedAngleLimit, 60, 0);
    addField("-R", "Pikaliikekulman raja-arvo:", kRapidAngleLimit, 60, 0);
    addField("-DPrecision", "Desimaalitarkkuus:", kDecimalPrecision, 60, 0);
    addField("-VPrecision", "Vektoritarkkuus:", kVectorPrecision, 60, 0);
    // Uses up an empty grid row as a gap between the fields and the check boxes.
    grid->setRowMinimumHeight(row++, fm.height() / 2);

    for (const CheckRow& r : kCheckRows) {
        auto* box = new QCheckBox(QString::fromUtf8(r.label));
        box->setObjectName(QString::number(r.id));
        grid->addWidget(box, row, 0);
        // Spans three columns, so the description may run on under the path fields and browse
        // buttons without widening the label column.
        grid->addWidget(new QLabel(QString::fromUtf8(r.description)), row, 1, 1, 3);
        controls_[r.id] = box;
        ++row;
    }

    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Peru"));
    auto* help = new QPushButton(QStringLiteral("Op&astus"));
    ok->setDefault(true);
    controls_[kOk] = ok;
    controls_[kCancel] = cancel;
    controls_[kHelp] = help;
    // OK goes to onOk rather than straight to accept, so the dialog closes this way only after its
    // checks.
    connect(ok, &QPushButton::clicked, this, &CZEFTRANDlg::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        // The standard services leave help empty, so the button does nothing until a caller
        // supplies it; calling an empty std::function would throw.
        if (services_.help) services_.help(this);
    });

    // Linux window managers take no items into the window menu, so the
    // dialog offers its window menu on a small button and as its context menu.
    menuButton_ = new QToolButton;
    menuButton_->setIcon(programIcon());
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setFocusPolicy(Qt::TabFocus);
    menuButton_->setToolTip(QStringLiteral("Tietoja ZEFTRAN-ohjelmasta"));
    // The button is made the parent because setMenu does not take ownership of the menu.
    auto* menu = new QMenu(menuButton_);
    addWindowMenuItems(menu);
    menuButton_->setMenu(menu);
    menuButton_->setEnabled(!menu->isEmpty());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(menuButton_);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addSpacing(fm.height() / 2);
    top->addLayout(buttons);
    // Wider, the path fields grow, so that a long path shows whole; the
    // height stays that of the rows.
    top->setSizeConstraint(QLayout::SetMinimumSize);
    // Forces the layout to be worked out now, so that the size hint read next is the final one.
    // Capping the height at the minimum leaves only the width free to change.
    top->activate();
    setMaximumHeight(minimumSizeHint().height());

    // Tab order is set pair by pair, each control after the one before. This has to follow the
    // layouts above, since setTabOrder needs both widgets in the same window, and each id in
    // kTabOrder must already be in controls_ or at() throws.
    QWidget* previous = nullptr;
    for (int id : kTabOrder) {
        if (previous) setTabOrder(previous, controls_.at(id));
        previous = controls_.at(id);
    }
    setTabOrder(previous, menuButton_);
}

// Fills both the button's lasting menu and the short-lived context menu. The connections belong to
// the menu's own actions, so they vanish with the menu.
void CZEFTRANDlg::addWindowMenuItems(QMenu* menu) {
    connect(menu->addAction(QStringLiteral("Esikatselu...")), &QAction::triggered, this,
            &CZEFTRANDlg::onPreview);
    const QString about = stringText(kStrAboutMenu);
    // Without a text for the about item, the separator is left out as well.
    if (about.isEmpty()) return;
    menu->addSeparator();
    connect(menu->addAction(about), &QAction::triggered, this, [this] {
        if (services_.showAbout) services_.showAbout(this);
    });
}

void CZEFTRANDlg::onPreview() {
    // The values as shown, checked as on OK; nothing is stored or run here.
    if (!updateData(true) || !services_.preview) return;
    // An input the viewer could not open, empty or not, is refused with the
    // message OK gives for it.
    if (const QString failure = inputOpenFailure(fields_.inputPath); !failure.isEmpty()) {
        if (services_.warn) services_.warn(this, failure);
        edit(kInputPath)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Works on a copy, so that forcing world coordinates for the output matrix reaches the viewer
    // but does not tick the -W box.
    TranslatorOptions options = fields_;
    if (options.outputMatrix) options.worldCoordinates = 1;
    if (!services_.preview(this, options) && services_.warn)
        services_.warn(this, QStringLiteral("Esikatselua (zeftran-view) ei voitu käynnistää."));
}

void CZEFTRANDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    addWindowMenuItems(&menu);
    if (!menu.isEmpty()) menu.exec(event->globalPos());
}

// Gives null for an unknown id, whereas edit() and check() throw.
QWidget* CZEFTRANDlg::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// The casts here and in check() are unchecked: the id must belong to a control of that very kind.
QLineEdit* CZEFTRANDlg::edit(int id) const { return static_cast<QLineEdit*>(controls_.at(id)); }
QCheckBox* CZEFTRANDlg::check(int id) const { return static_cast<QCheckBox*>(controls_.at(id)); }

void CZEFTRANDlg::copyFrom(const TranslatorOptions& o) {
    // Assigns the whole struct and puts the one excluded member back, so a newly added option is
    // carried without a change here. The controls are not touched; showEvent fills them on the
    // first show, and later calls need updateData(false).
    const int32_t keep = fields_.forceDialog;
    fields_ = o;
    fields_.forceDialog = keep;
}

void CZEFTRANDlg::copyTo(TranslatorOptions& o) const {
    // Here it is the caller's own forceDialog that survives the assignment.
    const int32_t keep = o.forceDialog;
    o = fields_;
    o.forceDialog = keep;
}

bool CZEFTRANDlg::updateData(bool save) {
    // Always returns false, so a failed check can report and leave in one statement. The message
    // comes before the focus change, so the user returns from the box to the refused field with
    // its text selected.
    auto refuse = [this](int id, const QString& text) {
        if (services_.warn) services_.warn(this, text);
        QLineEdit* field = edit(id);
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return false;
    };
    if (!save) {
        edit(kInputPath)->setText(fromStd(fields_.inputPath));
        edit(kOutputPath)->setText(fromStd(fields_.outputPath));
        edit(kFeedAngleLimit)->setText(formatDialogDouble(fields_.feedAngleLimit));
        edit(kRapidAngleLimit)->setText(formatDialogDouble(fields_.rapidAngleLimit));
        // Any non-zero value shows as ticked; saving writes it back as exactly 1.
        for (const FlagControl& f : kExchangedFlags) check(f.id)->setChecked(fields_.*f.field != 0);
        edit(kDecimalPrecision)->setText(QString::number(fields_.decimalPrecision));
        edit(kVectorPrecision)->setText(QString::number(fields_.vectorPrecision));
        return true;
    }

    // A path left as shown keeps its bytes: a name that is not UTF-8 does not
    // survive the way through the field's text.
    for (auto [id, path] : {std::pair{kInputPath, &fields_.inputPath},
                            std::pair{kOutputPath, &fields_.outputPath}}) {
        const QString text = edit(id)->text();
        if (text != fromStd(*path)) *path = toStd(text);
    }
    for (auto [id, field] : {std::pair{kFeedAngleLimit, &TranslatorOptions::feedAngleLimit},
                             std::pair{kRapidAngleLimit, &TranslatorOptions::rapidAngleLimit}}) {
        std::optional<double> v = parseDialogDouble(edit(id)->text());
        // A refusal stops halfway: what was exchanged before it is already in fields_, while the
        // refused field and those after it keep their old values there.
        if (!v) return refuse(id, stringText(kStrEnterNumber));
        fields_.*field = *v;
    }
    for (const FlagControl& f : kExchangedFlags) fields_.*f.field = check(f.id)->isChecked() ? 1 : 0;
    for (auto [id, field] : {std::pair{kDecimalPrecision, &TranslatorOptions::decimalPrecision},
                             std::pair{kVectorPrecision, &TranslatorOptions::vectorPrecision}}) {
        std::optional<int64_t> v = parseDialogInt(edit(id)->text());
        if (!v) return refuse(id, stringText(kStrEnterInteger));
        if (*v < kPrecisionMin || *v > kPrecisionMax)
            return refuse(id, rangeMessage(kPrecisionMin, kPrecisionMax));
        // The narrowing cannot lose anything, since the range check has passed only 1 to 16.
        fields_.*field = static_cast<int32_t>(*v);
    }
    return true;
}

void CZEFTRANDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once. Filling the controls again would replace what the user
    // has typed with the values in fields_.
    if (initialised_) return;
    initialised_ = true;
    updateData(false);
    controls_.at(kInputPath)->setFocus(Qt::OtherFocusReason);
}

void CZEFTRANDlg::onBrowse(bool input) {
    // Everything typed so far is stored first, because the refresh at the end rewrites all
    // controls from fields_ and would otherwise undo it. An invalid number therefore also keeps
    // the chooser from opening.
    if (!updateData(true)) return;
    FileChooserRequest request;
    if (input) {
        request.nameFilters = {QStringLiteral("INC (*.inc *.INC)"), QStringLiteral("All (*)")};
        request.defaultSuffix = QStringLiteral("inc");
        request.fileMustExist = true;
    } else {
        request.nameFilters = {QStringLiteral("Apt (*.apt *.APT)"), QStringLiteral("All (*)")};
        request.defaultSuffix = QStringLiteral("apt");
        request.fileMustExist = false;
    }
    if (!services_.chooseFile) return;
    const QString chosen = services_.chooseFile(this, request);
    if (chosen.isEmpty()) return;
    // The name is completed before the open test, so "pocket" is tested as "pocket.inc" and not
    // refused under its short form.
    const std::string path = toStd(completeChosenPath(chosen, request.defaultSuffix));
    if (input) {
        if (const QString failure = inputOpenFailure(path); !failure.isEmpty()) {
            if (services_.warn) services_.warn(this, failure);
            return;
        }
    }
    (input ? fields_.inputPath : fields_.outputPath) = path;
    updateData(false);
}

void CZEFTRANDlg::onOk() {
    if (!updateData(true)) return;
    // An input the run could not open is refused here, with the run's own
    // message, so that the options set so far are not lost.
    if (!fields_.inputPath.empty()) {
        if (const QString failure = inputOpenFailure(fields_.inputPath); !failure.isEmpty()) {
            if (services_.warn) services_.warn(this, failure);
            edit(kInputPath)->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Comes before the overwrite question, so the user is not asked about an output that would be
    // refused anyway.
    if (std::optional<std::string> refusal = outputRefusal(fields_)) {
        if (services_.warn) services_.warn(this, QString::fromStdString(*refusal));
        return;
    }
    // The tests run left to right: no question with the option off or the file absent. A missing
    // confirmOverwrite service counts as No and keeps the dialog open.
    if (fields_.warnOverwrite && pathExists(fields_.outputPath) &&
        !(services_.confirmOverwrite && services_.confirmOverwrite(this)))
        return;
    // Only closes the dialog with the accepted result; the checked values stay in fields_ for
    // copyTo.
    accept();
}

}  // namespace zeftran
