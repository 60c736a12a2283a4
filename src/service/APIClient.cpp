/*
 * Sends one HTTP request per operation to the service and turns the answer into an APIResult. Each
 * public method fills a RequestSpec with base URL, optional credentials, session, path, verb and
 * optional JSON body, then hands it to send<T>. send builds the request and awaits the reply. It
 * sorts transfer failures, non-2xx statuses and decoding failures into the three APIError kinds,
 * and decodes a 2xx body into T. The static auth methods and createUser take the base URL directly
 * and never attach a credential, while the instance methods reuse the fields fixed at
 * construction.
 */
#include "APIClient.h"

#include "RequestBodies.h"
#include "WireDecoding.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace corvel {

namespace {

// Bodies above this size are decoded on a worker so a large state never stalls the interface.
constexpr qsizetype offThreadDecodeThreshold = 256 * 1024;

// Everything send needs for one request; send takes it by value, so the coroutine frame owns it
// while suspended.
struct RequestSpec
{
    QString baseURL;
    std::optional<Credentials> credentials;
    QNetworkAccessManager *session = nullptr;
    QString path;
    QByteArray method;
    // Absent means the request goes out with no body; present, even if empty, sends exactly those
    // bytes.
    std::optional<QByteArray> body;
};

struct ReplyDeleter
{
    // Uses deleteLater rather than delete, so the reply is freed from the event loop instead of
    // inside the call that drops it.
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

template<class T>
QCoro::Task<Expected<T, QString>> decodeBody(QByteArray body)
{
    // Example: a 10 KB body decodes inline, while a 300 KB body (above 262,144 bytes) goes to a
    // thread-pool task.
    if (body.size() < offThreadDecodeThreshold)
        co_return decodeDocument<T>(body);
    // Named steps: g++ 12 mishandles temporaries that live across a co_await.
    QFuture<Expected<T, QString>> decoding = QtConcurrent::run(&decodeDocument<T>, body);
    // The coroutine suspends until the worker's future finishes; QtConcurrent::run stores its own
    // copy of the body for the task.
    Expected<T, QString> decoded = co_await decoding;
    co_return decoded;
}

// Uses the service's "error" member when the body decodes to an APIErrorBody that has one; an
// undecodable body, or one without that member, gives "Request failed" with the same status.
APIError failureFromAnswer(int status, const QByteArray &body)
{
    const auto parsed = decodeDocument<APIErrorBody>(body);
    if (parsed && parsed->error)
        return APIError::http(status, *parsed->error);
    return APIError::http(status, QStringLiteral("Request failed"));
}

// Transfer-level failures (connection, TLS, time-out, cancellation, proxy) have codes below 200;
// higher codes are Qt's names for HTTP statuses, which the status itself describes.
bool isTransferFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

template<class T>
QCoro::Task<APIResult<T>> send(RequestSpec spec)
{
    // Example: an empty base URL leaves "/v1/account", which is relative, so nothing is sent and
    // the result is Http with status 0.
    const std::optional<QUrl> url = APIClient::requestUrl(spec.baseURL, spec.path);
    if (!url)
        co_return APIError::http(0, QStringLiteral("Invalid URL: ") + spec.baseURL + spec.path);

    QNetworkRequest request(*url);
    // A stalled transfer is aborted after 60 seconds; the resulting error code is below 200, so it
    // surfaces as a Network error.
    request.setTransferTimeout(APIClient::transferTimeoutMs);
    request.setRawHeader("content-type", "application/json");
    if (spec.credentials) {
        // Example: user "u1" with token "t" gives the header value "Bearer u1:t".
        const QString value = QStringLiteral("Bearer ") + spec.credentials->userId + u':'
                              + spec.credentials->token;
        request.setRawHeader("authorization", value.toUtf8());
    }

    QNetworkAccessManager *session = spec.session ? spec.session : APIClient::sharedSession();
    // The owning pointer frees the reply on every return path below, early error returns included.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        spec.body ? session->sendCustomRequest(request, spec.method, *spec.body)
                  : session->sendCustomRequest(request, spec.method));
    co_await reply.get();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The second test catches an HTTP-range error code when Qt recorded no status, which the
    // status branch below could not describe.
    if (isTransferFailure(reply->error()) || (!statusAttribute.isValid() && reply->error()))
        co_return APIError::network(reply->errorString());

    // With no status attribute and no error the status is 0, which falls outside 200–299 and
    // becomes an Http failure with status 0.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    QByteArray body = reply->readAll();
    // Released as soon as the body is read, so the reply is not kept alive through a possibly long
    // decode.
    reply.reset();
    // Example: a 404 with {"error":"no such idea"} gives Http 404 "no such idea"; a 500 carrying
    // an HTML page gives Http 500 "Request failed".
    if (status < 200 || status > 299)
        co_return failureFromAnswer(status, body);

    auto decoded = co_await decodeBody<T>(std::move(body));
    if (!decoded)
        co_return APIError::decoding(decoded.error());
    co_return std::move(decoded).value();
}

} // namespace

APIClient::APIClient(QString baseURL, std::optional<Credentials> credentials,
                     QNetworkAccessManager *session)
    : m_baseURL(std::move(baseURL)), m_credentials(std::move(credentials)), m_session(session)
{
}

std::optional<QUrl> APIClient::requestUrl(const QString &baseURL, const QString &path)
{
    const QUrl url(baseURL + path);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

QNetworkAccessManager *APIClient::sharedSession()
{
    // QPointer drops to null if the manager is destroyed, so the next call builds a new one
    // instead of returning a dangling pointer.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared)
        shared = new QNetworkAccessManager(QCoreApplication::instance());
    return shared;
}

QString APIClient::encodeQueryValue(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    // Three characters per input byte is the worst case, when every byte becomes %XX.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: "a b/é" becomes "a%20b%2F%C3%A9", since é is the two UTF-8 bytes C3 A9.
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
                                || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.'
                                || byte == '_' || byte == '~';
        if (unreserved) {
            out += QLatin1Char(c);
        } else {
            out += u'%';
            out += QLatin1Char(hex[byte >> 4]);
            out += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return out;
}

QCoro::Task<APIResult<Nothing>> APIClient::authStart(QString baseURL, QString email,
                                                     QNetworkAccessManager *session)
{
    RequestSpec spec{std::move(baseURL), std::nullopt, session, QStringLiteral("/v1/auth/start"),
                     "POST", RequestBodies::email(email)};
    // The OKResponse value, including any "ok" member, is not inspected; any 2xx answer that
    // decodes becomes Nothing.
    auto answer = co_await send<OKResponse>(std::move(spec));
    if (!answer)
        co_return answer.error();
    co_return Nothing{};
}

QCoro::Task<APIResult<CreatedUser>> APIClient::authVerify(QString baseURL, QString email,
                                                          QString code,
                                                          QNetworkAccessManager *session)
{
    return send<CreatedUser>({std::move(baseURL), std::nullopt, session, "/v1/auth/verify",
                              "POST", RequestBodies::emailCode(email, code)});
}

QCoro::Task<APIResult<CreatedUser>> APIClient::createUser(QString baseURL,
                                                          QNetworkAccessManager *session)
{
    // The empty braces leave the body absent, so this POST carries no content.
    return send<CreatedUser>({std::move(baseURL), std::nullopt, session, "/v1/users", "POST", {}});
}

QCoro::Task<APIResult<Nothing>> APIClient::accountEmailStart(QString email) const
{
    RequestSpec spec{m_baseURL, m_credentials, m_session, QStringLiteral("/v1/account/email"),
                     "POST", RequestBodies::email(email)};
    auto answer = co_await send<OKResponse>(std::move(spec));
    if (!answer)
        co_return answer.error();
    co_return Nothing{};
}

QCoro::Task<APIResult<AccountStatus>> APIClient::accountEmailVerify(QString email,
                                                                    QString code) const
{
    return send<AccountStatus>({m_baseURL, m_credentials, m_session, "/v1/account/email/verify",
                                "POST", RequestBodies::emailCode(email, code)});
}

QCoro::Task<APIResult<AccountStatus>> APIClient::fetchAccount() const
{
    return send<AccountStatus>({m_baseURL, m_credentials, m_session, "/v1/account", "GET", {}});
}

QCoro::Task<APIResult<ThinkingStateResponse>> APIClient::fetchThinkingState() const
{
    return send<ThinkingStateResponse>(
        {m_baseURL, m_credentials, m_session, "/v1/thinking-state", "GET", {}});
}

QCoro::Task<APIResult<QList<SearchResult>>> APIClient::searchIdeas(QString query) const
{
    return send<QList<SearchResult>>({m_baseURL, m_credentials, m_session,
                                      "/v1/ideas?q=" + encodeQueryValue(query), "GET", {}});
}

QCoro::Task<APIResult<IdeaTrace>> APIClient::traceIdea(QString id) const
{
    return send<IdeaTrace>(
        {m_baseURL, m_credentials, m_session, "/v1/ideas/" + id + "/trace", "GET", {}});
}

QCoro::Task<APIResult<IdeaDetail>> APIClient::renameIdea(QString id, QString title) const
{
    return send<IdeaDetail>({m_baseURL, m_credentials, m_session, "/v1/ideas/" + id, "PATCH",
                             RequestBodies::title(title)});
}

QCoro::Task<APIResult<IdeaDetail>> APIClient::setIdeaState(QString id, QString state) const
{
    return send<IdeaDetail>({m_baseURL, m_credentials, m_session, "/v1/ideas/" + id, "PATCH",
                             RequestBodies::state(state)});
}

QCoro::Task<APIResult<Nothing>> APIClient::deleteIdea(QString id) const
{
    // The answer must still hold exactly one JSON value of any kind, which is then discarded.
    return send<Nothing>({m_baseURL, m_credentials, m_session, "/v1/ideas/" + id, "DELETE", {}});
}

QCoro::Task<APIResult<Nothing>> APIClient::setOpenLoopResolved(QString id, bool resolved) const
{
    return send<Nothing>({m_baseURL, m_credentials, m_session, "/v1/open-loops/" + id, "PATCH",
                          RequestBodies::resolved(resolved)});
}

QCoro::Task<APIResult<ContinueResponse>> APIClient::continueThinking(QString topic) const
{
    return send<ContinueResponse>({m_baseURL, m_credentials, m_session, "/v1/continue", "POST",
                                   RequestBodies::topic(topic)});
}

QCoro::Task<APIResult<IngestResult>> APIClient::pasteConversation(QString text) const
{
    return send<IngestResult>({m_baseURL, m_credentials, m_session, "/v1/paste", "POST",
                               RequestBodies::text(text)});
}

} // namespace corvel
