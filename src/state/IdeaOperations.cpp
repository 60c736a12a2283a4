/*
 * Coroutines on AppState that carry out the user's actions on ideas against the service: opening,
 * renaming, changing state, deleting, resolving an open loop, searching and pasting a
 * conversation. Each one builds a fresh APIClient with makeClient and awaits one request. After it
 * resumes, it checks a QPointer to itself before touching any member. Success is shown by
 * reloading: edits re-run openIdea on the selected id, while deletion and paste call refresh.
 * Failures go into the error message, and pins are kept only locally, in the preferences.
 */
#include "AppState.h"

#include <QPointer>

#include "CredentialStore.h"
#include "Preferences.h"

namespace corvel {

// The idea is selected before the request returns and any earlier error is cleared. selectedTrace
// is replaced only when the trace arrives.
QCoro::Task<> AppState::openIdea(QString id)
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    setSelectedIdeaId(id);
    setErrorMessage(std::nullopt);
    const APIClient client = makeClient();
    auto trace = co_await client.traceIdea(id);
    // After any co_await the object may have been destroyed, so nothing on it may be read or
    // written until self is checked.
    if (!self)
        co_return;
    if (trace)
        setSelectedTrace(std::move(trace).value());
    else
        setErrorMessage(trace.error().errorDescription());
}

QCoro::Task<> AppState::renameSelected(QString title)
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    if (!m_selectedIdeaId)
        co_return;
    // The id is copied before awaiting, so a selection change during the request still reloads the
    // idea that was renamed.
    const QString id = *m_selectedIdeaId;
    const APIClient client = makeClient();
    const auto renamed = co_await client.renameIdea(id, title);
    if (!self)
        co_return;
    // Awaiting openIdea reloads the trace so the new title shows; openIdea also clears the error
    // message.
    if (renamed)
        co_await openIdea(id);
    else
        setErrorMessage(renamed.error().errorDescription());
}

QCoro::Task<> AppState::setSelectedState(QString state)
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    if (!m_selectedIdeaId)
        co_return;
    const QString id = *m_selectedIdeaId;
    const APIClient client = makeClient();
    const auto changed = co_await client.setIdeaState(id, state);
    if (!self)
        co_return;
    // The state change is shown the same way as a rename, by reloading the trace of the idea that
    // was changed.
    if (changed)
        co_await openIdea(id);
    else
        setErrorMessage(changed.error().errorDescription());
}

QCoro::Task<> AppState::deleteSelected()
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    if (!m_selectedIdeaId)
        co_return;
    const APIClient client = makeClient();
    // The selected id is read at call time; the selection is closed and the list reloaded only
    // after the service confirms the deletion.
    const auto deleted = co_await client.deleteIdea(*m_selectedIdeaId);
    if (!self)
        co_return;
    if (!deleted) {
        setErrorMessage(deleted.error().errorDescription());
        co_return;
    }
    closeIdea();
    co_await refresh();
}

QCoro::Task<> AppState::toggleLoop(QString loopId, bool resolved)
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    const APIClient client = makeClient();
    const auto changed = co_await client.setOpenLoopResolved(loopId, resolved);
    if (!self)
        co_return;
    if (!changed) {
        setErrorMessage(changed.error().errorDescription());
        co_return;
    }
    // After a loop is resolved or reopened, the selected idea is reloaded through a copied id;
    // with nothing selected, the list is refreshed instead.
    if (m_selectedIdeaId) {
        const QString id = *m_selectedIdeaId;
        co_await openIdea(id);
    } else {
        co_await refresh();
    }
}

// Flips membership: remove returns false when the id is absent, and then it is inserted. The copy
// is changed and handed whole to setPinnedIds. The stored list follows QSet order, which is
// unspecified.
void AppState::togglePin(const QString &id)
{
    QSet<QString> pins = m_pinnedIds;
    if (!pins.remove(id))
        pins.insert(id);
    setPinnedIds(pins);
    Preferences::write(Preferences::pinnedIds, QStringList(pins.begin(), pins.end()));
}

QCoro::Task<> AppState::search()
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    // Without a stored credential nothing happens. A query that is blank after stripping spaces
    // and tabs clears the results without a request; otherwise the untrimmed query is sent.
    if (!CredentialStore::load())
        co_return;
    if (CredentialStore::trimSpacesAndTabs(m_searchQuery).isEmpty()) {
        setSearchResults({});
        co_return;
    }
    const APIClient client = makeClient();
    auto results = co_await client.searchIdeas(m_searchQuery);
    if (!self)
        co_return;
    if (results)
        setSearchResults(std::move(results).value());
    else
        setErrorMessage(results.error().errorDescription());
}

// Returns true only when the paste was ingested and the list refreshed. Text that is empty after
// trimmed() returns false with no request and no change to isPasting.
QCoro::Task<bool> AppState::submitPaste(QString text)
{
    const QPointer<AppState> self(this); // the app may be gone when an answer arrives
    if (!CredentialStore::load())
        co_return false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    setIsPasting(true);
    setErrorMessage(std::nullopt);
    setPasteStatus(std::nullopt);
    const APIClient client = makeClient();
    const auto ingested = co_await client.pasteConversation(trimmed);
    if (!self)
        co_return false;
    if (!ingested) {
        setErrorMessage(ingested.error().errorDescription());
        setIsPasting(false);
        co_return false;
    }
    const qint64 count = ingested->newCognitiveEvents;
    // For example, a count of 1 gives "Captured 1 idea." and a count of 3 gives "Captured 3
    // ideas.".
    setPasteStatus(QStringLiteral("Captured %1 idea%2.").arg(count).arg(count == 1 ? "" : "s"));
    co_await refresh();
    // Checked again because refresh is a second suspension point.
    if (!self)
        co_return false;
    setIsPasting(false);
    co_return true;
}

} // namespace corvel
