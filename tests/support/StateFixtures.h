/*
 * Builds compact JSON reply bodies in the shapes of the service's thinking-state, idea-trace and
 * user answers, and resets the stored credential and settings between tests. The builders nest:
 * state(), trace() and user() all pass through json(), and trace() wraps idea() together with a
 * provenance array. The tests call resetUserData() and then useService(), so each test starts with
 * no credential and no preferences, and points at its own fake service.
 */
#pragma once

#include "CredentialStore.h"
#include "FakeService.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

// Small JSON answers and a clean slate for tests of the application state.
namespace fixtures {

// Serialises without indentation; the result is a whole document body, ready to hand to a reply.
inline QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Each id becomes one "developing" idea titled "Idea <id>", and every other list is empty. For
// example, {"a"} gives one idea titled "Idea a", and no ids gives a state with nothing captured.
inline QByteArray state(const QStringList &ideaIds = {})
{
    QJsonArray ideas;
    for (const QString &id : ideaIds)
        ideas.append(QJsonObject{{"id", id},
                                 {"title", "Idea " + id},
                                 {"state", "developing"},
                                 {"currentFormulation", "F"}});
    return json({{"currentIdeas", ideas},
                 {"recentChanges", QJsonArray()},
                 {"decisions", QJsonArray()},
                 {"openLoops", QJsonArray()},
                 {"contradictions", QJsonArray()},
                 {"relatedIdeas", QJsonArray()}});
}

// The timestamps are fixed, so any age line built from them is predictable. Apart from id and
// title, only the open loops vary per call.
inline QJsonObject idea(const QString &id, const QString &title, const QJsonArray &openLoops = {})
{
    return {{"id", id},
            {"title", title},
            {"state", "developing"},
            {"currentFormulation", "F"},
            {"evolution", QJsonArray()},
            {"openLoops", openLoops},
            {"decisions", QJsonArray()},
            {"relatedIdeaIds", QJsonArray()},
            {"createdAt", "2026-01-01T00:00:00Z"},
            {"updatedAt", "2026-01-02T00:00:00Z"}};
}

inline QByteArray trace(const QString &id, const QString &title = QStringLiteral("Title"),
                        const QJsonArray &provenance = {})
{
    return json({{"idea", idea(id, title)}, {"provenance", provenance}});
}

inline QByteArray user(const QString &userId, const QString &token)
{
    return json({{"userId", userId}, {"token", token}});
}

inline bool credentialFileExists() { return QFile::exists(corvel::CredentialStore::fileURL()); }

// Removes the credential file and every preference.
inline void resetUserData()
{
    QFile::remove(corvel::CredentialStore::fileURL());
    // Clears every key in the user-scope native store for this organisation and application name,
    // not just the keys the app is known to write.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Corvel", "Corvel").clear();
}

// Points the app at the fake service: the base URL as if the user had set it.
inline void useService(const FakeService &service)
{
    corvel::CredentialStore::setApiBaseUrl(service.baseUrl());
}

// Listening on port 0 lets the system pick a free local port. Closing the probe leaves that port
// unbound, so requests to the returned URL find nothing listening.
inline QString closedPortBaseUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The port must be read before close(), because a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace fixtures
