/*
 * Tests APIClient against FakeService, a local HTTP endpoint that records every request and
 * answers with canned replies. A table-driven test runs each operation once and checks the request
 * line, the JSON body, the content type and whether an authorization header is sent. Further tests
 * cover how bodies decode, how the base URL and path are joined, invalid base URLs, how failing
 * statuses and undecodable bodies become error text, empty answers, query encoding, transfer
 * failures and a large state. Every operation is driven to completion with QCoro::waitFor, and
 * outcome reduces a result to its error text so rows can compare plain strings.
 */
#include "APIClient.h"
#include "FakeService.h"
#include "TestEnvironment.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include <functional>

using namespace corvel;

namespace {

// The smallest thinking state that decodes: all six lists must be present.
const QByteArray emptyState = R"({"currentIdeas":[],"recentChanges":[],"decisions":[],
    "openLoops":[],"contradictions":[],"relatedIdeas":[]})";
// An IdeaDetail carrying every member the decoder requires, reused as the answer for trace, rename
// and state changes.
const QByteArray detailJson = R"({"id":"a/b","title":"T","state":"dormant","currentFormulation":"F",
    "evolution":[],"openLoops":[],"decisions":[],"relatedIdeaIds":[],"createdAt":"c","updatedAt":"u"})";

// Row authorization checks expect these to travel as "Bearer user-1:secret-token", the user id and
// token joined by a colon.
const Credentials credentials{"user-1", "secret-token"};

// Runs one operation to the end and gives back its error text ("" on success).
template<class T>
QString outcome(QCoro::Task<APIResult<T>> task)
{
    const auto result = QCoro::waitFor(std::move(task));
    // Uses errorDescription, the same text an APIError gives in the failure tests below.
    return result ? QString() : result.error().errorDescription();
}

using Operation = std::function<QString(const QString &baseUrl)>;

} // namespace

// Needed so a std::function can be stored in a QTest data column.
Q_DECLARE_METATYPE(Operation)

class TestAPIClient : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the operation, the canned answer, the expected "METHOD path" line, the
    // expected JSON body (empty means none), and whether the call must carry credentials. Only the
    // static calls (authStart, authVerify, createUser) go without.
    void everyOperationSendsItsRequest_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("authorized");

        // Copied into each operation lambda by the [=] captures, so every row builds its client
        // against the fake service's URL at run time.
        auto client = [](const QString &base) { return APIClient(base, credentials); };
        QTest::newRow("authStart")
            << Operation([](const QString &b) { return outcome(APIClient::authStart(b, "a@b.c")); })
            << QByteArray("{}") << QByteArray("POST /v1/auth/start") << QByteArray(R"({"email":"a@b.c"})") << false;
        // The expected body lists code before email; the member order doesn't matter because
        // bodies are compared as JSON objects.
        QTest::newRow("authVerify")
            << Operation([](const QString &b) { return outcome(APIClient::authVerify(b, "a@b.c", "123456")); })
            << QByteArray(R"({"userId":"u","token":"t"})") << QByteArray("POST /v1/auth/verify")
            << QByteArray(R"({"code":"123456","email":"a@b.c"})") << false;
        // createUser sends no body at all, and the check below demands an exactly empty one.
        QTest::newRow("createUser")
            << Operation([](const QString &b) { return outcome(APIClient::createUser(b)); })
            << QByteArray(R"({"userId":"u","token":"t"})") << QByteArray("POST /v1/users") << QByteArray() << false;
        QTest::newRow("accountEmailStart")
            << Operation([=](const QString &b) { return outcome(client(b).accountEmailStart("a@b.c")); })
            << QByteArray("{}") << QByteArray("POST /v1/account/email") << QByteArray(R"({"email":"a@b.c"})") << true;
        QTest::newRow("accountEmailVerify")
            << Operation([=](const QString &b) { return outcome(client(b).accountEmailVerify("a@b.c", "1")); })
            << QByteArray(R"({"email":"a@b.c"})") << QByteArray("POST /v1/account/email/verify")
            << QByteArray(R"({"code":"1","email":"a@b.c"})") << true;
        QTest::newRow("fetchAccount")
            << Operation([=](const QString &b) { return outcome(client(b).fetchAccount()); })
            << QByteArray("{}") << QByteArray("GET /v1/account") << QByteArray() << true;
        QTest::newRow("fetchThinkingState")
            << Operation([=](const QString &b) { return outcome(client(b).fetchThinkingState()); })
            << emptyState << QByteArray("GET /v1/thinking-state") << QByteArray() << true;
        QTest::newRow("searchIdeas")
            << Operation([=](const QString &b) { return outcome(client(b).searchIdeas("idea")); })
            << QByteArray("[]") << QByteArray("GET /v1/ideas?q=idea") << QByteArray() << true;
        // The id goes into the path without its slash being escaped: "a/b" yields
        // /v1/ideas/a/b/trace.
        QTest::newRow("traceIdea with a slash in the id")
            << Operation([=](const QString &b) { return outcome(client(b).traceIdea("a/b")); })
            << QByteArray(R"({"idea":)" + detailJson + R"(,"provenance":[]})")
            << QByteArray("GET /v1/ideas/a/b/trace") << QByteArray() << true;
        QTest::newRow("renameIdea")
            << Operation([=](const QString &b) { return outcome(client(b).renameIdea("i1", "New")); })
            << detailJson << QByteArray("PATCH /v1/ideas/i1") << QByteArray(R"({"title":"New"})") << true;
        // renameIdea and setIdeaState hit the same PATCH path and differ only in their body
        // member.
        QTest::newRow("setIdeaState")
            << Operation([=](const QString &b) { return outcome(client(b).setIdeaState("i1", "rejected")); })
            << detailJson << QByteArray("PATCH /v1/ideas/i1") << QByteArray(R"({"state":"rejected"})") << true;
        // A literal null answer must count as success for a delete.
        QTest::newRow("deleteIdea")
            << Operation([=](const QString &b) { return outcome(client(b).deleteIdea("i1")); })
            << QByteArray("null") << QByteArray("DELETE /v1/ideas/i1") << QByteArray() << true;
        QTest::newRow("setOpenLoopResolved")
            << Operation([=](const QString &b) { return outcome(client(b).setOpenLoopResolved("l1", true)); })
            << QByteArray("{}") << QByteArray("PATCH /v1/open-loops/l1") << QByteArray(R"({"resolved":true})") << true;
        QTest::newRow("continueThinking")
            << Operation([=](const QString &b) { return outcome(client(b).continueThinking("Title")); })
            << QByteArray(R"({"text":"synthesis"})") << QByteArray("POST /v1/continue")
            << QByteArray(R"({"topic":"Title"})") << true;
        QTest::newRow("pasteConversation")
            << Operation([=](const QString &b) { return outcome(client(b).pasteConversation("You said: hi")); })
            << QByteArray(R"({"newCanonicalEvents":1,"newCognitiveEvents":1,"rejectedExtractions":0,"ideaCount":1})")
            << QByteArray("POST /v1/paste") << QByteArray(R"({"text":"You said: hi"})") << true;
    }

    void everyOperationSendsItsRequest()
    {
        QFETCH(Operation, operation);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, body);
        QFETCH(bool, authorized);

        FakeService service;
        const QList<QByteArray> parts = line.split(' ');
        // "PATCH /v1/ideas/i1" splits into the method and path the fake service matches on.
        service.on(parts[0], parts[1], FakeService::Reply::json(200, answer));

        QCOMPARE(operation(service.baseUrl()), QString());
        // Exactly one request was sent, and it had the expected line.
        QCOMPARE(service.requestLines(), QList<QByteArray>{line});
        const FakeService::Request &sent = service.requests().first();
        // Checked on every row, including those that send no body.
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
        if (body.isEmpty())
            QCOMPARE(sent.body, QByteArray());
        else
            QCOMPARE(QJsonDocument::fromJson(sent.body).object(), QJsonDocument::fromJson(body).object());
        // Compared without printing: the header holds the token.
        QVERIFY2(sent.header("authorization") == (authorized ? QByteArray("Bearer user-1:secret-token") : QByteArray()),
                 "authorization header differs from what the operation's credential calls for");
    }

    // Status 201 counts as success and the unknown member "extra" is ignored. Search results keep
    // the service's order: b comes first although a scores higher.
    void decodedRecordsArrive()
    {
        FakeService service;
        service.on("POST", "/v1/users", FakeService::Reply::json(201, R"({"userId":"u-9","token":"tk","extra":1})"));
        const auto created = QCoro::waitFor(APIClient::createUser(service.baseUrl()));
        QVERIFY(created);
        QCOMPARE(created->userId, QStringLiteral("u-9"));

        service.on("GET", "/v1/ideas", FakeService::Reply::json(200,
            R"([{"id":"b","title":"B","state":"established","currentFormulation":"f","score":0.5},
                {"id":"a","title":"A","state":"dormant","currentFormulation":"g","score":0.9}])"));
        const auto found = QCoro::waitFor(APIClient(service.baseUrl(), credentials).searchIdeas("x"));
        QVERIFY(found);
        QCOMPARE(found->size(), 2);
        QCOMPARE(found->at(0).id, QStringLiteral("b")); // the service's order, not by score
        QCOMPARE(found->at(1).score, 0.9);
    }

    // suffix is appended to the base URL, urlPath is the path QUrl holds, and target is the path
    // the fake service receives.
    void urlIsBasePlusPathVerbatim_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("urlPath");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("plain") << "" << "/v1/thinking-state" << QByteArray("/v1/thinking-state");
        // Qt writes the request line with normalised path segments.
        QTest::newRow("trailing slash keeps both") << "/" << "//v1/thinking-state" << QByteArray("/v1/thinking-state");
        QTest::newRow("path prefix") << "/api" << "/api/v1/thinking-state" << QByteArray("/api/v1/thinking-state");
    }

    void urlIsBasePlusPathVerbatim()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, urlPath);
        QFETCH(QByteArray, target);
        FakeService service;
        // The base and the path are joined as text, not resolved: base "…/api" gives
        // /api/v1/thinking-state, and a trailing slash gives a doubled one.
        QCOMPARE(APIClient::requestUrl(service.baseUrl() + suffix, "/v1/thinking-state")->path(), urlPath);
        service.on("GET", target, FakeService::Reply::json(200, emptyState));
        // A client built without credentials must send no authorization header, which the last
        // check confirms.
        QCOMPARE(outcome(APIClient(service.baseUrl() + suffix).fetchThinkingState()), QString());
        QCOMPARE(service.requests().first().target, target);
        QVERIFY(!service.requests().first().hasHeader("authorization"));
    }

    void invalidBaseUrlSendsNothing_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("broken IPv6 host") << "http://[::1";
        QTest::newRow("no scheme") << "just words";
    }

    // The URL is rejected before anything is sent. That failure is reported as an Http error with
    // status 0 and the joined URL in the text, for example "0: Invalid URL: just
    // words/v1/account".
    void invalidBaseUrlSendsNothing()
    {
        QFETCH(QString, base);
        FakeService service;
        const auto result = QCoro::waitFor(APIClient(base, credentials).fetchAccount());
        QVERIFY(!result);
        QCOMPARE(result.error().kind, APIError::Kind::Http);
        QCOMPARE(result.error().status, 0);
        QCOMPARE(result.error().errorDescription(), "0: Invalid URL: " + base + "/v1/account");
        QCOMPARE(service.requests().size(), 0);
    }

    // A failing status becomes "<status>: <text>" only when the body is a JSON object whose error
    // member is a string; every other body gives "Request failed". A 200 whose body doesn't decode
    // gives the decoder's path instead.
    void failedAnswersBecomeMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 with the service's text") << 401 << QByteArray(R"({"error":"Unknown token"})") << "401: Unknown token";
        QTest::newRow("401 without a body") << 401 << QByteArray() << "401: Request failed";
        QTest::newRow("500 HTML page") << 500 << QByteArray("<html><body>oops</body></html>") << "500: Request failed";
        QTest::newRow("500 error is a number") << 500 << QByteArray(R"({"error":3})") << "500: Request failed";
        QTest::newRow("404 without error member") << 404 << QByteArray(R"({"detail":"x"})") << "404: Request failed";
        QTest::newRow("200 that does not decode") << 200 << QByteArray(R"({"currentIdeas":[]})")
                                                  << "Decoding error: ThinkingStateResponse.recentChanges: missing";
    }

    void failedAnswersBecomeMessages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FakeService service;
        service.on("GET", "/v1/thinking-state", FakeService::Reply::json(status, body));
        const auto result = QCoro::waitFor(APIClient(service.baseUrl(), credentials).fetchThinkingState());
        QVERIFY(!result);
        QCOMPARE(result.error().errorDescription(), message);
        QCOMPARE(service.requests().size(), 1); // no retries
    }

    // deleteIdea decodes an empty answer. Zero bytes fail even with 204, while {} and null
    // succeed.
    void emptyAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("204 with no body") << 204 << QByteArray() << "Decoding error: Empty answer: empty body";
        QTest::newRow("200 {}") << 200 << QByteArray("{}") << "";
        QTest::newRow("200 null") << 200 << QByteArray("null") << "";
    }

    void emptyAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FakeService service;
        service.on("DELETE", "/v1/ideas/i1", FakeService::Reply::json(status, body));
        QCOMPARE(outcome(APIClient(service.baseUrl(), credentials).deleteIdea("i1")), message);
    }

    // ok:false is only checked for its type, so the call still succeeds; a body that isn't JSON at
    // all is a decoding error.
    void okFalseStillSucceeds()
    {
        FakeService service;
        service.on("POST", "/v1/auth/start", FakeService::Reply::json(200, R"({"ok":false})"));
        QCOMPARE(outcome(APIClient::authStart(service.baseUrl(), "a@b.c")), QString());
        service.on("POST", "/v1/auth/start", FakeService::Reply::json(200, "sent"));
        QVERIFY(outcome(APIClient::authStart(service.baseUrl(), "a@b.c")).startsWith("Decoding error: "));
    }

    // The query mixes separators, a fragment mark, a space, a non-ASCII letter and unreserved
    // characters. It must arrive as one percent-encoded q value: space as %20 not +, and é as its
    // UTF-8 bytes %C3%A9.
    void searchQueryIsOneEncodedValue()
    {
        FakeService service;
        service.on("GET", "/v1/ideas", FakeService::Reply::json(200, "[]"));
        const QString query = QStringLiteral("a&b=c # space é + / ? ~._-");
        QCOMPARE(outcome(APIClient(service.baseUrl(), credentials).searchIdeas(query)), QString());
        const QByteArray target = service.requests().first().target;
        QCOMPARE(target, QByteArray("/v1/ideas?q=a%26b%3Dc%20%23%20space%20%C3%A9%20%2B%20%2F%20%3F%20~._-"));
        // Parsing the received query back must give a single item equal to the original text,
        // proving & and = didn't split it.
        const QUrlQuery received(QString::fromUtf8(target.mid(target.indexOf('?') + 1)));
        QCOMPARE(received.queryItems(QUrl::FullyDecoded).size(), 1);
        QCOMPARE(received.queryItemValue("q", QUrl::FullyDecoded), query);
    }

    // Only the unreserved characters pass unchanged; a percent sign becomes %25, and a four-byte
    // character becomes four escapes.
    void encodeQueryValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved untouched") << "AZaz09-._~" << "AZaz09-._~";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("line break") << "\n" << "%0A";
        QTest::newRow("four-byte UTF-8") << QString::fromUtf8("😀") << "%F0%9F%98%80";
        QTest::newRow("percent itself") << "100%" << "100%25";
    }

    void encodeQueryValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(APIClient::encodeQueryValue(text), encoded);
    }

    void transferFailuresAreNetworkErrors()
    {
        QTcpServer closed;
        // Listening on port 0 and then closing frees a port that nothing listens on, so the
        // connection is refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString refusedBase = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        const auto refused = QCoro::waitFor(APIClient(refusedBase, credentials).fetchAccount());
        QVERIFY(!refused);
        QCOMPARE(refused.error().kind, APIError::Kind::Network);
        QCOMPARE(refused.error().errorDescription(), QStringLiteral("Network error: Connection refused"));

        FakeService service;
        service.on("GET", "/v1/account", FakeService::Reply::dropped());
        const auto dropped = QCoro::waitFor(APIClient(service.baseUrl(), credentials).fetchAccount());
        QVERIFY(!dropped);
        QCOMPARE(dropped.error().kind, APIError::Kind::Network);
        // Only the prefix is checked for the dropped reply, since the exact wording comes from
        // Qt's network layer.
        QVERIFY(dropped.error().errorDescription().startsWith("Network error: "));
    }

    // Builds a state of 20000 ideas, over 2 MiB of JSON, and checks that all of them decode in
    // order, through the last id.
    void largeStateDecodesOnAWorker()
    {
        QByteArray ideas = "[";
        for (int i = 0; i < 20000; ++i) {
            if (i)
                ideas += ',';
            ideas += QByteArray(R"({"id":"idea-N","title":"A title that is long enough to matter",)"
                                R"("state":"developing","latestSource":"claude","currentFormulation":)"
                                R"("Some formulation text that goes on for a while, like real ones do."})")
                         .replace("idea-N", "idea-" + QByteArray::number(i));
        }
        ideas += ']';
        QByteArray body = emptyState;
        // Splices the list into the empty state in place of its empty currentIdeas.
        body.replace("\"currentIdeas\":[]", "\"currentIdeas\":" + ideas);
        QVERIFY(body.size() > 2 * 1024 * 1024);

        FakeService service;
        service.on("GET", "/v1/thinking-state", FakeService::Reply::json(200, body));
        const auto state = QCoro::waitFor(APIClient(service.baseUrl(), credentials).fetchThinkingState());
        QVERIFY(state);
        QCOMPARE(state->currentIdeas.size(), 20000);
        QCOMPARE(state->currentIdeas.last().id, QStringLiteral("idea-19999"));
    }
};

CORVEL_TEST_MAIN(TestAPIClient)
#include "tst_apiclient.moc"
