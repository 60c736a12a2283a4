#include "Preferences.h"

#include <QSettings>

namespace corvel::Preferences {

namespace {
// One settings object per thread (QSettings is reentrant, not thread-safe). All of them share
// the process's view of the file, so a value written on one thread is read at once on another.
QSettings &settings()
{
    thread_local QSettings instance(QSettings::NativeFormat, QSettings::UserScope,
                                    QStringLiteral("Corvel"), QStringLiteral("Corvel"));
    return instance;
}
} // namespace

QString defaultApiBaseUrl() { return QStringLiteral(CORVEL_DEFAULT_API_BASE_URL); }

QStringList defaultExtensionOrigins()
{
    return QString::fromUtf8(CORVEL_EXTENSION_ORIGINS).split(u',', Qt::SkipEmptyParts);
}

QVariant read(const Key &key)
{
    const QVariant stored = settings().value(QLatin1String(key.name));
    return stored.isValid() ? stored : key.defaultValue();
}

bool contains(const Key &key) { return settings().contains(QLatin1String(key.name)); }

void write(const Key &key, const QVariant &value)
{
    settings().setValue(QLatin1String(key.name), value);
    settings().sync();
}

void remove(const Key &key)
{
    settings().remove(QLatin1String(key.name));
    settings().sync();
}

} // namespace corvel::Preferences
