// The desktop front end and the choice between it and the console.
#include "app/gui/DesktopFrontend.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/ConsoleFrontend.h"
#include "app/gui/MessageBoxes.h"
#include "app/gui/ProgramIcon.h"
#include "resources/StringTable.h"

namespace zeftran {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The first platform Qt was told to use, without its options.
std::string requestedPlatform() {
    std::string p = env("QT_QPA_PLATFORM");
    p = p.substr(0, p.find(';'));
    return p.substr(0, p.find(':'));
}

// A display server under load now and then turns a connection away; a
// second or third attempt gets through.
constexpr int kConnectAttempts = 3;

// Opens and closes a connection the way Qt's X11 plugin will, through the
// XCB library that plugin loads anyway.
bool x11Reachable() {
    const std::string display = env("DISPLAY");
    if (display.empty()) return false;
    void* lib = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(lib, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(::dlsym(lib, "xcb_disconnect"));
    bool ok = false;
    for (int attempt = 0; !ok && attempt < kConnectAttempts && connect && hasError && disconnect;
         ++attempt) {
        // xcb_connect returns an error object, never null, when it fails.
        void* c = connect(display.c_str(), nullptr);
        ok = hasError(c) == 0;
        disconnect(c);
    }
    ::dlclose(lib);
    return ok;
}

bool waylandPluginPresent() {
    QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !dir.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

bool waylandReachable() {
    const std::string name = env("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    std::string path = name;
    if (name[0] != '/') {
        const std::string runtime = env("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        path = runtime + "/" + name;
    }
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok && waylandPluginPresent();
}

// Points Qt at the display that answered, so that it never tries one that
// does not: Qt ends the program when no platform starts. Each platform is
// listed several times because Qt tries the next entry when one fails.
void choosePlatform(bool x11, bool wayland) {
    if (!env("QT_QPA_PLATFORM").empty()) return;
    auto tries = [](const std::string& name) {
        std::string list;
        for (int i = 0; i < kConnectAttempts; ++i) list += (list.empty() ? "" : ";") + name;
        return list;
    };
    std::string platform;
    if (wayland && x11)
        platform = env("XDG_SESSION_TYPE") == "wayland" ? tries("wayland") + ";" + tries("xcb")
                                                         : tries("xcb") + ";" + tries("wayland");
    else
        platform = tries(wayland ? "wayland" : "xcb");
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}

struct Displays {
    bool x11 = false;
    bool wayland = false;
};

// The displays Qt can open with the platform it was told to use, if any.
Displays reachableDisplays() {
    const std::string platform = requestedPlatform();
    if (platform == "offscreen" || platform == "minimal") return {};
    if (platform == "xcb") return {x11Reachable(), false};
    if (platform == "wayland") return {false, waylandReachable()};
    return {x11Reachable(), waylandReachable()};
}

QtMessageHandler previousMessageHandler = nullptr;

// While Qt starts: a failed attempt to open the display that a later attempt
// makes good is no news to the user.
void quietPlatformStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg && context.category && std::strncmp(context.category, "qt.qpa", 6) == 0)
        return;
    previousMessageHandler(type, context, text);
}

void writeStderr(const QString& text) {
    std::fprintf(stderr, "zeftran: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

}  // namespace

bool displayAvailable() {
    const Displays d = reachableDisplays();
    return d.x11 || d.wayland;
}

void DesktopMessages::showMessage(int stringId, std::string_view file, std::string_view detail) {
    const std::string line = fileMessage(stringId, file);
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    const QString more = QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size()));
    writeStderr(text);
    if (!more.isEmpty()) writeStderr(more);
    showWarningBox(progress_ ? progress_->window() : nullptr, text, more);
}

DesktopFrontend::DesktopFrontend(DialogServices services, HelpService::Opener helpOpener)
    : services_(std::move(services)), help_(std::move(helpOpener)) {}

DialogOutcome DesktopFrontend::showOptionsDialog(TranslatorOptions& options,
                                                 const std::string& helpPath) {
    DialogServices services = services_;
    const QString helpFile = QFile::decodeName(QByteArray::fromStdString(helpPath));
    services.help = [this, helpFile](QWidget* parent) {
        help_.showTopic(helpFile, helpTopic(), parent);
    };
    CZEFTRANDlg dialog(std::move(services));
    dialog.copyFrom(options);
    if (dialog.exec() != QDialog::Accepted) return DialogOutcome::Cancelled;
    dialog.copyTo(options);
    return DialogOutcome::Accepted;
}

bool DesktopFrontend::confirmOverwrite() {
    return services_.confirmOverwrite && services_.confirmOverwrite(nullptr);
}

void DesktopFrontend::reportError(const std::string& text) {
    const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    writeStderr(t);
    showWarningBox(progress_.window(), t);
}

int runWithDesktop(int argc, char** argv, const std::vector<std::string>& args) {
    const Displays displays = reachableDisplays();
    if (!displays.x11 && !displays.wayland) {
        ConsoleFrontend console;
        return runApplication(args, console);
    }
    choosePlatform(displays.x11, displays.wayland);
    previousMessageHandler = qInstallMessageHandler(quietPlatformStart);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousMessageHandler);
    // Qt sets the C library to the user's locale; its number conversions
    // keep the "." decimal point of the APT output and the command line.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("zeftran"));
    QApplication::setWindowIcon(programIcon());
    // The program speaks Finnish whatever the user's language: so do Qt's own
    // buttons and choosers.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_fi"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    DesktopFrontend frontend;
    return runApplication(args, frontend);
}

}  // namespace zeftran
