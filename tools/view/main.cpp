// zeftran-view: shows an APT file, or an INC file translated in memory with
// zeftran's switches, as an interactive toolpath.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QTimer>

#include "view/ViewerWindow.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("käyttö: zeftran-view [osa.apt | osa.inc [zeftranin valitsimet]]\n", stdout);
            return 0;
        }
    // Large blocks freed by the loading threads go back to the system at once
    // rather than staying in the threads' heaps.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QApplication app(argc, argv);
    // What Qt left of the command line.
    std::vector<std::string> args;
    QString screenshot;  // --screenshot FILE: saves the window once loaded, then quits
    const QStringList qtArgs = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qtArgs.size(); ++i) {
        if (qtArgs[i] == QLatin1String("--screenshot") && i + 1 < qtArgs.size()) {
            screenshot = qtArgs[++i];
            continue;
        }
        args.push_back(QFile::encodeName(qtArgs[i]).toStdString());
    }
    QApplication::setWindowIcon(zeftran::view::viewerIcon());
    zeftran::view::ViewerWindow window;
    window.show();
    int status = 0;
    if (!screenshot.isEmpty())
        QObject::connect(&window, &zeftran::view::ViewerWindow::loaded, &app, [&] {
            // A moment for the window manager to settle the frame.
            QTimer::singleShot(300, &app, [&] {
                if (!window.grab().save(screenshot)) status = 1;
                app.quit();
            });
        });
    if (!args.empty()) window.open(zeftran::view::parseViewerArguments(args));
    const int result = app.exec();
    return status ? status : result;
}
