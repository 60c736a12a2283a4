/*
 * Declares the backend service, its options and the two string helpers shared with its callers.
 * Public operations take the user id that authenticate() returned, plus path parts or the request
 * body, and each acquires its own pooled SQLite connection. Private helpers instead take an open
 * Connection, and sometimes the Transaction, so that several steps of one operation share a single
 * transaction.
 */
#pragma once

#include "Sqlite.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace corvel::server {

class Mailer;

// nowMSecs may be left empty, and the constructor then supplies the system clock.
struct BackendOptions {
    QString databasePath;
    std::function<qint64()> nowMSecs; // wall clock in ms since the epoch; replaceable in tests
};

// Everything the service knows and does, without HTTP: each operation takes the request's
// parts, returns the JSON body of a 200 answer, or throws HttpFailure.
class Backend {
public:
    Backend(BackendOptions options, Mailer &mailer);

    // Accounts. authenticate() takes the "authorization" header and returns the user id.
    QString authenticate(std::string_view authorization);
    std::string createUser();
    std::string startSignIn(const std::string &body);
    std::string verifySignIn(const std::string &body);
    std::string startClaim(const QString &userId, const std::string &body);
    std::string verifyClaim(const QString &userId, const std::string &body);
    std::string account(const QString &userId);

    // Ideas.
    std::string thinkingState(const QString &userId);
    std::string search(const QString &userId, const QString &query);
    std::string trace(const QString &userId, const QString &ideaId);
    std::string patchIdea(const QString &userId, const QString &ideaId, const std::string &body);
    std::string deleteIdea(const QString &userId, const QString &ideaId);
    std::string patchLoop(const QString &userId, const QString &loopId, const std::string &body);
    std::string continueIdea(const QString &userId, const std::string &body);
    std::string paste(const QString &userId, const std::string &body);

    QString now() const; // ISO 8601, UTC, milliseconds

private:
    // An idea's id and title, as returned by relatedIdeas.
    struct Related {
        QString id;
        QString title;
    };
    std::string startCode(const char *purpose, const QString &email, const QString &userId);
    // Takes the transaction so it can commit a voided or counted code before throwing.
    void spendCode(Connection &db, Transaction &transaction, const char *purpose,
                   const QString &email, const QString &userId, const QString &code);
    static std::optional<QString> accountWithAddress(Connection &db, const QString &email);
    std::string issueToken(Connection &db, const QString &userId);
    std::string ideaDetail(Connection &db, const QString &userId, const QString &ideaId);
    std::optional<QString> closestIdea(Connection &db, const QString &userId,
                                       const QSet<QString> &terms);
    QList<Related> relatedIdeas(Connection &db, const QString &userId, const QString &ideaId,
                                int limit);
    void refreshSearchText(Connection &db, const QString &ideaId);
    QString synthesis(Connection &db, const QString &userId, const QString &ideaId);

    std::string buildThinkingState(const QString &userId);

    // A cached body per user with a generation number. Because the body is a shared_ptr to a const
    // string, a reader can keep it after the mutex is released.
    struct CachedState {
        quint64 generation;
        std::shared_ptr<const std::string> body;
    };
    std::mutex m_cacheMutex;
    QHash<QString, CachedState> m_stateCache; // by user id

    // Declared before m_pool. Members are built in declaration order, and the constructor builds
    // the pool from m_options.databasePath.
    BackendOptions m_options;
    Mailer &m_mailer;
    ConnectionPool m_pool;
};

// Hex of `bytes` random bytes from the system generator, 2 × bytes characters long.
QString randomHex(int bytes);
QString sha256Hex(const QString &text);

} // namespace corvel::server
