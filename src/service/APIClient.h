#pragma once

#include "APIError.h"
#include "Expected.h"
#include "WireRecords.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace corvel {

struct Credentials
{
    QString userId;
    QString token;
};

template<class T>
using APIResult = Expected<T, APIError>;

// One request per operation to the thinking-state service. Holds nothing that changes after
// construction; callers build one per operation and drop it. No retries of any kind.
class APIClient
{
public:
    static constexpr int transferTimeoutMs = 60'000;

    explicit APIClient(QString baseURL, std::optional<Credentials> credentials = std::nullopt,
                       QNetworkAccessManager *session = nullptr);

    // Requests that never carry a credential.
    static QCoro::Task<APIResult<Nothing>> authStart(QString baseURL, QString email,
                                                     QNetworkAccessManager *session = nullptr);
    static QCoro::Task<APIResult<CreatedUser>> authVerify(QString baseURL, QString email,
                                                          QString code,
                                                          QNetworkAccessManager *session = nullptr);
    static QCoro::Task<APIResult<CreatedUser>> createUser(QString baseURL,
                                                          QNetworkAccessManager *session = nullptr);

    QCoro::Task<APIResult<Nothing>> accountEmailStart(QString email) const;
    QCoro::Task<APIResult<AccountStatus>> accountEmailVerify(QString email, QString code) const;
    QCoro::Task<APIResult<AccountStatus>> fetchAccount() const;
    QCoro::Task<APIResult<ThinkingStateResponse>> fetchThinkingState() const;
    QCoro::Task<APIResult<QList<SearchResult>>> searchIdeas(QString query) const;
    QCoro::Task<APIResult<IdeaTrace>> traceIdea(QString id) const;
    QCoro::Task<APIResult<IdeaDetail>> renameIdea(QString id, QString title) const;
    QCoro::Task<APIResult<IdeaDetail>> setIdeaState(QString id, QString state) const;
    QCoro::Task<APIResult<Nothing>> deleteIdea(QString id) const;
    QCoro::Task<APIResult<Nothing>> setOpenLoopResolved(QString id, bool resolved) const;
    QCoro::Task<APIResult<ContinueResponse>> continueThinking(QString topic) const;
    QCoro::Task<APIResult<IngestResult>> pasteConversation(QString text) const;

    // The request URL: base and path joined as they stand, nothing inserted or trimmed. None when
    // the text is not an absolute URL. (Qt's HTTP stack still normalises the path segments of the
    // request line it writes, so "//v1" reaches the service as "/v1".)
    static std::optional<QUrl> requestUrl(const QString &baseURL, const QString &path);

    // Every UTF-8 byte except ASCII letters, digits and "-._~" as %XX with uppercase digits.
    static QString encodeQueryValue(const QString &text);

    // The process-wide HTTP client of the GUI thread.
    static QNetworkAccessManager *sharedSession();

    const QString &baseURL() const { return m_baseURL; }
    const std::optional<Credentials> &credentials() const { return m_credentials; }

private:
    QString m_baseURL;
    std::optional<Credentials> m_credentials;
    QNetworkAccessManager *m_session;
};

} // namespace corvel
