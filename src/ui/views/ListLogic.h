#pragma once

#include "WireRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The quick-recall list as plain data: rows from the thinking state, grouped by recency, and the
// keyboard selection over them. No user-interface code here.
namespace corvel::ListLogic {

enum class Tab { recent, loops, all };
QString tabLabel(Tab tab); // "Recent", "Open loops", "All"

struct Row
{
    QString id;                     // idea id, or "loop:" + loop id
    QString title;
    std::optional<QString> snippet; // loop rows have none
    QString meta;
    bool isLoop = false;
    QString ideaId;
    QString when;                   // raw timestamp; empty when unknown

    bool operator==(const Row &) const = default;
};

struct Group
{
    QString id;
    QString label;
    QList<Row> rows;

    bool operator==(const Group &) const = default;
};

} // namespace corvel::ListLogic

Q_DECLARE_TYPEINFO(corvel::ListLogic::Row, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(corvel::ListLogic::Group, Q_RELOCATABLE_TYPE);

namespace corvel::ListLogic {

QString deNarrate(const QString &text);
QString clean(const QString &title, const QString &formulation);
QString metaLine(const std::optional<QString> &source, const QString &when);

// Whether a search query is a search: something left after trimming spaces and tabs.
bool isSearching(const QString &query);

// Everything the rows need from one thinking state, computed once per rebuild.
struct Context
{
    QList<OpenLoopEntry> openLoops;        // unresolved, in service order
    QHash<QString, QString> lastTouched;   // idea id -> greatest recent-change createdAt
    QHash<QString, QString> ideaSourceLabel;

    explicit Context(const std::optional<ThinkingStateResponse> &state);
};

Row ideaRow(const IdeaSummary &idea, const Context &context);
Row loopRow(const OpenLoopEntry &entry, const Context &context);
Row searchRow(const SearchResult &result);

QList<Group> groups(const std::optional<ThinkingStateResponse> &state, const Context &context,
                    Tab tab, bool searching, const QList<SearchResult> &searchResults,
                    const QSet<QString> &pinnedIds);

QStringList flatIDs(const QList<Group> &groups);

// The selection to keep or take after the rows changed; none while searching leaves it alone.
std::optional<QString> selectFirstIfNeeded(const std::optional<QString> &selection,
                                           const QStringList &flatIDs, bool searching);

// The selection after an arrow key (step -1 or +1); clamped, no wrap-around. None: no rows.
std::optional<QString> move(const std::optional<QString> &selection, const QStringList &flatIDs,
                            int step);

// The idea to open for a row id: loop rows open their idea; a loop no longer open opens nothing.
std::optional<QString> ideaToOpen(const std::optional<QString> &rowId, const Context &context);

} // namespace corvel::ListLogic
