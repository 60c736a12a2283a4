/*
 * Tests AppState end to end against a FakeService. Each test registers canned replies per method
 * and path, drives AppState with QCoro::waitFor, then checks three things: the recorded request
 * lines, headers and bodies; the credential file and preferences; and AppState's own properties.
 * init resets user data and installs a fresh service before every test, so credentials, pins and
 * routes do not carry over between tests. pairedApp is the usual starting point: a saved
 * credential plus successful state and account routes. The tests cover construction, launch and
 * credential probing, refresh, sign-in and email claiming, idea edits, loops, search, paste, pins
 * and the pairing payload.
 */
#include "AppState.h"
#include "CredentialStore.h"
#include "FakeService.h"
#include "Preferences.h"
#include "StateFixtures.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

using namespace corvel;
using Reply = FakeService::Reply;
using Lines = QList<QByteArray>;

// A Qt Test class: each private slot is a test, and each slot ending in _data supplies rows that
// the same-named test reads with QFETCH. The service member is recreated in init, so any test can
// register routes without cleaning up afterwards.
class TestAppState : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;

    // A paired app whose service answers the state and account requests.
    std::unique_ptr<AppState> pairedApp(const QStringList &ideas = {"i1"})
    {
        // The credential must be saved before AppState is constructed, because construction reads
        // the file; the app therefore starts with userId user-1.
        CredentialStore::save("user-1", "token-1");
        // on registers a lasting reply for a route. A later on for the same route replaces it, and
        // once answers a single request before the lasting reply applies again.
        service->on("GET", "/v1/thinking-state", Reply::json(200, fixtures::state(ideas)));
        service->on("GET", "/v1/account", Reply::json(200, R"({"email":"me@example.com"})"));
        // Nothing is sent yet: requests start only when a test calls bootstrap, refresh or another
        // operation.
        return std::make_unique<AppState>();
    }

private slots:
    void init()
    {
        // Starting from empty user data is what lets tests such as firstLaunchCreatesOneAccount
        // expect no stored credential and no onboarding flag.
        fixtures::resetUserData();
        service = std::make_unique<FakeService>();
        // AppState reads its API base URL from this setup, which the construction test checks
        // against service->baseUrl().
        fixtures::useService(*service);
    }

    // --- Construction ---

    void constructionReadsFileAndPreferencesAndSendsNothing()
    {
        CredentialStore::save("stored-user", "t");
        // The duplicate id is written on purpose: pinnedIds is a set, so the list a, a, b reads
        // back as two entries.
        Preferences::write(Preferences::pinnedIds, QStringList{"a", "a", "b"});
        Preferences::write(Preferences::onboardingDismissed, true);
        AppState app;
        QCOMPARE(app.userId(), QStringLiteral("stored-user"));
        QCOMPARE(app.apiBaseUrl(), service->baseUrl());
        QCOMPARE(app.pinnedIds(), (QSet<QString>{"a", "b"}));
        QVERIFY(app.onboardingDismissed());
        // State, error and loading all start empty; nothing is fetched until bootstrap is called.
        QVERIFY(!app.thinkingState() && !app.errorMessage() && !app.isLoading());
        // The short wait gives any stray request time to reach the service before the count is
        // checked.
        QTest::qWait(20);
        QCOMPARE(service->requests().size(), 0);
    }

    void pinsThatAreNotAListStartEmpty()
    {
        // A stored value that is not a list (here an int) yields an empty pin set rather than an
        // error.
        Preferences::write(Preferences::pinnedIds, 42);
        QCOMPARE(AppState().pinnedIds(), QSet<QString>());
    }

    // --- Launch ---

    void firstLaunchCreatesOneAccount()
    {
        // With no stored credential, bootstrap first creates a user and then loads state and
        // account with the new credential.
        service->on("POST", "/v1/users", Reply::json(200, fixtures::user("new-user", "new-token")));
        service->on("GET", "/v1/thinking-state", Reply::json(200, fixtures::state({"i1"})));
        service->on("GET", "/v1/account", Reply::json(200, "{}"));
        AppState app;
        QVERIFY(!app.userId());
        QCoro::waitFor(app.bootstrap());

        QCOMPARE(service->requestLines(),
                 (Lines{"POST /v1/users", "GET /v1/thinking-state", "GET /v1/account"}));
        // Account creation goes out without an authorization header, because no credential exists
        // yet.
        QVERIFY(!service->requests().first().hasHeader("authorization"));
        QCOMPARE(app.userId(), QStringLiteral("new-user"));
        QCOMPARE(CredentialStore::load(), (Credential{"new-user", "new-token"}));
        // The credential file must be readable and writable by its owner only, meaning permission
        // bits 0600.
        struct stat info{};
        QCOMPARE(::stat(QFile::encodeName(CredentialStore::fileURL()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QCOMPARE(app.thinkingState()->currentIdeas.size(), 1);
        QVERIFY(app.account());
    }

    void validCredentialIsProbedThenRefreshed()
    {
        auto app = pairedApp({"i1", "i2"});
        QCoro::waitFor(app->bootstrap());
        // With a valid stored credential the expected traffic is exactly this: two state requests
        // and then two account requests, in this order.
        QCOMPARE(service->requestLines(), (Lines{"GET /v1/thinking-state", "GET /v1/thinking-state",
                                                 "GET /v1/account", "GET /v1/account"}));
        // The header puts "Bearer " before the user id and token joined by a colon, so user-1 and
        // token-1 give "Bearer user-1:token-1".
        QVERIFY2(service->requests().first().header("authorization") == "Bearer user-1:token-1",
                 "the probe carries the stored credential");
        QCOMPARE(app->userId(), QStringLiteral("user-1"));
        QCOMPARE(app->thinkingState()->currentIdeas.size(), 2);
        QCOMPARE(app->account()->email, QStringLiteral("me@example.com"));
    }

    void rejectedCredentialIsReplaced()
    {
        auto app = pairedApp();
        // once rejects only the first state request. The state request made after the new account
        // is created therefore gets the lasting 200 route from pairedApp.
        service->once("GET", "/v1/thinking-state", Reply::json(401, R"({"error":"unknown token"})"));
        service->on("POST", "/v1/users", Reply::json(200, fixtures::user("fresh", "fresh-token")));
        QCoro::waitFor(app->bootstrap());
        // A 401 probe replaces the stored credential with a newly created account before the
        // refresh, and the rejected probe is not followed by an account fetch.
        QCOMPARE(service->requestLines(), (Lines{"GET /v1/thinking-state", "POST /v1/users",
                                                 "GET /v1/thinking-state", "GET /v1/account"}));
        QCOMPARE(app->userId(), QStringLiteral("fresh"));
        QCOMPARE(CredentialStore::load()->userId, QStringLiteral("fresh"));
        QVERIFY(!app->errorMessage());
    }

    void failedProbeKeepsTheAccount_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        // Errors read "status: text". A body that is not JSON, such as <html>, has no error text
        // to use, so "Request failed" is shown instead.
        QTest::newRow("500") << false << "500: Request failed";
        // A connection failure becomes "Network error: " followed by the socket's description.
        QTest::newRow("no network") << true << "Network error: Connection refused";
    }

    void failedProbeKeepsTheAccount()
    {
        QFETCH(bool, refused);
        QFETCH(QString, message);
        auto app = pairedApp();
        // A 500 is not a rejection: unlike a 401, it leaves the credential file and userId in
        // place.
        service->on("GET", "/v1/thinking-state", Reply::json(500, "<html>"));
        if (refused)
            app->setApiBaseUrl(fixtures::closedPortBaseUrl());
        QCoro::waitFor(app->bootstrap());
        QCOMPARE(app->userId(), QStringLiteral("user-1"));
        QCOMPARE(app->errorMessage(), message);
        QVERIFY(!app->thinkingState());
        QCOMPARE(service->requests().size(), refused ? 0 : 1);
        QVERIFY(fixtures::credentialFileExists());
    }

    void rejectedCredentialAndFailedCreationLeaveNoAccount()
    {
        auto app = pairedApp();
        service->on("GET", "/v1/thinking-state", Reply::json(401, "{}"));
        // After the 401, account creation fails with 503, and the message takes its text from the
        // body's error field.
        service->on("POST", "/v1/users", Reply::json(503, R"({"error":"maintenance"})"));
        QCoro::waitFor(app->bootstrap());
        // The rejected credential file is removed even though no replacement could be created.
        QVERIFY(!fixtures::credentialFileExists());
        QCOMPARE(app->errorMessage(), QStringLiteral("503: maintenance"));
        QCOMPARE(app->userId(), QStringLiteral("user-1")); // as read at construction

        // With the file gone, refresh sends nothing even though userId still holds user-1. Whether
        // to send depends on the stored credential, not on the property.
        service->clearRequests();
        QCoro::waitFor(app->refresh());
        QCOMPARE(service->requests().size(), 0);
    }

    // --- Refresh ---

    void refreshWithoutCredentialDoesNothing()
    {
        AppState app;
        // Without a credential, refresh and refreshAccount return before toggling isLoading or
        // touching errorMessage, so neither spy records a signal.
        QSignalSpy loading(&app, &AppState::isLoadingChanged);
        QSignalSpy errors(&app, &AppState::errorMessageChanged);
        QCoro::waitFor(app.refresh());
        QCoro::waitFor(app.refreshAccount());
        QCOMPARE(service->requests().size(), 0);
        QCOMPARE(loading.size(), 0);
        QCOMPARE(errors.size(), 0);
    }

    void failedRefreshKeepsTheOldState()
    {
        auto app = pairedApp({"i1"});
        QCoro::waitFor(app->refresh());
        QCOMPARE(app->thinkingState()->currentIdeas.size(), 1);

        // Both refresh requests now fail, so this checks what a failing refresh keeps and what it
        // clears.
        service->on("GET", "/v1/thinking-state", Reply::json(500, R"({"error":"busy"})"));
        service->on("GET", "/v1/account", Reply::json(500, "{}"));
        QSignalSpy loading(app.get(), &AppState::isLoadingChanged);
        QCoro::waitFor(app->refresh());
        // A failed state fetch keeps the previous thinkingState instead of clearing it.
        QCOMPARE(app->thinkingState()->currentIdeas.size(), 1);
        QCOMPARE(app->errorMessage(), QStringLiteral("500: busy"));
        QVERIFY(!app->isLoading());
        QCOMPARE(loading.size(), 2); // true, then false
        QVERIFY(!app->account()); // a failed account fetch clears it, without a message

        // Only the state route is restored, while the account route still fails; a successful
        // state refresh clears the earlier error message.
        service->on("GET", "/v1/thinking-state", Reply::json(200, fixtures::state({"i1", "i2", "i3"})));
        QCoro::waitFor(app->refresh());
        QVERIFY(!app->errorMessage());
        QCOMPARE(app->thinkingState()->currentIdeas.size(), 3);
    }

    void settersNotifyOnlyOnChange()
    {
        AppState app;
        QSignalSpy query(&app, &AppState::searchQueryChanged);
        // Setting a, a, b emits two signals, because a repeated equal value is ignored.
        app.setSearchQuery("a");
        app.setSearchQuery("a");
        app.setSearchQuery("b");
        QCOMPARE(query.size(), 2);
        QSignalSpy selection(&app, &AppState::listSelectionChanged);
        // Moving from x to nullopt counts as a change, so x, x, nullopt also emits twice.
        app.setListSelection(QStringLiteral("x"));
        app.setListSelection(QStringLiteral("x"));
        app.setListSelection(std::nullopt);
        QCOMPARE(selection.size(), 2);
    }

    void onboardingDismissalSurvivesRelaunch()
    {
        {
            AppState app;
            QVERIFY(!app.onboardingDismissed());
            // The dismissal is written to preferences, so a new AppState created after this one is
            // destroyed reads it back.
            app.dismissOnboarding();
            QVERIFY(app.onboardingDismissed());
        }
        QVERIFY(AppState().onboardingDismissed());
    }

    // --- Accounts ---

    void codeOperationsReportFixedSentences_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<int>("status"); // 0: connection refused
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("sentence");

        // Every failure of an operation maps to a fixed sentence, whatever the status or body, so
        // server error text never reaches authError. For example, 422 with error "bad" still
        // yields the address sentence.
        const QString badAddress = "Couldn't send the code. Check the address.";
        const QString badCode = "That code is wrong or expired.";
        QTest::newRow("send sign-in code, refused address") << "sendSignInCode" << QByteArray("POST /v1/auth/start") << 422 << QByteArray(R"({"error":"bad"})") << false << badAddress;
        QTest::newRow("send sign-in code, network down") << "sendSignInCode" << QByteArray("POST /v1/auth/start") << 0 << QByteArray() << false << badAddress;
        // A 200 with {} succeeds and leaves authError empty, while a 200 with a body that is not
        // JSON counts as a failure.
        QTest::newRow("send sign-in code, {}") << "sendSignInCode" << QByteArray("POST /v1/auth/start") << 200 << QByteArray("{}") << true << "";
        QTest::newRow("send sign-in code, not JSON") << "sendSignInCode" << QByteArray("POST /v1/auth/start") << 200 << QByteArray("sent!") << false << badAddress;
        QTest::newRow("sign in, wrong code") << "signIn" << QByteArray("POST /v1/auth/verify") << 400 << QByteArray(R"({"error":"nope"})") << false << badCode;
        // Failures to send a claim code use a shorter sentence without the address hint, for both
        // server and network errors.
        QTest::newRow("send claim code, failure") << "sendClaimCode" << QByteArray("POST /v1/account/email") << 500 << QByteArray() << false << "Couldn't send the code.";
        QTest::newRow("send claim code, network down") << "sendClaimCode" << QByteArray("POST /v1/account/email") << 0 << QByteArray() << false << "Couldn't send the code.";
        // A 409 on claiming gets its own sentence; 400 and 410 both fall back to the wrong-code
        // sentence.
        QTest::newRow("claim, taken") << "claimEmail" << QByteArray("POST /v1/account/email/verify") << 409 << QByteArray(R"({"error":"taken"})") << false << "That email is already on another account. Sign in with it instead.";
        QTest::newRow("claim, 400") << "claimEmail" << QByteArray("POST /v1/account/email/verify") << 400 << QByteArray() << false << badCode;
        QTest::newRow("claim, 410") << "claimEmail" << QByteArray("POST /v1/account/email/verify") << 410 << QByteArray() << false << badCode;
    }

    void codeOperationsReportFixedSentences()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, route);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        QFETCH(QString, sentence);

        auto app = pairedApp();
        // route has the form "METHOD /path", so splitting on the space gives the method and the
        // path to register.
        const QList<QByteArray> parts = route.split(' ');
        service->on(parts[0], parts[1], Reply::json(status, body));
        if (status == 0)
            app->setApiBaseUrl(fixtures::closedPortBaseUrl());
        // A leftover authError is seeded first: successful rows expect it empty afterwards, which
        // shows each operation clears it.
        app->setAuthError(QStringLiteral("left over from the other flow"));
        QSignalSpy busy(app.get(), &AppState::authBusyChanged);

        bool result = false;
        if (operation == "sendSignInCode")
            result = QCoro::waitFor(app->sendSignInCode("me@example.com"));
        else if (operation == "signIn")
            result = QCoro::waitFor(app->signIn("me@example.com", "123456"));
        else if (operation == "sendClaimCode")
            result = QCoro::waitFor(app->sendClaimCode("me@example.com"));
        else
            result = QCoro::waitFor(app->claimEmail("me@example.com", "123456"));

        QCOMPARE(result, succeeds);
        // value_or turns an empty authError into an empty string, which matches the empty sentence
        // in the successful rows.
        QCOMPARE(app->authError().value_or(QString()), sentence);
        QVERIFY(!app->authBusy());
        // authBusy goes true and then false exactly once per operation, including when the
        // operation fails.
        QCOMPARE(busy.size(), 2);
        // None of these outcomes touch the stored credential, and they report through authError,
        // never through errorMessage.
        QCOMPARE(CredentialStore::load(), (Credential{"user-1", "token-1"}));
        QVERIFY(!app->errorMessage());
        // Headers can be checked only when the request reached the service. Sign-in requests go
        // without authorization, while both claim requests carry it.
        if (status != 0) {
            const bool credentialSent = service->requests().first().hasHeader("authorization");
            QCOMPARE(credentialSent, operation == "sendClaimCode" || operation == "claimEmail");
        }
    }

    void signInSwitchesAccounts()
    {
        auto app = pairedApp({"i1"});
        QCoro::waitFor(app->refresh());
        service->clearRequests();
        service->on("POST", "/v1/auth/verify", Reply::json(200, fixtures::user("other-user", "other-token")));
        // The new state route, with two ideas, lets the test see the refresh that follows sign-in
        // land with the switched account.
        service->on("GET", "/v1/thinking-state", Reply::json(200, fixtures::state({"x1", "x2"})));

        QVERIFY(QCoro::waitFor(app->signIn("me@example.com", "123456")));
        QCOMPARE(CredentialStore::load(), (Credential{"other-user", "other-token"}));
        QCOMPARE(app->userId(), QStringLiteral("other-user"));
        // The body must match byte for byte: keys in the order code then email, with no spaces.
        QCOMPARE(service->requests().first().body, QByteArray(R"({"code":"123456","email":"me@example.com"})"));
        QVERIFY(!service->requests().first().hasHeader("authorization"));
        // qWaitFor polls, in case the follow-up refresh is still running when signIn returns.
        QVERIFY(QTest::qWaitFor([&] { return app->thinkingState()->currentIdeas.size() == 2; }));
        QVERIFY2(service->requests().last().header("authorization") == "Bearer other-user:other-token",
                 "the refresh after sign-in uses the new credential");
    }

    void claimUpdatesTheAccountOnly()
    {
        auto app = pairedApp();
        service->on("POST", "/v1/account/email/verify", Reply::json(200, R"({"email":"new@example.com"})"));
        // A successful claim sets account from the response body and sends no further requests,
        // and the stored credential keeps the same user.
        QVERIFY(QCoro::waitFor(app->claimEmail("new@example.com", "111111")));
        QCOMPARE(app->account()->email, QStringLiteral("new@example.com"));
        QCOMPARE(service->requestLines(), Lines{"POST /v1/account/email/verify"});
        QCOMPARE(CredentialStore::load()->userId, QStringLiteral("user-1"));
    }

    void unpairForgetsTheAccountButKeepsPins()
    {
        auto app = pairedApp();
        QCoro::waitFor(app->refresh());
        // Pinning and opening i1 first gives unpair a selection, a trace and a pin to deal with.
        app->togglePin("i1");
        service->on("GET", "/v1/ideas/i1/trace", Reply::json(200, fixtures::trace("i1")));
        QCoro::waitFor(app->openIdea("i1"));

        // unpair deletes the credential file and clears the session state. Pins live in
        // preferences and survive, both in this instance and in a fresh AppState.
        app->unpair();
        QVERIFY(!fixtures::credentialFileExists());
        QVERIFY(!app->userId() && !app->thinkingState() && !app->selectedIdeaId() && !app->selectedTrace());
        QVERIFY(app->searchResults().isEmpty());
        QCOMPARE(app->pinnedIds(), QSet<QString>{"i1"});
        QCOMPARE(AppState().pinnedIds(), QSet<QString>{"i1"});

        service->clearRequests();
        // With no credential left, refresh sends nothing.
        QCoro::waitFor(app->refresh());
        QCOMPARE(service->requests().size(), 0);
    }

    // --- Ideas and loops ---

    void changesFetchWhatTheyChanged_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("changeLine");
        QTest::addColumn<QByteArray>("body");
        // The title is sent exactly as given, including its surrounding spaces.
        QTest::newRow("rename") << "rename" << QByteArray("PATCH /v1/ideas/i1") << QByteArray(R"({"title":"  New name "})");
        QTest::newRow("state") << "state" << QByteArray("PATCH /v1/ideas/i1") << QByteArray(R"({"state":"rejected"})");
    }

    void changesFetchWhatTheyChanged()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, changeLine);
        QFETCH(QByteArray, body);
        auto app = pairedApp();
        service->on("GET", "/v1/ideas/i1/trace", Reply::json(200, fixtures::trace("i1", "Old")));
        QCoro::waitFor(app->openIdea("i1"));
        service->clearRequests();

        // The lambda lets one test body run either the rename or the state change twice: once
        // failing and once succeeding.
        auto change = [&] {
            return operation == "rename" ? app->renameSelected("  New name ") : app->setSelectedState("rejected");
        };
        // A failing PATCH reports the error and skips the trace refetch, so the old title stays
        // shown.
        service->on("PATCH", "/v1/ideas/i1", Reply::json(500, R"({"error":"locked"})"));
        QCoro::waitFor(change());
        QCOMPARE(service->requestLines(), Lines{changeLine});
        QCOMPARE(app->errorMessage(), QStringLiteral("500: locked"));
        QCOMPARE(app->selectedTrace()->idea.title, QStringLiteral("Old"));

        service->clearRequests();
        // On success, the change is followed by exactly one refetch of the open idea's trace, and
        // the error message clears.
        service->on("PATCH", "/v1/ideas/i1", Reply::json(200, fixtures::json(fixtures::idea("i1", "New"))));
        service->on("GET", "/v1/ideas/i1/trace", Reply::json(200, fixtures::trace("i1", "New")));
        QCoro::waitFor(change());
        QCOMPARE(service->requestLines(), (Lines{changeLine, "GET /v1/ideas/i1/trace"}));
        QCOMPARE(service->requests().first().body, body);
        QCOMPARE(app->selectedTrace()->idea.title, QStringLiteral("New"));
        QVERIFY(!app->errorMessage());
    }

    void changesWithoutAnOpenIdeaDoNothing()
    {
        auto app = pairedApp();
        // With no idea open, rename, state change and delete all return without sending anything.
        QCoro::waitFor(app->renameSelected("x"));
        QCoro::waitFor(app->setSelectedState("dormant"));
        QCoro::waitFor(app->deleteSelected());
        QCOMPARE(service->requests().size(), 0);
    }

    void deleteClosesAndRefreshes()
    {
        auto app = pairedApp();
        service->on("GET", "/v1/ideas/i1/trace", Reply::json(200, fixtures::trace("i1")));
        QCoro::waitFor(app->openIdea("i1"));
        service->clearRequests();

        // A 204 with an empty body cannot be decoded, so it is reported as a decoding error and
        // the selection stays.
        service->on("DELETE", "/v1/ideas/i1", Reply::json(204, ""));
        QCoro::waitFor(app->deleteSelected());
        QVERIFY(app->errorMessage()->startsWith("Decoding error: "));
        QCOMPARE(app->selectedIdeaId(), QStringLiteral("i1"));

        service->clearRequests();
        // With a decodable body, delete clears the selection, trace and continueResult, then
        // refreshes state and account.
        service->on("DELETE", "/v1/ideas/i1", Reply::json(200, "{}"));
        QCoro::waitFor(app->deleteSelected());
        QCOMPARE(service->requestLines(), (Lines{"DELETE /v1/ideas/i1", "GET /v1/thinking-state", "GET /v1/account"}));
        QVERIFY(!app->selectedIdeaId() && !app->selectedTrace() && !app->continueResult());
    }

    void toggleLoopRefetchesTraceOrState()
    {
        auto app = pairedApp();
        // A body of null is accepted as success here, as the refresh that follows shows.
        service->on("PATCH", "/v1/open-loops/l1", Reply::json(200, "null"));
        // With no idea open, toggling a loop refreshes the whole state and account, and the body
        // carries the resolved flag.
        QCoro::waitFor(app->toggleLoop("l1", true));
        QCOMPARE(service->requestLines(), (Lines{"PATCH /v1/open-loops/l1", "GET /v1/thinking-state", "GET /v1/account"}));
        QCOMPARE(service->requests().first().body, QByteArray(R"({"resolved":true})"));

        service->on("GET", "/v1/ideas/i1/trace", Reply::json(200, fixtures::trace("i1")));
        QCoro::waitFor(app->openIdea("i1"));
        service->clearRequests();
        // With an idea open, the same toggle refetches only that idea's trace.
        QCoro::waitFor(app->toggleLoop("l1", false));
        QCOMPARE(service->requestLines(), (Lines{"PATCH /v1/open-loops/l1", "GET /v1/ideas/i1/trace"}));

        service->clearRequests();
        // A failed toggle refetches nothing and reports the status together with the server's
        // error text.
        service->on("PATCH", "/v1/open-loops/l1", Reply::json(404, R"({"error":"no such loop"})"));
        QCoro::waitFor(app->toggleLoop("l1", true));
        QCOMPARE(service->requestLines(), Lines{"PATCH /v1/open-loops/l1"});
        QCOMPARE(app->errorMessage(), QStringLiteral("404: no such loop"));
    }

    void failedOpenKeepsThePreviousTrace()
    {
        auto app = pairedApp();
        service->on("GET", "/v1/ideas/a/trace", Reply::json(200, fixtures::trace("a", "A")));
        service->on("GET", "/v1/ideas/b/trace", Reply::json(500, "{}"));
        QCoro::waitFor(app->openIdea("a"));
        // Opening b selects it at once, but its failed fetch leaves a's trace in place.
        // selectedIdeaId and selectedTrace can therefore point at different ideas.
        QCoro::waitFor(app->openIdea("b"));
        QCOMPARE(app->selectedIdeaId(), QStringLiteral("b"));
        QCOMPARE(app->selectedTrace()->idea.title, QStringLiteral("A"));
        QCOMPARE(app->errorMessage(), QStringLiteral("500: Request failed"));
    }

    void overlappingOpensKeepTheLastAnswer()
    {
        auto app = pairedApp();
        // The slow route is set up to answer after the fast one, which is the overlap this test
        // depends on.
        service->on("GET", "/v1/ideas/slow/trace", Reply::json(200, fixtures::trace("slow", "Slow"), 300));
        service->on("GET", "/v1/ideas/fast/trace", Reply::json(200, fixtures::trace("fast", "Fast")));
        // startOpenIdea launches without waiting, so the open of fast is started second and
        // finishes first.
        app->startOpenIdea("slow");
        QCoro::waitFor(app->openIdea("fast"));
        QCOMPARE(app->selectedTrace()->idea.title, QStringLiteral("Fast"));
        // When the slow reply arrives it still replaces the trace while fast stays selected: the
        // reply that arrives last sets the trace, not the request made last.
        QVERIFY(QTest::qWaitFor([&] { return app->selectedTrace()->idea.title == "Slow"; }));
        QCOMPARE(app->selectedIdeaId(), QStringLiteral("fast"));
    }

    void searchDecidesOnTrimmedTextButSendsItWhole_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("target"); // empty: nothing sent
        // Queries made only of spaces, tabs or no-break spaces send nothing and clear the results.
        QTest::newRow("spaces only") << "   " << QByteArray();
        QTest::newRow("tab and no-break space") << QString::fromUtf8("\t\u00a0") << QByteArray();
        // A lone line break is not treated as blank, so it is sent, percent-encoded as %0A.
        QTest::newRow("one line break") << "\n" << QByteArray("/v1/ideas?q=%0A");
        // Sent text keeps its surrounding spaces, each encoded as %20.
        QTest::newRow("spaces kept") << "  idea " << QByteArray("/v1/ideas?q=%20%20idea%20");
    }

    void searchDecidesOnTrimmedTextButSendsItWhole()
    {
        QFETCH(QString, query);
        QFETCH(QByteArray, target);
        auto app = pairedApp();
        service->on("GET", "/v1/ideas", Reply::json(200, R"([{"id":"r","title":"R","state":"dormant","currentFormulation":"f","score":1}])"));
        // A result is seeded first so that the blank-query rows can show the results being
        // cleared.
        app->setSearchQuery("seed");
        QCoro::waitFor(app->search());
        QCOMPARE(app->searchResults().size(), 1);
        service->clearRequests();

        app->setSearchQuery(query);
        QCoro::waitFor(app->search());
        if (target.isEmpty()) {
            QCOMPARE(service->requests().size(), 0);
            QVERIFY(app->searchResults().isEmpty());
        } else {
            QCOMPARE(service->requests().first().target, target);
            QCOMPARE(app->searchResults().size(), 1);
        }
    }

    void failedSearchKeepsResults()
    {
        auto app = pairedApp();
        service->on("GET", "/v1/ideas", Reply::json(200, R"([{"id":"r","title":"R","state":"dormant","currentFormulation":"f","score":1}])"));
        app->setSearchQuery("idea");
        QCoro::waitFor(app->search());
        // A failed search keeps the previous results and reports the error.
        service->on("GET", "/v1/ideas", Reply::json(502, ""));
        QCoro::waitFor(app->search());
        QCOMPARE(app->searchResults().size(), 1);
        QCOMPARE(app->errorMessage(), QStringLiteral("502: Request failed"));

        // Once the stored credential is cleared, search sends nothing.
        CredentialStore::clear();
        service->clearRequests();
        QCoro::waitFor(app->search());
        QCOMPARE(service->requests().size(), 0);
    }

    void pasteReportsCapturedIdeas_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("status");
        // The status counts newCognitiveEvents and uses the singular only for exactly one, so zero
        // takes the plural.
        QTest::newRow("one") << 1 << "Captured 1 idea.";
        QTest::newRow("none") << 0 << "Captured 0 ideas.";
        QTest::newRow("twelve") << 12 << "Captured 12 ideas.";
    }

    void pasteReportsCapturedIdeas()
    {
        QFETCH(int, count);
        QFETCH(QString, status);
        auto app = pairedApp();
        // arg fills newCognitiveEvents with the row's count. The other counts in the reply stay
        // fixed, and the expected sentence never includes them.
        service->on("POST", "/v1/paste", Reply::json(200, QStringLiteral(R"({"newCanonicalEvents":3,"newCognitiveEvents":%1,"rejectedExtractions":0,"ideaCount":5})").arg(count).toUtf8()));
        bool pastingDuringRefresh = false;
        // This records isPasting at the moment the follow-up state request arrives, which shows
        // isPasting stays true through that refresh.
        connect(service.get(), &FakeService::requestReceived, this, [&] {
            if (service->requests().last().target == "/v1/thinking-state")
                pastingDuringRefresh = app->isPasting();
        });

        QVERIFY(QCoro::waitFor(app->submitPaste("\n  You said: hello\n")));
        QCOMPARE(service->requestLines(), (Lines{"POST /v1/paste", "GET /v1/thinking-state", "GET /v1/account"}));
        // Surrounding whitespace and line breaks are trimmed off before the text is sent.
        QCOMPARE(service->requests().first().body, QByteArray(R"({"text":"You said: hello"})"));
        QCOMPARE(app->pasteStatus(), status);
        QVERIFY(pastingDuringRefresh);
        QVERIFY(!app->isPasting());
    }

    void pasteThatCannotBeSentChangesNothing()
    {
        auto app = pairedApp();
        app->setPasteStatus(QStringLiteral("earlier"));
        // Text made only of whitespace returns false, sends nothing and leaves the earlier
        // pasteStatus untouched.
        QVERIFY(!QCoro::waitFor(app->submitPaste(" \n\t\r\n ")));
        QCOMPARE(service->requests().size(), 0);
        QCOMPARE(app->pasteStatus(), QStringLiteral("earlier"));

        // A failed send returns false, clears pasteStatus, reports the error and ends with
        // isPasting false.
        service->on("POST", "/v1/paste", Reply::json(413, R"({"error":"too long"})"));
        QVERIFY(!QCoro::waitFor(app->submitPaste("text")));
        QCOMPARE(app->errorMessage(), QStringLiteral("413: too long"));
        QVERIFY(!app->pasteStatus());
        QVERIFY(!app->isPasting());
    }

    void pinsToggleAndPersist()
    {
        {
            AppState app;
            // Toggling a three times leaves it pinned. Each toggle writes preferences, so a
            // relaunch sees a and b, and unpinning b in the relaunched app also persists.
            app.togglePin("a");
            app.togglePin("b");
            app.togglePin("a");
            app.togglePin("a");
            QCOMPARE(app.pinnedIds(), (QSet<QString>{"a", "b"}));
        }
        AppState relaunched;
        QCOMPARE(relaunched.pinnedIds(), (QSet<QString>{"a", "b"}));
        relaunched.togglePin("b");
        QCOMPARE(AppState().pinnedIds(), QSet<QString>{"a"});
    }

    void answersAfterTheStateIsGoneAreIgnored()
    {
        auto app = pairedApp();
        // The spy watches the shared network session, because the app is destroyed before its
        // reply arrives.
        QSignalSpy finished(APIClient::sharedSession(), &QNetworkAccessManager::finished);
        app->startRefresh();
        // The AppState is destroyed while its state request is in flight, and that answer must not
        // start the account request or anything else.
        app.reset();
        QVERIFY(finished.wait());
        // qWait(0) lets any queued follow-up run before the requests are checked.
        QTest::qWait(0);
        QCOMPARE(service->requestLines(), Lines{"GET /v1/thinking-state"}); // no follow-up
    }

    // --- Pairing payload ---

    void pairingPayloadFollowsTheFile()
    {
        // pairingPayload is static and reads the credential file on each call: it returns nothing
        // without a credential, and otherwise a JSON object with apiBaseUrl, token and userId.
        QCOMPARE(AppState::pairingPayload(), std::nullopt);
        CredentialStore::save("u/1", "tok");
        const QJsonObject payload = QJsonDocument::fromJson(*AppState::pairingPayload()).object();
        QCOMPARE(payload.keys(), (QStringList{"apiBaseUrl", "token", "userId"}));
        QCOMPARE(payload.value("userId").toString(), QStringLiteral("u/1"));
        QCOMPARE(payload.value("apiBaseUrl").toString(), service->baseUrl());
        // The payload is compact JSON on a single line, with no line breaks.
        QVERIFY(!AppState::pairingPayload()->contains('\n'));
        CredentialStore::clear();
        QCOMPARE(AppState::pairingPayload(), std::nullopt);
    }
};

CORVEL_TEST_GUI_MAIN(TestAppState)
#include "tst_appstate.moc"
