/*
 * Table-driven tests of ListLogic's pure functions. They cover stripping narrator prefixes,
 * choosing a display title, building meta lines, grouping ideas and open loops per tab, and moving
 * or keeping the selection. initTestCase pins Clock, so "h ago" texts and day buckets come out the
 * same on every run. The helpers build IdeaSummary, OpenLoopEntry and RecentChange values with
 * predictable text. ids() flattens the groups into "id:label=row,row" strings, so one comparison
 * checks group order, labels and row order.
 */
#include "ListLogic.h"
#include "ThemeText.h"

#include <QTest>

using namespace corvel;
using namespace corvel::ListLogic;

namespace {

const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
// An ISO string some hours before now; hoursAgo(3) is three hours earlier.
QString hoursAgo(int hours) { return now.addSecs(-hours * 3600).toString(Qt::ISODate); }

// Title "Idea <id>", state "developing", formulation "Formulation of <id>."; the source is
// optional.
IdeaSummary idea(const QString &id, std::optional<QString> source = {})
{
    return {id, "Idea " + id, "developing", "Formulation of " + id + ".", std::move(source)};
}

OpenLoopEntry loop(const QString &loopId, const QString &ideaId, bool resolved = false,
                   std::optional<QString> createdAt = {})
{
    // The loop's idea title is "Idea <ideaId>", matching idea(), and its statement is "Why
    // <loopId>?".
    return {ideaId, "Idea " + ideaId, loopId, "Why " + loopId + "?", resolved, std::move(createdAt), {}};
}

// Only the idea id and the time matter here; the title and formulation are placeholders.
RecentChange change(const QString &ideaId, const QString &at) { return {ideaId, "t", "f", at}; }

// For example, a group "b0" labelled Today holding rows a and loop:l1 becomes
// "b0:Today=a,loop:l1".
QStringList ids(const QList<Group> &groups)
{
    QStringList out;
    for (const Group &g : groups) {
        QStringList rows;
        for (const Row &r : g.rows)
            rows.append(r.id);
        out.append(g.id + ":" + g.label + "=" + rows.join(','));
    }
    return out;
}

} // namespace

class TestListLogic : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Clock::setNow(now);
        Clock::setTimeZone(QTimeZone::utc());
    }

    void deNarrate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Matching ignores case, and the remainder is given a capital first letter. Only one
        // prefix is removed, and text with no narrator comes back as is, without capitalising.
        QTest::newRow("asking why") << "The user is asking why the cache misses" << "The cache misses";
        QTest::newRow("any case") << "THE USER WANTS TO ship it" << "Ship it";
        // Without a trailing space the longer prefix doesn't match, so the shorter "The user is "
        // is removed, leaving "Asking".
        QTest::newRow("no trailing space: falls to prefix 19") << "The user is asking" << "Asking";
        QTest::newRow("exactly a prefix") << "The user is " << "";
        QTest::newRow("human asking whether") << "The human is asking whether to cache" << "To cache";
        QTest::newRow("only one prefix removed") << "The user is The user is here" << "The user is here";
        QTest::newRow("no narrator") << "pricing tiers" << "pricing tiers";
        QTest::newRow("assistant") << "the assistant is drafting a plan" << "Drafting a plan";
    }

    void deNarrate()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ListLogic::deNarrate(text), expected);
    }

    void clean_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("formulation");
        QTest::addColumn<QString>("expected");
        // Surrounding spaces and tabs are trimmed.
        QTest::newRow("plain title") << "  Backoff\t" << "x" << "Backoff";
        // A title ending in an ellipsis, as one character or three periods, is replaced by the
        // formulation's first sentence without its end mark. So "Why retry? Because." gives "Why
        // retry".
        QTest::newRow("ellipsis character") << "Use expo\u2026" << "Use exponential backoff. Cap at 5." << "Use exponential backoff";
        QTest::newRow("three periods") << "Use expo..." << "Why retry? Because." << "Why retry";
        // A formulation of only marks is kept whole instead of ending up empty.
        QTest::newRow("empty title, only marks") << "" << "?!?" << "?!?";
        // The fallback sentence is de-narrated as well.
        QTest::newRow("narrated fallback") << "" << "The user is asking how to scale. More." << "To scale";
        QTest::newRow("narrated title") << "The user claims speed matters" << "f" << "Speed matters";
    }

    void clean()
    {
        QFETCH(QString, title);
        QFETCH(QString, formulation);
        QFETCH(QString, expected);
        QCOMPARE(ListLogic::clean(title, formulation), expected);
    }

    void metaLine_data()
    {
        QTest::addColumn<QVariant>("source");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("expected");
        // The source and the age are joined by a middle dot. An empty or unparseable time drops
        // the age, and with neither part the line is empty.
        QTest::newRow("source and age") << QVariant("Claude") << hoursAgo(3) << "Claude \u00b7 3h ago";
        QTest::newRow("age only") << QVariant() << hoursAgo(3) << "3h ago";
        QTest::newRow("source, no when") << QVariant("Claude") << "" << "Claude";
        QTest::newRow("source, unreadable when") << QVariant("Claude") << "soon" << "Claude";
        QTest::newRow("nothing") << QVariant() << "" << "";
    }

    void metaLine()
    {
        QFETCH(QVariant, source);
        QFETCH(QString, when);
        QFETCH(QString, expected);
        // An invalid QVariant row becomes std::nullopt.
        QCOMPARE(ListLogic::metaLine(source.isValid() ? std::optional(source.toString()) : std::nullopt, when), expected);
    }

    void grouping()
    {
        ThinkingStateResponse state;
        // Ideas a and c have sources; b and d have none.
        state.currentIdeas = {idea("a", "claude"), idea("b"), idea("c", "chatgpt"), idea("d")};
        // Idea a has two changes. b is 30 hours old, so it falls in Yesterday, and c is 400 hours
        // old, so it falls in Earlier.
        state.recentChanges = {change("a", hoursAgo(2)), change("a", hoursAgo(1)), change("b", hoursAgo(30)),
                               change("c", hoursAgo(400))};
        // b has one unresolved and one resolved loop; the resolved one never shows.
        state.openLoops = {loop("l1", "b", false, hoursAgo(5)), loop("l2", "b", true), loop("l3", "d", false, "garbage")};
        const std::optional<ThinkingStateResponse> s = state;
        const Context context(s);

        // lastTouched keeps a's newest change, 1 hour ago, not the 2-hour one.
        QCOMPARE(context.lastTouched.value("a"), hoursAgo(1));

        // Recent: b and d only through their loop rows; d's unreadable loop time and c... sorted per bucket.
        QCOMPARE(ids(groups(s, context, Tab::recent, false, {}, {})),
                 (QStringList{"b0:Today=a,loop:l1", "b3:Earlier=c", "b4:Earlier=loop:l3"}));
        // Pins never touch Recent; in All a pinned idea shows once, first.
        QCOMPARE(ids(groups(s, context, Tab::recent, false, {}, {"c"})), ids(groups(s, context, Tab::recent, false, {}, {})));
        // The pin "gone" matches no idea and is ignored. c moves to Pinned and is not repeated
        // under Earlier. d has no change, so it goes to bucket b4.
        QCOMPARE(ids(groups(s, context, Tab::all, false, {}, {"c", "gone"})),
                 (QStringList{"pinned:Pinned=c", "b0:Today=a", "b1:Yesterday=b", "b4:Earlier=d"}));
        // The resolved loop l2 is left out, and the unreadable time of l3 does not hide it.
        QCOMPARE(ids(groups(s, context, Tab::loops, false, {}, {})), (QStringList{"l:Open loops=loop:l1,loop:l3"}));

        // An idea without recent changes: empty when, only its source as meta, in b4.
        const Row d = ideaRow(idea("d", "gemini"), context);
        QCOMPARE(d.when, QString());
        QCOMPARE(d.meta, QStringLiteral("Gemini"));
        // A loop row borrows its idea's source label when it has none of its own.
        const Row l1 = loopRow(loop("l9", "a", false, hoursAgo(2)), context);
        // Capitalised from idea a's source, with the age taken from the loop's own createdAt.
        QCOMPARE(l1.meta, QStringLiteral("Claude \u00b7 2h ago"));
        QVERIFY(!l1.snippet);

        // Searching: one "Results" group in the service's order, whatever the tab.
        const QList<SearchResult> results{{"z", "Zed", "dormant", "f", 0.1}, {"a", "", "dormant", "First. Second", 0.9}};
        QCOMPARE(ids(groups(s, context, Tab::loops, true, results, {})), (QStringList{"r:Results=z,a"}));
        // The empty title falls back to the formulation's first sentence, "First".
        QCOMPARE(groups(s, context, Tab::loops, true, results, {}).first().rows.at(1).title, QStringLiteral("First"));
        // Searching with no results yields no groups at all, not one empty Results group.
        QVERIFY(groups(s, context, Tab::recent, true, {}, {}).isEmpty());
        QVERIFY(groups(std::nullopt, Context(std::nullopt), Tab::recent, false, {}, {}).isEmpty());
        // A query of only spaces and tabs is not a search, but one holding a newline is.
        QVERIFY(!isSearching(" \t "));
        QVERIFY(isSearching("\n"));
    }

    void tiesKeepBuildingOrder()
    {
        ThinkingStateResponse state;
        state.currentIdeas = {idea("x"), idea("y")};
        // All three rows tie at 1 hour, so they keep the order they were built in, ideas before
        // loops. The loop shows even though its idea z is not among currentIdeas.
        state.recentChanges = {change("x", hoursAgo(1)), change("y", hoursAgo(1))};
        state.openLoops = {loop("l", "z", false, hoursAgo(1))};
        const std::optional<ThinkingStateResponse> s = state;
        QCOMPARE(ids(groups(s, Context(s), Tab::recent, false, {}, {})), (QStringList{"b0:Today=x,y,loop:l"}));
    }

    void selection_data()
    {
        QTest::addColumn<QVariant>("selected");
        QTest::addColumn<int>("step");
        QTest::addColumn<QVariant>("expected");
        // With nothing selected, either direction selects the first row. The ends clamp, and an
        // unknown selection restarts at the first row.
        QTest::newRow("up with nothing selected") << QVariant() << -1 << QVariant("a");
        QTest::newRow("down with nothing selected") << QVariant() << 1 << QVariant("a");
        QTest::newRow("down") << QVariant("a") << 1 << QVariant("b");
        QTest::newRow("down at the end stays") << QVariant("c") << 1 << QVariant("c");
        QTest::newRow("up at the top stays") << QVariant("a") << -1 << QVariant("a");
        QTest::newRow("unknown selection, down") << QVariant("gone") << 1 << QVariant("a");
    }

    void selection()
    {
        QFETCH(QVariant, selected);
        QFETCH(int, step);
        QFETCH(QVariant, expected);
        const auto current = selected.isValid() ? std::optional(selected.toString()) : std::nullopt;
        QCOMPARE(move(current, {"a", "b", "c"}, step), std::optional(expected.toString()));
    }

    void selectionUpkeep()
    {
        // An empty list with nothing selected gives no selection.
        QCOMPARE(move(std::nullopt, {}, 1), std::nullopt);
        // A selection still in the list is kept, a missing one moves to the first id, and an empty
        // list gives none. With the last argument true, the old selection is returned even though
        // it is missing.
        QCOMPARE(selectFirstIfNeeded(QString("b"), {"a", "b"}, false), QString("b"));
        QCOMPARE(selectFirstIfNeeded(QString("x"), {"a", "b"}, false), QString("a"));
        QCOMPARE(selectFirstIfNeeded(QString("x"), {}, false), std::nullopt);
        QCOMPARE(selectFirstIfNeeded(QString("x"), {"a"}, true), QString("x"));
    }

    void opening()
    {
        ThinkingStateResponse state;
        state.openLoops = {loop("l1", "idea-1"), loop("l2", "idea-2", true)};
        const Context context{std::optional(state)};
        QCOMPARE(ideaToOpen(std::nullopt, context), std::nullopt);
        // Plain ids pass through unchanged even when unknown, while "loop:" ids resolve to their
        // loop's idea through the context.
        QCOMPARE(ideaToOpen(QString("idea-9"), context), QString("idea-9"));
        QCOMPARE(ideaToOpen(QString("loop:l1"), context), QString("idea-1"));
        QCOMPARE(ideaToOpen(QString("loop:l2"), context), std::nullopt); // resolved meanwhile
    }
};

// Only pure logic is tested here, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestListLogic)
#include "tst_listlogic.moc"
