/*
 * Builds AppState from local storage and runs the launch and refresh operations. The constructor
 * reads the base URL, the stored pins, the onboarding flag and the saved user id, and sends
 * nothing. bootstrap then probes the stored credential against the service. On success it
 * refreshes. On a 401 it discards the credential and pairs a new account. On any other failure it
 * keeps the account and shows the error. Every coroutine holds a QPointer to itself and stops
 * after an await if the object has been destroyed. The start* wrappers launch a coroutine without
 * awaiting it.
 */
#include "AppState.h"

#include <QPointer>

#include "CredentialStore.h"
#include "Preferences.h"

namespace corvel {

namespace {
QVariant optionalToVariant(const std::optional<QString> &value)
{
    // An empty optional becomes an invalid QVariant, which QML reads as "none".
    return value ? QVariant(*value) : QVariant();
}

std::optional<QString> variantToOptional(const QVariant &value)
{
    // Both invalid and null QVariants map to none, so QML can clear the field with either
    // undefined or null.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

QSet<QString> storedPins()
{
    // Accepts a string list, a single string, or a variant list whose items are all strings. Any
    // other shape, or a list holding even one non-string, yields an empty set rather than a
    // partial one.
    const QVariant stored = Preferences::read(Preferences::pinnedIds);
    // The settings file cannot tell a one-element list from a plain string.
    if (stored.typeId() != QMetaType::QStringList && stored.typeId() != QMetaType::QString
        && stored.typeId() != QMetaType::QVariantList)
        return {};
    if (stored.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : stored.toList())
            if (item.typeId() != QMetaType::QString)
                return {};
    }
    // toStringList turns a plain QString into a one-element list; for example, "abc" becomes
    // {"abc"}.
    const QStringList list = stored.toStringList();
    // Duplicate ids in the stored list collapse into one entry in the set.
    return QSet<QString>(list.begin(), list.end());
}
} // namespace

AppState::AppState(QObject *parent)
    : QObject(parent),
      m_apiBaseUrl(CredentialStore::apiBaseUrl()),
      m_pinnedIds(storedPins()),
      m_onboardingDismissed(Preferences::read(Preferences::onboardingDismissed).toBool())
{
    // Only the user id is kept in memory. The token stays in the file and is read again by
    // makeClient for each operation.
    if (const auto credential = CredentialStore::load())
        m_userId = credential->userId;
}

APIClient AppState::makeClient() const
{
    std::optional<Credentials> credentials;
    // Reloaded on every call, so a credential saved or cleared since the last operation takes
    // effect at once. With no file, the client carries no credentials.
    if (const auto stored = CredentialStore::load())
        credentials = Credentials{stored->userId, stored->token};
    return APIClient(m_apiBaseUrl, std::move(credentials));
}

// --- Written from outside ---

void AppState::setApiBaseUrl(const QString &value) { assign(m_apiBaseUrl, value, &AppState::apiBaseUrlChanged); }
// Each setter goes through assign, so writing the value already held emits nothing.
void AppState::setSearchQuery(const QString &value) { assign(m_searchQuery, value, &AppState::searchQueryChanged); }
void AppState::setListSelection(const std::optional<QString> &value) { assign(m_listSelection, value, &AppState::listSelectionChanged); }
void AppState::setPasteStatus(const std::optional<QString> &value) { assign(m_pasteStatus, value, &AppState::pasteStatusChanged); }
void AppState::setAuthError(const std::optional<QString> &value) { assign(m_authError, value, &AppState::authErrorChanged); }
void AppState::setLastExtensionHandshake(const std::optional<QDateTime> &value)
{
    assign(m_lastExtensionHandshake, value, &AppState::lastExtensionHandshakeChanged);
}

// --- Launch and refresh ---

QCoro::Task<> AppState::bootstrap()
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    const std::optional<Credential> credential = CredentialStore::load();
    if (!credential) {
        co_await pairNewAccount();
        co_return;
    }
    // The probe uses the credential just loaded, not makeClient, so the client and the later
    // decisions rely on the same read.
    const APIClient probeClient(m_apiBaseUrl, Credentials{credential->userId, credential->token});
    const auto probe = co_await probeClient.fetchThinkingState();
    if (!self)
        co_return;
    // userId is published only after the service accepted the credential.
    if (probe) {
        setUserId(credential->userId);
        co_await refresh();
        // refresh awaited the network, so the object must be checked again before the next
        // operation starts.
        if (self)
            co_await refreshAccount();
        co_return;
    }
    // 401 means the service rejects this credential. Clearing the file before pairing keeps
    // refresh from reusing the stale token.
    if (probe.error().isHttpStatus(401)) {
        // The service no longer knows this credential: start over with a fresh account.
        CredentialStore::clear();
        co_await pairNewAccount();
        co_return;
    }
    // Any other failure, such as a network or server error, keeps the stored account: the id is
    // shown together with the error, and nothing is cleared.
    setUserId(credential->userId);
    setErrorMessage(probe.error().errorDescription());
}

QCoro::Task<> AppState::pairNewAccount()
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    setErrorMessage(std::nullopt);
    const auto created = co_await APIClient::createUser(m_apiBaseUrl);
    if (!self)
        co_return;
    if (!created) {
        setErrorMessage(created.error().errorDescription());
        co_return;
    }
    // Saved to the file before refresh runs, because refresh and makeClient read the credential
    // from the file, not from m_userId.
    CredentialStore::save(created->userId, created->token);
    setUserId(created->userId);
    co_await refresh();
}

QCoro::Task<> AppState::refresh()
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    // Without a stored credential, nothing changes; isLoading and errorMessage stay as they were.
    if (!CredentialStore::load())
        co_return;
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    const APIClient client = makeClient();
    auto state = co_await client.fetchThinkingState();
    if (!self)
        co_return;
    // A failed fetch keeps the previous thinking state on screen and only sets the message.
    if (state)
        setThinkingState(std::move(state).value());
    else
        setErrorMessage(state.error().errorDescription());
    // isLoading drops before the account request, so the slower account fetch does not hold the
    // loading indicator.
    setIsLoading(false);
    co_await refreshAccount();
}

QCoro::Task<> AppState::refreshAccount()
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    if (!CredentialStore::load())
        co_return;
    const APIClient client = makeClient();
    auto account = co_await client.fetchAccount();
    if (!self)
        co_return;
    // Any failure, including a network error, clears the account field instead of keeping the old
    // one.
    if (account)
        setAccount(std::move(account).value());
    else
        setAccount(std::nullopt);
}

void AppState::closeIdea()
{
    setSelectedIdeaId(std::nullopt);
    setSelectedTrace(std::nullopt);
    setContinueResult(std::nullopt);
}

void AppState::dismissOnboarding()
{
    setOnboardingDismissed(true);
    // The flag is stored in memory for bindings and in the preferences so that the next launch
    // starts dismissed.
    Preferences::write(Preferences::onboardingDismissed, true);
}

// --- QML entry points ---

void AppState::startRefresh() { refresh(); }
// Each start* call drops the returned task, so the coroutine runs to completion on its own and QML
// gets no result.
void AppState::startPairNewAccount() { pairNewAccount(); }
void AppState::startOpenIdea(const QString &id) { openIdea(id); }
void AppState::startRenameSelected(const QString &title) { renameSelected(title); }
void AppState::startSetSelectedState(const QString &state) { setSelectedState(state); }
void AppState::startDeleteSelected() { deleteSelected(); }
void AppState::startToggleLoop(const QString &loopId, bool resolved) { toggleLoop(loopId, resolved); }
void AppState::startSearch() { search(); }
void AppState::startContinue(const QString &toolRawValue)
{
    // An empty string means copy only. An unrecognised non-empty value also maps to none through
    // toolFromRawValue, so it copies only as well.
    continueThinking(toolRawValue.isEmpty() ? std::nullopt : toolFromRawValue(toolRawValue));
}

// --- QML views of the fields ---

QVariant AppState::userIdVariant() const { return optionalToVariant(m_userId); }
QVariant AppState::thinkingStateVariant() const
{
    return m_thinkingState ? QVariant::fromValue(*m_thinkingState) : QVariant();
}
QVariant AppState::selectedIdeaIdVariant() const { return optionalToVariant(m_selectedIdeaId); }
QVariant AppState::selectedTraceVariant() const
{
    return m_selectedTrace ? QVariant::fromValue(*m_selectedTrace) : QVariant();
}
QVariant AppState::listSelectionVariant() const { return optionalToVariant(m_listSelection); }
void AppState::setListSelectionVariant(const QVariant &value) { setListSelection(variantToOptional(value)); }
QStringList AppState::pinnedIdList() const
{
    // Sorted because QSet iteration order is unspecified, and QML should see the same order on
    // every read.
    QStringList list(m_pinnedIds.begin(), m_pinnedIds.end());
    list.sort();
    return list;
}
QVariant AppState::continueResultVariant() const { return optionalToVariant(m_continueResult); }
QVariant AppState::errorMessageVariant() const { return optionalToVariant(m_errorMessage); }
QVariant AppState::pasteStatusVariant() const { return optionalToVariant(m_pasteStatus); }
void AppState::setPasteStatusVariant(const QVariant &value) { setPasteStatus(variantToOptional(value)); }
QVariant AppState::lastExtensionHandshakeVariant() const
{
    return m_lastExtensionHandshake ? QVariant(*m_lastExtensionHandshake) : QVariant();
}
QVariant AppState::accountVariant() const
{
    return m_account ? QVariant::fromValue(*m_account) : QVariant();
}
QVariant AppState::authErrorVariant() const { return optionalToVariant(m_authError); }
void AppState::setAuthErrorVariant(const QVariant &value) { setAuthError(variantToOptional(value)); }
QVariant AppState::sentToToolVariant() const
{
    // Published as the tool's raw string, the same form that startContinue accepts.
    return m_sentToTool ? QVariant(rawValue(*m_sentToTool)) : QVariant();
}

} // namespace corvel
