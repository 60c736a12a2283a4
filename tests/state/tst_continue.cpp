/*
 * Exercises AppState's continue flow: building the Markdown hand-off document from an idea trace,
 * picking which AI tool to suggest, and continueThinking, which asks the service for a synthesis,
 * copies the document to the clipboard, opens the tool's page and remembers the choice. Each test
 * gets fresh user data, a new FakeService wired in through fixtures, an empty clipboard and an
 * empty OpenedPages list from init. The clock and time zone are pinned once in initTestCase, so
 * relative ages in the document stay stable. appWithOpenIdea scripts the trace endpoint and waits
 * for openIdea, so a test only has to script the continue endpoint before calling
 * continueThinking.
 */
#include "AppState.h"
#include "CredentialStore.h"
#include "FakeService.h"
#include "Preferences.h"
#include "StateFixtures.h"
#include "TestEnvironment.h"
#include "ThemeText.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>

using namespace corvel;
using Reply = FakeService::Reply;
using AITool = AppState::AITool;

// Receives the pages the app asks the desktop to open.
class OpenedPages : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the https handler, in order; cleared in init so each test sees only its
    // own.
    QList<QUrl> urls;
public slots:
    // This slot is named as a string in initTestCase's setUrlHandler call, so it must stay a slot
    // that takes a QUrl for the desktop service to reach it.
    void open(const QUrl &url) { urls.append(url); }
};

namespace {

// Fixed UTC instant given to Clock in initTestCase; step times below are offsets from it, so a
// step three hours back renders as 3h.
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Builds a provenance step whose time is stored as an ISO string; only formulation, time and
// source vary between tests.
ProvenanceStep step(const QString &formulation, const QDateTime &at, std::optional<QString> source)
{
    return {formulation, at.toString(Qt::ISODate), QStringLiteral("passage"), QStringLiteral("user"),
            std::move(source)};
}

IdeaTrace pricingTrace()
{
    IdeaTrace trace;
    trace.idea.id = "i1";
    trace.idea.title = "Pricing";
    trace.idea.currentFormulation = "the current formulation";
    // One open and one resolved loop, so the expected document lists just the open one under the
    // singular heading.
    trace.idea.openLoops = {{"l1", "the loop's statement", "c", false}, {"l2", "settled", "c", true}};
    // Three hours before the fixed now with a lower-case source, which the expected text shows as
    // 3h followed by a capitalised tool label.
    trace.provenance = {step("the step's formulation", now.addSecs(-3 * 3600), "claude")};
    return trace;
}

} // namespace

class TestContinue : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    OpenedPages pages;

    // Stores a credential, scripts the trace endpoint with one unresolved loop and the given
    // provenance, then blocks until openIdea finishes, so the returned state already has the idea
    // selected.
    std::unique_ptr<AppState> appWithOpenIdea(const QJsonArray &provenance = {})
    {
        CredentialStore::save("u", "t");
        QJsonArray loops{QJsonObject{{"id", "l1"}, {"statement", "Which tier first?"}, {"createdAt", "c"}, {"resolved", false}}};
        const QByteArray trace = fixtures::json({{"idea", fixtures::idea("i1", "Pricing", loops)},
                                                 {"provenance", provenance}});
        service->on("GET", "/v1/ideas/i1/trace", Reply::json(200, trace));
        auto app = std::make_unique<AppState>();
        // waitFor runs the event loop, which lets the FakeService on the same thread answer the
        // request.
        QCoro::waitFor(app->openIdea("i1"));
        return app;
    }

private slots:
    void initTestCase()
    {
        Clock::setNow(now);
        Clock::setTimeZone(QTimeZone::utc());
        // Routes every https page the app opens to OpenedPages instead of a browser; undone in
        // cleanupTestCase.
        QDesktopServices::setUrlHandler("https", &pages, "open");
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("https"); }

    void init()
    {
        fixtures::resetUserData();
        // A fresh service per test drops the scripted replies and recorded requests of the
        // previous one.
        service = std::make_unique<FakeService>();
        fixtures::useService(*service);
        pages.urls.clear();
        // Tests read the clipboard to see what was copied, so it must start empty.
        QGuiApplication::clipboard()->clear();
    }

    void documentMatchesTheExampleByteForByte()
    {
        const QString expected = "### Current Idea: Pricing\n"
                                 "\n"
                                 "**Current formulation:**\n"
                                 "the current formulation\n"
                                 "\n"
                                 "**Evolution:**\n"
                                 "- 3h: the step's formulation _(Claude)_\n"
                                 "\n"
                                 "**Open question:**\n"
                                 "- the loop's statement\n"
                                 "\n"
                                 "**Where this stands:**\n"
                                 "S\n"
                                 "\n"
                                 "---\n"
                                 "Please continue from here.";
        // The synthesis argument fills the Where this stands section word for word.
        QCOMPARE(AppState::contextMarkdown(pricingTrace(), QStringLiteral("S")), expected);
    }

    void documentVariants_data()
    {
        QTest::addColumn<IdeaTrace>("trace");
        QTest::addColumn<std::optional<QString>>("synthesis");
        QTest::addColumn<QString>("expected");

        // Base row with no steps and no loops, so only the heading, the current formulation and
        // the closing line remain.
        IdeaTrace bare = pricingTrace();
        bare.provenance.clear();
        bare.idea.openLoops.clear();
        const QString head = "### Current Idea: Pricing\n\n**Current formulation:**\nthe current formulation\n\n";
        const QString tail = "---\nPlease continue from here.";
        QTest::newRow("no steps, no loops, no synthesis") << bare << std::optional<QString>() << head + tail;
        // An empty synthesis is dropped like a missing one rather than leaving an empty section.
        QTest::newRow("empty synthesis left out") << bare << std::optional<QString>("") << head + tail;

        IdeaTrace twoLoops = bare;
        // Resolved loop b sits between the two open ones and is skipped; two open loops switch the
        // heading to plural and keep their original order.
        twoLoops.idea.openLoops = {{"a", "First?", "c", false}, {"b", "Done", "c", true}, {"c", "Second?", "c", false}};
        QTest::newRow("two open questions") << twoLoops << std::optional<QString>()
                                            << head + "**Open questions:**\n- First?\n- Second?\n\n" + tail;

        IdeaTrace allResolved = bare;
        allResolved.idea.openLoops = {{"a", "Done", "c", true}};
        // When every loop is resolved the whole open-question section is left out.
        QTest::newRow("all loops resolved") << allResolved << std::optional<QString>() << head + tail;

        IdeaTrace sources = bare;
        // The title is written without escaping, trailing space included.
        sources.idea.title = "*Raw* _markdown_ ";
        // Ages: 30 seconds back shows as 1m, two days back as 2d, and thirty days back switches to
        // a month-and-day label. Source labels: none for a missing source, none for the
        // capitalised value, Pasted for paste.
        sources.provenance = {step("one", now.addSecs(-30), std::nullopt),
                              step("two", now.addDays(-2), QStringLiteral("Claude")),
                              step("three", now.addDays(-30), QStringLiteral("paste"))};
        QTest::newRow("sources, ages and raw title")
            << sources << std::optional<QString>("Where it is.")
            << "### Current Idea: *Raw* _markdown_ \n\n**Current formulation:**\nthe current formulation\n\n"
               "**Evolution:**\n- 1m: one\n- 2d: two\n- Feb 8: three _(Pasted)_\n\n"
               "**Where this stands:**\nWhere it is.\n\n" + tail;
    }

    void documentVariants()
    {
        QFETCH(IdeaTrace, trace);
        QFETCH(std::optional<QString>, synthesis);
        QFETCH(QString, expected);
        QCOMPARE(AppState::contextMarkdown(trace, synthesis), expected);
    }

    void preferredTool_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("lastSource"); // "-" no idea open, "" no source
        QTest::addColumn<AITool>("expected");
        // A stored preference beats the tool found on the last step.
        QTest::newRow("stored wins") << QVariant("chatgpt") << "gemini" << AITool::chatgpt;
        QTest::newRow("from the last step") << QVariant() << "gemini" << AITool::gemini;
        // A paste source names no tool, so the default claude applies.
        QTest::newRow("paste is no tool") << QVariant() << "paste" << AITool::claude;
        QTest::newRow("no source") << QVariant() << "" << AITool::claude;
        QTest::newRow("no idea open") << QVariant() << "-" << AITool::claude;
        // The capitalised stored value is not taken as a preference, so the last step's cursor
        // source decides.
        QTest::newRow("stored in capitals ignored") << QVariant("Claude") << "cursor" << AITool::cursor;
    }

    void preferredTool()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, lastSource);
        QFETCH(AITool, expected);
        if (stored.isValid())
            Preferences::write(Preferences::preferredAI, stored);
        std::unique_ptr<AppState> app;
        if (lastSource == "-") {
            app = std::make_unique<AppState>();
        } else {
            QJsonObject last{{"formulation", "b"}, {"createdAt", "2026-01-02T00:00:00Z"}};
            if (!lastSource.isEmpty())
                last.insert("source", lastSource);
            // The earlier step says chatgpt and the later one carries the row's source, so gemini
            // winning in the second row shows that the latest step is the one consulted.
            app = appWithOpenIdea({QJsonObject{{"formulation", "a"}, {"createdAt", "2026-01-01T00:00:00Z"}, {"source", "chatgpt"}}, last});
        }
        QCOMPARE(app->preferredTool(), expected);
    }

    void continueCopiesOpensAndRemembers()
    {
        auto app = appWithOpenIdea();
        service->on("POST", "/v1/continue", Reply::json(200, R"({"text":"Tiers first."})"));
        QList<std::optional<QString>> seen;
        // Records every value of continueResult as it changes, so the placeholder shown while
        // waiting can be checked.
        connect(app.get(), &AppState::continueResultChanged, this, [&] { seen.append(app->continueResult()); });

        QCoro::waitFor(app->continueThinking(AITool::gemini));
        // The first emission is the placeholder set before the request goes out.
        QCOMPARE(seen.first(), QStringLiteral("Thinking\u2026"));
        QCOMPARE(app->continueResult(), QStringLiteral("Tiers first."));
        // The request body carries only the idea's title, as topic.
        QCOMPARE(service->requests().last().body, QByteArray(R"({"topic":"Pricing"})"));
        const QString copied = QGuiApplication::clipboard()->text();
        // The synthesis from the reply lands in the copied document.
        QVERIFY(copied.contains("**Where this stands:**\nTiers first.\n\n"));
        QVERIFY(copied.contains("**Open question:**\n- Which tier first?\n"));
        // The gemini tool opens exactly one page, through the handler set in initTestCase.
        QCOMPARE(pages.urls, QList<QUrl>{QUrl("https://gemini.google.com/app")});
        QVERIFY(app->continueCopied());
        QCOMPARE(app->sentToTool(), AITool::gemini);
        // The chosen tool is written back as the lower-case name that preferredTool reads.
        QCOMPARE(Preferences::read(Preferences::preferredAI).toString(), QStringLiteral("gemini"));
    }

    void failedSynthesisStillCopiesAndOpens()
    {
        auto app = appWithOpenIdea();
        // Status 500 with an error member; errorMessage is expected to read the status, a colon
        // and the message.
        service->on("POST", "/v1/continue", Reply::json(500, R"({"error":"model busy"})"));
        QCoro::waitFor(app->continueThinking(AITool::claude));
        QVERIFY(!app->continueResult());
        QCOMPARE(app->errorMessage(), QStringLiteral("500: model busy"));
        const QString copied = QGuiApplication::clipboard()->text();
        // Without a synthesis the section is left out, but the document is still copied and the
        // page still opened.
        QVERIFY(!copied.contains("Where this stands"));
        QVERIFY(copied.endsWith("\n\n---\nPlease continue from here."));
        QCOMPARE(pages.urls, QList<QUrl>{QUrl("https://claude.ai/new")});
        QCOMPARE(app->sentToTool(), AITool::claude);
    }

    void cursorAndCopyOnlyOpenNothing()
    {
        auto app = appWithOpenIdea();
        service->on("POST", "/v1/continue", Reply::json(200, R"({"text":"S"})"));
        // Cursor copies and is remembered but opens no page.
        QCoro::waitFor(app->continueThinking(AITool::cursor));
        QVERIFY(QGuiApplication::clipboard()->text().startsWith("### Current Idea: Pricing\n"));
        QVERIFY(pages.urls.isEmpty());
        QCOMPARE(app->sentToTool(), AITool::cursor);
        QCOMPARE(app->preferredTool(), AITool::cursor);

        // Removes the preference written by the cursor run, so the last assertion shows that a
        // copy-only run writes none.
        Preferences::remove(Preferences::preferredAI);
        QGuiApplication::clipboard()->clear();
        // No tool: copy only, no page, sentToTool empty, preference untouched.
        QCoro::waitFor(app->continueThinking(std::nullopt));
        QVERIFY(QGuiApplication::clipboard()->text().startsWith("### Current Idea: Pricing\n"));
        QVERIFY(pages.urls.isEmpty());
        QVERIFY(!app->sentToTool());
        QVERIFY(app->continueCopied());
        QVERIFY(!Preferences::contains(Preferences::preferredAI));
    }

    void continueWithoutAnOpenIdeaDoesNothing()
    {
        // A credential is present, so the zero request count comes from the missing idea alone.
        CredentialStore::save("u", "t");
        AppState app;
        QCoro::waitFor(app.continueThinking(AITool::claude));
        QCOMPARE(service->requests().size(), 0);
        QVERIFY(!app.continueResult() && !app.continueCopied());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }

    void closeIdeaKeepsTheContinueOutcome()
    {
        auto app = appWithOpenIdea();
        service->on("POST", "/v1/continue", Reply::json(200, R"({"text":"S"})"));
        QCoro::waitFor(app->continueThinking(AITool::chatgpt));
        // closeIdea clears the result and the selection but leaves continueCopied and sentToTool
        // as they were.
        app->closeIdea();
        QVERIFY(!app->continueResult() && !app->selectedTrace() && !app->selectedIdeaId());
        QVERIFY(app->continueCopied());
        QCOMPARE(app->sentToTool(), AITool::chatgpt);
    }
};

CORVEL_TEST_GUI_MAIN(TestContinue)
#include "tst_continue.moc"
