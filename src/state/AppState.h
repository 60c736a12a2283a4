/*
 * Declares AppState, the QObject that owns every field the QML surface binds to and the coroutine
 * operations that change those fields. Each field has a const getter, a change signal and a
 * private setter routed through assign, which stores the value and emits only when it differs.
 * Optional and record fields reach QML through the *Variant adapters, and the start* invokables
 * let QML launch the coroutines. A few plain setters and the QML-writable properties are the only
 * writes from outside.
 */
#pragma once

#include "APIClient.h"
#include "WireRecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// These declarations let QVariant::fromValue wrap the records and the result list for the *Variant
// getters.
Q_DECLARE_METATYPE(corvel::ThinkingStateResponse)
Q_DECLARE_METATYPE(corvel::IdeaTrace)
Q_DECLARE_METATYPE(corvel::AccountStatus)
Q_DECLARE_METATYPE(QList<corvel::SearchResult>)

namespace corvel {

// The one observable state of the app. Every surface reads its fields and every action goes
// through its operations; an operation builds a fresh service client, awaits the answer and
// stores the record or a message. Operations may interleave: the answer that arrives last wins.
//
// Optional fields reach QML as QVariant: an invalid QVariant means "none".
class AppState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app owns the one AppState")

    Q_PROPERTY(QString apiBaseUrl READ apiBaseUrl WRITE setApiBaseUrl NOTIFY apiBaseUrlChanged)
    Q_PROPERTY(QVariant userId READ userIdVariant NOTIFY userIdChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(QVariant searchResults READ searchResultsVariant NOTIFY searchResultsChanged)
    Q_PROPERTY(QVariant thinkingState READ thinkingStateVariant NOTIFY thinkingStateChanged)
    Q_PROPERTY(QVariant selectedIdeaId READ selectedIdeaIdVariant NOTIFY selectedIdeaIdChanged)
    Q_PROPERTY(QVariant selectedTrace READ selectedTraceVariant NOTIFY selectedTraceChanged)
    Q_PROPERTY(QVariant listSelection READ listSelectionVariant WRITE setListSelectionVariant NOTIFY listSelectionChanged)
    Q_PROPERTY(QStringList pinnedIds READ pinnedIdList NOTIFY pinnedIdsChanged)
    Q_PROPERTY(QVariant continueResult READ continueResultVariant NOTIFY continueResultChanged)
    Q_PROPERTY(QVariant errorMessage READ errorMessageVariant NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QVariant pasteStatus READ pasteStatusVariant WRITE setPasteStatusVariant NOTIFY pasteStatusChanged)
    Q_PROPERTY(bool isPasting READ isPasting NOTIFY isPastingChanged)
    Q_PROPERTY(QVariant lastExtensionHandshake READ lastExtensionHandshakeVariant NOTIFY lastExtensionHandshakeChanged)
    Q_PROPERTY(QVariant account READ accountVariant NOTIFY accountChanged)
    Q_PROPERTY(bool onboardingDismissed READ onboardingDismissed NOTIFY onboardingDismissedChanged)
    Q_PROPERTY(bool authBusy READ authBusy NOTIFY authBusyChanged)
    Q_PROPERTY(QVariant authError READ authErrorVariant WRITE setAuthErrorVariant NOTIFY authErrorChanged)
    Q_PROPERTY(bool continueCopied READ continueCopied NOTIFY continueCopiedChanged)
    Q_PROPERTY(QVariant sentToTool READ sentToToolVariant NOTIFY sentToToolChanged)

public:
    // The order here matches allTools, which toolFromRawValue walks. Q_ENUM makes the names
    // available to the meta-object system.
    enum class AITool { claude, chatgpt, gemini, cursor };
    Q_ENUM(AITool)

    static constexpr const char *pinnedKey = "corvel.pinnedIds";
    static constexpr const char *onboardingKey = "corvel.onboardingDismissed";
    static constexpr const char *preferredKey = "corvel.preferredAI";

    // Reads the credential file and the preferences; sends nothing.
    explicit AppState(QObject *parent = nullptr);

    // --- Published fields (C++ view) ---
    const QString &apiBaseUrl() const { return m_apiBaseUrl; }
    // Empty until a credential is stored and, in bootstrap, accepted or left in place after a
    // non-401 failure.
    const std::optional<QString> &userId() const { return m_userId; }
    const QString &searchQuery() const { return m_searchQuery; }
    const QList<SearchResult> &searchResults() const { return m_searchResults; }
    const std::optional<ThinkingStateResponse> &thinkingState() const { return m_thinkingState; }
    const std::optional<QString> &selectedIdeaId() const { return m_selectedIdeaId; }
    const std::optional<IdeaTrace> &selectedTrace() const { return m_selectedTrace; }
    const std::optional<QString> &listSelection() const { return m_listSelection; }
    const QSet<QString> &pinnedIds() const { return m_pinnedIds; }
    const std::optional<QString> &continueResult() const { return m_continueResult; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // True only while refresh waits for the thinking state, not during account, search or idea
    // requests.
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &pasteStatus() const { return m_pasteStatus; }
    bool isPasting() const { return m_isPasting; }
    // Written by noteExtensionHandshake after the pairing server hands out the payload.
    const std::optional<QDateTime> &lastExtensionHandshake() const { return m_lastExtensionHandshake; }
    const std::optional<AccountStatus> &account() const { return m_account; }
    bool onboardingDismissed() const { return m_onboardingDismissed; }
    // Spans the whole code flow, including the account refresh that follows a successful signIn.
    bool authBusy() const { return m_authBusy; }
    const std::optional<QString> &authError() const { return m_authError; }
    bool continueCopied() const { return m_continueCopied; }
    // Cleared when continueThinking starts; set only after the context has been copied and the
    // page, if any, opened.
    const std::optional<AITool> &sentToTool() const { return m_sentToTool; }

    // Written from outside: views and the delegate. Assigning stores nothing anywhere else.
    void setApiBaseUrl(const QString &value);
    void setSearchQuery(const QString &value);
    void setListSelection(const std::optional<QString> &value);
    void setPasteStatus(const std::optional<QString> &value);
    void setAuthError(const std::optional<QString> &value);
    void setLastExtensionHandshake(const std::optional<QDateTime> &value);

    // --- Launch, refresh ---
    QCoro::Task<> bootstrap();
    QCoro::Task<> pairNewAccount();
    // Does nothing without a stored credential. It also runs refreshAccount, so the account field
    // follows each refresh.
    QCoro::Task<> refresh();
    QCoro::Task<> refreshAccount();
    Q_INVOKABLE void closeIdea();
    Q_INVOKABLE void dismissOnboarding();

    // --- Accounts ---
    QCoro::Task<bool> sendSignInCode(QString email);
    QCoro::Task<bool> signIn(QString email, QString code);
    // Saves the credential and sets the user id, then starts a refresh that it does not wait for.
    void useExistingCredentials(const QString &userId, const QString &token);
    QCoro::Task<bool> sendClaimCode(QString email);
    QCoro::Task<bool> claimEmail(QString email, QString code);
    // Clears the credential file, user id, thinking state and search results, then closes the open
    // idea.
    Q_INVOKABLE void unpair();

    // --- Ideas and loops ---
    QCoro::Task<> openIdea(QString id);
    QCoro::Task<> renameSelected(QString title);
    QCoro::Task<> setSelectedState(QString state);
    QCoro::Task<> deleteSelected();
    QCoro::Task<> toggleLoop(QString loopId, bool resolved);
    Q_INVOKABLE void togglePin(const QString &id);
    QCoro::Task<> search();
    QCoro::Task<bool> submitPaste(QString text);

    // --- Continue in an AI tool ---
    static std::optional<AITool> toolFromRawValue(const QString &raw);
    static QString rawValue(AITool tool);
    static QString displayName(AITool tool);
    // None for a tool without a web page; such a tool gets only the clipboard copy.
    static std::optional<QUrl> pageUrl(AITool tool);
    static QList<AITool> allTools();
    // Order of choice: the stored preference, then the source of the selected trace's last
    // provenance step, then the first tool.
    AITool preferredTool() const;
    void setPreferredTool(AITool tool);
    // Static and pure: builds the text only from its arguments, without touching the object's
    // fields.
    static QString contextMarkdown(const IdeaTrace &trace, const std::optional<QString> &synthesis);
    // A none tool copies the context without opening anything or changing the preferred tool.
    QCoro::Task<> continueThinking(std::optional<AITool> tool);

    // --- Pairing ---
    // The credential file's account plus the base URL as compact JSON; none when not paired.
    // Reads only the file and the preferences, so any thread may call it.
    static std::optional<QByteArray> pairingPayload();
    // Called on the pairing server's thread after a hand-out: sets lastExtensionHandshake to now
    // on this object's thread.
    void noteExtensionHandshake();

    // --- Entry points for QML: start the operation and return at once ---
    Q_INVOKABLE void startRefresh();
    Q_INVOKABLE void startPairNewAccount();
    Q_INVOKABLE void startOpenIdea(const QString &id);
    Q_INVOKABLE void startRenameSelected(const QString &title);
    Q_INVOKABLE void startSetSelectedState(const QString &state);
    Q_INVOKABLE void startDeleteSelected();
    Q_INVOKABLE void startToggleLoop(const QString &loopId, bool resolved);
    Q_INVOKABLE void startSearch();
    Q_INVOKABLE void startContinue(const QString &toolRawValue); // "" copies only

signals:
    void apiBaseUrlChanged();
    void userIdChanged();
    void searchQueryChanged();
    void searchResultsChanged();
    void thinkingStateChanged();
    void selectedIdeaIdChanged();
    void selectedTraceChanged();
    void listSelectionChanged();
    void pinnedIdsChanged();
    void continueResultChanged();
    void errorMessageChanged();
    void isLoadingChanged();
    void pasteStatusChanged();
    void isPastingChanged();
    void lastExtensionHandshakeChanged();
    void accountChanged();
    void onboardingDismissedChanged();
    void authBusyChanged();
    void authErrorChanged();
    void continueCopiedChanged();
    void sentToToolChanged();

private:
    // A client for one operation: the current base URL and the credential as the file holds it now.
    APIClient makeClient() const;

    // Compares with ==, which is why every record stored here defaults its operator==. For
    // example, calling setIsLoading(true) twice emits isLoadingChanged once.
    template<class T>
    void assign(T &field, T value, void (AppState::*changed)())
    {
        if (field == value)
            return;
        field = std::move(value);
        // The signal fires after the store, so slots reading the getter see the new value.
        emit(this->*changed)();
    }

    // These setters are private, so only the operations change these fields. QML writes only the
    // properties that declare WRITE.
    void setUserId(std::optional<QString> value) { assign(m_userId, std::move(value), &AppState::userIdChanged); }
    void setSearchResults(QList<SearchResult> value) { assign(m_searchResults, std::move(value), &AppState::searchResultsChanged); }
    void setThinkingState(std::optional<ThinkingStateResponse> value) { assign(m_thinkingState, std::move(value), &AppState::thinkingStateChanged); }
    void setSelectedIdeaId(std::optional<QString> value) { assign(m_selectedIdeaId, std::move(value), &AppState::selectedIdeaIdChanged); }
    void setSelectedTrace(std::optional<IdeaTrace> value) { assign(m_selectedTrace, std::move(value), &AppState::selectedTraceChanged); }
    void setPinnedIds(QSet<QString> value) { assign(m_pinnedIds, std::move(value), &AppState::pinnedIdsChanged); }
    void setContinueResult(std::optional<QString> value) { assign(m_continueResult, std::move(value), &AppState::continueResultChanged); }
    void setErrorMessage(std::optional<QString> value) { assign(m_errorMessage, std::move(value), &AppState::errorMessageChanged); }
    void setIsLoading(bool value) { assign(m_isLoading, value, &AppState::isLoadingChanged); }
    void setIsPasting(bool value) { assign(m_isPasting, value, &AppState::isPastingChanged); }
    void setAccount(std::optional<AccountStatus> value) { assign(m_account, std::move(value), &AppState::accountChanged); }
    void setOnboardingDismissed(bool value) { assign(m_onboardingDismissed, value, &AppState::onboardingDismissedChanged); }
    void setAuthBusy(bool value) { assign(m_authBusy, value, &AppState::authBusyChanged); }
    void setContinueCopied(bool value) { assign(m_continueCopied, value, &AppState::continueCopiedChanged); }
    void setSentToTool(std::optional<AITool> value) { assign(m_sentToTool, value, &AppState::sentToToolChanged); }

    // Puts the text on the system clipboard and sets continueCopied.
    void copyContext(const QString &text);

    // QML views of the fields.
    QVariant userIdVariant() const;
    // Always returns a valid QVariant; an empty result list arrives in QML as an empty list, not
    // as none.
    QVariant searchResultsVariant() const { return QVariant::fromValue(m_searchResults); }
    QVariant thinkingStateVariant() const;
    QVariant selectedIdeaIdVariant() const;
    QVariant selectedTraceVariant() const;
    QVariant listSelectionVariant() const;
    void setListSelectionVariant(const QVariant &value);
    QStringList pinnedIdList() const;
    QVariant continueResultVariant() const;
    QVariant errorMessageVariant() const;
    QVariant pasteStatusVariant() const;
    void setPasteStatusVariant(const QVariant &value);
    QVariant lastExtensionHandshakeVariant() const;
    QVariant accountVariant() const;
    QVariant authErrorVariant() const;
    void setAuthErrorVariant(const QVariant &value);
    QVariant sentToToolVariant() const;

    // Taken from CredentialStore at construction; makeClient reads it each time, so a change
    // applies to the next operation.
    QString m_apiBaseUrl;
    std::optional<QString> m_userId;
    QString m_searchQuery;
    QList<SearchResult> m_searchResults;
    std::optional<ThinkingStateResponse> m_thinkingState;
    std::optional<QString> m_selectedIdeaId;
    std::optional<IdeaTrace> m_selectedTrace;
    std::optional<QString> m_listSelection;
    // Loaded from the preferences at construction; QML sees it as a sorted list.
    QSet<QString> m_pinnedIds;
    // Holds a placeholder while the synthesis request runs, then the synthesis text, or none if
    // the request failed.
    std::optional<QString> m_continueResult;
    std::optional<QString> m_errorMessage;
    bool m_isLoading = false;
    std::optional<QString> m_pasteStatus;
    bool m_isPasting = false;
    std::optional<QDateTime> m_lastExtensionHandshake;
    std::optional<AccountStatus> m_account;
    // Mirrors the preference of the same name; dismissOnboarding writes both.
    bool m_onboardingDismissed = false;
    bool m_authBusy = false;
    std::optional<QString> m_authError;
    bool m_continueCopied = false;
    // The tool that received the context last, or none while a continue run is pending or none has
    // run.
    std::optional<AITool> m_sentToTool;
};

} // namespace corvel
