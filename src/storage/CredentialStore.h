#pragma once

#include <QString>
#include <optional>

namespace corvel {

struct Credential
{
    QString userId;
    QString token;

    bool operator==(const Credential &) const = default;
};

// The account credential file and the service base URL. Caches nothing: every call reads the
// file or the preferences afresh, so what one part of the app writes the next reader sees.
// Reports no errors; a missing or unreadable credential simply means "not paired".
namespace CredentialStore {

// $XDG_DATA_HOME/Corvel/credential.json; creates the folder when it is missing.
QString fileURL();

std::optional<Credential> load();

// Replaces the file atomically. The file is owner-only (0600) from the moment it exists.
void save(const QString &userId, const QString &token);

void clear();

QString apiBaseUrl();
void setApiBaseUrl(const QString &value);

// Strips Unicode space separators and tabs from both ends; line breaks stay.
QString trimSpacesAndTabs(const QString &text);

} // namespace CredentialStore
} // namespace corvel
