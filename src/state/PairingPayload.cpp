/*
 * Builds the data handed to a paired browser extension, and records when that extension last made
 * contact.
 */
#include "AppState.h"

#include "CredentialStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvel {

// Compact JSON with userId, token and apiBaseUrl. It is nullopt when no credential loads, so an
// unpaired app yields no payload.
std::optional<QByteArray> AppState::pairingPayload()
{
    const auto credential = CredentialStore::load();
    if (!credential)
        return std::nullopt;
    const QJsonObject payload{{"userId", credential->userId},
                              {"token", credential->token},
                              {"apiBaseUrl", CredentialStore::apiBaseUrl()}};
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

void AppState::noteExtensionHandshake()
{
    // The queued call posts the update to this object's event loop, so the property changes on the
    // object's thread, after this function has returned.
    QMetaObject::invokeMethod(
        this, [this] { setLastExtensionHandshake(QDateTime::currentDateTime()); },
        Qt::QueuedConnection);
}

} // namespace corvel
