#include "AppState.h"

#include <QPointer>

#include "CredentialStore.h"

namespace corvel {

namespace {
const QString sendSignInFailed = QStringLiteral("Couldn't send the code. Check the address.");
const QString codeRejected = QStringLiteral("That code is wrong or expired.");
const QString sendClaimFailed = QStringLiteral("Couldn't send the code.");
const QString emailTaken =
    QStringLiteral("That email is already on another account. Sign in with it instead.");
} // namespace

// Each code operation: busy and no error while it runs; on failure a fixed sentence, never the
// service's own text.

QCoro::Task<bool> AppState::sendSignInCode(QString email)
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    setAuthBusy(true);
    setAuthError(std::nullopt);
    const auto sent = co_await APIClient::authStart(m_apiBaseUrl, email);
    if (!self)
        co_return false;
    if (!sent)
        setAuthError(sendSignInFailed);
    setAuthBusy(false);
    co_return bool(sent);
}

QCoro::Task<bool> AppState::signIn(QString email, QString code)
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    setAuthBusy(true);
    setAuthError(std::nullopt);
    const auto user = co_await APIClient::authVerify(m_apiBaseUrl, email, code);
    if (!self)
        co_return false;
    if (!user) {
        setAuthError(codeRejected);
        setAuthBusy(false);
        co_return false;
    }
    useExistingCredentials(user->userId, user->token);
    co_await refreshAccount();
    if (!self)
        co_return false;
    setAuthBusy(false);
    co_return true;
}

void AppState::useExistingCredentials(const QString &userId, const QString &token)
{
    CredentialStore::save(userId, token);
    setUserId(userId);
    refresh(); // runs on its own; the caller does not wait for the new state
}

QCoro::Task<bool> AppState::sendClaimCode(QString email)
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    setAuthBusy(true);
    setAuthError(std::nullopt);
    const APIClient client = makeClient();
    const auto sent = co_await client.accountEmailStart(email);
    if (!self)
        co_return false;
    if (!sent)
        setAuthError(sendClaimFailed);
    setAuthBusy(false);
    co_return bool(sent);
}

QCoro::Task<bool> AppState::claimEmail(QString email, QString code)
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    setAuthBusy(true);
    setAuthError(std::nullopt);
    const APIClient client = makeClient();
    auto status = co_await client.accountEmailVerify(email, code);
    if (!self)
        co_return false;
    if (!status) {
        setAuthError(status.error().isHttpStatus(409) ? emailTaken : codeRejected);
        setAuthBusy(false);
        co_return false;
    }
    setAccount(std::move(status).value());
    setAuthBusy(false);
    co_return true;
}

void AppState::unpair()
{
    CredentialStore::clear();
    setUserId(std::nullopt);
    setThinkingState(std::nullopt);
    setSearchResults({});
    closeIdea();
}

} // namespace corvel
