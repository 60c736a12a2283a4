/*
 * Lets tests drive the service synchronously. await blocks on an APIClient coroutine, and
 * rawRequest sends hand-built requests through one shared network manager and returns the status
 * and body. Both the APIClient session and that manager keep connections open, so
 * closeClientConnections clears them before the service stops.
 */
#pragma once

#include "APIClient.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// Both ends are ours: the app's APIClient on one side, the service on the other.
template<class T>
corvel::APIResult<T> await(QCoro::Task<corvel::APIResult<T>> task)
{
    // waitFor runs an event loop until the task finishes, so the caller blocks until the result is
    // there.
    return QCoro::waitFor(std::move(task));
}

inline corvel::Credentials newAccount(const QString &baseUrl)
{
    const auto created = await(corvel::APIClient::createUser(baseUrl));
    // qFatal stops the whole test process, not only the current test.
    if (!created)
        qFatal("createUser failed: %s", qPrintable(created.error().errorDescription()));
    return {created->userId, created->token};
}

// For what APIClient never sends: malformed bodies, odd headers, unknown paths.
struct RawAnswer
{
    int status = 0;
    QByteArray body;
    // Empty when the body is not a JSON object or has no "error" string member.
    QString error() const { return QJsonDocument::fromJson(body).object().value("error").toString(); }
};

inline QNetworkAccessManager &rawSession()
{
    static QNetworkAccessManager manager;
    return manager;
}

// Idle keep-alive connections would hold the service's workers until their time-out.
inline void closeClientConnections()
{
    corvel::APIClient::sharedSession()->clearConnectionCache();
    rawSession().clearConnectionCache();
}

inline RawAnswer rawRequest(const QString &baseUrl, const QByteArray &method, const QString &path,
                            const QByteArray &body = {}, const QByteArray &authorization = {},
                            const QByteArray &contentType = "application/json")
{
    QNetworkAccessManager &manager = rawSession();
    QNetworkRequest request(QUrl(baseUrl + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!authorization.isEmpty())
        request.setRawHeader("authorization", authorization);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // The status is 0 when no HTTP answer arrived.
    RawAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

inline QByteArray bearer(const corvel::Credentials &c)
{
    // Gives "Bearer <userId>:<token>", the header form the service accepts for an account.
    return "Bearer " + c.userId.toUtf8() + ':' + c.token.toUtf8();
}
