/*
 * Backend's reads and edits of a user's ideas: the thinking-state summary, the detail and trace of
 * one idea, full-text search, and changes to ideas and open loops. A read takes one pooled
 * connection inside a ReadSnapshot, so all the queries for one answer see the same data. An edit
 * runs in a Transaction and commits only after its answer is built. Each answer is scoped to the
 * user, either by filtering on user_id or by first confirming the idea is the user's. The
 * idea_text full-text table is kept in step by refreshSearchText and deleteIdea, and relatedIdeas
 * ranks neighbours from it by shared terms.
 */
#include "Backend.h"
#include "Extractor.h"
#include "Json.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvel::server {

namespace {

// Caps on the thinking state's lists. The ideas and open-loop lists have no cap.
constexpr int recentChangesShown = 500;
constexpr int contradictionsShown = 50;
constexpr int decisionsShown = 500;
constexpr int relatedShown = 5;

// Reads of one answer see one snapshot of the database.
class ReadSnapshot {
public:
    // In SQLite, BEGIN opens a deferred transaction whose snapshot starts at the first read and
    // lasts until COMMIT.
    explicit ReadSnapshot(Connection &db) : m_db(db) { m_db.exec("BEGIN"); }
    ~ReadSnapshot()
    {
        try {
            // Statements are reset before COMMIT so none is still mid-step. Errors are swallowed
            // because a throw from a destructor during unwinding, such as after a 404, would
            // terminate the program.
            m_db.resetAll();
            m_db.exec("COMMIT");
        } catch (const SqliteError &) {
        }
    }

private:
    Connection &m_db;
};

// Gives the same 404 whether the id does not exist or belongs to another account.
[[noreturn]] void noSuchIdea() { throw HttpFailure(404, "No idea with that id."); }

} // namespace

// The state is read far more often than it changes (every panel showing, every window
// opening), so the last answer per account is kept until the next committed write.
std::string Backend::thinkingState(const QString &userId)
{
    // Bounds the cache. When it is full the whole cache is cleared rather than evicting one entry.
    constexpr qsizetype cachedAccounts = 64;
    // Reading the generation first matters when a write commits during the build. The entry is
    // then stored under the older generation, so the next call rebuilds instead of serving a stale
    // body under the new one.
    const quint64 generation = writeGeneration(); // read before the snapshot is taken
    {
        std::lock_guard lock(m_cacheMutex);
        const auto it = m_stateCache.constFind(userId);
        if (it != m_stateCache.constEnd() && it->generation == generation)
            return *it->body;
    }
    // Built outside the lock so that requests for other accounts are not blocked. Two callers may
    // build the same account's state at once, and the later insert wins.
    auto body = std::make_shared<const std::string>(buildThinkingState(userId));
    std::lock_guard lock(m_cacheMutex);
    if (m_stateCache.size() >= cachedAccounts)
        m_stateCache.clear();
    m_stateCache.insert(userId, {generation, body});
    return *body;
}

std::string Backend::buildThinkingState(const QString &userId)
{
    auto db = m_pool.acquire();
    ReadSnapshot snapshot(*db);
    JsonOut out;
    out.beginObject();

    // Taken from the first row, which is the most recently touched idea. It drives relatedIdeas
    // and "topic".
    QString topIdea, topTitle;
    out.key("currentIdeas").beginArray();
    auto &ideas = db->prepare(
        "SELECT id, title, state, current_formulation, latest_source FROM ideas "
        "WHERE user_id = ? ORDER BY touched DESC");
    ideas.bind(1, userId);
    while (ideas.step()) {
        if (topIdea.isEmpty()) {
            topIdea = ideas.text(0);
            topTitle = ideas.text(1);
        }
        out.beginObject()
            .key("id").value(ideas.utf8(0))
            .key("title").value(ideas.utf8(1))
            .key("state").value(ideas.utf8(2))
            .key("currentFormulation").value(ideas.utf8(3))
            .optional("latestSource", ideas.utf8(4), ideas.isNull(4))
            .endObject();
    }
    out.endArray();

    // Shared by recentChanges and contradictions, because both queries select the same four
    // columns in the same order.
    const auto changes = [&](const char *name, Statement &query) {
        out.key(name).beginArray();
        while (query.step())
            out.beginObject()
                .key("ideaId").value(query.utf8(0))
                .key("ideaTitle").value(query.utf8(1))
                .key("formulation").value(query.utf8(2))
                .key("createdAt").value(query.utf8(3))
                .endObject();
        out.endArray();
    };
    auto &recent = db->prepare(
        "SELECT f.idea_id, i.title, f.formulation, f.created_at FROM formulations f "
        "JOIN ideas i ON i.id = f.idea_id WHERE f.user_id = ? ORDER BY f.id DESC LIMIT ?");
    // Returns the 500 newest formulations, by descending id.
    recent.bind(1, userId).bind(2, recentChangesShown);
    changes("recentChanges", recent);

    out.key("decisions").beginArray();
    auto &decisions = db->prepare(
        "SELECT d.idea_id, i.title, d.statement, d.decided_at FROM decisions d "
        "JOIN ideas i ON i.id = d.idea_id WHERE d.user_id = ? ORDER BY d.pk DESC LIMIT ?");
    decisions.bind(1, userId).bind(2, decisionsShown);
    while (decisions.step())
        out.beginObject()
            .key("ideaId").value(decisions.utf8(0))
            .key("ideaTitle").value(decisions.utf8(1))
            .key("statement").value(decisions.utf8(2))
            .key("decidedAt").value(decisions.utf8(3))
            .endObject();
    out.endArray();

    // Includes resolved loops as well as open ones, with no cap.
    out.key("openLoops").beginArray();
    auto &loops = db->prepare(
        "SELECT l.idea_id, i.title, l.id, l.statement, l.resolved, l.created_at, i.latest_source "
        "FROM open_loops l JOIN ideas i ON i.id = l.idea_id WHERE l.user_id = ? ORDER BY l.pk DESC");
    loops.bind(1, userId);
    while (loops.step())
        out.beginObject()
            .key("ideaId").value(loops.utf8(0))
            .key("ideaTitle").value(loops.utf8(1))
            .key("loopId").value(loops.utf8(2))
            .key("statement").value(loops.utf8(3))
            .key("resolved").value(loops.integer(4) != 0)
            .key("createdAt").value(loops.utf8(5))
            .optional("latestSource", loops.utf8(6), loops.isNull(6))
            .endObject();
    out.endArray();

    auto &contradictions = db->prepare(
        "SELECT f.idea_id, i.title, f.formulation, f.created_at FROM formulations f "
        "JOIN ideas i ON i.id = f.idea_id WHERE f.user_id = ? AND f.contradicts = 1 "
        "ORDER BY f.id DESC LIMIT ?");
    contradictions.bind(1, userId).bind(2, contradictionsShown);
    changes("contradictions", contradictions);

    out.key("relatedIdeas").beginArray();
    // Related ideas are listed only when the account has at least one idea.
    if (!topIdea.isEmpty())
        for (const Related &related : relatedIdeas(*db, userId, topIdea, relatedShown))
            out.beginObject().key("id").value(related.id).key("title").value(related.title).endObject();
    out.endArray();
    // The "topic" key is left out when there is no idea or the top idea's title is empty.
    if (!topTitle.isEmpty())
        out.key("topic").value(topTitle);
    out.endObject();
    return out.take();
}

QList<Backend::Related> Backend::relatedIdeas(Connection &db, const QString &userId,
                                              const QString &ideaId, int limit)
{
    // Not filtered by user, because callers pass an id already known to be the user's (the top
    // idea, or one ideaDetail has checked).
    auto &self = db.prepare("SELECT title || ' ' || current_formulation FROM ideas WHERE id = ?");
    self.bind(1, ideaId);
    if (!self.step())
        return {};
    const QSet<QString> terms = extract::terms(self.text(0));
    self.reset();
    // Text made only of stop words or short words gives no terms, so there is nothing to match.
    if (terms.isEmpty())
        return {};
    // FTS5 narrows the field to 50 candidates by bm25 rank and excludes the idea itself.
    auto &candidates = db.prepare(
        "SELECT i.id, i.title, i.title || ' ' || i.current_formulation FROM idea_text "
        "JOIN ideas i ON i.pk = idea_text.rowid "
        "WHERE idea_text MATCH ? AND idea_text.user_id = ? AND i.id <> ? "
        "ORDER BY bm25(idea_text) LIMIT 50");
    candidates.bind(1, extract::anyTermQuery(terms)).bind(2, userId).bind(3, ideaId);
    struct Scored {
        Related idea;
        qsizetype shared;
    };
    QList<Scored> scored;
    while (candidates.step()) {
        const QSet<QString> theirs = extract::terms(candidates.text(2));
        // Counts the shared terms. With {cache, server, queue} against {cache, queue, client}, two
        // terms are shared and the candidate is kept; a candidate sharing one term is dropped.
        const qsizetype shared = std::count_if(terms.begin(), terms.end(),
                                               [&](const QString &t) { return theirs.contains(t); });
        if (shared >= 2)
            scored.append({{candidates.text(0), candidates.text(1)}, shared});
    }
    candidates.reset();
    // Sorting is stable, so candidates with equal counts keep their bm25 order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored &a, const Scored &b) { return a.shared > b.shared; });
    QList<Related> result;
    // QList::first(n) requires n to be at most size(), hence the min.
    for (const Scored &entry : scored.first(std::min<qsizetype>(limit, scored.size())))
        result << entry.idea;
    return result;
}

std::string Backend::ideaDetail(Connection &db, const QString &userId, const QString &ideaId)
{
    auto &idea = db.prepare(
        "SELECT id, title, state, current_formulation, created_at, updated_at FROM ideas "
        "WHERE id = ? AND user_id = ?");
    idea.bind(1, ideaId).bind(2, userId);
    // The user_id filter makes another account's idea a 404. The later queries use idea_id alone
    // and rely on this check.
    if (!idea.step())
        noSuchIdea();
    JsonOut out;
    out.beginObject()
        .key("id").value(idea.utf8(0))
        .key("title").value(idea.utf8(1))
        .key("state").value(idea.utf8(2))
        .key("currentFormulation").value(idea.utf8(3))
        .key("createdAt").value(idea.utf8(4))
        .key("updatedAt").value(idea.utf8(5));
    idea.reset();

    out.key("evolution").beginArray();
    auto &steps = db.prepare(
        "SELECT formulation, created_at FROM formulations WHERE idea_id = ? ORDER BY id");
    steps.bind(1, ideaId);
    while (steps.step())
        out.beginObject().key("formulation").value(steps.utf8(0)).key("createdAt").value(steps.utf8(1)).endObject();
    out.endArray();

    out.key("openLoops").beginArray();
    auto &loops = db.prepare(
        "SELECT id, statement, created_at, resolved FROM open_loops WHERE idea_id = ? ORDER BY pk");
    loops.bind(1, ideaId);
    while (loops.step())
        out.beginObject()
            .key("id").value(loops.utf8(0))
            .key("statement").value(loops.utf8(1))
            .key("createdAt").value(loops.utf8(2))
            .key("resolved").value(loops.integer(3) != 0)
            .endObject();
    out.endArray();

    out.key("decisions").beginArray();
    auto &decisions = db.prepare(
        "SELECT id, statement, decided_at FROM decisions WHERE idea_id = ? ORDER BY pk");
    decisions.bind(1, ideaId);
    while (decisions.step())
        out.beginObject()
            .key("id").value(decisions.utf8(0))
            .key("statement").value(decisions.utf8(1))
            .key("decidedAt").value(decisions.utf8(2))
            .endObject();
    out.endArray();

    out.key("relatedIdeaIds").beginArray();
    for (const Related &related : relatedIdeas(db, userId, ideaId, relatedShown))
        out.value(related.id);
    out.endArray();
    out.endObject();
    return out.take();
}

std::string Backend::trace(const QString &userId, const QString &ideaId)
{
    auto db = m_pool.acquire();
    ReadSnapshot snapshot(*db);
    // Called first, both for its 404 check and for its JSON. The provenance is then read within
    // the same snapshot.
    std::string detail = ideaDetail(*db, userId, ideaId);
    JsonOut out;
    out.beginObject().key("provenance").beginArray();
    auto &steps = db->prepare(
        "SELECT formulation, created_at, source_text, source_role, source FROM formulations "
        "WHERE idea_id = ? ORDER BY id");
    steps.bind(1, ideaId);
    while (steps.step())
        out.beginObject()
            .key("formulation").value(steps.utf8(0))
            .key("createdAt").value(steps.utf8(1))
            .optional("sourceText", steps.utf8(2), steps.isNull(2))
            .optional("sourceRole", steps.utf8(3), steps.isNull(3))
            .optional("source", steps.utf8(4), steps.isNull(4))
            .endObject();
    // take() leaves the object open after the "idea" key. The detail object is spliced in as its
    // value and the closing brace is appended, giving {"provenance":[…],"idea":{…}}.
    out.endArray().key("idea");
    std::string answer = out.take();
    answer += detail;
    answer += '}';
    return answer;
}

std::string Backend::search(const QString &userId, const QString &query)
{
    // Each run of letters or digits becomes a quoted, lower-cased prefix term, so "Cache, server!"
    // becomes "cache"* "server"*. FTS5 reads the space as AND, and the quoting keeps query
    // operators out. With no words at all, an empty array is returned without opening the
    // database.
    static const QRegularExpression word(QStringLiteral(R"([\p{L}\p{N}]+)"));
    QStringList parts;
    auto words = word.globalMatch(query);
    while (words.hasNext())
        parts << u'"' + words.next().captured(0).toLower() + QStringLiteral("\"*");
    if (parts.isEmpty())
        return "[]";
    auto db = m_pool.acquire();
    // Title matches weigh four times as much as matches in the formulation body.
    auto &match = db->prepare(
        "SELECT i.id, i.title, i.state, i.current_formulation, bm25(idea_text, 4.0, 1.0) AS rank "
        "FROM idea_text JOIN ideas i ON i.pk = idea_text.rowid "
        "WHERE idea_text MATCH ? AND idea_text.user_id = ? ORDER BY rank LIMIT 50");
    match.bind(1, parts.join(u' ')).bind(2, userId);
    JsonOut out;
    out.beginArray();
    while (match.step())
        out.beginObject()
            .key("id").value(match.utf8(0))
            .key("title").value(match.utf8(1))
            .key("state").value(match.utf8(2))
            .key("currentFormulation").value(match.utf8(3))
            .key("score").value(-match.real(4)) // bm25 ranks better matches lower
            .endObject();
    out.endArray();
    return out.take();
}

std::string Backend::patchIdea(const QString &userId, const QString &ideaId, const std::string &body)
{
    const JsonBody request(body);
    const std::optional<QString> title = request.optionalString("title");
    const std::optional<QString> state = request.optionalString("state");
    // At least one of the two fields is required; both may be sent.
    if (!title && !state)
        throw HttpFailure(400, "Send a \"title\" or a \"state\".");
    // A whitespace-only title is rejected. The state value is not checked here.
    if (title && title->trimmed().isEmpty())
        throw HttpFailure(400, "The title must not be empty.");
    auto db = m_pool.acquire();
    Transaction transaction(*db);
    auto &exists = db->prepare("SELECT 1 FROM ideas WHERE id = ? AND user_id = ?");
    exists.bind(1, ideaId).bind(2, userId);
    // Ownership is checked first, because the updates below filter by id alone.
    if (!exists.step())
        noSuchIdea();
    exists.reset();
    if (title)
        db->prepare("UPDATE ideas SET title = ?, updated_at = ? WHERE id = ?")
            .bind(1, *title).bind(2, now()).bind(3, ideaId).run();
    if (state)
        db->prepare("UPDATE ideas SET state = ?, updated_at = ? WHERE id = ?")
            .bind(1, *state).bind(2, now()).bind(3, ideaId).run();
    // The search text is rebuilt only when the title changes, since the state is not indexed.
    if (title)
        refreshSearchText(*db, ideaId);
    // The answer is built inside the transaction, so it shows the updates just made.
    std::string answer = ideaDetail(*db, userId, ideaId);
    transaction.commit();
    return answer;
}

std::string Backend::deleteIdea(const QString &userId, const QString &ideaId)
{
    auto db = m_pool.acquire();
    Transaction transaction(*db);
    auto &find = db->prepare("SELECT pk FROM ideas WHERE id = ? AND user_id = ?");
    find.bind(1, ideaId).bind(2, userId);
    if (!find.step())
        noSuchIdea();
    const qint64 pk = find.integer(0);
    find.reset();
    // The full-text row is keyed by the idea's pk and is removed here explicitly.
    db->prepare("DELETE FROM idea_text WHERE rowid = ?").bind(1, pk).run();
    // Formulations, loops and decisions go with it (ON DELETE CASCADE).
    db->prepare("DELETE FROM ideas WHERE pk = ?").bind(1, pk).run();
    transaction.commit();
    return R"({"ok":true})";
}

std::string Backend::patchLoop(const QString &userId, const QString &loopId, const std::string &body)
{
    const JsonBody request(body);
    const bool resolved = request.requiredBool("resolved");
    auto db = m_pool.acquire();
    Transaction transaction(*db);
    // The user_id filter makes another account's loop look missing. SQLite counts matched rows as
    // changed even when the value is already set, so setting the same value twice still answers
    // ok.
    db->prepare("UPDATE open_loops SET resolved = ? WHERE id = ? AND user_id = ?")
        .bind(1, resolved ? 1 : 0).bind(2, loopId).bind(3, userId).run();
    if (db->changes() == 0)
        throw HttpFailure(404, "No open loop with that id.");
    transaction.commit();
    return R"({"ok":true})";
}

void Backend::refreshSearchText(Connection &db, const QString &ideaId)
{
    auto &find = db.prepare("SELECT pk, user_id, title FROM ideas WHERE id = ?");
    find.bind(1, ideaId);
    // Does nothing when the idea is missing.
    if (!find.step())
        return;
    const qint64 pk = find.integer(0);
    const QString userId = find.text(1), title = find.text(2);
    find.reset();
    // The old full-text row is deleted and a new one inserted in its place.
    db.prepare("DELETE FROM idea_text WHERE rowid = ?").bind(1, pk).run();
    // The body holds each distinct formulation once, separated by newlines, so a formulation
    // repeated in the history does not weigh more. user_id is stored so that searches can filter
    // by account.
    db.prepare("INSERT INTO idea_text(rowid, title, body, user_id) VALUES(?, ?, "
               "(SELECT group_concat(f, char(10)) FROM "
               "(SELECT DISTINCT formulation AS f FROM formulations WHERE idea_id = ?)), ?)")
        .bind(1, pk).bind(2, title).bind(3, ideaId).bind(4, userId).run();
}

} // namespace corvel::server
