/*
 * Turns AppState into a flat list model for the quick-recall list. rebuild() gets grouped rows
 * from ListLogic, flattens them with each group's id as the section key, and keeps a parallel list
 * of row ids that all selection logic indexes. The selection itself lives in
 * AppState.listSelection: this model sets it through ListLogic rules on binding, tab changes, row
 * changes, arrow keys and clicks, and repaints only the rows whose highlight changed. A full model
 * reset happens only when the groups differ.
 */
#include "RecallListModel.h"

#include "PlatformWords.h"
#include "AppStateBinding.h"

namespace corvel {

using namespace ListLogic;

RecallListModel::RecallListModel(QObject *parent) : QAbstractListModel(parent) {}

void RecallListModel::setAppState(AppState *state)
{
    // An early return when bindAppState returns false skips the rebuild and the selection step.
    if (!bindAppState(m_state, state, this,
                      {&AppState::thinkingStateChanged, &AppState::searchQueryChanged,
                       &AppState::searchResultsChanged, &AppState::pinnedIdsChanged,
                       &AppState::onboardingDismissedChanged},
                      &RecallListModel::rebuild))
        return;
    if (m_state)
        connect(m_state, &AppState::listSelectionChanged, this, &RecallListModel::selectionMoved);
    rebuild();
    if (m_state) // the first showing keeps a still-listed selection or takes the first row
        m_state->setListSelection(selectFirstIfNeeded(m_state->listSelection(), m_flatIDs, m_searching));
    emit appStateChanged();
}

void RecallListModel::setTab(int tab)
{
    // Out-of-range values are clamped to the nearest tab, so 5 selects the "all" tab and -1 the
    // "recent" tab.
    const auto next = static_cast<Tab>(std::clamp(tab, 0, 2));
    if (next == m_tab)
        return;
    m_tab = next;
    emit tabChanged();
    rebuild();
    // A new tab always starts on its first row.
    if (m_state)
        m_state->setListSelection(m_flatIDs.isEmpty() ? std::nullopt : std::optional(m_flatIDs.first()));
}

QStringList RecallListModel::tabLabels() const
{
    return {tabLabel(Tab::recent), tabLabel(Tab::loops), tabLabel(Tab::all)};
}

int RecallListModel::selectedIndex() const
{
    if (!m_state || !m_state->listSelection())
        return -1;
    return int(m_flatIDs.indexOf(*m_state->listSelection()));
}

bool RecallListModel::showOnboarding() const
{
    return m_state && !m_state->onboardingDismissed() && m_tab != Tab::loops;
}

QStringList RecallListModel::onboardingSteps() const
{
    return {QStringLiteral("Install the browser extension"),
            QStringLiteral("Talk to ChatGPT, Claude, Gemini or Cursor"),
            QStringLiteral("Press ") + PlatformWords::recallKeys() + QStringLiteral(" to recall anything")};
}

void RecallListModel::rebuild()
{
    if (!m_state)
        return;
    // Recomputed on each rebuild, so open() resolves loop rows against the same thinking state the
    // rows came from.
    m_context = Context(m_state->thinkingState());
    const Context &context = m_context;
    m_searching = isSearching(m_state->searchQuery());
    QList<Group> next = ListLogic::groups(m_state->thinkingState(), context, m_tab, m_searching,
                               m_state->searchResults(), m_state->pinnedIds());
    // Row and Group compare every field, so an unchanged result leaves the model untouched and QML
    // keeps its delegates and scroll position.
    if (next != m_groups) {
        beginResetModel();
        m_groups = std::move(next);
        m_rows.clear();
        m_sectionLabels.clear();
        for (const Group &group : m_groups) {
            m_sectionLabels.insert(group.id, group.label);
            for (const Row &row : group.rows)
                m_rows.append({row, group.id});
        }
        // std::exchange stores the new ids and returns the old ones for the comparison below.
        const QStringList previousIDs = std::exchange(m_flatIDs, ListLogic::flatIDs(m_groups));
        endResetModel();
        // The selection is recalculated only when the id sequence changed; a new label over the
        // same ids keeps it. This runs after endResetModel, so views already hold the new rows.
        if (m_flatIDs != previousIDs)
            m_state->setListSelection(selectFirstIfNeeded(m_state->listSelection(), m_flatIDs, m_searching));
    }
    else if (!m_rows.isEmpty()) {
        // pinMenuText depends on pinnedIds and selected on listSelection, neither of which the
        // group comparison covers, so both roles are reread for every row.
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {PinMenuTextRole, SelectedRole});
    }
    // Remembered so the next selectionMoved can clear this row's highlight.
    m_lastSelectedIndex = selectedIndex();
    emit rebuilt();
    emit selectionChanged();
}

void RecallListModel::selectionMoved()
{
    const int now = selectedIndex();
    // Repaints the previously highlighted row and the new one; -1, or an index past the end after
    // rows shrank, is skipped.
    for (const int row : {m_lastSelectedIndex, now})
        if (row >= 0 && row < m_rows.size())
            emit dataChanged(index(row), index(row), {SelectedRole});
    m_lastSelectedIndex = now;
    emit selectionChanged();
}

int RecallListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecallListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FlatRow &flat = m_rows.at(index.row());
    const Row &row = flat.row;
    switch (role) {
    case RowIdRole: return row.id;
    case TitleRole: return row.title;
    case SnippetRole: return row.snippet.value_or(QString());
    case MetaRole: return row.meta;
    case IsLoopRole: return row.isLoop;
    case IdeaIdRole: return row.ideaId;
    case SectionRole: return flat.section;
    // Compares the optional selection with the row id, so no selection gives false for every row.
    case SelectedRole: return m_state && m_state->listSelection() == row.id;
    case PinMenuTextRole:
        if (row.isLoop)
            return QString();
        // Pin state is keyed by the idea id, not the row id.
        return m_state && m_state->pinnedIds().contains(row.ideaId) ? QStringLiteral("Unpin")
                                                                    : QStringLiteral("Pin to top");
    }
    return {};
}

QHash<int, QByteArray> RecallListModel::roleNames() const
{
    return {{RowIdRole, "rowId"},     {TitleRole, "title"},     {SnippetRole, "snippet"},
            {MetaRole, "meta"},       {IsLoopRole, "isLoop"},   {IdeaIdRole, "ideaId"},
            {SectionRole, "section"}, {SelectedRole, "selected"}, {PinMenuTextRole, "pinMenuText"}};
}

QString RecallListModel::sectionLabel(const QString &groupId) const
{
    return m_sectionLabels.value(groupId);
}

void RecallListModel::setSearchQuery(const QString &text)
{
    // An unchanged query returns early, so retyping the same text starts no duplicate search.
    if (!m_state || text == m_state->searchQuery())
        return;
    m_state->setSearchQuery(text);
    m_state->startSearch();
}

bool RecallListModel::selectFirstFromSearch()
{
    // False with no rows, so focus stays in the search field.
    if (!m_state || m_flatIDs.isEmpty())
        return false;
    m_state->setListSelection(m_flatIDs.first());
    return true;
}

void RecallListModel::moveSelection(int step)
{
    if (m_state)
        m_state->setListSelection(move(m_state->listSelection(), m_flatIDs, step));
}

void RecallListModel::openSelected()
{
    if (m_state)
        open(m_state->listSelection());
}

void RecallListModel::clickRow(const QString &rowId)
{
    if (!m_state)
        return;
    // The selection is set before opening, so the clicked row is highlighted even when ideaToOpen
    // finds nothing to open.
    m_state->setListSelection(rowId);
    open(rowId);
}

void RecallListModel::open(const std::optional<QString> &rowId)
{
    // ideaToOpen maps loop rows to their idea and yields nothing for a missing selection or a loop
    // no longer open.
    if (const auto ideaId = ideaToOpen(rowId, m_context))
        m_state->startOpenIdea(*ideaId);
}

void RecallListModel::togglePin(const QString &ideaId)
{
    if (m_state)
        m_state->togglePin(ideaId);
}

void RecallListModel::dismissOnboarding()
{
    if (m_state)
        m_state->dismissOnboarding();
}

} // namespace corvel
