/*
 * Exposes the main window's tab, search query and row lists to QML, reading everything from the
 * bound AppState. Every property notifies through one changed signal, re-emitted for the bound
 * state's thinking state, search results and selected idea, so QML rereads all lists together.
 * Query edits are pushed into AppState and start a search, and the idea column switches to search
 * results while the query is non-empty. Opening an idea and refreshing are forwarded to AppState
 * and do nothing when none is bound.
 */
#include "MainWindowPresenter.h"
#include "AppStateBinding.h"

namespace corvel {

MainWindowPresenter::MainWindowPresenter(QObject *parent) : QObject(parent) {}

void MainWindowPresenter::setAppState(AppState *state)
{
    // Emits changed only when bindAppState returns true, so setting the same state again does not
    // refresh the bindings.
    if (bindAppState(m_state, state, this,
                     {&AppState::thinkingStateChanged, &AppState::searchResultsChanged,
                      &AppState::selectedIdeaIdChanged},
                     &MainWindowPresenter::changed))
        emit changed();
}

void MainWindowPresenter::setTab(int tab)
{
    // The valid range 0..2 matches the three entries of tabs(); out-of-range values are ignored
    // rather than clamped.
    if (tab == m_tab || tab < 0 || tab > 2)
        return;
    m_tab = tab;
    emit changed();
}

QVariantList MainWindowPresenter::tabs() const
{
    return {QVariantMap{{"label", "Ideas"}, {"glyph", "idea"}},
            QVariantMap{{"label", "Open Loops"}, {"glyph", "loop"}},
            QVariantMap{{"label", "Settings"}, {"glyph", "settings"}}};
}

void MainWindowPresenter::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // Emitted before the search starts, so the field's binding sees the new query even when no
    // AppState is bound.
    emit changed();
    if (m_state) {
        m_state->setSearchQuery(query);
        m_state->startSearch();
    }
}

QVariantList MainWindowPresenter::ideaRows() const
{
    QVariantList rows;
    if (!m_state)
        return rows;
    // The raw query decides: spaces alone already switch to the search results.
    if (!m_query.isEmpty()) {
        // Search rows use the same keys as idea rows, so one QML delegate draws both.
        for (const SearchResult &result : m_state->searchResults())
            rows.append(QVariantMap{{"id", result.id}, {"title", result.title},
                                    {"formulation", result.currentFormulation}, {"state", result.state}});
        return rows;
    }
    if (const auto &state = m_state->thinkingState())
        for (const IdeaSummary &idea : state->currentIdeas)
            rows.append(QVariantMap{{"id", idea.id}, {"title", idea.title},
                                    {"formulation", idea.currentFormulation}, {"state", idea.state}});
    return rows;
}

QVariantList MainWindowPresenter::loopRows() const
{
    QVariantList rows;
    if (!m_state || !m_state->thinkingState())
        return rows;
    // Resolved loops are skipped; the others keep the thinking state's order.
    for (const OpenLoopEntry &entry : m_state->thinkingState()->openLoops)
        if (!entry.resolved)
            rows.append(QVariantMap{{"loopId", entry.loopId}, {"statement", entry.statement},
                                    {"ideaTitle", entry.ideaTitle}, {"ideaId", entry.ideaId}});
    return rows;
}

QString MainWindowPresenter::selectedIdeaId() const
{
    // An empty string stands for no selection, whether or not a state is bound.
    return m_state ? m_state->selectedIdeaId().value_or(QString()) : QString();
}

void MainWindowPresenter::openIdea(const QString &ideaId)
{
    if (m_state && !ideaId.isEmpty())
        m_state->startOpenIdea(ideaId);
}

void MainWindowPresenter::appeared()
{
    if (m_state)
        m_state->startRefresh();
}

} // namespace corvel
