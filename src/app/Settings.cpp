// Settings store on QSettings: $XDG_CONFIG_HOME/BRONDELL/ZEFTRAN.conf.
#include "app/Settings.h"

#include <QSettings>
#include <QString>

namespace zeftran {

namespace {

void readInt(QSettings& s, const char* key, int32_t& field) {
    QVariant v = s.value(QString::fromLatin1(key));
    if (!v.isValid()) return;
    bool ok = false;
    qlonglong n = v.toLongLong(&ok);
    if (ok) field = static_cast<int32_t>(static_cast<uint32_t>(n));
}

}  // namespace

void LoadSettings(TranslatorOptions& options) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("BRONDELL"),
                QStringLiteral("ZEFTRAN"));
    s.beginGroup(QStringLiteral("Settings"));
    readInt(s, "Precision", options.decimalPrecision);
    readInt(s, "Vector Precision", options.vectorPrecision);
    s.endGroup();
}

void SaveSettings(const TranslatorOptions& options) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("BRONDELL"),
                QStringLiteral("ZEFTRAN"));
    s.beginGroup(QStringLiteral("Settings"));
    s.setValue(QStringLiteral("Precision"), options.decimalPrecision);
    s.setValue(QStringLiteral("Vector Precision"), options.vectorPrecision);
    s.endGroup();
    s.sync();
}

}  // namespace zeftran
