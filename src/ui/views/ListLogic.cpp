/*
 * Builds the list from the thinking state: rows for ideas, open loops or search results. They are
 * grouped into a pinned group plus recency groups, or into a single Results or Open loops group.
 * Keyboard selection then runs over the flattened row ids. A Context is built once from the state
 * and shared by the row builders; groups feeds flatIDs, which selectFirstIfNeeded and move then
 * use. Titles are cleaned by dropping narrator phrasing and, when needed, falling back to the
 * first sentence of the formulation.
 */
#include "ListLogic.h"

#include "CredentialStore.h"
#include "ThemeText.h"

#include <algorithm>
#include <map>

namespace corvel::ListLogic {

namespace {

// Marks loop rows so their ids can't clash with idea ids; ideaToOpen strips it to find the loop.
const QString loopPrefix = QStringLiteral("loop:");

// Checked in order and the first match wins, so each longer phrase must stay ahead of its shorter
// form: "The user is asking why caching fails" becomes "Caching fails", not "Asking why caching
// fails".
const QStringList narratorPrefixes = {
    "The user is asking why ",   "The user is asking whether ", "The user is asking what ",
    "The user is asking how ",   "The user is asking for ",     "The user is asking ",
    "The user is questioning ",  "The user is seeking ",        "The user is proposing ",
    "The user is claiming ",     "The user decides to ",        "The user claims ",
    "The user wants to ",        "The human is asking why ",    "The human is asking whether ",
    "The human is asking ",      "The human is questioning ",   "The assistant is ",
    "The user is ",              "The human is ",
};

QString trimmed(const QString &text) { return CredentialStore::trimSpacesAndTabs(text); }

} // namespace

QString tabLabel(Tab tab)
{
    switch (tab) {
    case Tab::recent: return QStringLiteral("Recent");
    case Tab::loops: return QStringLiteral("Open loops");
    case Tab::all: return QStringLiteral("All");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

QString deNarrate(const QString &text)
{
    // Every narrator prefix starts with "The ": most titles are rejected by that alone.
    if (!text.startsWith(QLatin1String("the "), Qt::CaseInsensitive))
        return text;
    for (const QString &prefix : narratorPrefixes) {
        if (!text.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString rest = text.mid(prefix.size());
        if (rest.isEmpty())
            return rest;
        // The first remaining character is title-cased so the result reads as a sentence.
        return rest.at(0).toTitleCase() + rest.mid(1);
    }
    return text;
}

QString clean(const QString &title, const QString &formulation)
{
    const QString t = deNarrate(trimmed(title));
    // A title that is empty or ends in an ellipsis counts as cut off, and the formulation is used
    // instead.
    if (!t.isEmpty() && !t.endsWith(u'\u2026') && !t.endsWith(QStringLiteral("...")))
        return t;
    QString first = formulation;
    qsizetype start = 0;
    // Splits on ".", "?" and "!" and takes the first non-empty piece: "..Cache it. Then" gives
    // "Cache it". When there is no such piece, the whole formulation stays.
    for (qsizetype i = 0; i <= formulation.size(); ++i) {
        const bool end = i == formulation.size();
        if (end || formulation[i] == u'.' || formulation[i] == u'?' || formulation[i] == u'!') {
            if (i > start) {
                first = formulation.mid(start, i - start);
                break;
            }
            start = i + 1;
        }
    }
    return deNarrate(trimmed(first));
}

QString metaLine(const std::optional<QString> &source, const QString &when)
{
    // Gives one of three shapes: "Claude · 3h ago", just the age, or just the source; it is empty
    // when neither is known.
    const QString age = when.isEmpty() ? QString() : Theme::ago(when);
    if (!source)
        return age;
    if (age.isEmpty())
        return *source;
    return *source + QStringLiteral(" \u00b7 ") + age;
}

bool isSearching(const QString &query) { return !trimmed(query).isEmpty(); }

Context::Context(const std::optional<ThinkingStateResponse> &state)
{
    if (!state)
        return;
    // Resolved loops are dropped here, so every later use of openLoops sees only the open ones.
    for (const OpenLoopEntry &entry : state->openLoops)
        if (!entry.resolved)
            openLoops.append(entry);
    lastTouched.reserve(state->currentIdeas.size());
    ideaSourceLabel.reserve(state->currentIdeas.size());
    // Keeps the greatest createdAt per idea, compared as strings.
    for (const RecentChange &change : state->recentChanges) {
        auto it = lastTouched.find(change.ideaId);
        if (it == lastTouched.end())
            lastTouched.insert(change.ideaId, change.createdAt);
        else if (*it < change.createdAt)
            *it = change.createdAt;
    }
    // Only ideas whose latest source is recognised get a label; loopRow falls back on it.
    for (const IdeaSummary &idea : state->currentIdeas)
        if (const auto label = displaySourceLabel(idea.latestSource))
            ideaSourceLabel.insert(idea.id, *label);
}

Row ideaRow(const IdeaSummary &idea, const Context &context)
{
    // Empty when the idea has no recent change, which sends its row to group b4.
    const QString when = context.lastTouched.value(idea.id);
    return {idea.id,
            clean(idea.title, idea.currentFormulation),
            idea.currentFormulation,
            metaLine(displaySourceLabel(idea.latestSource), when),
            false,
            idea.id,
            when};
}

Row loopRow(const OpenLoopEntry &entry, const Context &context)
{
    // The loop's own creation time wins over its idea's last touch.
    const QString when = entry.createdAt ? *entry.createdAt : context.lastTouched.value(entry.ideaId);
    std::optional<QString> source = displaySourceLabel(entry.latestSource);
    if (!source) {
        const auto it = context.ideaSourceLabel.constFind(entry.ideaId);
        if (it != context.ideaSourceLabel.constEnd())
            source = *it;
    }
    // Loop rows carry no formulation; the idea id travels with them.
    return {loopPrefix + entry.loopId, deNarrate(trimmed(entry.statement)), std::nullopt,
            metaLine(source, when), true, entry.ideaId, when};
}

Row searchRow(const SearchResult &result)
{
    return {result.id, clean(result.title, result.currentFormulation), result.currentFormulation,
            QString(), false, result.id, QString()};
}

namespace {

// Recency groups b0..b4, each sorted by `when`, newest first, keeping the building order of ties.
QList<Group> recencyGroups(QList<Row> rows)
{
    // std::map iterates in ascending order, so the groups come out Today, Yesterday, This week,
    // Earlier, and then the unreadable b4 group.
    std::map<int, Group> byOrder;
    for (Row &row : rows) {
        const Theme::Bucket bucket = row.when.isEmpty() ? Theme::Bucket{4, QStringLiteral("Earlier")}
                                                        : Theme::bucket(row.when);
        Group &group = byOrder[bucket.order];
        if (group.id.isEmpty()) {
            group.id = QStringLiteral("b") + QString::number(bucket.order);
            group.label = bucket.label;
        }
        group.rows.append(std::move(row));
    }
    QList<Group> out;
    for (auto &[order, group] : byOrder) {
        std::stable_sort(group.rows.begin(), group.rows.end(),
                         [](const Row &a, const Row &b) { return a.when > b.when; });
        out.append(std::move(group));
    }
    return out;
}

} // namespace

QList<Group> groups(const std::optional<ThinkingStateResponse> &state, const Context &context,
                    Tab tab, bool searching, const QList<SearchResult> &searchResults,
                    const QSet<QString> &pinnedIds)
{
    // Search shows one Results group in result order, or nothing when there are no results,
    // whatever the tab.
    if (searching) {
        if (searchResults.isEmpty())
            return {};
        Group results{QStringLiteral("r"), QStringLiteral("Results"), {}};
        for (const SearchResult &result : searchResults)
            results.rows.append(searchRow(result));
        return {results};
    }

    if (tab == Tab::loops) {
        if (context.openLoops.isEmpty())
            return {};
        Group loops{QStringLiteral("l"), QStringLiteral("Open loops"), {}};
        for (const OpenLoopEntry &entry : context.openLoops)
            loops.rows.append(loopRow(entry, context));
        return {loops};
    }

    const QList<IdeaSummary> ideas = state ? state->currentIdeas : QList<IdeaSummary>();
    QList<Group> out;
    QList<Row> rows;
    rows.reserve(ideas.size() + context.openLoops.size());
    // On the All tab, pinned ideas form a leading group in idea order, not sorted by recency, and
    // are left out of the recency groups.
    if (tab == Tab::all) {
        Group pinned{QStringLiteral("pinned"), QStringLiteral("Pinned"), {}};
        QSet<QString> pinnedShown;
        for (const IdeaSummary &idea : ideas)
            if (pinnedIds.contains(idea.id)) {
                pinned.rows.append(ideaRow(idea, context));
                pinnedShown.insert(idea.id);
            }
        if (!pinned.rows.isEmpty())
            out.append(pinned);
        for (const IdeaSummary &idea : ideas)
            if (!pinnedShown.contains(idea.id))
                rows.append(ideaRow(idea, context));
    } else {
        // On the Recent tab, an idea with open loops is shown through its loop rows instead of its
        // own row.
        QSet<QString> withOpenLoops;
        for (const OpenLoopEntry &entry : context.openLoops)
            withOpenLoops.insert(entry.ideaId);
        for (const IdeaSummary &idea : ideas)
            if (!withOpenLoops.contains(idea.id))
                rows.append(ideaRow(idea, context));
        for (const OpenLoopEntry &entry : context.openLoops)
            rows.append(loopRow(entry, context));
    }
    out.append(recencyGroups(std::move(rows)));
    return out;
}

QStringList flatIDs(const QList<Group> &groups)
{
    QStringList ids;
    for (const Group &group : groups)
        for (const Row &row : group.rows)
            ids.append(row.id);
    return ids;
}

std::optional<QString> selectFirstIfNeeded(const std::optional<QString> &selection,
                                           const QStringList &flatIDs, bool searching)
{
    // While searching, the selection is left as it is, even when it is not among the results.
    if (searching)
        return selection;
    if (selection && flatIDs.contains(*selection))
        return selection;
    if (flatIDs.isEmpty())
        return std::nullopt;
    return flatIDs.first();
}

std::optional<QString> move(const std::optional<QString> &selection, const QStringList &flatIDs,
                            int step)
{
    if (flatIDs.isEmpty())
        return selection;
    // With no selection, step 1 targets index 0 and step −1 targets −2, clamped to 0, so either
    // key selects the first row. A selection that is not in the list gives −1 + step.
    const qsizetype target = selection ? flatIDs.indexOf(*selection) + step : step - 1;
    // Clamping keeps the selection at the first or last row instead of wrapping.
    return flatIDs.at(std::clamp<qsizetype>(target, 0, flatIDs.size() - 1));
}

std::optional<QString> ideaToOpen(const std::optional<QString> &rowId, const Context &context)
{
    if (!rowId)
        return std::nullopt;
    if (!rowId->startsWith(loopPrefix))
        return rowId;
    const QString loopId = rowId->mid(loopPrefix.size());
    for (const OpenLoopEntry &entry : context.openLoops)
        if (entry.loopId == loopId)
            return entry.ideaId;
    // None when the loop is no longer among the open ones.
    return std::nullopt;
}

} // namespace corvel::ListLogic
