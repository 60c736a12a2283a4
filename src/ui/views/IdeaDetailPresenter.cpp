/*
 * Derives the idea detail's text and row lists from AppState's selected trace, and turns the
 * view's actions into AppState calls. Every getter re-reads AppState each time. The single changed
 * signal, forwarded from five AppState signals, therefore refreshes the whole view. The rename
 * draft lives here and has its own editingChanged.
 */
#include "IdeaDetailPresenter.h"

#include "PlatformWords.h"
#include "ThemeText.h"
#include "AppStateBinding.h"

namespace corvel {

namespace {
// stateChoices, stateIndex and chooseState all share this order, so a menu index means the same
// state in all three.
const QStringList states{"developing", "established", "rejected", "dormant"};
}

IdeaDetailPresenter::IdeaDetailPresenter(QObject *parent) : QObject(parent) {}

void IdeaDetailPresenter::setAppState(AppState *state)
{
    if (!bindAppState(m_state, state, this,
                      {&AppState::selectedTraceChanged, &AppState::pinnedIdsChanged,
                       &AppState::continueResultChanged, &AppState::continueCopiedChanged,
                       &AppState::sentToToolChanged},
                      &IdeaDetailPresenter::changed))
        return;
    // Reached only when the bound state actually changed.
    emit appStateChanged();
    emit changed();
}

QString IdeaDetailPresenter::title() const
{
    return hasTrace() ? m_state->selectedTrace()->idea.title : QString();
}

// Lower-cases the text, then upper-cases each letter that starts the text or follows whitespace:
// "in PROGRESS" gives "In Progress", but "re-open" gives "Re-open".
QString IdeaDetailPresenter::capitalised(const QString &text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        wordStart = c.isSpace();
    }
    return out;
}

QString IdeaDetailPresenter::sourceLine() const
{
    if (!hasTrace())
        return {};
    const IdeaTrace &trace = *m_state->selectedTrace();
    std::optional<QString> label;
    // The newest provenance step's source wins and the first step's is the fallback; "Corvel" is
    // used when neither is a known source.
    if (!trace.provenance.isEmpty()) {
        label = displaySourceLabel(trace.provenance.last().source);
        if (!label)
            label = displaySourceLabel(trace.provenance.first().source);
    }
    // The state is capitalised and then the whole line upper-cased, so source "claude" with state
    // "developing" gives "CLAUDE · DEVELOPING".
    return (label.value_or(QStringLiteral("Corvel")) + QStringLiteral(" \u00b7 ")
            + capitalised(trace.idea.state))
        .toUpper();
}

QString IdeaDetailPresenter::ageLine() const
{
    if (!hasTrace())
        return {};
    const IdeaDetail &idea = m_state->selectedTrace()->idea;
    // Either age part is empty when its timestamp is unreadable.
    return QStringLiteral("First seen ") + Theme::ago(idea.createdAt) + QStringLiteral(" \u00b7 last touched ")
           + Theme::ago(idea.updatedAt);
}

QString IdeaDetailPresenter::stepCountText() const
{
    const qsizetype n = hasTrace() ? m_state->selectedTrace()->provenance.size() : 0;
    // Plural for every count except 1: "0 steps", "1 step", "2 steps".
    return QString::number(n) + (n == 1 ? QStringLiteral(" step") : QStringLiteral(" steps"));
}

QString IdeaDetailPresenter::quote(const QString &sourceText)
{
    // The limit is counted in UTF-16 units: a 121-unit text keeps its first 120 and then an
    // ellipsis, all inside curly quotes.
    if (sourceText.size() <= quoteLimit)
        return u'\u201c' + sourceText + u'\u201d';
    return u'\u201c' + sourceText.left(quoteLimit) + u'\u2026' + u'\u201d';
}

QVariantList IdeaDetailPresenter::evolution() const
{
    QVariantList rows;
    if (!hasTrace())
        return rows;
    const QList<ProvenanceStep> &steps = m_state->selectedTrace()->provenance;
    const qsizetype count = steps.size();
    // Walks the provenance from its last step back, so the newest step, the current one, comes
    // first; isFirstShown therefore always equals isCurrent.
    for (qsizetype index = count - 1; index >= 0; --index) {
        const ProvenanceStep &step = steps.at(index);
        const bool isCurrent = index == count - 1;
        QString quotation;
        // Only the current step carries a quotation, and only when it has non-empty source text.
        if (isCurrent && step.sourceText && !step.sourceText->isEmpty())
            quotation = quote(*step.sourceText);
        rows.append(QVariantMap{{"sourceLabel", displaySourceLabel(step.source).value_or(QString())},
                                {"age", Theme::ago(step.createdAt)},
                                {"formulation", step.formulation},
                                {"quote", quotation},
                                {"isCurrent", isCurrent},
                                {"isFirstShown", index == count - 1},
                                {"isLastShown", index == 0}});
    }
    return rows;
}

QVariantList IdeaDetailPresenter::loops() const
{
    QVariantList rows;
    if (!hasTrace())
        return rows;
    for (const OpenLoop &loop : m_state->selectedTrace()->idea.openLoops)
        rows.append(QVariantMap{{"loopId", loop.id}, {"statement", loop.statement}, {"resolved", loop.resolved}});
    return rows;
}

QString IdeaDetailPresenter::pinMenuText() const
{
    const bool pinned = hasTrace() && m_state->pinnedIds().contains(m_state->selectedTrace()->idea.id);
    return pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to top");
}

QStringList IdeaDetailPresenter::stateChoices() const
{
    QStringList out;
    for (const QString &state : states)
        out.append(capitalised(state));
    return out;
}

int IdeaDetailPresenter::stateIndex() const
{
    // −1 when nothing is selected or when the state is not one of the four.
    return hasTrace() ? int(states.indexOf(m_state->selectedTrace()->idea.state)) : -1;
}

QVariantList IdeaDetailPresenter::toolItems() const
{
    QVariantList items;
    for (const AppState::AITool tool : AppState::allTools()) {
        // Cursor gets a copy label and every other tool a "Send to" label; all pass their raw
        // value to continueWith.
        const QString text = tool == AppState::AITool::cursor
                                 ? QStringLiteral("Copy for Cursor")
                                 : QStringLiteral("Send to ") + AppState::displayName(tool);
        items.append(QVariantMap{{"tool", AppState::rawValue(tool)}, {"text", text}});
    }
    return items;
}

bool IdeaDetailPresenter::calloutVisible() const
{
    return m_state && (m_state->continueResult() || m_state->continueCopied());
}

QString IdeaDetailPresenter::resultText() const
{
    return m_state ? m_state->continueResult().value_or(QString()) : QString();
}

QString IdeaDetailPresenter::statusText() const
{
    if (!m_state)
        return {};
    // An opened tool takes precedence over the clipboard message when both are set.
    if (const auto tool = m_state->sentToTool())
        return AppState::displayName(*tool) + QStringLiteral(" opened \u00b7 context ready \u2014 press ")
               + PlatformWords::pasteKeys();
    if (m_state->continueCopied())
        return QStringLiteral("Context copied to clipboard");
    return {};
}

void IdeaDetailPresenter::setTitleDraft(const QString &draft)
{
    if (draft == m_titleDraft)
        return;
    m_titleDraft = draft;
    emit editingChanged();
}

void IdeaDetailPresenter::continueWithPreferredTool()
{
    if (m_state)
        m_state->startContinue(AppState::rawValue(m_state->preferredTool()));
}

void IdeaDetailPresenter::copyContext()
{
    if (m_state)
        m_state->startContinue(QString());
}

void IdeaDetailPresenter::continueWith(const QString &toolRawValue)
{
    // Unrecognised raw values are ignored rather than passed on.
    if (m_state && AppState::toolFromRawValue(toolRawValue))
        m_state->startContinue(toolRawValue);
}

void IdeaDetailPresenter::togglePin()
{
    if (hasTrace())
        m_state->togglePin(m_state->selectedTrace()->idea.id);
}

void IdeaDetailPresenter::beginRename()
{
    // The draft starts from the current title, which is empty when nothing is selected.
    m_titleDraft = title();
    m_editingTitle = true;
    emit editingChanged();
}

void IdeaDetailPresenter::commitRename()
{
    // Editing ends at once, whatever the rename's outcome.
    m_editingTitle = false;
    emit editingChanged();
    if (m_state)
        m_state->startRenameSelected(m_titleDraft);
}

void IdeaDetailPresenter::chooseState(int index)
{
    // Out-of-range indexes, such as −1 from an unselected menu, do nothing.
    if (m_state && index >= 0 && index < states.size())
        m_state->startSetSelectedState(states.at(index));
}

void IdeaDetailPresenter::deleteIdea()
{
    if (m_state)
        m_state->startDeleteSelected();
}

void IdeaDetailPresenter::setLoopResolved(const QString &loopId, bool resolved)
{
    if (m_state)
        m_state->startToggleLoop(loopId, resolved);
}

} // namespace corvel
