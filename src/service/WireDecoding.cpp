/*
 * Decodes service answers into the wire records. parseDocument first parses the top-level body and
 * turns any syntax failure into a precise message. decodeObject then reads the object through a
 * JsonReader rooted at the record's name, and each readRecord specialisation pulls its members in
 * order, nesting readers for sub-records and lists. The search answer is a top-level array read
 * with readList, and a Nothing answer only has to be a single JSON value. Each decoder returns
 * either a record or one message naming where decoding stopped.
 */
#include "WireDecoding.h"

#include "JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace corvel {

using L = QLatin1String;

// Braced initialisers are evaluated left to right, so the first missing or mistyped member in this
// order is the one reported.
template<>
IdeaSummary readRecord(JsonReader &r)
{
    return {r.string(L("id")), r.string(L("title")), r.string(L("state")),
            r.string(L("currentFormulation")), r.optionalString(L("latestSource"))};
}

template<>
RecentChange readRecord(JsonReader &r)
{
    return {r.string(L("ideaId")), r.string(L("ideaTitle")), r.string(L("formulation")),
            r.string(L("createdAt"))};
}

template<>
Decision readRecord(JsonReader &r)
{
    return {r.string(L("ideaId")), r.string(L("ideaTitle")), r.string(L("statement")),
            r.string(L("decidedAt"))};
}

template<>
OpenLoopEntry readRecord(JsonReader &r)
{
    // resolved must be present as a boolean, while both timestamps and the source may be absent or
    // null.
    return {r.string(L("ideaId")),    r.string(L("ideaTitle")),
            r.string(L("loopId")),    r.string(L("statement")),
            r.boolean(L("resolved")), r.optionalString(L("createdAt")),
            r.optionalString(L("latestSource"))};
}

template<>
RelatedIdea readRecord(JsonReader &r)
{
    return {r.string(L("id")), r.string(L("title"))};
}

template<>
ThinkingStateResponse readRecord(JsonReader &r)
{
    // Only topic may be absent; each of the six lists must be present as an array, even an empty
    // one.
    return {r.optionalString(L("topic")),
            r.list<IdeaSummary>(L("currentIdeas")),
            r.list<RecentChange>(L("recentChanges")),
            r.list<Decision>(L("decisions")),
            r.list<OpenLoopEntry>(L("openLoops")),
            r.list<RecentChange>(L("contradictions")),
            r.list<RelatedIdea>(L("relatedIdeas"))};
}

template<>
EvolutionStep readRecord(JsonReader &r)
{
    return {r.string(L("formulation")), r.string(L("createdAt"))};
}

template<>
OpenLoop readRecord(JsonReader &r)
{
    return {r.string(L("id")), r.string(L("statement")), r.string(L("createdAt")),
            r.boolean(L("resolved"))};
}

template<>
IdeaDecision readRecord(JsonReader &r)
{
    return {r.string(L("id")), r.string(L("statement")), r.string(L("decidedAt"))};
}

template<>
IdeaDetail readRecord(JsonReader &r)
{
    return {r.string(L("id")),
            r.string(L("title")),
            r.string(L("state")),
            r.string(L("currentFormulation")),
            r.list<EvolutionStep>(L("evolution")),
            r.list<OpenLoop>(L("openLoops")),
            r.list<IdeaDecision>(L("decisions")),
            r.stringList(L("relatedIdeaIds")),
            r.string(L("createdAt")),
            r.string(L("updatedAt"))};
}

template<>
ProvenanceStep readRecord(JsonReader &r)
{
    return {r.string(L("formulation")), r.string(L("createdAt")),
            r.optionalString(L("sourceText")), r.optionalString(L("sourceRole")),
            r.optionalString(L("source"))};
}

template<>
IdeaTrace readRecord(JsonReader &r)
{
    // The nested IdeaDetail gets its own reader whose path starts at "IdeaTrace.idea", so its
    // failures name that member.
    return {r.record<IdeaDetail>(L("idea")), r.list<ProvenanceStep>(L("provenance"))};
}

template<>
SearchResult readRecord(JsonReader &r)
{
    return {r.string(L("id")), r.string(L("title")), r.string(L("state")),
            r.string(L("currentFormulation")), r.number(L("score"))};
}

template<>
CreatedUser readRecord(JsonReader &r)
{
    return {r.string(L("userId")), r.string(L("token"))};
}

template<>
AccountStatus readRecord(JsonReader &r)
{
    return {r.optionalString(L("email"))};
}

template<>
ContinueResponse readRecord(JsonReader &r)
{
    return {r.string(L("text"))};
}

template<>
IngestResult readRecord(JsonReader &r)
{
    // Each count must be a whole JSON number: 3.0 is accepted and 3.5 is rejected.
    return {r.integer(L("newCanonicalEvents")), r.integer(L("newCognitiveEvents")),
            r.integer(L("rejectedExtractions")), r.integer(L("ideaCount"))};
}

template<>
OKResponse readRecord(JsonReader &r)
{
    return {r.optionalBoolean(L("ok"))};
}

template<>
APIErrorBody readRecord(JsonReader &r)
{
    return {r.optionalString(L("error"))};
}

namespace {

// Names the root frame of each path; only the nine object types decoded below have a name.
template<class T> constexpr const char *recordName = nullptr;
template<> constexpr const char *recordName<ThinkingStateResponse> = "ThinkingStateResponse";
template<> constexpr const char *recordName<IdeaTrace> = "IdeaTrace";
template<> constexpr const char *recordName<IdeaDetail> = "IdeaDetail";
template<> constexpr const char *recordName<CreatedUser> = "CreatedUser";
template<> constexpr const char *recordName<AccountStatus> = "AccountStatus";
template<> constexpr const char *recordName<ContinueResponse> = "ContinueResponse";
template<> constexpr const char *recordName<IngestResult> = "IngestResult";
template<> constexpr const char *recordName<OKResponse> = "OKResponse";
template<> constexpr const char *recordName<APIErrorBody> = "APIErrorBody";

// Parses any JSON value, scalars included (the document parser only takes objects and arrays).
std::optional<QJsonValue> parseValue(const QByteArray &json, QString &failure)
{
    QJsonParseError error{};
    // Wrapping the body in brackets lets a bare scalar parse: "true" becomes "[true]".
    const QJsonDocument doc = QJsonDocument::fromJson('[' + json + ']', &error);
    if (error.error != QJsonParseError::NoError) {
        // The offset counts the added bracket.
        failure = QStringLiteral("not valid JSON (%1 at offset %2)")
                      .arg(error.errorString())
                      .arg(qMax(0, error.offset - 1));
        return std::nullopt;
    }
    const QJsonArray wrapper = doc.array();
    // An empty or whitespace-only body becomes "[]", size 0; "1,2" becomes "[1,2]", size 2.
    if (wrapper.size() != 1) {
        failure = wrapper.isEmpty() ? QStringLiteral("empty body")
                                    : QStringLiteral("not valid JSON (more than one value)");
        return std::nullopt;
    }
    return wrapper.first();
}

QJsonDocument parseDocument(const QByteArray &json, const char *expected, QString &failure)
{
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error == QJsonParseError::NoError)
        return doc;
    // A failed parse is reclassified as a blank body, a valid scalar ("\"hi\"" gives "expected an
    // object, found a string"), or malformed text. Malformed text reports the first parser's error
    // and offset, replacing parseValue's own message.
    if (json.trimmed().isEmpty())
        failure = QStringLiteral("empty body");
    else if (auto value = parseValue(json, failure))
        failure = QStringLiteral("expected %1, found %2")
                      .arg(QLatin1String(expected), JsonReader::typeName(*value));
    else
        failure = QStringLiteral("not valid JSON (%1 at offset %2)")
                      .arg(error.errorString())
                      .arg(error.offset);
    return {};
}

template<class T>
Expected<T, QString> decodeObject(const QByteArray &json)
{
    // The root frame prints as the record name, e.g. "IdeaTrace".
    const JsonPath root{nullptr, QLatin1String(recordName<T>)};
    QString failure;
    const QJsonDocument doc = parseDocument(json, "an object", failure);
    // Parse failures get the root name prefixed here; reader failures already begin with their
    // full path and are returned unchanged.
    if (!failure.isEmpty())
        return root.text() + QStringLiteral(": ") + failure;
    // A top-level array parses without error, so it is rejected here.
    if (!doc.isObject())
        return root.text() + QStringLiteral(": expected an object, found an array");
    const QJsonObject object = doc.object();
    JsonReader reader(object, root, failure);
    T record = readRecord<T>(reader);
    if (!failure.isEmpty())
        return failure;
    return record;
}

} // namespace

// Gives each listed type a decodeDocument specialisation that forwards to decodeObject.
#define CORVEL_DECODE_OBJECT(T)                                                                    \
    template<>                                                                                     \
    Expected<T, QString> decodeDocument<T>(const QByteArray &json)                                 \
    {                                                                                              \
        return decodeObject<T>(json);                                                              \
    }
CORVEL_DECODE_OBJECT(ThinkingStateResponse)
CORVEL_DECODE_OBJECT(IdeaTrace)
CORVEL_DECODE_OBJECT(IdeaDetail)
CORVEL_DECODE_OBJECT(CreatedUser)
CORVEL_DECODE_OBJECT(AccountStatus)
CORVEL_DECODE_OBJECT(ContinueResponse)
CORVEL_DECODE_OBJECT(IngestResult)
CORVEL_DECODE_OBJECT(OKResponse)
CORVEL_DECODE_OBJECT(APIErrorBody)
#undef CORVEL_DECODE_OBJECT

template<>
Expected<QList<SearchResult>, QString> decodeDocument(const QByteArray &json)
{
    // Element failures print with this root, e.g. "[SearchResult][0].score: expected a number,
    // found a string".
    const JsonPath root{nullptr, QLatin1String("[SearchResult]")};
    QString failure;
    const QJsonDocument doc = parseDocument(json, "an array", failure);
    if (!failure.isEmpty())
        return root.text() + QStringLiteral(": ") + failure;
    if (!doc.isArray())
        return root.text() + QStringLiteral(": expected an array, found an object");
    // readList stops at the first element that is not an object or fails inside.
    QList<SearchResult> results = JsonReader::readList<SearchResult>(doc.array(), root, failure);
    if (!failure.isEmpty())
        return failure;
    return results;
}

template<>
Expected<Nothing, QString> decodeDocument(const QByteArray &json)
{
    QString failure;
    // Any single JSON value is accepted and discarded; an empty body fails as "Empty answer: empty
    // body".
    if (!parseValue(json, failure))
        return QStringLiteral("Empty answer: ") + failure;
    return Nothing{};
}

} // namespace corvel
