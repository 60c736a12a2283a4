#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// Every preference the app keeps, in one table. Stored in the user's settings file
// ($XDG_CONFIG_HOME/Corvel/Corvel.conf on Linux).
namespace corvel::Preferences {

struct Key
{
    const char *name;
    QMetaType::Type type;
    QVariant (*defaultValue)();
};

QString defaultApiBaseUrl();
QStringList defaultExtensionOrigins();

inline const Key apiBaseUrl{"corvel.apiBaseUrl", QMetaType::QString, [] { return QVariant(defaultApiBaseUrl()); }};
inline const Key pinnedIds{"corvel.pinnedIds", QMetaType::QStringList, [] { return QVariant(QStringList()); }};
inline const Key onboardingDismissed{"corvel.onboardingDismissed", QMetaType::Bool, [] { return QVariant(false); }};
inline const Key preferredAI{"corvel.preferredAI", QMetaType::QString, [] { return QVariant(); }};
// Web origins of the browser extension that may receive the pairing payload (exact match).
inline const Key extensionOrigins{"corvel.extensionOrigins", QMetaType::QStringList, [] { return QVariant(defaultExtensionOrigins()); }};
// Written by old versions; removed whenever the credential is saved or cleared.
inline const Key legacyUserId{"corvel.userId", QMetaType::QString, [] { return QVariant(); }};

QVariant read(const Key &key);      // the stored value, or the key's default when absent
bool contains(const Key &key);
void write(const Key &key, const QVariant &value);
void remove(const Key &key);

} // namespace corvel::Preferences
