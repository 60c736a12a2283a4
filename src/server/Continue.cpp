/*
 * Answers a "continue" request with prose about the user's idea that best fits a topic.
 * continueIdea first looks for a title equal to the topic ignoring case, newest touched first. It
 * then falls back to full-text search over idea_text with the topic's terms, best bm25 rank first.
 * With no match it returns a prompt to start capturing the idea. synthesis builds the text from
 * the idea row, its formulations, open loops, decisions and up to three related ideas.
 */
#include "Backend.h"
#include "Extractor.h"
#include "Json.h"

namespace corvel::server {

// A short account of where an idea stands, in prose: its wording and how it got there, what is
// still open, what was decided, what it relates to. The same data always gives the same text.
QString Backend::synthesis(Connection &db, const QString &userId, const QString &ideaId)
{
    // Wraps text in curly double quotes.
    const auto quoted = [](const QString &text) { return u'\u201c' + text + u'\u201d'; };
    // Runs a query whose single parameter is the idea id and collects its first column from every
    // row.
    const auto column = [&db, &ideaId](const char *sql) {
        QStringList values;
        auto &query = db.prepare(sql);
        query.bind(1, ideaId);
        while (query.step())
            values << query.text(0);
        query.reset();
        return values;
    };
    auto &idea = db.prepare("SELECT title, state, current_formulation FROM ideas WHERE id = ?");
    idea.bind(1, ideaId);
    idea.step();
    const QString title = idea.text(0), state = idea.text(1), current = idea.text(2);
    idea.reset();
    const QStringList steps = column("SELECT formulation FROM formulations WHERE idea_id = ? ORDER BY id");
    // Only the day part of the first formulation's ISO timestamp.
    const QStringList firstDay = column("SELECT substr(created_at, 1, 10) FROM formulations WHERE idea_id = ? ORDER BY id LIMIT 1");
    // Returns one row per formulation marked as contradicting. Only the count of rows is used.
    const QStringList turns = column("SELECT 1 FROM formulations WHERE idea_id = ? AND contradicts = 1");
    const QStringList open = column("SELECT statement FROM open_loops WHERE idea_id = ? AND resolved = 0 ORDER BY pk");
    const QStringList decided = column("SELECT statement FROM decisions WHERE idea_id = ? ORDER BY pk");

    QStringList parts{QStringLiteral("%1 is %2.").arg(quoted(title), state.isEmpty() ? QStringLiteral("without a state") : state)};
    // With 3 formulations the text reads "restated 2 times" and with 2 it reads "restated once".
    // With 0 or 1, only the current wording is quoted.
    if (steps.size() <= 1)
        parts << QStringLiteral("It has been put one way so far: %1").arg(quoted(current));
    else
        parts << QStringLiteral("It started as %1 (%2), was restated %3, and now reads %4")
                     .arg(quoted(steps.first()), firstDay.value(0),
                          steps.size() == 2 ? QStringLiteral("once")
                                            : QStringLiteral("%1 times").arg(steps.size() - 1),
                          quoted(current));
    if (!turns.isEmpty())
        parts << (turns.size() == 1 ? QStringLiteral("It changed direction once along the way.")
                                    : QStringLiteral("It changed direction %1 times along the way.").arg(turns.size()));
    QStringList openQuoted, decidedQuoted;
    for (const QString &question : open)
        openQuoted << quoted(question);
    for (const QString &decision : decided)
        decidedQuoted << quoted(decision);
    parts << (open.isEmpty() ? QStringLiteral("No question about it is open.")
                             : QStringLiteral("Still open: %1").arg(openQuoted.join(QStringLiteral("; "))));
    if (!decided.isEmpty())
        parts << QStringLiteral("Decided so far: %1").arg(decidedQuoted.join(QStringLiteral("; ")));
    QStringList related;
    // At most three related ideas, named by their titles.
    for (const Related &other : relatedIdeas(db, userId, ideaId, 3))
        related << quoted(other.title);
    if (!related.isEmpty())
        parts << QStringLiteral("It connects to %1.").arg(related.join(QStringLiteral(", ")));
    parts << QStringLiteral("Pick up from the current wording, test it, and help close what is still open.");
    return parts.join(u' ');
}

std::string Backend::continueIdea(const QString &userId, const std::string &body)
{
    const JsonBody request(body);
    const QString topic = request.requiredString("topic");
    // A topic made only of whitespace is refused before any database work.
    if (topic.trimmed().isEmpty())
        throw HttpFailure(400, "The topic is empty.");
    auto db = m_pool.acquire();
    QString ideaId;
    auto &byTitle = db->prepare(
        "SELECT id FROM ideas WHERE user_id = ? AND lower(title) = lower(?) ORDER BY touched DESC LIMIT 1");
    // The trimmed topic is compared, so "  Pricing " matches a title "pricing".
    byTitle.bind(1, userId).bind(2, topic.trimmed());
    if (byTitle.step())
        ideaId = byTitle.text(0);
    byTitle.reset();
    if (ideaId.isEmpty()) {
        const QSet<QString> terms = extract::terms(topic);
        // A topic made only of short words or stop words has no terms and skips the search.
        if (!terms.isEmpty()) {
            auto &best = db->prepare(
                "SELECT i.id FROM idea_text JOIN ideas i ON i.pk = idea_text.rowid "
                "WHERE idea_text MATCH ? AND idea_text.user_id = ? ORDER BY bm25(idea_text) LIMIT 1");
            best.bind(1, extract::anyTermQuery(terms)).bind(2, userId);
            if (best.step())
                ideaId = best.text(0);
            best.reset();
        }
    }

    QString text;
    if (ideaId.isEmpty()) {
        text = QStringLiteral("Nothing has been captured about \u201c%1\u201d yet. Start by saying "
                              "in your own words what you think and what you are unsure of.")
                   .arg(topic.trimmed());
    } else {
        text = synthesis(*db, userId, ideaId);
    }
    JsonOut out;
    out.beginObject().key("text").value(text).endObject();
    return out.take();
}

} // namespace corvel::server
