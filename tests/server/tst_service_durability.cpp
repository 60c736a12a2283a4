/*
 * Crash-tests the service's storage. It launches the service binary on a fresh database, runs four
 * concurrent paste streams against it, and SIGKILLs the process once a randomly chosen number of
 * pastes has been acknowledged. It then runs SQLite's integrity check and the FTS integrity
 * command on the file, restarts the service on the same database, and requires every acknowledged
 * paste to come back as an idea. The shared Run record is how the streams hand out paste indexes,
 * collect acknowledgements and find the process to kill. startService must return a base URL
 * before any stream starts.
 */
#include "DatabaseQuery.h"
#include "ServiceClient.h"
#include "TestEnvironment.h"

#include <sqlite3.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <vector>

using namespace corvel;

namespace {

// Upper bound on pastes; the test later asserts that the kill landed before this bound was
// reached.
constexpr int pasteCount = 1000;
constexpr int streams = 4;

// A statement no other paste comes close to, so every paste makes an idea of its own.
QString statementFor(int i)
{
    QString words;
    // Seeds a state from the index, so the same i always yields the same statement. Each letter
    // then comes from bits 16 and up of the state after one more multiply-and-add step, taken
    // modulo 26 into the lowercase letters.
    quint32 x = quint32(i) * 2654435761u + 12345u;
    for (int w = 0; w < 6; ++w) {
        QString word;
        for (int letter = 0; letter < 7; ++letter) {
            x = x * 1103515245u + 12345u;
            word += QChar(u'a' + int((x >> 16) % 26));
        }
        words += word + u' ';
    }
    // Six seven-letter words plus the index itself; the index alone already makes every statement
    // distinct, which the set comparisons in the test rely on.
    return QStringLiteral("Plan %1for the garden number %2.").arg(words).arg(i);
}

// Shared by all streams: next hands out paste indexes, acknowledged holds each statement the
// service confirmed, killAt is the acknowledgement count that triggers the kill, and pid is the
// service process.
struct Run
{
    QSet<QString> acknowledged;
    int next = 0;
    int killAt = 0;
    qint64 pid = 0;
};

QCoro::Task<> pasteStream(APIClient client, Run *run)
{
    while (run->next < pasteCount) {
        // The post-increment gives each stream its own index, so no statement is pasted twice.
        const QString statement = statementFor(run->next++);
        const auto result = co_await client.pasteConversation(statement);
        if (!result)
            co_return; // the service is gone
        run->acknowledged.insert(statement);
        // Each insert grows the set by exactly one because the statements are distinct, so this
        // equality fires only once.
        if (run->acknowledged.size() == run->killAt)
            ::kill(pid_t(run->pid), SIGKILL); // the other streams still have pastes in flight
    }
}

// All streams are created before any is awaited, so they run concurrently; the awaits only wait
// for every stream to finish.
QCoro::Task<> pasteAll(const QString &baseUrl, Credentials account, Run *run)
{
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < streams; ++i)
        running.push_back(pasteStream(APIClient(baseUrl, account), run));
    for (auto &task : running)
        co_await task;
}

QString startService(QProcess &process, const QString &database)
{
    process.setProgram(QStringLiteral(CORVEL_SERVICE_BINARY));
    // Port 0 lets the system pick a free port; the chosen one is read back from the service's
    // output.
    process.setArguments({"--listen", "127.0.0.1:0", "--db", database});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    QRegularExpression listening("listening on (http://127\\.0\\.0\\.1:\\d+)");
    QByteArray output;
    // Output is accumulated because the listening line may arrive split across reads. An empty
    // string comes back if ten seconds pass with no new output or the process ends.
    while (process.waitForReadyRead(10000)) {
        output += process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

QString integrityCheck(const QString &database)
{
    sqlite3 *db = nullptr;
    // Opened read-write because the FTS check below is issued as an INSERT.
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return QStringLiteral("cannot open");
    QString result;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    // A healthy file yields the single row "ok"; any other rows are concatenated, so the caller's
    // comparison with "ok" fails.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        result += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    char *error = nullptr;
    // Inserting 'integrity-check' into the column named after an FTS5 table runs that table's own
    // integrity check. Its error text is appended, so a damaged search index also makes the result
    // differ from "ok".
    if (sqlite3_exec(db, "INSERT INTO idea_text(idea_text) VALUES('integrity-check')", nullptr, nullptr, &error) != SQLITE_OK)
        result += QStringLiteral(" fts: ") + QString::fromUtf8(error);
    sqlite3_free(error);
    sqlite3_close(db);
    return result;
}

} // namespace

class TestServiceDurability : public QObject
{
    Q_OBJECT
private slots:
    void sigkillMidPasteLosesNoCommittedIdea()
    {
        QTemporaryDir dir;
        const QString database = dir.filePath("corvel.db");
        QProcess service;
        const QString baseUrl = startService(service, database);
        QVERIFY2(!baseUrl.isEmpty(), "the service did not start");
        const Credentials account = newAccount(baseUrl);

        Run run;
        run.pid = service.processId();
        const quint32 seed = QRandomGenerator::global()->generate();
        // killAt lies between 300 and 700; for seed 1000, 1000 % 401 = 198 gives 498. The seed is
        // logged so a failing run's kill point is known.
        run.killAt = 300 + int(seed % 401);
        qInfo("killing the service after %d acknowledged pastes (seed %u)", run.killAt, seed);
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(pasteAll(baseUrl, account, &run));
        qInfo("%lld pastes acknowledged in %lld ms", qint64(run.acknowledged.size()), clock.elapsed());
        // A SIGKILLed process must report a crash exit, not a normal one.
        QVERIFY(service.state() == QProcess::NotRunning || service.waitForFinished(10000));
        QCOMPARE(service.exitStatus(), QProcess::CrashExit);
        QVERIFY(run.acknowledged.size() >= run.killAt);
        // Confirms that the kill, not the paste limit, ended the streams.
        QVERIFY(run.next < pasteCount);
        closeClientConnections();

        // Checked before the restart, so the file is judged exactly as the crash left it.
        QCOMPARE(integrityCheck(database), QStringLiteral("ok"));

        QProcess restarted;
        const QString again = startService(restarted, database);
        QVERIFY(!again.isEmpty());
        const auto state = await(APIClient(again, account).fetchThinkingState());
        QVERIFY(state);
        QSet<QString> stored;
        for (const auto &idea : state->currentIdeas)
            stored.insert(idea.currentFormulation);
        // Any acknowledged statement missing from the restarted service's ideas counts as lost.
        const QSet<QString> lost = run.acknowledged - stored;
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 acknowledged pastes lost").arg(lost.size())));
        // Pastes in flight at the kill are either wholly there or wholly absent.
        QVERIFY(stored.size() <= run.acknowledged.size() + streams);
        closeClientConnections();
        // terminate sends SIGTERM; the service must then shut down on its own with exit code 0,
        // after which the file is checked again.
        restarted.terminate();
        QVERIFY(restarted.waitForFinished(15000));
        QCOMPARE(restarted.exitStatus(), QProcess::NormalExit);
        QCOMPARE(restarted.exitCode(), 0); // also a leak report under LeakSanitizer
        QCOMPARE(integrityCheck(database), QStringLiteral("ok"));
        // Every idea kept its formulation and its search entry.
        QCOMPARE(sql(database, "SELECT count(*) FROM ideas WHERE NOT EXISTS "
                               "(SELECT 1 FROM formulations f WHERE f.idea_id = ideas.id)"), QStringList{"0"});
        // The search table must hold exactly as many rows as ideas the restarted service returned.
        QCOMPARE(sql(database, "SELECT count(*) FROM idea_text"), QStringList{QString::number(stored.size())});
    }
};

CORVEL_TEST_MAIN(TestServiceDurability)
#include "tst_service_durability.moc"
