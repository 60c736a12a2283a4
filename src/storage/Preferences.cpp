#include "Preferences.h"

#include <QSettings>

namespace corvel::Preferences {

namespace {
struct Settings : QSettings
{
    Settings()
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvel"),
                    QStringLiteral("Corvel"))
    {
    }
};
} // namespace

QString defaultApiBaseUrl() { return QStringLiteral(CORVEL_DEFAULT_API_BASE_URL); }

QStringList defaultExtensionOrigins()
{
    return QString::fromUtf8(CORVEL_EXTENSION_ORIGINS).split(u',', Qt::SkipEmptyParts);
}

QVariant read(const Key &key)
{
    const QVariant stored = Settings().value(QLatin1String(key.name));
    return stored.isValid() ? stored : key.defaultValue();
}

bool contains(const Key &key) { return Settings().contains(QLatin1String(key.name)); }

void write(const Key &key, const QVariant &value)
{
    Settings s;
    s.setValue(QLatin1String(key.name), value);
}

void remove(const Key &key)
{
    Settings s;
    s.remove(QLatin1String(key.name));
}

} // namespace corvel::Preferences
