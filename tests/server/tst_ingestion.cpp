/*
 * Tests how the service ingests pasted conversations. splitTurns and titleFor are called directly,
 * and the other tests paste text through APIClient into a fresh ServiceHarness, then read back
 * ideas, open loops and decisions. Each service test builds its own harness and account, so no
 * state carries over between tests or data rows. Captured flattens a thinking state into sorted
 * strings, so the comparisons ignore the order in which the service lists items.
 */
#include "Extractor.h"
#include "ServiceClient.h"
#include "ServiceHarness.h"
#include "TestEnvironment.h"

#include <QTest>

#include <algorithm>

using namespace corvel;
namespace extract = corvel::server::extract;

namespace {

// A copied chat with five turns, matching the 5 canonical events expected below. The first user
// idea gets the later question as its open loop. The user's separate statement, closed by "Let's
// go with", is expected to become a second idea with a decision.
const QString chatGptStyle = QStringLiteral(
    "You said:\n"
    "I want a habit tracker that only nags me in the evening. Morning reminders feel like "
    "pressure.\n"
    "ChatGPT said:\n"
    "That makes sense. Evening reminders can work as a moment of reflection.\n"
    "Would you like ideas for the reminder text?\n"
    "You said:\n"
    "What should the reminder say when I missed a day?\n"
    "ChatGPT said:\n"
    "Keep it kind and short.\n"
    "You said:\n"
    "Separately, the reading corner needs better light. A floor lamp with warm bulbs could fix "
    "it.\n"
    "Let's go with a brass floor lamp.\n"
    "Thanks!\n");

// Blank lines separate three turns, matching the three canonical events expected for it. The
// question and the "We decided" sentence in the last user turn both attach to the first idea.
const QString claudeStyle = QStringLiteral(
    "Human: Our team wiki is a graveyard. We should replace it with short decision records kept "
    "next to the code.\n"
    "\n"
    "Claude: Decision records work well when they stay short. Would a template help?\n"
    "\n"
    "Human: How do we get people to actually write them? We decided to try it on the billing "
    "service first.\n");

// Takes the list by value and returns the sorted copy, leaving the caller's list as it was.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

struct Captured
{
    QStringList titles, loops, decisions;
};

// Loops and decisions are prefixed with their idea's title and joined by " ? " or " ! ", so a
// match also checks which idea each one belongs to.
Captured captured(const ThinkingStateResponse &state)
{
    Captured c;
    for (const auto &idea : state.currentIdeas)
        c.titles << idea.title;
    for (const auto &loop : state.openLoops)
        c.loops << loop.ideaTitle + " ? " + loop.statement;
    for (const auto &decision : state.decisions)
        c.decisions << decision.ideaTitle + " ! " + decision.statement;
    return {sorted(c.titles), sorted(c.loops), sorted(c.decisions)};
}

} // namespace

class TestIngestion : public QObject
{
    Q_OBJECT
private slots:
    void splitsCopiedConversationsIntoTurns_data()
    {
        QTest::addColumn<QString>("text");
        // Each expected turn is written as role, colon, space, then the text, in the same shape
        // the test slot builds.
        QTest::addColumn<QStringList>("turns"); // "role: text"
        QTest::newRow("ChatGPT copy") << "You said:\nHello there\nChatGPT said:\nHi!\nMore."
                                      << QStringList{"user: Hello there", "assistant: Hi!\nMore."};
        QTest::newRow("labels with text on the line") << "User: one\nAssistant: two\nHuman: three\nGemini: four"
            << QStringList{"user: one", "assistant: two", "user: three", "assistant: four"};
        QTest::newRow("markdown headings and bold labels") << "## User\nA\n### Assistant\nB\n**You:** C\n**Claude:**\nD"
            << QStringList{"user: A", "assistant: B", "user: C", "assistant: D"};
        QTest::newRow("no markers: one user turn") << "Just a thought.\n\nAnd another."
                                                   << QStringList{"user: Just a thought.\n\nAnd another."};
        // A heading that names no role, and a role word with no colon after it, stay ordinary text
        // inside the single user turn.
        QTest::newRow("words that only look like labels") << "Me and my team agree.\n# AI safety notes\nClaude said it was fine"
            << QStringList{"user: Me and my team agree.\n# AI safety notes\nClaude said it was fine"};
        QTest::newRow("text before the first marker is the user's") << "Context here\nAssistant: reply"
            << QStringList{"user: Context here", "assistant: reply"};
        // The first User label is followed only by a blank line, so that turn is empty and
        // dropped. Carriage returns don't reach the turn text.
        QTest::newRow("CRLF line ends, empty turns dropped") << "User:\r\n\r\nAssistant: x\r\nUser: y"
            << QStringList{"assistant: x", "user: y"};
    }
    void splitsCopiedConversationsIntoTurns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, turns);
        QStringList got;
        for (const auto &turn : extract::splitTurns(text))
            got << turn.role + ": " + turn.text;
        QCOMPARE(got, turns);
    }

    void conversationsGiveIdeasLoopsAndDecisions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("loops");
        QTest::addColumn<QStringList>("decisions");
        // counts is compared in this order with newCanonicalEvents, newCognitiveEvents,
        // rejectedExtractions and ideaCount.
        QTest::addColumn<QList<int>>("counts"); // canonical, cognitive, rejected, ideas

        QTest::newRow("ChatGPT-style") << chatGptStyle
            << QStringList{"I want a habit tracker that only nags me in the evening",
                           "Separately, the reading corner needs better light"}
            << QStringList{"I want a habit tracker that only nags me in the evening ? What should the reminder say when I missed a day?"}
            << QStringList{"Separately, the reading corner needs better light ! Let's go with a brass floor lamp."}
            << QList<int>{5, 2, 1, 2};
        QTest::newRow("Claude-style") << claudeStyle
            << QStringList{"Our team wiki is a graveyard"}
            << QStringList{"Our team wiki is a graveyard ? How do we get people to actually write them?"}
            << QStringList{"Our team wiki is a graveyard ! We decided to try it on the billing service first."}
            << QList<int>{3, 1, 0, 1};
        // A lone question still makes an idea, and the same sentence is its open loop. That is why
        // the title appears on both sides of " ? ".
        QTest::newRow("a lone question becomes an idea with its loop") << "Should the sync run hourly or nightly?"
            << QStringList{"Should the sync run hourly or nightly?"}
            << QStringList{"Should the sync run hourly or nightly? ? Should the sync run hourly or nightly?"}
            << QStringList{} << QList<int>{1, 1, 0, 1};
    }
    void conversationsGiveIdeasLoopsAndDecisions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, loops);
        QFETCH(QStringList, decisions);
        QFETCH(QList<int>, counts);
        ServiceHarness service;
        const APIClient client(service.baseUrl(), newAccount(service.baseUrl()));
        const auto result = await(client.pasteConversation(text));
        QVERIFY(result);
        // The casts let all four counts be compared as one list, so a mismatch prints every value.
        QCOMPARE((QList<int>{int(result->newCanonicalEvents), int(result->newCognitiveEvents),
                             int(result->rejectedExtractions), int(result->ideaCount)}), counts);
        const Captured got = captured(*await(client.fetchThinkingState()));
        QCOMPARE(got.titles, sorted(titles));
        QCOMPARE(got.loops, sorted(loops));
        QCOMPARE(got.decisions, sorted(decisions));
    }

    // Pasting the same text again adds no ideas, loops or decisions. Instead, each existing idea
    // gains a second formulation and a second provenance entry.
    void pastingTwiceAddsFormulationsNotIdeas()
    {
        ServiceHarness service;
        const APIClient client(service.baseUrl(), newAccount(service.baseUrl()));
        const auto first = await(client.pasteConversation(chatGptStyle));
        const auto before = captured(*await(client.fetchThinkingState()));
        const auto second = await(client.pasteConversation(chatGptStyle));
        QVERIFY(first && second);
        // Equal cognitive counts show that the second paste still extracts events. They land on
        // the existing ideas, as the trace sizes below confirm.
        QCOMPARE(second->ideaCount, first->ideaCount);
        QCOMPARE(second->newCognitiveEvents, first->newCognitiveEvents);
        const auto state = await(client.fetchThinkingState());
        const auto after = captured(*state);
        QCOMPARE(after.titles, before.titles);
        QCOMPARE(after.loops, before.loops);
        QCOMPARE(after.decisions, before.decisions);
        for (const auto &idea : state->currentIdeas) {
            const auto trace = await(client.traceIdea(idea.id));
            // Two entries each, one from each paste.
            QCOMPARE(trace->idea.evolution.size(), 2);
            QCOMPARE(trace->provenance.size(), 2);
        }
    }

    // The third paste restates the first idea with another number. It becomes that idea's current
    // formulation and the only contradiction, while the laces sentence stays its own idea.
    void aChangeOfMindIsAContradiction()
    {
        ServiceHarness service;
        const APIClient client(service.baseUrl(), newAccount(service.baseUrl()));
        QVERIFY(await(client.pasteConversation("Trail shoes should be replaced every 500 km of running.")));
        QVERIFY(await(client.pasteConversation("Trail shoes need new laces before a long race.")));
        QVERIFY(await(client.pasteConversation("Actually, trail shoes should be replaced every 800 km of running, not 500.")));
        const auto state = await(client.fetchThinkingState());
        // Two ideas, not three, because the restatement joins the first idea.
        QCOMPARE(state->currentIdeas.size(), 2);
        QCOMPARE(state->contradictions.size(), 1);
        QCOMPARE(state->contradictions.first().formulation,
                 QStringLiteral("Actually, trail shoes should be replaced every 800 km of running, not 500."));
        QCOMPARE(state->currentIdeas.first().currentFormulation, state->contradictions.first().formulation);
        // Three recent changes for the three pastes.
        QCOMPARE(state->recentChanges.size(), 3);

        // The expected text embeds a date, taken from the first ten characters of createdAt on the
        // last entry in recentChanges.
        const QString day = state->recentChanges.last().createdAt.left(10);
        // The synthesis is compared whole: the title in curly quotes, the first wording with its
        // date, one restatement, the current wording, one change of direction, no open question
        // and the related laces idea.
        QCOMPARE(await(client.continueThinking(state->currentIdeas.first().title))->text,
                 QString::fromUtf8("\u201cTrail shoes should be replaced every 500 km of running\u201d is developing. "
                                   "It started as \u201cTrail shoes should be replaced every 500 km of running.\u201d (")
                     + day + QString::fromUtf8("), was restated once, and now reads \u201cActually, trail shoes should be "
                                               "replaced every 800 km of running, not 500.\u201d It changed direction once "
                                               "along the way. No question about it is open. It connects to \u201cTrail "
                                               "shoes need new laces before a long race\u201d. Pick up from the current "
                                               "wording, test it, and help close what is still open."));
    }

    void titlesAreShortAndClean_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("title");
        // Leading filler words and everything after the first sentence are dropped, and the first
        // letter is capitalised.
        QTest::newRow("filler dropped, capitalised") << "i think that tea beats coffee. Really." << "Tea beats coffee";
        // A long statement is cut at a word boundary and ends with a single ellipsis character.
        QTest::newRow("cut at a word") << "The onboarding flow should ask for the workspace name before anything else happens"
                                       << "The onboarding flow should ask for the workspace name before…";
        // Punctuation alone leaves no words, so the fallback title is used.
        QTest::newRow("nothing left") << "..." << "Untitled idea";
    }
    void titlesAreShortAndClean()
    {
        QFETCH(QString, statement);
        QFETCH(QString, title);
        QCOMPARE(extract::titleFor(statement), title);
    }
};

CORVEL_TEST_MAIN(TestIngestion)
#include "tst_ingestion.moc"
