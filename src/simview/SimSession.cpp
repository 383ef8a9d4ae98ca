// Running a simulation of the viewer's file and remembering its options.
#include "simview/SimSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "report/IncSource.h"
#include "toolpath/AptReader.h"

namespace zeftran::simview {

namespace {

// The program as the viewer read it: an APT file, or an INC file translated
// in memory with the same switches; `finished` is false with `error` when
// the translation stopped before the file's end.
struct Program {
    std::unique_ptr<apt::ByteSource> source;
    // Not freed here. Null means there is no translation whose outcome needs checking, which is
    // how finished() reads it.
    report::IncSource* inc = nullptr;
};
// run() calls this afresh for each pass over the program, with the same request, so the passes
// read the same text with the same switches. A null source means failure, with the reason in
// `error`.
Program openProgram(const view::LoadRequest& request, std::string& error) {
    Program p;
    p.source = report::openToolpath(request.path, request.inc, request.options, p.inc, error);
    return p;
}
// Meant for after the source has been read through: a translation that broke off looks like a
// normal end of input to the reader, and the text from finish() is what tells them apart. An empty
// text, or no translation at all, counts as success.
bool finished(const Program& p, const view::LoadRequest& request, std::string& error) {
    const std::string failure = p.inc ? p.inc->finish() : std::string();
    if (failure.empty()) return true;
    error = request.path + ": zeftran: " + failure;
    return false;
}

// The path is hashed because QSettings takes slashes in a key as group separators, so a raw path
// would scatter into nested groups. The path is made absolute but links are not resolved, so a
// file reached through two links has two entries.
QString settingsKey(const QString& file) {
    const QByteArray path = QFileInfo(file).absoluteFilePath().toUtf8();
    return QStringLiteral("simulointi/") +
           QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex());
}

// Beside the translator's settings.
std::unique_ptr<QSettings> openStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("BRONDELL"),
                                       QStringLiteral("zeftran-view"));
}

// Encodes as the platform encodes file names, so the result can be used to open the file as well
// as to name it in an error.
std::string toStd(const QString& s) { return QFile::encodeName(s).toStdString(); }

}  // namespace

// Numbers are compared exactly, without tolerance, and fields the chosen stock does not use count
// too: two Default settings with different bar diameters are unequal.
bool StockSettings::operator==(const StockSettings& o) const {
    for (int k = 0; k < 6; ++k)
        if (box[k] != o.box[k]) return false;
    return stock == o.stock && diameter == o.diameter && length == o.length && stockFile == o.stockFile &&
           resolution == o.resolution && toolsFile == o.toolsFile && partFile == o.partFile &&
           tolerance == o.tolerance;
}

// A key that is absent gives the same value as the member's own default, so an unknown file loads
// as a fresh StockSettings.
StockSettings StockSettings::load(const QString& file) {
    StockSettings s;
    auto store = openStore();
    store->beginGroup(settingsKey(file));
    // The clamp keeps a damaged or foreign number inside the enum: 7 becomes 3, Surface, and text
    // that is no number becomes 0, Default.
    s.stock = static_cast<Stock>(std::clamp(store->value(QStringLiteral("stock"), 0).toInt(), 0, 3));
    const QStringList box = store->value(QStringLiteral("box")).toStringList();
    // A list of any other length is ignored whole, leaving the six zeros, rather than filling some
    // of the corners.
    if (box.size() == 6)
        for (int k = 0; k < 6; ++k) s.box[k] = box[k].toDouble();
    s.diameter = store->value(QStringLiteral("diameter"), 0.0).toDouble();
    s.length = store->value(QStringLiteral("length"), 0.0).toDouble();
    s.stockFile = store->value(QStringLiteral("stockFile")).toString();
    s.resolution = store->value(QStringLiteral("resolution"), 0.0).toDouble();
    s.toolsFile = store->value(QStringLiteral("toolsFile")).toString();
    s.partFile = store->value(QStringLiteral("partFile")).toString();
    s.tolerance = store->value(QStringLiteral("tolerance"), 0.05).toDouble();
    return s;
}

// Asks for the `stock` key because save() writes it whatever the kind of stock, the default
// included.
bool StockSettings::known(const QString& file) {
    auto store = openStore();
    return store->contains(settingsKey(file) + QStringLiteral("/stock"));
}

void StockSettings::save(const QString& file) const {
    auto store = openStore();
    store->beginGroup(settingsKey(file));
    // Not read back by load(); it shows which file the hashed group belongs to.
    store->setValue(QStringLiteral("file"), QFileInfo(file).absoluteFilePath());
    store->setValue(QStringLiteral("stock"), static_cast<int>(stock));
    QStringList b;
    // 17 significant digits bring a double back unchanged, so a saved box compares equal after
    // loading: 0.1 is written as 0.10000000000000001 and reads as the same value.
    for (double v : box) b << QString::number(v, 'g', 17);
    store->setValue(QStringLiteral("box"), b);
    store->setValue(QStringLiteral("diameter"), diameter);
    store->setValue(QStringLiteral("length"), length);
    store->setValue(QStringLiteral("stockFile"), stockFile);
    store->setValue(QStringLiteral("resolution"), resolution);
    store->setValue(QStringLiteral("toolsFile"), toolsFile);
    store->setValue(QStringLiteral("partFile"), partFile);
    store->setValue(QStringLiteral("tolerance"), tolerance);
}

SimSession::SimSession() = default;
SimSession::~SimSession() = default;

// Reads the inputs, then goes through the program twice, to survey it and to cut, and a third time
// when there is a part. It runs on a worker thread and fills the members as it goes, so after a
// false return they may be half filled and the session should be dropped.
bool SimSession::run(const view::LoadRequest& request, size_t lineCount, const StockSettings& s,
                     std::atomic<int>& permille, const std::atomic<bool>& cancel, std::string& error) {
    const auto started = std::chrono::steady_clock::now();
    settings = s;
    sim::SimOptions options;
    options.resolution = s.resolution;
    options.tolerance = s.tolerance;
    // Declared out here, not in its case below, because `options` keeps just a pointer to it and
    // the simulator uses those options until the end.
    sim::TriangleMesh stockMesh;
    switch (s.stock) {
    case StockSettings::Stock::Default:
        break;
    case StockSettings::Stock::Box: {
        sim::Box b;
        // Adding the corners as points sorts them, so they may be given in either order: X0 = 50
        // and X1 = 0 give lo 0 and hi 50.
        b.add(apt::Vec3{s.box[0], s.box[1], s.box[2]});
        b.add(apt::Vec3{s.box[3], s.box[4], s.box[5]});
        options.box = b;
        break;
    }
    case StockSettings::Stock::Bar:
        options.stockDiameter = s.diameter;
        options.stockLength = s.length;
        break;
    case StockSettings::Stock::Surface:
        if (!sim::readStl(toStd(s.stockFile), stockMesh, error)) return false;
        options.stockMesh = &stockMesh;
        break;
    }
    if (!s.toolsFile.isEmpty()) {
        QFile f(s.toolsFile);
        if (!f.open(QIODevice::ReadOnly)) {
            error = toStd(s.toolsFile) + ": " + f.errorString().toStdString();
            return false;
        }
        // Parsed into the member, not a local, because the play bar looks up holders and flutes
        // there after the run.
        if (!sim::parseToolAssemblies(f.readAll().toStdString(), tools, error)) {
            error = toStd(s.toolsFile) + ": " + error;
            return false;
        }
        options.tools = tools;
    }
    hasPart = !s.partFile.isEmpty();
    if (hasPart) {
        if (!sim::readStl(toStd(s.partFile), part, error)) return false;
        options.part = &part;
        options.measureSurface = false;  // the view measures the vertices it draws
    }
    // At least one, since the count is a divisor below and is 0 when the viewer has no text.
    const size_t lines = std::max<size_t>(1, lineCount);
    options.progress = [&](size_t line) {
        if (cancel) throw std::runtime_error("cancelled");
        permille = static_cast<int>(500 + 500 * std::min<size_t>(line, lines) / lines);
    };
    sim::Survey survey;
    {
        // The block closes this source before the program is opened again for cutting.
        Program program = openProgram(request, error);
        if (!program.source) return false;
        permille = 0;
        if (!sim::surveyToolpath(*program.source, survey, error) || !finished(program, request, error)) return false;
    }
    if (cancel) return false;
    permille = 500;
    // The order matters: the replay is attached while the options can still change and before the
    // simulator is built from them, started before the first cut, and finished after the last.
    replay.attach(options, survey.segments);
    sim::Simulator simulator(options, survey);
    replay.start(simulator);
    Program program = openProgram(request, error);
    if (!program.source || !simulator.run(*program.source, error) || !finished(program, request, error)) return false;
    replay.finish(simulator);
    result = simulator.result();
    // Gouges and leftover are found after the run, without their statements.
    if (hasPart) {
        Program again = openProgram(request, error);
        if (!again.source || !sim::fillStatements(*again.source, result.findings, error)) return false;
    }
    // Needs the resolution the run settled on, which may differ from the setting, where 0 leaves
    // the choice open. The second argument has a floor of 1.0: a resolution of 0.05 gives 1.0, and
    // 0.5 gives 4.0.
    if (hasPart) distance = std::make_unique<sim::PartDistance>(part, std::max(result.resolution * 8, 1.0));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return true;
}

}  // namespace zeftran::simview
