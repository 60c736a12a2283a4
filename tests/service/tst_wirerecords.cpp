/*
 * Tests the wire decoders and request-body builders directly, without a network. decodeAs maps a
 * record name to decodeDocument for that type and returns the failure text. The table shows the
 * message format: the type name, then member names and list indexes down to the faulty value, then
 * the reason. It also shows which values count as absent, which numbers are integers, and what an
 * empty answer accepts. Further tests cover optional members, the identity keys of several record
 * types, and request bodies that must match Qt's compact JSON byte for byte.
 */
#include "RequestBodies.h"
#include "WireDecoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace corvel;

namespace {

// Decodes `json` as the named answer; "" on success, else the failure text.
QString decodeAs(const QByteArray &type, const QByteArray &json)
{
    // Here the error is already the failure text itself, not an APIError.
    auto failure = [](const auto &result) { return result ? QString() : result.error(); };
    if (type == "ThinkingStateResponse") return failure(decodeDocument<ThinkingStateResponse>(json));
    if (type == "IdeaTrace") return failure(decodeDocument<IdeaTrace>(json));
    if (type == "IdeaDetail") return failure(decodeDocument<IdeaDetail>(json));
    if (type == "SearchResults") return failure(decodeDocument<QList<SearchResult>>(json));
    if (type == "IngestResult") return failure(decodeDocument<IngestResult>(json));
    if (type == "CreatedUser") return failure(decodeDocument<CreatedUser>(json));
    if (type == "AccountStatus") return failure(decodeDocument<AccountStatus>(json));
    if (type == "OKResponse") return failure(decodeDocument<OKResponse>(json));
    if (type == "Empty") return failure(decodeDocument<Nothing>(json));
    // Aborts the whole run on a misspelled record name in a data row, rather than passing
    // silently.
    qFatal("unknown record %s", type.constData());
}

const QByteArray emptyState = R"({"currentIdeas":[],"recentChanges":[],"decisions":[],
    "openLoops":[],"contradictions":[],"relatedIdeas":[]})";

// Replaces one empty list member of the base state with value. The assert catches a member name
// that the base state doesn't contain.
QByteArray stateWith(const char *member, const QByteArray &value)
{
    QByteArray json = emptyState;
    const QByteArray key = QByteArray("\"") + member + "\":[]";
    Q_ASSERT(json.contains(key));
    return json.replace(key, QByteArray("\"") + member + "\":" + value);
}

// A current idea with only its four required members, so optionals such as latestSource are
// absent.
const QByteArray idea = R"({"id":"i1","title":"T","state":"developing","currentFormulation":"F"})";

// A complete IdeaDetail; extra is inserted just before the closing brace, so it must start with a
// comma.
QByteArray detail(const QByteArray &extra = {})
{
    return R"({"id":"i1","title":"T","state":"established","currentFormulation":"F",
      "evolution":[{"formulation":"a","createdAt":"2026-01-01T00:00:00Z"}],
      "openLoops":[{"id":"l1","statement":"why?","createdAt":"2026-01-02T00:00:00Z","resolved":false}],
      "decisions":[{"id":"d1","statement":"go","decidedAt":"2026-01-03T00:00:00Z"}],
      "relatedIdeaIds":["i2"],"createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-04T00:00:00Z")"
           + extra + "}";
}

} // namespace

class TestWireRecords : public QObject
{
    Q_OBJECT
private slots:
    void decodingRules_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failure");

        QTest::newRow("state with six empty lists") << QByteArray("ThinkingStateResponse") << emptyState << "";
        QTest::newRow("state missing contradictions")
            << QByteArray("ThinkingStateResponse")
            << QByteArray(R"({"currentIdeas":[],"recentChanges":[],"decisions":[],"openLoops":[],"relatedIdeas":[]})")
            << "ThinkingStateResponse.contradictions: missing";
        QTest::newRow("required list null")
            << QByteArray("ThinkingStateResponse") << stateWith("decisions", "null")
            << "ThinkingStateResponse.decisions: null where a value is required";
        // The first three copies decode; the fourth lacks state, so the path points at index 3.
        QTest::newRow("idea missing state deep in the list")
            << QByteArray("ThinkingStateResponse")
            << stateWith("currentIdeas", "[" + idea + "," + idea + "," + idea
                                             + R"(,{"id":"i4","title":"T","currentFormulation":"F"}])")
            << "ThinkingStateResponse.currentIdeas[3].state: missing";
        QTest::newRow("loop resolved as 1")
            << QByteArray("ThinkingStateResponse")
            << stateWith("openLoops", R"([{"ideaId":"i","ideaTitle":"t","loopId":"l","statement":"s","resolved":1}])")
            << "ThinkingStateResponse.openLoops[0].resolved: expected a boolean, found a number";
        // An optional that is null decodes as absent, while the next row shows that an optional of
        // the wrong type still fails.
        QTest::newRow("loop optional members null")
            << QByteArray("ThinkingStateResponse")
            << stateWith("openLoops", R"([{"ideaId":"i","ideaTitle":"t","loopId":"l","statement":"s","resolved":true,"createdAt":null,"latestSource":null}])")
            << "";
        QTest::newRow("optional of the wrong type")
            << QByteArray("ThinkingStateResponse")
            << stateWith("currentIdeas", R"([{"id":"i","title":"T","state":"s","currentFormulation":"F","latestSource":7}])")
            << "ThinkingStateResponse.currentIdeas[0].latestSource: expected a string, found a number";
        QTest::newRow("list element not an object")
            << QByteArray("ThinkingStateResponse") << stateWith("relatedIdeas", R"(["i1"])")
            << "ThinkingStateResponse.relatedIdeas[0]: expected an object, found a string";
        // Invalid JSON reports the parser's reason and offset.
        QTest::newRow("not JSON") << QByteArray("ThinkingStateResponse") << QByteArray("<html>")
                                  << "ThinkingStateResponse: not valid JSON (illegal value at offset 1)";
        QTest::newRow("array where an object is expected")
            << QByteArray("ThinkingStateResponse") << QByteArray("[]")
            << "ThinkingStateResponse: expected an object, found an array";
        QTest::newRow("scalar where an object is expected")
            << QByteArray("AccountStatus") << QByteArray("true")
            << "AccountStatus: expected an object, found a boolean";
        QTest::newRow("empty body for a record") << QByteArray("AccountStatus") << QByteArray("")
                                                 << "AccountStatus: empty body";

        // Members the record doesn't know are ignored.
        QTest::newRow("detail with an unknown member") << QByteArray("IdeaDetail")
                                                       << detail(R"(,"colour":"blue")") << "";
        QTest::newRow("related id not a string")
            << QByteArray("IdeaTrace")
            << QByteArray(R"({"idea":)" + detail().replace(R"(["i2"])", R"(["i2",5])") + R"(,"provenance":[]})")
            << "IdeaTrace.idea.relatedIdeaIds[1]: expected a string, found a number";
        QTest::newRow("trace missing provenance")
            << QByteArray("IdeaTrace") << QByteArray(R"({"idea":)" + detail() + "}")
            << "IdeaTrace.provenance: missing";

        QTest::newRow("search answer empty array") << QByteArray("SearchResults") << QByteArray("[]") << "";
        // A top-level list is named by its element type in brackets, and that name prefixes the
        // indexed paths below.
        QTest::newRow("search answer an object")
            << QByteArray("SearchResults") << QByteArray(R"({"results":[]})")
            << "[SearchResult]: expected an array, found an object";
        // A floating-point member accepts a whole number, but not a string holding one.
        QTest::newRow("search score an integer")
            << QByteArray("SearchResults")
            << QByteArray(R"([{"id":"a","title":"t","state":"s","currentFormulation":"f","score":2}])") << "";
        QTest::newRow("search score a string")
            << QByteArray("SearchResults")
            << QByteArray(R"([{"id":"a","title":"t","state":"s","currentFormulation":"f","score":"2"}])")
            << "[SearchResult][0].score: expected a number, found a string";

        // N is replaced per row to probe the integer rules on newCognitiveEvents.
        const QByteArray ingest = R"({"newCanonicalEvents":1,"newCognitiveEvents":N,"rejectedExtractions":0,"ideaCount":3})";
        QTest::newRow("int whole") << QByteArray("IngestResult") << QByteArray(ingest).replace("N", "12") << "";
        // The largest signed 64-bit value must still decode as an integer.
        QTest::newRow("int largest 64-bit") << QByteArray("IngestResult")
                                            << QByteArray(ingest).replace("N", "9223372036854775807") << "";
        QTest::newRow("int with a fraction")
            << QByteArray("IngestResult") << QByteArray(ingest).replace("N", "1.5")
            << "IngestResult.newCognitiveEvents: expected an integer, found a number";
        // 1e30 is whole but out of the 64-bit range, so it fails like the fraction above.
        QTest::newRow("int beyond 64 bits")
            << QByteArray("IngestResult") << QByteArray(ingest).replace("N", "1e30")
            << "IngestResult.newCognitiveEvents: expected an integer, found a number";
        QTest::newRow("int as a boolean")
            << QByteArray("IngestResult") << QByteArray(ingest).replace("N", "true")
            << "IngestResult.newCognitiveEvents: expected an integer, found a boolean";

        QTest::newRow("created user without token")
            << QByteArray("CreatedUser") << QByteArray(R"({"userId":"u"})") << "CreatedUser.token: missing";
        // An account without email decodes, so email is optional.
        QTest::newRow("account without email") << QByteArray("AccountStatus") << QByteArray("{}") << "";
        QTest::newRow("ok false") << QByteArray("OKResponse") << QByteArray(R"({"ok":false})") << "";
        QTest::newRow("ok as a string") << QByteArray("OKResponse") << QByteArray(R"({"ok":"yes"})")
                                        << "OKResponse.ok: expected a boolean, found a string";

        // An empty answer accepts any single JSON value, including a bare number with surrounding
        // spaces.
        QTest::newRow("empty answer {}") << QByteArray("Empty") << QByteArray("{}") << "";
        QTest::newRow("empty answer null") << QByteArray("Empty") << QByteArray("null") << "";
        QTest::newRow("empty answer number") << QByteArray("Empty") << QByteArray(" 42 ") << "";
        QTest::newRow("empty answer zero bytes") << QByteArray("Empty") << QByteArray("")
                                                 << "Empty answer: empty body";
        QTest::newRow("empty answer two values") << QByteArray("Empty") << QByteArray("1, 2")
                                                 << "Empty answer: not valid JSON (more than one value)";
        // Placed between brackets, this text would read as a two-element array, yet it must be
        // rejected as trailing garbage.
        QTest::newRow("empty answer bracket trick") << QByteArray("Empty") << QByteArray("1],[2")
                                                    << "Empty answer: not valid JSON (garbage at the end of the document at offset 2)";
    }

    void decodingRules()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, json);
        QFETCH(QString, failure);
        QCOMPARE(decodeAs(type, json), failure);
    }

    void absentOptionalsAndValues()
    {
        // A missing topic and a missing latestSource both decode as nullopt.
        const auto missing = decodeDocument<ThinkingStateResponse>(
            stateWith("currentIdeas", "[" + idea + "]"));
        QVERIFY(missing);
        QCOMPARE(missing->topic, std::nullopt);
        QCOMPARE(missing->currentIdeas.first().latestSource, std::nullopt);

        QByteArray withNull = emptyState;
        // The state has only one opening brace, so this adds topic:null as its first member.
        withNull.replace("{", R"({"topic":null,)");
        const auto nulled = decodeDocument<ThinkingStateResponse>(withNull);
        QVERIFY(nulled);
        QCOMPARE(nulled->topic, std::nullopt);

        const auto trace = decodeDocument<IdeaTrace>(
            R"({"idea":)" + detail()
            + R"(,"provenance":[{"formulation":"a","createdAt":"c","source":"claude","sourceText":null}]})");
        // Prints the decoder's message if the trace fails to decode.
        QVERIFY2(trace, qPrintable(trace ? QString() : trace.error()));
        QCOMPARE(trace->idea.state, QStringLiteral("established"));
        QCOMPARE(trace->idea.openLoops.first(),
                 (OpenLoop{"l1", "why?", "2026-01-02T00:00:00Z", false}));
        QCOMPARE(trace->idea.relatedIdeaIds, QStringList{"i2"});
        QCOMPARE(trace->provenance.first().source, QStringLiteral("claude"));
        QCOMPARE(trace->provenance.first().sourceText, std::nullopt);
    }

    void identityKeys()
    {
        const EvolutionStep a{"same words", "2026-01-01T00:00:00Z"};
        const EvolutionStep b{"same words", "2026-01-01T00:00:00Z"};
        // Two steps with the same values share a key.
        QCOMPARE(a.identityKey(), b.identityKey());
        // The key joins the first and fourth values: "i1" + "2026" gives "i12026"; for the loop
        // entry, only its loop id is used.
        QCOMPARE((RecentChange{"i1", "t", "f", "2026"}).identityKey(), QStringLiteral("i12026"));
        QCOMPARE((Decision{"i1", "t", "s", "d"}).identityKey(), QStringLiteral("i1d"));
        QCOMPARE((OpenLoopEntry{"i1", "t", "l9", "s", false, {}, {}}).identityKey(), QStringLiteral("l9"));
    }

    void requestBodiesHaveExactlyTheirMembers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("email") << RequestBodies::email("a@b.c") << QByteArray(R"({"email":"a@b.c"})");
        QTest::newRow("code") << RequestBodies::emailCode("a@b.c", "012345")
                              << QByteArray(R"({"code":"012345","email":"a@b.c"})");
        // The quotes and the newline must come out escaped inside the JSON string.
        QTest::newRow("title with quotes") << RequestBodies::title("say \"hi\"\n")
                                           << QByteArray("{\"title\":\"say \\\"hi\\\"\\n\"}");
        QTest::newRow("state") << RequestBodies::state("dormant") << QByteArray(R"({"state":"dormant"})");
        QTest::newRow("resolved") << RequestBodies::resolved(false) << QByteArray(R"({"resolved":false})");
        QTest::newRow("topic") << RequestBodies::topic("é") << QByteArray(R"({"topic":"é"})");
        QTest::newRow("text") << RequestBodies::text("x") << QByteArray(R"({"text":"x"})");
    }

    void requestBodiesHaveExactlyTheirMembers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        // The first check requires exactly the expected members and values. The second requires
        // the body to equal its own compact re-serialization, so it has no extra spaces and its
        // keys are in the order Qt writes them.
        QCOMPARE(QJsonDocument::fromJson(body).object(), QJsonDocument::fromJson(expected).object());
        QCOMPARE(body, QJsonDocument::fromJson(body).toJson(QJsonDocument::Compact));
    }
};

// Uses QTest's plain main without a GUI application, since nothing here goes over the network.
QTEST_GUILESS_MAIN(TestWireRecords)
#include "tst_wirerecords.moc"
