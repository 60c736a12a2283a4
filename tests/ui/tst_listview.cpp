/*
 * Drives the menu bar list view against a fake service. pairedApp stores a credential, registers
 * thinking-state and account replies, waits for AppState::refresh, and clears the recorded
 * requests. Each test then loads MenuBarListView through QmlHarness. The tests check visible row
 * titles, keyboard and mouse handling, search requests, and the pin and onboarding flags that must
 * survive a new AppState. init resets user data and gives each test a new service, and
 * initTestCase pins Clock so ages and day groups stay stable.
 */
#include "AppState.h"
#include "CredentialStore.h"
#include "FakeService.h"
#include "QmlHarness.h"
#include "RecallListModel.h"
#include "StateFixtures.h"
#include "TestEnvironment.h"
#include "ThemeText.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(CorvelPlugin)

using namespace corvel;
using Reply = FakeService::Reply;
using Lines = QList<QByteArray>;

namespace {
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Five ideas, i0 to i4, where i0 has a narrated title that the list must strip. The source
// alternates between two labels, and change i is 20 × i hours old: i0 is now and i4 is 80 hours
// ago. There is one unresolved loop, l1, on i3, 2 hours old, with a narrated statement.
QByteArray richState()
{
    QJsonArray ideas, changes;
    const char *titles[] = {"The user is asking why the cache misses", "Pricing tiers for teams",
                            "Onboarding checklist", "Retry with backoff", "Weekly digest email"};
    for (int i = 0; i < 5; ++i) {
        ideas.append(QJsonObject{{"id", QString("i%1").arg(i)}, {"title", titles[i]}, {"state", "developing"},
                                 {"currentFormulation", QString("Formulation %1 goes on for a bit.").arg(i)},
                                 {"latestSource", i % 2 ? "claude" : "chatgpt"}});
        changes.append(QJsonObject{{"ideaId", QString("i%1").arg(i)}, {"ideaTitle", "t"}, {"formulation", "f"},
                                   {"createdAt", now.addSecs(-i * 20 * 3600).toString(Qt::ISODate)}});
    }
    QJsonArray loops{QJsonObject{{"ideaId", "i3"}, {"ideaTitle", "Retry"}, {"loopId", "l1"},
                                 {"statement", "The user is asking whether retries need jitter"},
                                 {"resolved", false}, {"createdAt", now.addSecs(-7200).toString(Qt::ISODate)}}};
    return fixtures::json({{"currentIdeas", ideas}, {"recentChanges", changes}, {"decisions", QJsonArray()},
                           {"openLoops", loops}, {"contradictions", QJsonArray()}, {"relatedIdeas", QJsonArray()}});
}
} // namespace

class TestListView : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;

    // Clearing after refresh leaves each test counting only the requests it causes.
    std::unique_ptr<AppState> pairedApp(const QByteArray &state)
    {
        CredentialStore::save("u", "t");
        service->on("GET", "/v1/thinking-state", Reply::json(200, state));
        service->on("GET", "/v1/account", Reply::json(200, "{}"));
        auto app = std::make_unique<AppState>();
        QCoro::waitFor(app->refresh());
        service->clearRequests();
        return app;
    }

    // Texts of every item named rowTitle, in the order findAll returns them.
    static QStringList visibleTitles(const QmlHarness &view)
    {
        QStringList titles;
        for (QQuickItem *item : view.findAll("rowTitle"))
            titles.append(item->property("text").toString());
        return titles;
    }

private slots:
    void initTestCase()
    {
        Clock::setNow(now);
        Clock::setTimeZone(QTimeZone::utc());
        QDir().mkpath(ARTIFACT_DIR);
    }

    void init()
    {
        fixtures::resetUserData();
        service = std::make_unique<FakeService>();
        fixtures::useService(*service);
    }

    void showsGroupsAndSelectsTheFirstRow()
    {
        auto app = pairedApp(richState());
        QmlHarness view("MenuBarListView", app.get());
        QVERIFY(view.ready);
        QVERIFY(QTest::qWaitFor([&] { return !visibleTitles(view).isEmpty(); }));
        // The first row shows i0's title with its narrator prefix stripped, and it is selected
        // without any input.
        QCOMPARE(visibleTitles(view).first(), QStringLiteral("The cache misses"));
        QCOMPARE(app->listSelection(), QStringLiteral("i0"));
        QVERIFY(view.find("searchField")->hasActiveFocus());
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/list.png"));
    }

    void typingSearchesAndKeysOpen()
    {
        auto app = pairedApp(richState());
        // Every query to /v1/ideas gets this same single result, so whichever keystroke's reply
        // lands last, the list shows it.
        service->on("GET", "/v1/ideas", Reply::json(200, R"([{"id":"i2","title":"Onboarding checklist","state":"established","currentFormulation":"Steps.","score":1}])"));
        service->on("GET", "/v1/ideas/i2/trace", Reply::json(200, fixtures::trace("i2")));
        QmlHarness view("MenuBarListView", app.get());
        QVERIFY(view.ready);

        // One search per keystroke: "a", "a " and "a b", with the space sent as %20.
        view.type("a b");
        QVERIFY(service->waitForRequests(3));
        Lines sent = service->requestLines(); // three requests in flight at once may arrive in any order
        std::sort(sent.begin(), sent.end());
        QCOMPARE(sent, (Lines{"GET /v1/ideas?q=a", "GET /v1/ideas?q=a%20", "GET /v1/ideas?q=a%20b"}));
        QVERIFY(QTest::qWaitFor([&] { return visibleTitles(view) == QStringList{"Onboarding checklist"}; }));
        // The tabs are hidden while a search is active.
        QVERIFY(!view.find("tabs")->isVisible());
        QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/list-searching.png"));

        // Down from the search field selects the only result and moves focus to the list. Return
        // then opens it by fetching its trace, the fourth request.
        QTest::keyClick(view.window.get(), Qt::Key_Down);
        QCOMPARE(app->listSelection(), QStringLiteral("i2"));
        QVERIFY(view.find("recallList")->hasActiveFocus());
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        QVERIFY(service->waitForRequests(4));
        QCOMPARE(service->requestLines().last(), QByteArray("GET /v1/ideas/i2/trace"));
        QVERIFY(QTest::qWaitFor([&] { return app->selectedTrace().has_value(); }));
    }

    void arrowsMoveAndTabsReset()
    {
        auto app = pairedApp(richState());
        QmlHarness view("MenuBarListView", app.get());
        QVERIFY(view.ready);
        auto *model = view.root()->property("listModel").value<RecallListModel *>();
        QVERIFY(model);
        view.find("recallList")->forceActiveFocus();
        QTest::keyClick(view.window.get(), Qt::Key_Down);
        QTest::keyClick(view.window.get(), Qt::Key_Down);
        // flatIDs lists the row ids in display order; two Down presses from the first row reach
        // the third.
        const QStringList ids = ListLogic::flatIDs(model->groups());
        QCOMPARE(app->listSelection(), ids.at(2));
        // Ten more presses overshoot the end, and the selection stays on the last row.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(view.window.get(), Qt::Key_Down);
        QCOMPARE(app->listSelection(), ids.last());

        // Changing tab moves the selection to the first row of the new tab.
        model->setTab(1); // Open loops
        QCOMPARE(app->listSelection(), QStringLiteral("loop:l1"));
        model->setTab(0);
        QCOMPARE(app->listSelection(), ids.first());
    }

    // The first view lives only inside the block, so it is gone before a new AppState reads the
    // saved pins.
    void pinsFromTheContextMenuSurviveARestart()
    {
        auto app = pairedApp(richState());
        {
            QmlHarness view("MenuBarListView", app.get());
            QVERIFY(view.ready);
            QQuickItem *firstRow = view.findAll("rowTitle").first();
            const QPointF at = firstRow->mapToScene(QPointF(5, 5));
            // A right click opens the row's menu. The loop then climbs the parents to the row item
            // that has pinMenuText, the one that owns the menu.
            QTest::mouseClick(view.window.get(), Qt::RightButton, {}, at.toPoint());
            QQuickItem *rowItem = firstRow;
            while (rowItem && !rowItem->property("pinMenuText").isValid())
                rowItem = rowItem->parentItem();
            QVERIFY(rowItem);
            QObject *menu = rowItem->findChild<QObject *>("rowMenu");
            QVERIFY(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
            QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/list-context-menu.png"));
            QQuickItem *item = nullptr;
            // Takes the menu's first entry and clicks its centre.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, 0));
            QVERIFY(item);
            QCOMPARE(item->property("text").toString(), QStringLiteral("Pin to top"));
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, centre.toPoint());
            QVERIFY(QTest::qWaitFor([&] { return app->pinnedIds().contains("i0"); }));
        }
        // A freshly built AppState sees the pin, so it was stored and not just held in memory.
        QCOMPARE(AppState().pinnedIds(), QSet<QString>{"i0"});
        QmlHarness view("MenuBarListView", app.get());
        auto *model = view.root()->property("listModel").value<RecallListModel *>();
        // On tab 2 the pinned group comes first, and its row menu now offers Unpin.
        model->setTab(2);
        QCOMPARE(model->groups().first().id, QStringLiteral("pinned"));
        QCOMPARE(model->data(model->index(0), RecallListModel::PinMenuTextRole).toString(), QStringLiteral("Unpin"));
    }

    void emptyStateAndOnboarding()
    {
        // A state with no ideas at all.
        auto app = pairedApp(fixtures::state());
        {
            QmlHarness view("MenuBarListView", app.get());
            QVERIFY(view.ready);
            QVERIFY(view.find("emptyState")->isVisible());
            QCOMPARE(view.find("emptyTitle")->property("text").toString(), QStringLiteral("Nothing captured yet"));
            QVERIFY(view.find("onboardingCard")->isVisible());
            QVERIFY(view.saveScreenshot(ARTIFACT_DIR "/list-empty.png"));
            QQuickItem *close = view.find("dismissOnboarding");
            // Clicks 3 px inside the dismiss control, then waits for the card to hide.
            QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, close->mapToScene(QPointF(3, 3)).toPoint());
            QVERIFY(QTest::qWaitFor([&] { return !view.find("onboardingCard")->isVisible(); }));
        }
        // The dismissal is stored, so a new AppState reports it and a new view keeps the card
        // hidden.
        QVERIFY(AppState().onboardingDismissed());
        QmlHarness view("MenuBarListView", app.get());
        QVERIFY(!view.find("onboardingCard")->isVisible());
    }
};

// The GUI main is needed for QML and isolates the user folders before the application exists.
CORVEL_TEST_GUI_MAIN(TestListView)
#include "tst_listview.moc"
