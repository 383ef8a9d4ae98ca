// The one QApplication of a widget test, with the user's stored settings kept
// out of the runs (XDG_CONFIG_HOME points into a scratch folder).
#pragma once

#include <QApplication>

#include <cstdlib>

#include "Subprocess.h"

namespace zeftran::test {

inline QApplication& testApplication() {
    static TempDir config;
    static int argc = 1;
    static char name[] = "zeftran_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a =
        (::setenv("XDG_CONFIG_HOME", config.file("config").c_str(), 1), new QApplication(argc, argv));
    return *a;
}

}  // namespace zeftran::test
