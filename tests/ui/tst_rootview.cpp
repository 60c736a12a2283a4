/*
 * Drives the QML card, settings and main-window views and their presenters against a FakeService
 * that answers HTTP routes with canned replies. The tests check visibility, shown text, clipboard
 * contents and the requests sent. init gives each test a cleared clock, wiped user data and a new
 * FakeService, so every test registers its own routes. pairedApp saves a credential and registers
 * the state and account routes before building AppState, so the app starts paired. QmlHarness
 * loads a named view bound to an AppState; the helpers find items by object name, and screenshots
 * go to ARTIFACT_DIR.
 */
#include "AppSignals.h"
#include "AppState.h"
#include "CredentialStore.h"
#include "EmailCodeFormModel.h"
#include "FakeService.h"
#include "MainWindowPresenter.h"
#include "PastePresenter.h"
#include "Preferences.h"
#include "QmlHarness.h"
#include "RootPresenter.h"
#include "SettingsPresenter.h"
#include "StateFixtures.h"
#include "TestEnvironment.h"
#include "ThemeText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

// Imports the statically linked QML plugin so QmlHarness can resolve the views' types.
Q_IMPORT_QML_PLUGIN(CorvelPlugin)

using namespace corvel;
using Reply = FakeService::Reply;
using Lines = QList<QByteArray>;

class TestRootView : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;

    // The credential is saved before AppState is built so the new app starts paired; the default
    // gives one idea, i1, and {} gives none.
    std::unique_ptr<AppState> pairedApp(const QStringList &ideas = {"i1"})
    {
        CredentialStore::save("user-42", "secret-token-42");
        service->on("GET", "/v1/thinking-state", Reply::json(200, fixtures::state(ideas)));
        service->on("GET", "/v1/account", Reply::json(200, "{}"));
        return std::make_unique<AppState>();
    }

    // A missing item yields a marker naming it rather than an empty string, so a comparison fails
    // with the missing name instead of matching an expected empty text.
    static QString text(const QmlHarness &view, const char *name)
    {
        QQuickItem *item = view.find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    // A missing item counts as hidden.
    static bool visible(const QmlHarness &view, const char *name)
    {
        QQuickItem *item = view.find(name);
        return item && item->isVisible();
    }

    // The point is mapped to scene coordinates because QTest sends the click to the window; item
    // must be non-null.
    static void click(const QmlHarness &view, QQuickItem *item)
    {
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private slots:
    void initTestCase()
    {
        Clock::setTimeZone(QTimeZone::utc());
        QDir().mkpath(ARTIFACT_DIR);
    }

    // Clearing now lets Clock follow real time again after a test pins it.
    void init()
    {
        Clock::setNow(std::nullopt);
        fixtures::resetUserData();
        service = std::make_unique<FakeService>();
        fixtures::useService(*service);
    }

    void firstRunUntilTheCredentialAppears()
    {
        AppState app;
        QmlHarness view("RootView", &app, {420, 748});
        QVERIFY(view.ready);
        // A fresh handshake shows that Not paired wins over the status a recent handshake would
        // give.
        app.setLastExtensionHandshake(QDateTime::currentDateTime());
        QVERIFY(visible(view, "signInForm"));
        QVERIFY(!visible(view, "headerButtons"));
        QCOMPARE(text(view, "statusText"), QStringLiteral("Not paired"));
        QCOMPARE(text(view, "headerTitle"), QStringLiteral("Corvel"));
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/card-first-run.png"));

        // A failure message stays hidden while not paired.
        service->on("POST", "/v1/users", Reply::json(503, R"({"error":"down for maintenance"})"));
        // waitFor runs the event loop until the coroutine ends, so errorMessage is set before it
        // is read.
        QCoro::waitFor(app.pairNewAccount());
        QVERIFY(app.errorMessage());
        QVERIFY(!visible(view, "errorLine"));

        // The file alone switches the card to the list.
        CredentialStore::save("user-42", "secret-token-42");
        // Either the list or the empty state may appear, depending on whether ideas have loaded;
        // the earlier error now shows because the app is paired.
        QVERIFY(QTest::qWaitFor([&] { return visible(view, "recallList") || visible(view, "emptyState"); }));
        QVERIFY(visible(view, "headerButtons"));
        QVERIFY(visible(view, "errorLine"));
        // Removing the file alone brings back the sign-in form.
        CredentialStore::clear();
        QVERIFY(QTest::qWaitFor([&] { return visible(view, "signInForm"); }));
    }

    // With a handshake at T, now at T+10 s or T-5 s gives Capturing and T+301 s gives Updated just
    // now, so the recent window ends between 10 and 301 seconds.
    void footerStatusAndCount()
    {
        auto app = pairedApp({});
        RootPresenter presenter;
        presenter.setAppState(app.get());
        QCOMPARE(presenter.statusText(), QStringLiteral("Connected"));
        QCOMPARE(presenter.ideaCountText(), QString()); // before the first refresh

        const QDateTime handshake(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        app->setLastExtensionHandshake(handshake);
        Clock::setNow(handshake.addSecs(10));
        QCOMPARE(presenter.statusText(), QStringLiteral("Capturing"));
        Clock::setNow(handshake.addSecs(-5)); // a handshake in the future counts as recent
        QCOMPARE(presenter.statusText(), QStringLiteral("Capturing"));
        Clock::setNow(handshake.addSecs(301));
        QCOMPARE(presenter.statusText(), QStringLiteral("Updated just now"));

        // Each pass re-registers the state route and refreshes; 0 and 2 take the plural, 1 the
        // singular.
        for (const auto &[ideas, expected] : {std::pair{QStringList{}, "0 ideas"},
                                              std::pair{QStringList{"a"}, "1 idea"},
                                              std::pair{QStringList{"a", "b"}, "2 ideas"}}) {
            service->on("GET", "/v1/thinking-state", Reply::json(200, fixtures::state(ideas)));
            QCoro::waitFor(app->refresh());
            QCOMPARE(presenter.ideaCountText(), QString::fromLatin1(expected));
        }
    }

    // The first Escape only clears the selected idea; a second one, with nothing selected, emits
    // dismissPanel.
    void escapeClosesTheIdeaThenAsksToHide()
    {
        auto app = pairedApp({"i1", "i2"});
        QCoro::waitFor(app->refresh());
        QmlHarness view("RootView", app.get(), {420, 748});
        QVERIFY(view.ready);
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/card-list.png"));
        service->on("GET", "/v1/ideas/i1/trace", Reply::json(200, fixtures::trace("i1", "Idea i1")));
        QCoro::waitFor(app->openIdea("i1"));
        QVERIFY(QTest::qWaitFor([&] { return text(view, "headerTitle") == "Recent"; }));
        QVERIFY(visible(view, "backButton"));
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/card-detail.png"));

        QSignalSpy dismiss(&AppSignals::instance(), &AppSignals::dismissPanel);
        // Focus is forced before each key press so the root item's key handling receives Escape.
        view.root()->forceActiveFocus();
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QVERIFY(!app->selectedIdeaId());
        QCOMPARE(dismiss.size(), 0);
        view.root()->forceActiveFocus();
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QCOMPARE(dismiss.size(), 1);
    }

    // The view shows the user id and eight bullet characters in place of the token, yet the copy
    // button puts the full id:token string on the clipboard.
    void settingsNeverDrawTheToken()
    {
        auto app = pairedApp();
        QmlHarness view("SettingsView", app.get(), {340, 600});
        QVERIFY(view.ready);
        auto *presenter = view.root()->property("presenter").value<SettingsPresenter *>();
        const QString shown = text(view, "pairingString");
        QCOMPARE(shown, QStringLiteral("user-42:\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"));
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/settings.png"));
        view.find("advanced")->setVisible(true);
        QTest::qWait(20);
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/settings-advanced.png"));

        // A 400 ms reset keeps the waits short.
        presenter->setCopiedResetMs(400);
        click(view, view.find("copyPairing"));
        QVERIFY2(QGuiApplication::clipboard()->text() == "user-42:secret-token-42", "the full pairing string is copied");
        QCOMPARE(text(view, "copyPairing"), QStringLiteral("Copied"));
        QTest::qWait(250);
        presenter->copyPairingString(); // a second copy does not extend the first one's time
        QVERIFY(presenter->copied());
        // The wait starts about 250 ms after the first copy; copied must drop by about 400 ms,
        // which a restarted timer would push to about 650 ms, past the 300 ms limit.
        QVERIFY(QTest::qWaitFor([&] { return !presenter->copied(); }, 300));
    }

    // Empty typed text leaves the draft alone; a padded http URL is stored trimmed; a non-http URL
    // reaches the running app but is not stored.
    void savingTheBaseUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored"); // invalid: no override stored
        QTest::newRow("unchanged") << QString() << QVariant("keep");
        QTest::newRow("spaces around") << "  https://corvel.example  " << QVariant("https://corvel.example");
        QTest::newRow("not http") << "ftp://x" << QVariant();
    }

    // The draft starts as the current base URL; save applies the typed text unchanged to AppState
    // while Preferences gets the trimmed value or no entry.
    void savingTheBaseUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        auto app = pairedApp();
        const QString before = app->apiBaseUrl();
        SettingsPresenter presenter;
        presenter.setAppState(app.get());
        QCOMPARE(presenter.urlDraft(), before);
        if (!typed.isEmpty())
            presenter.setUrlDraft(typed);
        presenter.save();
        if (typed.isEmpty()) {
            QCOMPARE(app->apiBaseUrl(), before);
            QCOMPARE(Preferences::read(Preferences::apiBaseUrl).toString(), before);
            return;
        }
        QCOMPARE(app->apiBaseUrl(), typed); // as typed for the rest of the run
        QCOMPARE(Preferences::contains(Preferences::apiBaseUrl), stored.isValid());
        if (stored.isValid())
            QCOMPARE(Preferences::read(Preferences::apiBaseUrl).toString(), stored.toString());
    }

    // refresh fetches the account email before the view loads, so the sheet can show it at once.
    void signOutClosesTheSheetAndShowsFirstRun()
    {
        auto app = pairedApp();
        service->on("GET", "/v1/account", Reply::json(200, R"({"email":"me@example.com"})"));
        QCoro::waitFor(app->refresh());
        QmlHarness view("RootView", app.get(), {420, 748});
        QVERIFY(view.ready);
        click(view, view.find("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return visible(view, "signOutButton"); }));
        QCOMPARE(text(view, "accountEmail"), QStringLiteral("me@example.com"));
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/card-settings-sheet.png"));
        // Sign-out must close the sheet, show the sign-in form and delete the credential file.
        click(view, view.find("signOutButton"));
        QVERIFY(QTest::qWaitFor([&] { return visible(view, "signInForm"); }));
        QVERIFY(!visible(view, "signOutButton"));
        QVERIFY(!fixtures::credentialFileExists());
    }

    // filterCode keeps digits only, from any script, and at most six: 12 34-56 78 gives 12345678
    // and then 123456, while five digits stay five.
    void codeFieldKeepsSixDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("spaces and dashes") << "12 34-56 78" << "123456";
        QTest::newRow("letters") << "12a3456789" << "123456";
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0661\u0662\u0663") << QString::fromUtf8("\u0661\u0662\u0663");
        QTest::newRow("five") << "12345" << "12345";
    }

    void codeFieldKeepsSixDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(EmailCodeFormModel::filterCode(typed), kept);
    }

    // The email goes out trimmed in the request body but stays untrimmed in the caption and after
    // back.
    void emailFormSteps()
    {
        AppState app;
        QmlHarness view("RootView", &app, {420, 748});
        QVERIFY(view.ready);
        auto *form = view.find("signInForm")->property("model").value<EmailCodeFormModel *>();
        QVERIFY(form);
        form->setEmail("no-at-sign");
        QVERIFY(!form->canSend());
        form->setEmail("  me@example.com ");
        QVERIFY(form->canSend());
        service->on("POST", "/v1/auth/start", Reply::json(200, "{}"));
        click(view, view.find("sendButton"));
        QVERIFY(QTest::qWaitFor([&] { return form->codeStep(); }));
        QCOMPARE(service->requests().first().body, QByteArray(R"({"email":"me@example.com"})"));
        QCOMPARE(text(view, "sentCaption"), QStringLiteral("Code sent to   me@example.com "));

        form->setCode("12345");
        QVERIFY(!form->canVerify());
        form->setCode("654321");
        // A 400 from verify shows a fixed message, not the server's error text.
        service->on("POST", "/v1/auth/verify", Reply::json(400, R"({"error":"bad code"})"));
        click(view, view.find("verifyButton"));
        QVERIFY(QTest::qWaitFor([&] { return visible(view, "formError"); }));
        QCOMPARE(text(view, "formError"), QStringLiteral("That code is wrong or expired."));
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/form-code-error.png"));

        // back returns to the email step, keeps the email, clears the code and leaves no auth
        // error on the app.
        form->back();
        QVERIFY(!form->codeStep());
        QCOMPARE(form->email(), QStringLiteral("  me@example.com "));
        QCOMPARE(form->code(), QString());
        QVERIFY(!app.authError());
        // A 422 from the start route shows an error on the email step.
        service->on("POST", "/v1/auth/start", Reply::json(422, "{}"));
        form->send();
        QVERIFY(QTest::qWaitFor([&] { return visible(view, "formError"); }));
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/form-email-error.png"));

        // The state and account routes are registered too, so the paired view that follows has
        // replies to load.
        service->on("POST", "/v1/auth/start", Reply::json(200, "{}"));
        service->on("POST", "/v1/auth/verify", Reply::json(200, fixtures::user("signed-in", "tok")));
        service->on("GET", "/v1/thinking-state", Reply::json(200, fixtures::state({"s1"})));
        service->on("GET", "/v1/account", Reply::json(200, R"({"email":"me@example.com"})"));
        form->send();
        QVERIFY(QTest::qWaitFor([&] { return form->codeStep(); }));
        form->setCode("111111");
        form->verify();
        // Signed in: the card replaces the first-run view by the list.
        QVERIFY(QTest::qWaitFor([&] { return visible(view, "headerButtons"); }));
        // The saved user id comes from the verify reply.
        QCOMPARE(CredentialStore::load()->userId, QStringLiteral("signed-in"));
    }

    // With purpose claim the form uses the account email routes; a successful verify emits done,
    // returns to the email step, clears both fields and updates the app's account email from the
    // reply.
    void successfulVerificationResetsTheForm()
    {
        auto app = pairedApp();
        EmailCodeFormModel form;
        form.setAppState(app.get());
        form.setPurpose("claim");
        service->on("POST", "/v1/account/email", Reply::json(200, "{}"));
        service->on("POST", "/v1/account/email/verify", Reply::json(200, R"({"email":"me@example.com"})"));
        form.setEmail("me@example.com");
        form.send();
        QVERIFY(QTest::qWaitFor([&] { return form.codeStep(); }));
        form.setCode("123456");
        // The spy is attached before verify so it cannot miss done.
        QSignalSpy done(&form, &EmailCodeFormModel::done);
        form.verify();
        QVERIFY(done.wait());
        QVERIFY(!form.codeStep());
        QCOMPARE(form.email(), QString());
        QCOMPARE(form.code(), QString());
        QCOMPARE(app->account()->email, QStringLiteral("me@example.com"));
    }

    void pasteSheet()
    {
        auto app = pairedApp();
        QCoro::waitFor(app->refresh());
        QmlHarness view("RootView", app.get(), {420, 748});
        QVERIFY(view.ready);
        click(view, view.find("pasteButton"));
        QVERIFY(QTest::qWaitFor([&] { return visible(view, "pasteEditor"); }));
        QQuickItem *paste = view.find("pasteEditor");
        // The presenter property sits on an ancestor of the editor, so parent items are climbed
        // until one has it.
        QQuickItem *pasteView = paste;
        while (pasteView && !pasteView->property("presenter").isValid())
            pasteView = pasteView->parentItem();
        auto *presenter = pasteView->property("presenter").value<PastePresenter *>();
        presenter->setText(" \n \n ");
        QVERIFY(!view.find("addButton")->isEnabled());
        // The status reads 2 from the event counts, not the reply's ideaCount of 3; a successful
        // add then clears the presenter text and the editor.
        service->on("POST", "/v1/paste", Reply::json(200, R"({"newCanonicalEvents":2,"newCognitiveEvents":2,"rejectedExtractions":0,"ideaCount":3})"));
        presenter->setText("You said: pricing should be per seat.\n");
        QVERIFY(view.find("addButton")->isEnabled());
        click(view, view.find("addButton"));
        QVERIFY(QTest::qWaitFor([&] { return text(view, "pasteStatus") == "Captured 2 ideas."; }));
        QVERIFY(QTest::qWaitFor([&] { return presenter->text().isEmpty(); }));
        QCOMPARE(view.find("pasteEditor")->property("text").toString(), QString());
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/card-paste-sheet.png"));
        // Cancel closes the sheet and clears the app's paste status.
        click(view, view.find("cancelButton"));
        QVERIFY(QTest::qWaitFor([&] { return !app->pasteStatus().has_value(); }));
    }

    // The state reply gains one open loop on i2, and the search route returns one rejected idea
    // titled Found.
    void mainWindowColumns()
    {
        auto app = pairedApp({"i1", "i2"});
        QJsonArray loops{QJsonObject{{"ideaId", "i2"}, {"ideaTitle", "Idea i2"}, {"loopId", "l1"},
                                     {"statement", "Which tier first?"}, {"resolved", false}}};
        QJsonObject state = QJsonDocument::fromJson(fixtures::state({"i1", "i2"})).object();
        state.insert("openLoops", loops);
        service->on("GET", "/v1/thinking-state", Reply::json(200, fixtures::json(state)));
        service->on("GET", "/v1/ideas", Reply::json(200, R"([{"id":"r1","title":"Found","state":"rejected","currentFormulation":"f","score":1}])"));
        service->on("GET", "/v1/ideas/i2/trace", Reply::json(200, fixtures::trace("i2", "Idea i2")));
        QmlHarness view("MainWindowView", app.get(), {1000, 640});
        QVERIFY(view.ready);
        auto *presenter = view.root()->property("presenter").value<MainWindowPresenter *>();
        QVERIFY(QTest::qWaitFor([&] { return presenter->ideaRows().size() == 2; }));
        QVERIFY(visible(view, "selectAnIdea"));

        presenter->setQuery("   ");
        QVERIFY(QTest::qWaitFor([&] { return presenter->ideaRows().isEmpty(); })); // blank: results are empty
        // A non-blank query lists the search route's results; clearing it restores the two state
        // rows at once, without waiting.
        presenter->setQuery("fo");
        QVERIFY(QTest::qWaitFor([&] { return presenter->ideaRows().size() == 1; }));
        QCOMPARE(presenter->ideaRows().first().toMap().value("title").toString(), QStringLiteral("Found"));
        presenter->setQuery("");
        QCOMPARE(presenter->ideaRows().size(), 2);

        // Tab 1 lists open loops; clicking the row selects its idea and loads the i2 trace, which
        // hides the placeholder.
        presenter->setTab(1);
        QVERIFY(QTest::qWaitFor([&] { return visible(view, "loopRow"); }));
        QQuickItem *row = view.find("loopRow");
        click(view, row);
        QVERIFY(QTest::qWaitFor([&] { return app->selectedTrace().has_value(); }));
        QCOMPARE(app->selectedIdeaId(), QStringLiteral("i2"));
        QVERIFY(QTest::qWaitFor([&] { return !visible(view, "selectAnIdea"); }));
        presenter->setTab(0);
        QTest::qWait(50);
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/main-window.png"));
    }
};

CORVEL_TEST_GUI_MAIN(TestRootView)
#include "tst_rootview.moc"
