/*
 * Runs PairingServer on a real loopback port and talks to it through plain sockets. Each test
 * resets user data and allows a single extension origin. Diagnostic lines are collected through a
 * mutex-guarded sink, because the provider runs on a thread of its own, whose name is checked. The
 * tests cover a successful handshake, refusals, silent and dropped connections, one answer per
 * connection, and a busy port that stop() releases.
 */
#include "AppState.h"
#include "CredentialStore.h"
#include "Diagnostics.h"
#include "PairingServer.h"
#include "Preferences.h"
#include "StateFixtures.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>

using namespace corvel;

namespace {

const QString origin = QStringLiteral("chrome-extension://corvel-test");

quint16 freePort()
{
    // Binding port 0 lets the system choose a free port; the probe closes on return so the server
    // can take it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Sends `request` on a fresh connection and reads until the server closes it.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return "not connected";
    socket.write(request);
    QByteArray answer;
    // Reads until the server closes or 3 s pass without data; the final readAll keeps bytes
    // arriving with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

QByteArray pairRequest(const QString &from = origin)
{
    return "GET /corvel/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + from.toUtf8() + "\r\n\r\n";
}

QByteArray bodyOf(const QByteArray &answer) { return answer.mid(answer.indexOf("\r\n\r\n") + 4); }

} // namespace

class TestPairingServer : public QObject
{
    Q_OBJECT

    QMutex linesMutex;
    // Appended by the sink, which may run off the test thread, so reads go through diagnostics().
    QStringList lines;

    QStringList diagnostics()
    {
        QMutexLocker lock(&linesMutex);
        return lines;
    }

private slots:
    void initTestCase()
    {
        // Installed once for all tests; init only clears the collected lines.
        Diagnostics::setSink([this](const QString &line) {
            QMutexLocker lock(&linesMutex);
            lines.append(line);
        });
    }

    void init()
    {
        fixtures::resetUserData();
        // The server accepts only origins stored in Preferences, here the single test origin.
        Preferences::write(Preferences::extensionOrigins, QStringList{origin});
        QMutexLocker lock(&linesMutex);
        lines.clear();
    }

    void handsTheCredentialToTheExtension()
    {
        CredentialStore::save("user-7", "secret-token-7");
        AppState app;
        std::atomic<int> served = 0;
        QString providerThread;
        PairingServer server(
            [&] {
                providerThread = QThread::currentThread()->objectName();
                return AppState::pairingPayload();
            },
            [&] {
                ++served;
                app.noteExtensionHandshake();
            },
            freePort());
        server.start();
        server.start(); // a second start changes and prints nothing
        // Exactly one listening line, with the actual port, despite two starts.
        QCOMPARE(diagnostics(), QStringList{QStringLiteral("[CorvelMac] pairing server listening on 127.0.0.1:%1").arg(server.port())});

        QSignalSpy handshake(&app, &AppState::lastExtensionHandshakeChanged);
        const QByteArray answer = exchange(server.port(), pairRequest());
        QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));
        const QJsonObject payload = QJsonDocument::fromJson(bodyOf(answer)).object();
        // QJsonObject lists keys in sorted order, so this checks the exact key set.
        QCOMPARE(payload.keys(), (QStringList{"apiBaseUrl", "token", "userId"}));
        QCOMPARE(payload.value("userId").toString(), QStringLiteral("user-7"));
        QVERIFY2(payload.value("token").toString() == "secret-token-7", "payload carries the stored token");
        // The declared Content-Length equals the real body length.
        QVERIFY(answer.contains("Content-Length: " + QByteArray::number(bodyOf(answer).size()) + "\r\n"));
        QCOMPARE(providerThread, QStringLiteral("com.corvel.mac.pairing-server"));
        // The served callback's effect on AppState may arrive through the event loop, so the test
        // waits for the signal.
        QVERIFY(handshake.wait());
        QVERIFY(app.lastExtensionHandshake());
        QVERIFY(qAbs(app.lastExtensionHandshake()->secsTo(QDateTime::currentDateTime())) < 5);

        QVERIFY(exchange(server.port(), pairRequest()).startsWith("HTTP/1.1 200 OK"));
        // Each request on its own connection counts once.
        QCOMPARE(served.load(), 2);
        for (const QString &line : diagnostics())
            QVERIFY2(!line.contains("secret-token-7"), "the token never reaches a diagnostic line");
    }

    void refusesWhenItShould_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("not paired") << false << pairRequest() << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("no origin") << true << QByteArray("GET /corvel/pair HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("other origin") << true << pairRequest("https://evil.example") << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("options") << true << QByteArray("OPTIONS /corvel/pair HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 204 No Content");
    }

    void refusesWhenItShould()
    {
        QFETCH(bool, paired);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        // Without a saved credential the provider yields no payload, giving the not-paired 404.
        if (paired)
            CredentialStore::save("u", "t");
        std::atomic<int> asked = 0;
        std::atomic<int> served = 0;
        PairingServer server([&] { ++asked; return AppState::pairingPayload(); }, [&] { ++served; }, freePort());
        server.start();
        const QByteArray answer = exchange(server.port(), request);
        QVERIFY2(answer.startsWith(statusLine + "\r\n"), answer.constData());
        QCOMPARE(served.load(), 0);
        if (statusLine.contains("404")) {
            QCOMPARE(bodyOf(answer), QByteArray(R"({"error":"not pairing"})"));
            // Origin refusals never consult the provider; only the unpaired case asks it once.
            QCOMPARE(asked.load(), paired ? 0 : 1);
        } else {
            QCOMPARE(bodyOf(answer), QByteArray());
        }
    }

    void silentAndClosedConnectionsAreAnswered()
    {
        PairingServer server([] { return AppState::pairingPayload(); }, [] {}, freePort());
        // A 200 ms deadline answers clients that send nothing.
        server.setSilentTimeoutMs(200);
        QSignalSpy answered(&server, &PairingServer::answered);
        server.start();

        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(silent.waitForConnected(3000));
        QVERIFY(silent.waitForReadyRead(3000)); // the deadline answers it
        QVERIFY(silent.readAll().startsWith("HTTP/1.1 404 Not Found\r\n"));
        QVERIFY(silent.state() == QAbstractSocket::UnconnectedState || silent.waitForDisconnected(3000));

        QTcpSocket closing;
        closing.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(closing.waitForConnected(3000));
        // Dropping the connection without sending still produces an answered signal, the second
        // one recorded, with 404.
        closing.abort();
        QVERIFY(QTest::qWaitFor([&] { return answered.size() == 2; }));
        QCOMPARE(answered.at(1).at(0).toInt(), 404);
    }

    void oneRequestPerConnection()
    {
        CredentialStore::save("u", "t");
        std::atomic<int> served = 0;
        PairingServer server([] { return AppState::pairingPayload(); }, [&] { ++served; }, freePort());
        server.start();
        // Two requests in one write still get one response and count as served only once.
        const QByteArray answer = exchange(server.port(), pairRequest() + pairRequest());
        QCOMPARE(answer.count("HTTP/1.1 "), 1);
        QCOMPARE(served.load(), 1);
    }

    void busyPortIsReportedAndStopReleasesIt()
    {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        const quint16 port = squatter.serverPort();
        {
            PairingServer server([] { return AppState::pairingPayload(); }, [] {}, port);
            server.start();
            // Start reports listening first and then the bind failure, so two lines appear.
            QVERIFY(QTest::qWaitFor([&] { return diagnostics().size() == 2; }));
            QCOMPARE(diagnostics().at(0), QStringLiteral("[CorvelMac] pairing server listening on 127.0.0.1:%1").arg(port));
            QVERIFY2(diagnostics().at(1).startsWith("[CorvelMac] pairing server failed: "), qPrintable(diagnostics().at(1)));
            server.start(); // a failed listener is not restarted
            QCOMPARE(diagnostics().size(), 2);
        }
        // Freeing the port lets a new server bind it, proving the failure came only from the
        // occupied port.
        squatter.close();

        PairingServer server([] { return AppState::pairingPayload(); }, [] {}, port);
        server.start();
        QVERIFY(exchange(port, "OPTIONS / HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 204"));
        server.stop();
        QTcpServer rebind;
        QVERIFY2(rebind.listen(QHostAddress::LocalHost, port), "stop releases the port");
    }
};

CORVEL_TEST_GUI_MAIN(TestPairingServer)
#include "tst_pairingserver.moc"
