/*
 * Tests the service's HTTP API end to end, with a fresh ServiceHarness in each test. The areas
 * covered are anonymous accounts and token storage, credential checks on each account endpoint,
 * e-mail sign-in codes with expiry and retry limits, mail sent through a command, claiming an
 * address, the life of an idea, text round trips, related ideas, separation between accounts, and
 * refusal of bad requests without side effects. APIClient makes the well-formed calls, rawRequest
 * sends what APIClient never would, and sql reads the database file directly to check what the
 * service stored.
 */
#include "DatabaseQuery.h"
#include "ServiceClient.h"
#include "ServiceHarness.h"
#include "TestEnvironment.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace corvel;

namespace {

// One user statement, a question and a "Decision:" line over three turns. ideaLifecycle expects
// one idea, one open loop and one decision from it, plus three canonical events.
const QString conversation = QStringLiteral(
    "You said:\n"
    "The garden shed needs a green roof planted with sedum. Should the roof frame be steel or "
    "timber?\n"
    "ChatGPT said:\n"
    "Both work; timber is easier to build.\n"
    "You said:\n"
    "Decision: timber frame with a pond liner under the sedum.\n");

// Maps an error to its HTTP status, or to -1 when it is not an HTTP error, so a non-HTTP failure
// never equals an expected code.
int failureStatus(const APIError &error) { return error.kind == APIError::Kind::Http ? error.status : -1; }

using Call = std::function<std::optional<APIError>(const APIClient &)>;

// Runs a client call to completion and keeps only its error. This lets calls with different result
// types share the Call signature.
template<class T>
std::optional<APIError> errorOf(QCoro::Task<APIResult<T>> task)
{
    const auto result = await(std::move(task));
    return result ? std::nullopt : std::optional<APIError>(result.error());
}

} // namespace

// Registering Call as a metatype lets QTest data rows hold it.
Q_DECLARE_METATYPE(Call)

class TestServiceApi : public QObject
{
    Q_OBJECT
private slots:
    void anonymousAccountsStoreOnlyTokenHashes()
    {
        ServiceHarness service;
        const Credentials account = newAccount(service.baseUrl());
        // User ids must be 32 lowercase hex digits and tokens 64.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(account.userId).hasMatch());
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(account.token).hasMatch());
        const auto status = await(APIClient(service.baseUrl(), account).fetchAccount());
        QVERIFY2(status, qPrintable(status ? QString() : status.error().errorDescription()));
        // An anonymous account has no e-mail address.
        QVERIFY(!status->email);

        QFile database(service.databasePath());
        QVERIFY(database.open(QIODevice::ReadOnly));
        // The token's text must not appear anywhere in the file, even though exactly one token row
        // exists, so the service stores some other form of it.
        QVERIFY(!database.readAll().contains(account.token.toUtf8()));
        QCOMPARE(sql(service.databasePath(), "SELECT count(*) FROM tokens"), QStringList{"1"});
        // The database file must not be readable by other users.
        QVERIFY(QFileInfo(service.databasePath()).permissions()
                .testFlag(QFileDevice::ReadOther) == false);
    }

    void accountEndpointsRefuseAWrongCredential_data()
    {
        QTest::addColumn<Call>("call");
        QTest::newRow("account") << Call([](const APIClient &c) { return errorOf(c.fetchAccount()); });
        QTest::newRow("thinking state") << Call([](const APIClient &c) { return errorOf(c.fetchThinkingState()); });
        QTest::newRow("search") << Call([](const APIClient &c) { return errorOf(c.searchIdeas("roof")); });
        QTest::newRow("trace") << Call([](const APIClient &c) { return errorOf(c.traceIdea("x")); });
        QTest::newRow("rename") << Call([](const APIClient &c) { return errorOf(c.renameIdea("x", "T")); });
        QTest::newRow("state") << Call([](const APIClient &c) { return errorOf(c.setIdeaState("x", "dormant")); });
        QTest::newRow("delete") << Call([](const APIClient &c) { return errorOf(c.deleteIdea("x")); });
        QTest::newRow("loop") << Call([](const APIClient &c) { return errorOf(c.setOpenLoopResolved("x", true)); });
        QTest::newRow("continue") << Call([](const APIClient &c) { return errorOf(c.continueThinking("roof")); });
        QTest::newRow("paste") << Call([](const APIClient &c) { return errorOf(c.pasteConversation("text")); });
        QTest::newRow("claim start") << Call([](const APIClient &c) { return errorOf(c.accountEmailStart("a@b.co")); });
        QTest::newRow("claim verify") << Call([](const APIClient &c) { return errorOf(c.accountEmailVerify("a@b.co", "1")); });
    }
    void accountEndpointsRefuseAWrongCredential()
    {
        QFETCH(Call, call);
        ServiceHarness service;
        const Credentials account = newAccount(service.baseUrl());
        const Credentials other = newAccount(service.baseUrl());
        // Every one of these must get the same 401 status and the same message, whichever part of
        // the credential is wrong.
        const std::optional<Credentials> wrong[] = {
            std::nullopt,                                 // no header at all
            Credentials{account.userId, other.token},     // someone else's token
            Credentials{account.userId, account.token + "0"},
            Credentials{"no-such-user", account.token},
        };
        for (const auto &credentials : wrong) {
            const auto error = call(APIClient(service.baseUrl(), credentials));
            QVERIFY(error);
            QCOMPARE(failureStatus(*error), 401);
            QCOMPARE(error->message, QStringLiteral("Missing or invalid credential."));
        }
        // Headers APIClient never builds: another scheme, a user id with no colon or token, an
        // empty user id, and the bare scheme word.
        for (const QByteArray &header : {QByteArray("Basic abc"), QByteArray("Bearer ") + account.userId.toUtf8(),
                                        "Bearer :" + account.token.toUtf8(), QByteArray("Bearer")})
            QCOMPARE(rawRequest(service.baseUrl(), "GET", "/v1/account", {}, header).status, 401);
        // With the right credential the call must get past the check. Success or any error other
        // than 401 passes, since ids such as "x" don't exist.
        QVERIFY(!call(APIClient(service.baseUrl(), account)) || failureStatus(*call(APIClient(service.baseUrl(), account))) != 401);
    }

    void signInByCodeCreatesThenReusesTheAccount()
    {
        ServiceHarness service;
        // The service lower-cases the mixed-case address: the code is found under the lower-case
        // address, and the account reports it that way.
        const QString address = "Ada@Example.org";
        QVERIFY(await(APIClient::authStart(service.baseUrl(), address)));
        const QString code = service.lastCodeSentTo("ada@example.org");
        QCOMPARE(code.size(), 6);

        // Picks a wrong code that can never equal the real one.
        const auto wrong = await(APIClient::authVerify(service.baseUrl(), address,
                                                       code == "000000" ? "111111" : "000000"));
        QVERIFY(!wrong);
        QCOMPARE(wrong.error().status, 400);
        const auto first = await(APIClient::authVerify(service.baseUrl(), address, code));
        QVERIFY(first);
        const auto status = await(APIClient(service.baseUrl(), Credentials{first->userId, first->token}).fetchAccount());
        QCOMPARE(status->email, std::optional<QString>("ada@example.org"));

        // A code that was already used gives 410, not the 400 of a wrong code.
        const auto reused = await(APIClient::authVerify(service.baseUrl(), address, code));
        QVERIFY2(!reused, "a code works once");
        QCOMPARE(reused.error().status, 410);

        // Signing in again to the same address reaches the same user with a new token, and both
        // tokens keep working.
        QVERIFY(await(APIClient::authStart(service.baseUrl(), "ada@example.org")));
        const auto second = await(APIClient::authVerify(service.baseUrl(), "ada@example.org",
                                                        service.lastCodeSentTo("ada@example.org")));
        QVERIFY(second);
        QCOMPARE(second->userId, first->userId);
        QVERIFY(second->token != first->token);
        for (const auto &token : {first->token, second->token})
            QVERIFY(await(APIClient(service.baseUrl(), Credentials{first->userId, token}).fetchAccount()));
        QVERIFY(!QDir(service.outboxDir()).entryList({"*.eml"}).isEmpty());
        // Only the first outbox file in directory order is checked for being unreadable by others.
        QVERIFY(!QFileInfo(QDir(service.outboxDir()).entryInfoList({"*.eml"}).first().filePath())
                     .permissions().testFlag(QFileDevice::ReadOther));
    }

    void codesExpireAndDieAfterFiveWrongTries_data()
    {
        QTest::addColumn<qint64>("waitMs");
        QTest::addColumn<int>("wrongTries");
        QTest::addColumn<int>("expected");
        // The limit is ten minutes on the harness clock. This row stays 2000 ms under it, and the
        // next row goes 1 ms over.
        QTest::newRow("right code just inside ten minutes") << qint64(10 * 60 * 1000 - 2000) << 0 << 200;
        QTest::newRow("right code after ten minutes") << qint64(10 * 60 * 1000 + 1) << 0 << 410;
        // Four wrong tries leave the code usable. After the fifth, even the right code gets 410.
        QTest::newRow("four wrong tries, then the right code") << qint64(0) << 4 << 200;
        QTest::newRow("five wrong tries void it") << qint64(0) << 5 << 410;
    }
    void codesExpireAndDieAfterFiveWrongTries()
    {
        QFETCH(qint64, waitMs);
        QFETCH(int, wrongTries);
        QFETCH(int, expected);
        ServiceHarness service;
        QVERIFY(await(APIClient::authStart(service.baseUrl(), "bo@example.org")));
        const QString code = service.lastCodeSentTo("bo@example.org");
        // A wrong code that differs from the real one, whatever the real one is.
        const QString wrong = code == "999999" ? "999998" : "999999";
        for (int i = 0; i < wrongTries; ++i)
            QCOMPARE(await(APIClient::authVerify(service.baseUrl(), "bo@example.org", wrong)).error().status, 400);
        // Only the service clock moves; the test does not wait.
        service.advanceClock(waitMs);
        const auto result = await(APIClient::authVerify(service.baseUrl(), "bo@example.org", code));
        // Success maps to 200, so one column covers both outcomes.
        QCOMPARE(result ? 200 : result.error().status, expected);
    }

    void aNewCodeVoidsTheOlderOne()
    {
        ServiceHarness service;
        QVERIFY(await(APIClient::authStart(service.baseUrl(), "cy@example.org")));
        const QString older = service.lastCodeSentTo("cy@example.org");
        QVERIFY(await(APIClient::authStart(service.baseUrl(), "cy@example.org")));
        const QString newer = service.lastCodeSentTo("cy@example.org");
        // The two codes can match by chance, so the older one is checked to fail only when they
        // differ.
        if (older != newer)
            QVERIFY(!await(APIClient::authVerify(service.baseUrl(), "cy@example.org", older)));
        QVERIFY(await(APIClient::authVerify(service.baseUrl(), "cy@example.org", newer)));
    }

    void aMailCommandReceivesTheMessage()
    {
        QTemporaryDir sink;
        // The mail command uses shell redirection to write the message to a file in a separate
        // temporary folder.
        ServiceHarness service("cat > '" + sink.filePath("sent.eml") + "'");
        QVERIFY(await(APIClient::authStart(service.baseUrl(), "eve@example.org")));
        QFile sent(sink.filePath("sent.eml"));
        QVERIFY(sent.open(QIODevice::ReadOnly));
        const QString message = QString::fromUtf8(sent.readAll());
        QVERIFY(message.startsWith("To: eve@example.org\r\nSubject: Your Corvel code\r\n"));
        const QString code = QRegularExpression("code is (\\d{6})").match(message).captured(1);
        QCOMPARE(code.size(), 6);
        QVERIFY(await(APIClient::authVerify(service.baseUrl(), "eve@example.org", code)));
        // With a command set, no outbox folder is created.
        QVERIFY(!QDir(service.outboxDir()).exists());
    }

    void aFailingMailCommandIsAFailure()
    {
        // The command reads and discards the message, then exits with status 3. Any such failure
        // must turn into a 502 with a fixed message.
        ServiceHarness service("cat > /dev/null; exit 3");
        const auto sent = await(APIClient::authStart(service.baseUrl(), "fay@example.org"));
        QVERIFY(!sent);
        QCOMPARE(sent.error().status, 502);
        QCOMPARE(sent.error().message, QStringLiteral("Couldn't send the e-mail."));
    }

    void claimingAnAddress()
    {
        ServiceHarness service;
        const Credentials first = newAccount(service.baseUrl()), second = newAccount(service.baseUrl());
        const APIClient firstClient(service.baseUrl(), first), secondClient(service.baseUrl(), second);

        QVERIFY(await(firstClient.accountEmailStart("dee@example.org")));
        const auto claimed = await(firstClient.accountEmailVerify("dee@example.org",
                                                                  service.lastCodeSentTo("dee@example.org")));
        QVERIFY(claimed);
        QCOMPARE(claimed->email, std::optional<QString>("dee@example.org"));
        QCOMPARE(await(firstClient.fetchAccount())->email, std::optional<QString>("dee@example.org"));

        // The other account learns that the address is taken only with the right code.
        QVERIFY(await(secondClient.accountEmailStart("dee@example.org")));
        const QString code = service.lastCodeSentTo("dee@example.org");
        // A wrong code for an address that is already taken still gets the usual 400.
        const auto guessed = await(secondClient.accountEmailVerify("dee@example.org", code == "123456" ? "654321" : "123456"));
        QCOMPARE(guessed.error().status, 400);
        // Only the right code reveals 409, and the second account stays without an address.
        const auto taken = await(secondClient.accountEmailVerify("dee@example.org", code));
        QVERIFY(!taken);
        QVERIFY(taken.error().isHttpStatus(409));
        QVERIFY(!await(secondClient.fetchAccount())->email);

        // Signing in with the address now reaches the account that claimed it.
        QVERIFY(await(APIClient::authStart(service.baseUrl(), "dee@example.org")));
        const auto signedIn = await(APIClient::authVerify(service.baseUrl(), "dee@example.org",
                                                          service.lastCodeSentTo("dee@example.org")));
        QCOMPARE(signedIn->userId, first.userId);
    }

    void ideaLifecycle()
    {
        ServiceHarness service;
        const APIClient client(service.baseUrl(), newAccount(service.baseUrl()));
        const auto ingest = await(client.pasteConversation(conversation));
        QVERIFY(ingest);
        QCOMPARE(ingest->newCanonicalEvents, 3);
        QCOMPARE(ingest->newCognitiveEvents, 1);
        // One idea from the three turns: the question becomes its open loop and the "Decision:"
        // line becomes its decision.
        QCOMPARE(ingest->ideaCount, 1);

        const auto state = await(client.fetchThinkingState());
        QVERIFY(state);
        QCOMPARE(state->currentIdeas.size(), 1);
        const IdeaSummary idea = state->currentIdeas.first();
        QCOMPARE(idea.title, QStringLiteral("The garden shed needs a green roof planted with sedum"));
        QCOMPARE(idea.latestSource, std::optional<QString>("paste"));
        QCOMPARE(state->openLoops.size(), 1);
        QCOMPARE(state->openLoops.first().statement, QStringLiteral("Should the roof frame be steel or timber?"));
        QCOMPARE(state->decisions.size(), 1);
        // The stored decision text has lost its "Decision: " label.
        QCOMPARE(state->decisions.first().statement, QStringLiteral("timber frame with a pond liner under the sedum."));
        QCOMPARE(state->recentChanges.size(), 1);
        // With one idea, the state's topic is that idea's title.
        QCOMPARE(state->topic, std::optional<QString>(idea.title));

        const auto trace = await(client.traceIdea(idea.id));
        QVERIFY(trace);
        QCOMPARE(trace->provenance.size(), 1);
        QCOMPARE(trace->provenance.first().source, std::optional<QString>("paste"));
        QCOMPARE(trace->provenance.first().sourceRole, std::optional<QString>("user"));
        QVERIFY(trace->provenance.first().sourceText->contains("steel or timber?"));
        QCOMPARE(trace->idea.state, QStringLiteral("established")); // a decision settles it

        const auto renamed = await(client.renameIdea(idea.id, "Shed roof"));
        QCOMPARE(renamed->title, QStringLiteral("Shed roof"));
        // setIdeaState accepts any string, here free text with a non-ASCII character, and leaves
        // the title alone.
        const auto restated = await(client.setIdeaState(idea.id, "Something else entirely ✓"));
        QCOMPARE(restated->state, QStringLiteral("Something else entirely ✓"));
        QCOMPARE(restated->title, QStringLiteral("Shed roof"));

        const auto found = await(client.searchIdeas("shed"));
        QCOMPARE(found->size(), 1);
        QVERIFY(found->first().score > 0);
        QCOMPARE(await(client.searchIdeas("sedu"))->size(), 1); // prefixes match
        QCOMPARE(await(client.searchIdeas("bicycle"))->size(), 0);
        QCOMPARE(await(client.searchIdeas("\" OR * NEAR( & ?"))->size(), 0); // no query syntax gets in
        // An empty query returns an empty list, not an error.
        QCOMPARE(await(client.searchIdeas(""))->size(), 0);

        const QString loopId = state->openLoops.first().loopId;
        // Resolving and then unresolving a loop shows up both in the thinking state and in the
        // idea's trace.
        QVERIFY(await(client.setOpenLoopResolved(loopId, true)));
        QVERIFY(await(client.fetchThinkingState())->openLoops.first().resolved);
        QVERIFY(await(client.setOpenLoopResolved(loopId, false)));
        QVERIFY(!await(client.traceIdea(idea.id))->idea.openLoops.first().resolved);

        const auto synthesis = await(client.continueThinking("Shed roof"));
        QVERIFY(synthesis);
        // The synthesis opens with the new title and the free-text state, then quotes the original
        // wording, the open question and the decision.
        QVERIFY(synthesis->text.startsWith(QString::fromUtf8("\u201cShed roof\u201d is Something else entirely ✓.")));
        QVERIFY(synthesis->text.contains("The garden shed needs a green roof planted with sedum."));
        QVERIFY(synthesis->text.contains("Should the roof frame be steel or timber?"));
        QVERIFY(synthesis->text.contains("timber frame with a pond liner"));
        QCOMPARE(await(client.continueThinking("Shed roof"))->text, synthesis->text); // deterministic
        // A topic that matches no idea still gets an answer that names the topic.
        QVERIFY(await(client.continueThinking("quantum chess"))->text.contains("quantum chess"));

        QVERIFY(await(client.deleteIdea(idea.id)));
        // After deletion, the trace gives 404 and the thinking state is empty in every list.
        QCOMPARE(await(client.traceIdea(idea.id)).error().status, 404);
        const auto after = await(client.fetchThinkingState());
        QVERIFY(after->currentIdeas.isEmpty() && after->openLoops.isEmpty() && after->decisions.isEmpty()
                && after->recentChanges.isEmpty());
        // Each query returns one count, compared with the single row "0".
        for (const char *table : {"SELECT count(*) FROM formulations", "SELECT count(*) FROM open_loops",
                                  "SELECT count(*) FROM decisions", "SELECT count(*) FROM idea_text"})
            QCOMPARE(sql(service.databasePath(), table), QStringList{"0"});
    }

    void textTravelsUnchanged()
    {
        ServiceHarness service;
        const APIClient client(service.baseUrl(), newAccount(service.baseUrl()));
        QVERIFY(await(client.pasteConversation("The shed roof gets sedum.")));
        const QString id = await(client.fetchThinkingState())->currentIdeas.first().id;
        // Quotes, a backslash, control characters, non-ASCII letters, an emoji and a line
        // separator must come back unchanged from the rename, the thinking state and the trace.
        const QString title = QString::fromUtf8("Quote \" backslash \\ tab \t line\nbreak \x01 \x7f é ✓ 😀 \u2028 end");
        QCOMPARE(await(client.renameIdea(id, title))->title, title);
        QCOMPARE(await(client.fetchThinkingState())->currentIdeas.first().title, title);
        QCOMPARE(await(client.traceIdea(id))->idea.title, title);
    }

    void relatedIdeasShareTerms()
    {
        ServiceHarness service;
        const APIClient client(service.baseUrl(), newAccount(service.baseUrl()));
        QVERIFY(await(client.pasteConversation("Rainwater from the shed roof could feed the vegetable beds through a drip line.")));
        QVERIFY(await(client.pasteConversation("My sister's wedding speech should open with the canoe story.")));
        QVERIFY(await(client.pasteConversation("A rain barrel under the shed roof gutter stores water for dry weeks.")));
        const auto state = await(client.fetchThinkingState());
        QCOMPARE(state->currentIdeas.size(), 3);
        // The state is read as newest first: at(0) is the barrel idea, pasted last, and at(2) is
        // the rainwater idea, pasted first.
        const QString barrel = state->currentIdeas.at(0).id, rainwater = state->currentIdeas.at(2).id;
        // Only the rainwater idea is listed as related. It shares terms such as shed and roof with
        // the barrel idea, and the wedding idea shares none.
        QCOMPARE(state->relatedIdeas.size(), 1);
        QCOMPARE(state->relatedIdeas.first().id, rainwater);
        QCOMPARE(await(client.traceIdea(rainwater))->idea.relatedIdeaIds, QStringList{barrel});
        QVERIFY(await(client.traceIdea(state->currentIdeas.at(1).id))->idea.relatedIdeaIds.isEmpty());
    }

    void accountsSeeOnlyTheirOwnIdeas()
    {
        ServiceHarness service;
        const APIClient owner(service.baseUrl(), newAccount(service.baseUrl()));
        const APIClient stranger(service.baseUrl(), newAccount(service.baseUrl()));
        QVERIFY(await(owner.pasteConversation(conversation)));
        const auto state = await(owner.fetchThinkingState());
        const QString ideaId = state->currentIdeas.first().id, loopId = state->openLoops.first().loopId;

        QVERIFY(await(stranger.fetchThinkingState())->currentIdeas.isEmpty());
        QVERIFY(await(stranger.searchIdeas("shed"))->isEmpty());
        // Another account's ids get 404, the same as ids that don't exist, for trace, rename,
        // delete and loop changes.
        QCOMPARE(await(stranger.traceIdea(ideaId)).error().status, 404);
        QCOMPARE(await(stranger.renameIdea(ideaId, "Mine now")).error().status, 404);
        QCOMPARE(await(stranger.deleteIdea(ideaId)).error().status, 404);
        QCOMPARE(await(stranger.setOpenLoopResolved(loopId, true)).error().status, 404);
        // The stranger's paste of the same text makes its own idea, and the owner's state stays
        // exactly equal to before.
        QVERIFY(await(stranger.pasteConversation(conversation)));
        QCOMPARE(await(owner.fetchThinkingState())->currentIdeas.size(), 1);
        QVERIFY(*await(owner.fetchThinkingState()) == *state);
    }

    void badRequestsAreRefusedAndChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");

        // The run of 'a' characters alone is 1 MiB, so the JSON body is just over the limit.
        const QByteArray big = "{\"text\":\"" + QByteArray(1024 * 1024, 'a') + "\"}";
        QTest::newRow("malformed JSON") << QByteArray("POST") << "/v1/paste" << QByteArray("{\"text\": \"a") << 400 << "Malformed JSON";
        QTest::newRow("not an object") << QByteArray("POST") << "/v1/paste" << QByteArray("[\"text\"]") << 400 << "must be a JSON object";
        // An empty body counts as malformed JSON.
        QTest::newRow("empty body") << QByteArray("POST") << "/v1/paste" << QByteArray() << 400 << "Malformed JSON";
        QTest::newRow("missing text") << QByteArray("POST") << "/v1/paste" << QByteArray("{\"txt\":\"a\"}") << 400 << "Missing member \"text\"";
        QTest::newRow("text is a number") << QByteArray("POST") << "/v1/paste" << QByteArray("{\"text\":3}") << 400 << "\"text\" must be a string";
        QTest::newRow("empty paste") << QByteArray("POST") << "/v1/paste" << QByteArray("{\"text\":\"\"}") << 400 << "empty";
        QTest::newRow("whitespace paste") << QByteArray("POST") << "/v1/paste" << QByteArray("{\"text\":\" \\n\\t \"}") << 400 << "empty";
        QTest::newRow("body over 1 MB") << QByteArray("POST") << "/v1/paste" << big << 413 << "larger than 1 MB";
        // A null member counts as a missing one.
        QTest::newRow("topic null") << QByteArray("POST") << "/v1/continue" << QByteArray("{\"topic\":null}") << 400 << "Missing member \"topic\"";
        // Only JSON booleans are accepted for resolved, so a string or 1 is refused.
        QTest::newRow("resolved as a string") << QByteArray("PATCH") << "/v1/open-loops/LOOP" << QByteArray("{\"resolved\":\"yes\"}") << 400 << "true or false";
        QTest::newRow("resolved as 1") << QByteArray("PATCH") << "/v1/open-loops/LOOP" << QByteArray("{\"resolved\":1}") << 400 << "true or false";
        QTest::newRow("unknown loop") << QByteArray("PATCH") << "/v1/open-loops/nope" << QByteArray("{\"resolved\":true}") << 404 << "No open loop";
        QTest::newRow("rename to blank") << QByteArray("PATCH") << "/v1/ideas/IDEA" << QByteArray("{\"title\":\"  \"}") << 400 << "must not be empty";
        QTest::newRow("title not a string") << QByteArray("PATCH") << "/v1/ideas/IDEA" << QByteArray("{\"title\":[\"x\"]}") << 400 << "\"title\" must be a string";
        // A PATCH with neither title nor state is refused, and the message mentions title.
        QTest::newRow("patch without members") << QByteArray("PATCH") << "/v1/ideas/IDEA" << QByteArray("{\"colour\":\"red\"}") << 400 << "title";
        QTest::newRow("state is a number") << QByteArray("PATCH") << "/v1/ideas/IDEA" << QByteArray("{\"state\":1}") << 400 << "\"state\" must be a string";
        QTest::newRow("rename unknown idea") << QByteArray("PATCH") << "/v1/ideas/nope" << QByteArray("{\"title\":\"x\"}") << 404 << "No idea";
        QTest::newRow("trace unknown idea") << QByteArray("GET") << "/v1/ideas/nope/trace" << QByteArray() << 404 << "No idea";
        QTest::newRow("delete unknown idea") << QByteArray("DELETE") << "/v1/ideas/nope" << QByteArray() << 404 << "No idea";
        QTest::newRow("search without q") << QByteArray("GET") << "/v1/ideas" << QByteArray() << 400 << "\"q\"";
        QTest::newRow("unknown path") << QByteArray("GET") << "/v1/nothing-here" << QByteArray() << 404 << "Not found";
        // An address with CR LF and a further header in it is refused before any mail is written.
        QTest::newRow("e-mail with a header in it") << QByteArray("POST") << "/v1/account/email"
            << QByteArray("{\"email\":\"a@b.co\\r\\nBcc: all@b.co\"}") << 400 << "not an e-mail address";
        QTest::newRow("e-mail not an address") << QByteArray("POST") << "/v1/auth/start" << QByteArray("{\"email\":\"nobody\"}") << 400 << "not an e-mail address";
        QTest::newRow("verify without code") << QByteArray("POST") << "/v1/auth/verify" << QByteArray("{\"email\":\"a@b.co\"}") << 400 << "\"code\"";
        // A form-encoded body gets 415. This row's body also decides the content type chosen
        // below.
        QTest::newRow("form-encoded body") << QByteArray("POST") << "/v1/paste" << QByteArray("text=hello") << 415 << "content-type: application/json";
        // Verifying an address that was never sent a code gives 410.
        QTest::newRow("verify with no code sent") << QByteArray("POST") << "/v1/auth/verify" << QByteArray("{\"email\":\"a@b.co\",\"code\":\"123456\"}") << 410 << "No code";
    }
    void badRequestsAreRefusedAndChangeNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        ServiceHarness service;
        const Credentials account = newAccount(service.baseUrl());
        const APIClient client(service.baseUrl(), account);
        // The paste gives real ids to put in place of IDEA and LOOP, and data for the snapshot to
        // cover.
        QVERIFY(await(client.pasteConversation(conversation)));
        const auto before = rawRequest(service.baseUrl(), "GET", "/v1/thinking-state", {}, bearer(account));
        const auto state = await(client.fetchThinkingState());
        path.replace("IDEA", state->currentIdeas.first().id).replace("LOOP", state->openLoops.first().loopId);

        // Builds one string from the ideas, the loops' resolved flags and the row counts of
        // formulations, decisions, users and email_codes. Any change made by a refused request
        // alters it.
        const char *everything = "SELECT (SELECT group_concat(id || title || state || current_formulation, '|') FROM ideas)"
                                 " || (SELECT group_concat(resolved) FROM open_loops)"
                                 " || (SELECT count(*) FROM formulations) || (SELECT count(*) FROM decisions)"
                                 " || (SELECT count(*) FROM users) || (SELECT count(*) FROM email_codes)";
        const QStringList rowsBefore = sql(service.databasePath(), everything);
        // In SQLite a NULL operand makes the whole || result NULL, which reads here as an empty
        // string. This check therefore proves that ideas and open_loops had rows.
        QVERIFY(!rowsBefore.value(0).isEmpty());
        // Bodies starting with "text=" are sent form-encoded, and every other row is sent as JSON.
        const QByteArray type = body.startsWith("text=") ? "application/x-www-form-urlencoded" : "application/json";
        const RawAnswer answer = rawRequest(service.baseUrl(), method, path, body, bearer(account), type);
        QCOMPARE(answer.status, status);
        // The error member only has to contain the expected phrase. On failure, the first 200
        // bytes of the body are printed.
        QVERIFY2(answer.error().contains(error), answer.body.left(200).constData());
        QCOMPARE(sql(service.databasePath(), everything), rowsBefore);
        // The thinking state served over HTTP must be byte-identical before and after the request.
        QCOMPARE(rawRequest(service.baseUrl(), "GET", "/v1/thinking-state", {}, bearer(account)).body, before.body);
        // No refused request may leave mail in the outbox.
        QVERIFY(QDir(service.outboxDir()).entryList({"*.eml"}).isEmpty());
    }
};

CORVEL_TEST_MAIN(TestServiceApi)
#include "tst_service_api.moc"
