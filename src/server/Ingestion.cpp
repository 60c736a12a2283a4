/*
 * Turns a pasted conversation into stored turns, ideas, formulations, open loops and decisions for
 * one user, all inside one write transaction. paste parses the JSON body, splits the text into
 * turns and passages, records every turn, then walks the passages in order. A passage with a
 * statement either updates the idea that closestIdea finds or starts a new idea. A passage holding
 * only questions or decisions joins the previous passage's idea, a matching idea, or a new one.
 * The local lambdas share the leased connection, one timestamp and the counts, and the reply
 * carries those counts and the user's idea total.
 */
#include "Backend.h"
#include "Extractor.h"
#include "Json.h"

namespace corvel::server {

namespace {

// closestIdea starts its best score here, so a candidate scoring exactly 0.5 already counts as the
// same idea.
constexpr double sameIdeaSimilarity = 0.5;
const QString pasteSource = QStringLiteral("paste");

// Tallies for the reply: canonical counts inserted turns, cognitive counts inserted formulations,
// rejected sums each passage's rejected count.
struct Counts {
    qint64 canonical = 0;
    qint64 cognitive = 0;
    qint64 rejected = 0;
};

} // namespace

// Returns the id of the user's idea whose title plus formulation is most similar to the terms, or
// nullopt when none reaches sameIdeaSimilarity; an empty term set returns at once without a query.
std::optional<QString> Backend::closestIdea(Connection &db, const QString &userId,
                                            const QSet<QString> &terms)
{
    if (terms.isEmpty())
        return std::nullopt;
    // Full-text search picks up to ten of the user's ideas in bm25 order; extract::similarity then
    // decides among them.
    auto &candidates = db.prepare(
        "SELECT i.id, i.title || ' ' || i.current_formulation FROM idea_text "
        "JOIN ideas i ON i.pk = idea_text.rowid "
        "WHERE idea_text MATCH ? AND idea_text.user_id = ? ORDER BY bm25(idea_text) LIMIT 10");
    candidates.bind(1, extract::anyTermQuery(terms)).bind(2, userId);
    std::optional<QString> best;
    double bestScore = sameIdeaSimilarity;
    while (candidates.step()) {
        const double score = extract::similarity(terms, extract::terms(candidates.text(1)));
        // A tie passes this test but does not replace an earlier pick, so the better bm25-ranked
        // candidate wins: scores 0.6, 0.6, 0.7 pick the first, keep it, then take the third.
        if (score >= bestScore) {
            if (!best || score > bestScore)
                best = candidates.text(0);
            bestScore = score;
        }
    }
    // Resetting ends the read on the cached statement before the caller writes through the same
    // connection.
    candidates.reset();
    return best;
}

std::string Backend::paste(const QString &userId, const std::string &body)
{
    const JsonBody request(body);
    const QString text = request.requiredString("text");
    // Whitespace-only text is rejected with 400 before any database work.
    if (text.trimmed().isEmpty())
        throw HttpFailure(400, "The pasted text is empty.");
    const QList<extract::Turn> turns = extract::splitTurns(text);
    const QList<extract::Passage> passages = extract::passages(turns);

    auto db = m_pool.acquire();
    // If anything below throws, the transaction is destroyed before the lease and rolls back every
    // row of this paste.
    Transaction transaction(*db);
    // All rows written by this paste share one timestamp.
    const QString stamp = now();
    Counts counts;
    for (const extract::Turn &turn : turns) {
        db->prepare("INSERT INTO turns(user_id, role, text, created_at) VALUES(?, ?, ?, ?)")
            .bind(1, userId).bind(2, turn.role).bind(3, turn.text).bind(4, stamp).run();
        ++counts.canonical;
    }

    // Yields one more than the user's highest touched value, or 1 when the user has no ideas; with
    // ideas touched 3 and 7 it returns 8, so the idea written last always has the highest value.
    const auto nextTouch = [&] {
        auto &last = db->prepare("SELECT coalesce(max(touched), 0) + 1 FROM ideas WHERE user_id = ?");
        last.bind(1, userId);
        last.step();
        const qint64 value = last.integer(0);
        last.reset();
        return value;
    };
    const auto addFormulation = [&](const QString &ideaId, const QString &formulation,
                                     const QString &sourceText, bool contradicts) {
        db->prepare("INSERT INTO formulations(idea_id, user_id, formulation, created_at, source, "
                    "source_text, source_role, contradicts) VALUES(?, ?, ?, ?, ?, ?, 'user', ?)")
            .bind(1, ideaId).bind(2, userId).bind(3, formulation).bind(4, stamp)
            .bind(5, pasteSource).bind(6, sourceText).bind(7, contradicts ? 1 : 0).run();
        ++counts.cognitive;
    };
    const auto newIdea = [&](const QString &formulation, const QString &sourceText) {
        const QString id = randomHex(16);
        db->prepare("INSERT INTO ideas(id, user_id, title, state, current_formulation, "
                    "latest_source, created_at, updated_at, touched) "
                    "VALUES(?, ?, ?, 'developing', ?, ?, ?, ?, ?)")
            .bind(1, id).bind(2, userId).bind(3, extract::titleFor(formulation)).bind(4, formulation)
            .bind(5, pasteSource).bind(6, stamp).bind(7, stamp).bind(8, nextTouch()).run();
        addFormulation(id, formulation, sourceText, false);
        return id;
    };
    const auto reformulate = [&](const QString &ideaId, const QString &formulation,
                                 const QString &sourceText) {
        db->prepare("UPDATE ideas SET current_formulation = ?, latest_source = ?, updated_at = ?, "
                    "touched = ? WHERE id = ?")
            .bind(1, formulation).bind(2, pasteSource).bind(3, stamp).bind(4, nextTouch())
            .bind(5, ideaId).run();
        // The new formulation is flagged as contradicting when extract::isReversal says it
        // reverses the idea.
        addFormulation(ideaId, formulation, sourceText, extract::isReversal(formulation));
    };
    // True when the query returns a row; used to skip a question or decision already stored for
    // the idea.
    const auto known = [&](const char *sql, const QString &ideaId, const QString &statement) {
        auto &query = db->prepare(sql);
        query.bind(1, ideaId).bind(2, statement);
        const bool found = query.step();
        query.reset();
        return found;
    };

    // Idea of the last passage that was stored; skipped passages leave it unchanged.
    QString previousIdea;
    for (const extract::Passage &passage : passages) {
        counts.rejected += passage.rejected;
        QString ideaId;
        if (!passage.statement.isEmpty()) {
            if (auto match = closestIdea(*db, userId, extract::terms(passage.statement))) {
                ideaId = *match;
                reformulate(ideaId, passage.statement, passage.sourceText);
            } else {
                ideaId = newIdea(passage.statement, passage.sourceText);
            }
        } else if (!passage.questions.isEmpty() || !passage.decisions.isEmpty()) {
            // A follow-up without a statement belongs to what was being discussed.
            const QString asked = (passage.questions + passage.decisions).join(u' ');
            // The previous passage's idea takes priority over a search; a new idea is titled by
            // the first question, or the first decision when there are no questions.
            if (!previousIdea.isEmpty())
                ideaId = previousIdea;
            else if (auto match = closestIdea(*db, userId, extract::terms(asked)))
                ideaId = *match;
            else
                ideaId = newIdea(passage.questions.value(0, passage.decisions.value(0)),
                                 passage.sourceText);
        } else {
            // A passage with nothing to store is skipped, but its rejected count was already
            // added.
            continue;
        }
        for (const QString &question : passage.questions) {
            // Duplicates are matched by exact statement text within one idea.
            if (known("SELECT 1 FROM open_loops WHERE idea_id = ? AND statement = ?", ideaId, question))
                continue;
            db->prepare("INSERT INTO open_loops(id, idea_id, user_id, statement, created_at) "
                        "VALUES(?, ?, ?, ?, ?)")
                .bind(1, randomHex(16)).bind(2, ideaId).bind(3, userId).bind(4, question)
                .bind(5, stamp).run();
        }
        for (const QString &decision : passage.decisions) {
            if (known("SELECT 1 FROM decisions WHERE idea_id = ? AND statement = ?", ideaId, decision))
                continue;
            db->prepare("INSERT INTO decisions(id, idea_id, user_id, statement, decided_at) "
                        "VALUES(?, ?, ?, ?, ?)")
                .bind(1, randomHex(16)).bind(2, ideaId).bind(3, userId).bind(4, decision)
                .bind(5, stamp).run();
            // A new decision promotes a developing idea to established; any other state is left
            // alone.
            db->prepare("UPDATE ideas SET state = 'established' WHERE id = ? AND state = 'developing'")
                .bind(1, ideaId).run();
        }
        // Runs before the next passage is matched, so a later passage in the same paste can be
        // compared against this idea.
        refreshSearchText(*db, ideaId);
        previousIdea = ideaId;
    }

    // Counted inside the transaction, so ideas created by this paste are included.
    auto &count = db->prepare("SELECT count(*) FROM ideas WHERE user_id = ?");
    count.bind(1, userId);
    count.step();
    const qint64 ideaCount = count.integer(0);
    count.reset();
    // Committed before the reply is built; a failed commit throws and no counts are returned.
    transaction.commit();

    JsonOut out;
    out.beginObject()
        .key("newCanonicalEvents").value(counts.canonical)
        .key("newCognitiveEvents").value(counts.cognitive)
        .key("rejectedExtractions").value(counts.rejected)
        .key("ideaCount").value(ideaCount)
        .endObject();
    return out.take();
}

} // namespace corvel::server
