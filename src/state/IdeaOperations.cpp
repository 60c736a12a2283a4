#include "AppState.h"

#include "CredentialStore.h"
#include "Preferences.h"

namespace corvel {

QCoro::Task<> AppState::openIdea(QString id)
{
    setSelectedIdeaId(id);
    setErrorMessage(std::nullopt);
    const APIClient client = makeClient();
    auto trace = co_await client.traceIdea(id);
    if (trace)
        setSelectedTrace(std::move(trace).value());
    else
        setErrorMessage(trace.error().errorDescription());
}

QCoro::Task<> AppState::renameSelected(QString title)
{
    if (!m_selectedIdeaId)
        co_return;
    const QString id = *m_selectedIdeaId;
    const APIClient client = makeClient();
    const auto renamed = co_await client.renameIdea(id, title);
    if (renamed)
        co_await openIdea(id);
    else
        setErrorMessage(renamed.error().errorDescription());
}

QCoro::Task<> AppState::setSelectedState(QString state)
{
    if (!m_selectedIdeaId)
        co_return;
    const QString id = *m_selectedIdeaId;
    const APIClient client = makeClient();
    const auto changed = co_await client.setIdeaState(id, state);
    if (changed)
        co_await openIdea(id);
    else
        setErrorMessage(changed.error().errorDescription());
}

QCoro::Task<> AppState::deleteSelected()
{
    if (!m_selectedIdeaId)
        co_return;
    const APIClient client = makeClient();
    const auto deleted = co_await client.deleteIdea(*m_selectedIdeaId);
    if (!deleted) {
        setErrorMessage(deleted.error().errorDescription());
        co_return;
    }
    closeIdea();
    co_await refresh();
}

QCoro::Task<> AppState::toggleLoop(QString loopId, bool resolved)
{
    const APIClient client = makeClient();
    const auto changed = co_await client.setOpenLoopResolved(loopId, resolved);
    if (!changed) {
        setErrorMessage(changed.error().errorDescription());
        co_return;
    }
    if (m_selectedIdeaId) {
        const QString id = *m_selectedIdeaId;
        co_await openIdea(id);
    } else {
        co_await refresh();
    }
}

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
    if (!CredentialStore::load())
        co_return;
    if (CredentialStore::trimSpacesAndTabs(m_searchQuery).isEmpty()) {
        setSearchResults({});
        co_return;
    }
    const APIClient client = makeClient();
    auto results = co_await client.searchIdeas(m_searchQuery);
    if (results)
        setSearchResults(std::move(results).value());
    else
        setErrorMessage(results.error().errorDescription());
}

QCoro::Task<bool> AppState::submitPaste(QString text)
{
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
    if (!ingested) {
        setErrorMessage(ingested.error().errorDescription());
        setIsPasting(false);
        co_return false;
    }
    const qint64 count = ingested->newCognitiveEvents;
    setPasteStatus(QStringLiteral("Captured %1 idea%2.").arg(count).arg(count == 1 ? "" : "s"));
    co_await refresh();
    setIsPasting(false);
    co_return true;
}

} // namespace corvel
