/*
 * Keeps the pairing credential as a small JSON file in the user's data folder, and the service
 * base URL in the preferences. load reads and checks the file on every call. save writes through a
 * temporary file that is renamed into place, and both save and clear drop the legacy user id
 * preference. trimSpacesAndTabs serves the base URL checks here as well as outside callers.
 */
#include "CredentialStore.h"

#include "Preferences.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

namespace corvel::CredentialStore {

namespace {
// Separator_Space covers the ordinary space and the other Unicode space separators; line breaks
// and other control characters do not match.
bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// The temporary file starts life 0600 (QTemporaryFile creates it so), is flushed to disk and
// then renamed over the old one, so readers see the old or the new credential, never a mix.
bool writeOwnerOnlyAtomically(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return false;
    // On a short write or a failed flush or fsync, the temporary is still set to auto-remove, so
    // QTemporaryFile deletes it when it goes out of scope.
    if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fsync(temp.handle()) != 0)
        return false;
    temp.close();
    // On POSIX, rename replaces an existing destination in one step.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(path).constData())
        != 0)
        return false;
    // The file now lives under the final path, so the destructor must not try to remove it under
    // its old name.
    temp.setAutoRemove(false);
    return true;
}
} // namespace

namespace {
QString folderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Corvel");
}
} // namespace

QString fileURL()
{
    const QString folder = folderPath();
    // mkpath also succeeds when the folder already exists, so every call is harmless.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/credential.json");
}

std::optional<Credential> load()
{
    // The folder is only made when the file is not there: loading is on the pairing hot path.
    QFile file(folderPath() + QStringLiteral("/credential.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        // Called only so that it creates the folder.
        fileURL();
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // Malformed JSON, a non-object, or a missing or non-string field all read as not paired.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue userId = doc.object().value(u"userId");
    const QJsonValue token = doc.object().value(u"token");
    if (!userId.isString() || !token.isString())
        return std::nullopt;
    return Credential{userId.toString(), token.toString()};
}

void save(const QString &userId, const QString &token)
{
    const QByteArray bytes = QJsonDocument(QJsonObject{{"userId", userId}, {"token", token}})
                                 .toJson(QJsonDocument::Compact);
    // The result of the write is not checked, and the legacy preference is removed either way.
    writeOwnerOnlyAtomically(fileURL(), bytes);
    Preferences::remove(Preferences::legacyUserId);
}

void clear()
{
    QFile::remove(fileURL());
    Preferences::remove(Preferences::legacyUserId);
}

// For example, "\t a b \n " becomes "a b \n": the front skips the tab and the space, and the back
// drops the final space and stops at the line break.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString apiBaseUrl()
{
    const QVariant stored = Preferences::read(Preferences::apiBaseUrl);
    // A stored value that is absent, not a string, or without an "http" prefix after trimming
    // gives the built-in default.
    if (!Preferences::contains(Preferences::apiBaseUrl) || stored.typeId() != QMetaType::QString)
        return Preferences::defaultApiBaseUrl();
    const QString trimmed = trimSpacesAndTabs(stored.toString());
    return trimmed.startsWith(u"http") ? trimmed : Preferences::defaultApiBaseUrl();
}

void setApiBaseUrl(const QString &value)
{
    const QString trimmed = trimSpacesAndTabs(value);
    // A value without an "http" prefix removes the key, so that apiBaseUrl falls back to the
    // default.
    if (trimmed.startsWith(u"http"))
        Preferences::write(Preferences::apiBaseUrl, trimmed);
    else
        Preferences::remove(Preferences::apiBaseUrl);
}

} // namespace corvel::CredentialStore
