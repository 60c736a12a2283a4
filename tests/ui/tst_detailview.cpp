/*
 * Drives the idea detail view and its presenter against a fake service. Each test stores a
 * credential, registers a trace reply, opens idea i1 through AppState, and then loads the QML view
 * through QmlHarness. initTestCase pins Clock to a fixed time in UTC, so relative ages and day
 * labels render the same on every run. init gives each test cleared user data and a new service.
 * The tests check items by object name and the exact requests the service receives, and they save
 * screenshots into ARTIFACT_DIR.
 */
#include "AppState.h"
#include "CredentialStore.h"
#include "FakeService.h"
#include "IdeaDetailPresenter.h"
#include "QmlHarness.h"
#include "StateFixtures.h"
#include "TestEnvironment.h"
#include "ThemeText.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>

Q_IMPORT_QML_PLUGIN(CorvelPlugin)

using namespace corvel;
using Reply = FakeService::Reply;
using Lines = QList<QByteArray>;

namespace {
// The reference time that step() counts back from and that initTestCase hands to Clock.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Builds one provenance step dated hoursAgo hours before now. An empty source or sourceText leaves
// that key out instead of sending an empty string, so step("A", 2, "") carries only formulation
// and createdAt.
QJsonObject step(const QString &formulation, int hoursAgo, const QString &source, const QString &sourceText = {})
{
    QJsonObject s{{"formulation", formulation}, {"createdAt", now.addSecs(-hoursAgo * 3600).toString(Qt::ISODate)}};
    if (!source.isEmpty())
        s.insert("source", source);
    if (!sourceText.isEmpty())
        s.insert("sourceText", sourceText);
    return s;
}

// The idea is always i1, titled "Pricing tiers", with state "established". That is why every
// expected source line here ends in "ESTABLISHED".
QByteArray traceWith(const QJsonArray &provenance, const QJsonArray &loops = {})
{
    QJsonObject idea = fixtures::idea("i1", "Pricing tiers", loops);
    idea.insert("state", "established");
    return fixtures::json({{"idea", idea}, {"provenance", provenance}});
}

QJsonObject openLoop(const QString &id, bool resolved)
{
    return {{"id", id}, {"statement", "Which tier first?"}, {"createdAt", "c"}, {"resolved", resolved}};
}
} // namespace

// Swallows the pages the app would open in a browser.
class PageSink : public QObject
{
    Q_OBJECT
public slots:
    // Registered as the "https" URL handler in menuAndResultCallout, so a page the app opens goes
    // nowhere.
    void open(const QUrl &) {}
};

class TestDetailView : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    PageSink pages;

    // Stores a credential before AppState is built and waits for openIdea to finish. It then
    // clears the recorded requests, so each test sees only the requests it triggers itself.
    std::unique_ptr<AppState> appWithTrace(const QByteArray &trace)
    {
        CredentialStore::save("u", "t");
        service->on("GET", "/v1/ideas/i1/trace", Reply::json(200, trace));
        auto app = std::make_unique<AppState>();
        QCoro::waitFor(app->openIdea("i1"));
        service->clearRequests();
        return app;
    }

private slots:
    void initTestCase()
    {
        // Fixing the clock and the zone makes "h ago" and date texts independent of when and where
        // the tests run.
        Clock::setNow(now);
        Clock::setTimeZone(QTimeZone::utc());
        QDir().mkpath(ARTIFACT_DIR);
    }

    void init()
    {
        fixtures::resetUserData();
        // A new service per test drops the previous test's routes and recorded requests.
        service = std::make_unique<FakeService>();
        fixtures::useService(*service);
    }

    void timelineNewestFirst()
    {
        // 121 characters is one more than the quote keeps. The expected quote below holds 120 x's
        // and an ellipsis inside curly quotes, while presenterRules shows that exactly 120
        // characters stay whole.
        const QString longText = QString(121, u'x');
        // Steps are given oldest first, at 50, 20 and 2 hours ago. The view must list them newest
        // first, mark only the newest as current, and quote only the step that has a sourceText.
        auto app = appWithTrace(traceWith({step("First take", 50, "chatgpt"), step("Second take", 20, ""),
                                           step("Current take", 2, "claude", longText)}));
        QmlHarness view("IdeaDetailView", app.get());
        QVERIFY(view.ready);

        QStringList formulations;
        for (QQuickItem *item : view.findAll("formulation"))
            formulations.append(item->property("text").toString());
        QCOMPARE(formulations, (QStringList{"Current take", "Second take", "First take"}));
        QCOMPARE(view.findAll("currentDot").size(), 1);
        QCOMPARE(view.findAll("quote").size(), 1);
        QCOMPARE(view.findAll("quote").first()->property("text").toString(),
                 u'\u201c' + QString(120, u'x') + u'\u2026' + u'\u201d');
        // The newest step's source, upper-cased, is followed by the idea's state.
        QCOMPARE(view.find("sourceLine")->property("text").toString(), QStringLiteral("CLAUDE \u00b7 ESTABLISHED"));
        QCOMPARE(view.find("stepCount")->property("text").toString(), QStringLiteral("3 steps"));
        // No open loops were given, so the loops block stays hidden.
        QVERIFY(!view.find("loopsBlock")->isVisible());
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/detail.png"));
    }

    void presenterRules()
    {
        QCOMPARE(IdeaDetailPresenter::quote(QString(120, u'y')), u'\u201c' + QString(120, u'y') + u'\u201d');
        QCOMPARE(IdeaDetailPresenter::capitalised("developing"), QStringLiteral("Developing"));
        QCOMPARE(IdeaDetailPresenter::capitalised("on HOLD now"), QStringLiteral("On Hold Now"));

        auto app = appWithTrace(traceWith({step("Old", 50, "gemini"), step("New", 2, "paste")}));
        IdeaDetailPresenter presenter;
        presenter.setAppState(app.get());
        QCOMPARE(presenter.sourceLine(), QStringLiteral("PASTED \u00b7 ESTABLISHED"));
        // Built from the createdAt and updatedAt that fixtures::idea fixes.
        QCOMPARE(presenter.ageLine(), QStringLiteral("First seen Jan 1 \u00b7 last touched Jan 2"));
        QVariantList tools = presenter.toolItems();
        QCOMPARE(tools.size(), 4);
        QCOMPARE(tools.at(0).toMap().value("text").toString(), QStringLiteral("Send to Claude"));
        QCOMPARE(tools.at(3).toMap().value("text").toString(), QStringLiteral("Copy for Cursor"));
        // The state "established" maps to index 1.
        QCOMPARE(presenter.stateIndex(), 1);

        // The newest source "somewhere" has no label, so the line falls back to the older step's
        // source. With no steps at all, it falls back to a fixed default label.
        auto unlabeled = appWithTrace(traceWith({step("Old", 50, "gemini"), step("New", 2, "somewhere")}));
        presenter.setAppState(unlabeled.get());
        QCOMPARE(presenter.sourceLine(), QStringLiteral("GEMINI \u00b7 ESTABLISHED"));
        auto bare = appWithTrace(traceWith({}));
        presenter.setAppState(bare.get());
        QCOMPARE(presenter.sourceLine(), QStringLiteral("CORVEL \u00b7 ESTABLISHED"));
        // The count is pluralised by number: "0 steps" but "1 step".
        QCOMPARE(presenter.stepCountText(), QStringLiteral("0 steps"));
        auto single = appWithTrace(traceWith({step("Only", 2, "claude")}));
        presenter.setAppState(single.get());
        QCOMPARE(presenter.stepCountText(), QStringLiteral("1 step"));
        // With a single step, that one row is current, first shown and last shown at once.
        const QVariantMap row = presenter.evolution().first().toMap();
        QVERIFY(row.value("isCurrent").toBool() && row.value("isFirstShown").toBool() && row.value("isLastShown").toBool());
    }

    void tickingALoopFollowsTheService()
    {
        auto app = appWithTrace(traceWith({step("Take", 2, "claude")}, {openLoop("l1", false)}));
        QmlHarness view("IdeaDetailView", app.get());
        QVERIFY(view.ready);
        QQuickItem *box = view.find("loop_l1");
        QVERIFY(box && box->isVisible());
        // Routes are registered after the view loads. The click's PATCH then succeeds, and the
        // follow-up trace fetch returns the loop as resolved.
        service->on("PATCH", "/v1/open-loops/l1", Reply::json(200, "{}"));
        service->on("GET", "/v1/ideas/i1/trace", Reply::json(200, traceWith({step("Take", 2, "claude")}, {openLoop("l1", true)})));
        // Clicks 10 px in from the box's left edge at half its height, mapped into window
        // coordinates.
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, box->mapToScene(QPointF(10, box->height() / 2)).toPoint());
        QVERIFY(service->waitForRequests(2));
        // The PATCH must come before the trace is fetched again, and its body carries only the
        // resolved flag.
        QCOMPARE(service->requestLines(), (Lines{"PATCH /v1/open-loops/l1", "GET /v1/ideas/i1/trace"}));
        QCOMPARE(service->requests().first().body, QByteArray(R"({"resolved":true})"));
        // Looks the item up again on every poll instead of reusing box, so an item created after
        // the reload is still found.
        QVERIFY(QTest::qWaitFor([&] {
            QQuickItem *now = view.find("loop_l1");
            return now && now->property("checked").toBool();
        }));
    }

    void renameLeavesEditingEvenWhenItFails()
    {
        auto app = appWithTrace(traceWith({step("Take", 2, "claude")}));
        QmlHarness view("IdeaDetailView", app.get());
        QVERIFY(view.ready);
        // The presenter is reached as a property of the view's root item.
        auto *presenter = view.root()->property("presenter").value<IdeaDetailPresenter *>();
        presenter->beginRename();
        QVERIFY(view.find("titleField")->isVisible());
        QCOMPARE(view.find("titleField")->property("text").toString(), QStringLiteral("Pricing tiers"));
        service->on("PATCH", "/v1/ideas/i1", Reply::json(500, R"({"error":"nope"})"));
        view.find("titleField")->forceActiveFocus();
        // End puts the cursor after the existing title, so the typed "!" is appended and gives the
        // body checked below.
        QTest::keyClick(view.window.get(), Qt::Key_End);
        view.type("!");
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        // Editing ends as soon as Return is pressed, before the failing request answers, and it
        // stays off after the error reaches errorMessage.
        QVERIFY(!presenter->editingTitle());
        QVERIFY(view.find("ideaTitle")->isVisible());
        QVERIFY(service->waitForRequests(1));
        QCOMPARE(service->requests().first().body, QByteArray(R"({"title":"Pricing tiers!"})"));
        QVERIFY(QTest::qWaitFor([&] { return app->errorMessage().has_value(); }));
        QVERIFY(!presenter->editingTitle());
    }

    void menuAndResultCallout()
    {
        auto app = appWithTrace(traceWith({step("Take", 2, "claude", "We were talking about tiers.")}));
        QmlHarness view("IdeaDetailView", app.get(), {420, 700});
        QVERIFY(view.ready);
        service->on("POST", "/v1/continue", Reply::json(200, R"({"text":"Tiers are settled; pricing page next."})"));
        // Routes https pages to the sink so the continue action opens no browser. The handler is
        // removed at the end of the test.
        QDesktopServices::setUrlHandler("https", &pages, "open");
        QQuickItem *button = view.find("continueButton");
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, button->mapToScene(QPointF(10, 10)).toPoint());
        QVERIFY(QTest::qWaitFor([&] { return app->sentToTool().has_value(); }));
        QVERIFY(QTest::qWaitFor([&] { return view.find("resultCallout")->isVisible(); }));
        QCOMPARE(view.find("calloutStatus")->property("text").toString(),
                 QStringLiteral("Claude opened \u00b7 context ready \u2014 press Ctrl+V"));
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/detail-callout.png"));

        QQuickItem *actions = view.find("actionsButton");
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, actions->mapToScene(QPointF(5, 5)).toPoint());
        QObject *menu = view.root()->findChild<QObject *>("actionsMenu");
        QVERIFY(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
        // A short pause lets the opened menu settle before the screenshot.
        QTest::qWait(50);
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/detail-menu.png"));
        // Closes the menu through its QML method, then waits until it is no longer visible.
        QMetaObject::invokeMethod(menu, "close");
        QVERIFY(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));
        QDesktopServices::unsetUrlHandler("https");
    }

};

// The GUI main isolates the user folders and then creates a QGuiApplication, which the QML views
// and the clipboard need.
CORVEL_TEST_GUI_MAIN(TestDetailView)
#include "tst_detailview.moc"
