/*
 * Pins PairingProtocol's byte-exact HTTP responses and the outcome answer() chooses for raw
 * request bytes. answer() takes the received bytes, the allowed origins, a payload provider and a
 * served callback. The table fixes the status for each input, whether the provider is consulted
 * and whether served fires. Only a GET of exactly /corvel/pair from an allowed origin consults the
 * provider. OPTIONS gets 204 without it, and everything else gets the same 404.
 */
#include "PairingProtocol.h"

#include <QTest>

using namespace corvel;

namespace {
// Origins are matched exactly; the table shows a case difference is refused.
const QStringList origins{"chrome-extension://abc", "moz-extension://def"};
const QByteArray payload = R"({"userId":"u","token":"t","apiBaseUrl":"http://127.0.0.1:8787"})";
// Shared head of every 404; its Content-Length of 23 is checked against the body length below.
const QByteArray head404 = "HTTP/1.1 404 Not Found\r\n"
                           "Access-Control-Allow-Origin: *\r\n"
                           "Access-Control-Allow-Methods: GET, OPTIONS\r\n"
                           "Cache-Control: no-store\r\n"
                           "Content-Type: application/json\r\n"
                           "Content-Length: 23\r\n"
                           "Connection: close\r\n"
                           "\r\n";
} // namespace

class TestPairingProtocol : public QObject
{
    Q_OBJECT
private slots:
    void exactResponses()
    {
        QCOMPARE(PairingProtocol::response(PairingProtocol::Status::noContent),
                 QByteArray("HTTP/1.1 204 No Content\r\n"
                            "Access-Control-Allow-Origin: *\r\n"
                            "Access-Control-Allow-Methods: GET, OPTIONS\r\n"
                            "Cache-Control: no-store\r\n"
                            "Content-Type: application/json\r\n"
                            "Content-Length: 0\r\n"
                            "Connection: close\r\n"
                            "\r\n"));
        const QByteArray notFound = PairingProtocol::response(PairingProtocol::Status::notFound,
                                                              PairingProtocol::notPairingBody);
        QCOMPARE(notFound, head404 + R"({"error":"not pairing"})");
        QCOMPARE(QByteArray(PairingProtocol::notPairingBody).size(), 23);
        QVERIFY(PairingProtocol::response(PairingProtocol::Status::ok, payload)
                    .startsWith("HTTP/1.1 200 OK\r\n"));
    }

    void requests_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("hasPayload");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("providerAsked");

        // Each row derives from this well-formed request, changing one detail so the outcome
        // hinges on it alone.
        const QByteArray pair = "GET /corvel/pair HTTP/1.1\r\nHost: 127.0.0.1:43917\r\nOrigin: chrome-extension://abc\r\n\r\n";
        QTest::newRow("pairing request") << pair << true << QByteArray("200") << true;
        QTest::newRow("second allowed origin") << QByteArray(pair).replace("chrome-extension://abc", "moz-extension://def") << true << QByteArray("200") << true;
        QTest::newRow("not paired") << pair << false << QByteArray("404") << true;
        QTest::newRow("options, any target") << QByteArray("OPTIONS /whatever HTTP/1.1\r\n\r\n") << true << QByteArray("204") << false;
        // A bare method with no target or line end still gets 204.
        QTest::newRow("options, no target") << QByteArray("OPTIONS") << true << QByteArray("204") << false;
        QTest::newRow("no origin") << QByteArray("GET /corvel/pair HTTP/1.1\r\nHost: x\r\n\r\n") << true << QByteArray("404") << false;
        QTest::newRow("other origin") << QByteArray(pair).replace("abc", "evil") << true << QByteArray("404") << false;
        QTest::newRow("origin differs in case") << QByteArray(pair).replace("abc", "ABC") << true << QByteArray("404") << false;
        // The header name matches in any case and surrounding spaces and tabs are stripped from
        // its value.
        QTest::newRow("origin header name in any case, value trimmed") << QByteArray("GET /corvel/pair HTTP/1.1\r\noRiGiN: \t chrome-extension://abc  \r\n\r\n") << true << QByteArray("200") << true;
        QTest::newRow("query string") << QByteArray(pair).replace("/corvel/pair", "/corvel/pair?x") << true << QByteArray("404") << false;
        QTest::newRow("trailing slash") << QByteArray(pair).replace("/corvel/pair", "/corvel/pair/") << true << QByteArray("404") << false;
        QTest::newRow("method in lower case") << QByteArray(pair).replace("GET", "get") << true << QByteArray("404") << false;
        QTest::newRow("post") << QByteArray(pair).replace("GET", "POST") << true << QByteArray("404") << false;
        QTest::newRow("leading empty line") << "\r\n" + pair << true << QByteArray("200") << true;
        QTest::newRow("double spaces") << QByteArray(pair).replace("GET /corvel/pair HTTP", "GET  /corvel/pair  HTTP") << true << QByteArray("200") << true;
        // An incomplete request is refused outright without waiting for more data.
        QTest::newRow("chunk ends inside the request line") << QByteArray("GET /corv") << true << QByteArray("404") << false;
        QTest::newRow("nothing received") << QByteArray() << true << QByteArray("404") << false;
        QTest::newRow("invalid UTF-8") << QByteArray(pair).replace("Host", "H\xff\xfe") << true << QByteArray("404") << false;
        // Only CRLF ends a line; with bare line feeds the request is not recognised.
        QTest::newRow("lone line feeds do not split") << QByteArray(pair).replace("\r\n", "\n") << true << QByteArray("404") << false;
    }

    void requests()
    {
        QFETCH(QByteArray, received);
        QFETCH(bool, hasPayload);
        QFETCH(QByteArray, status);
        QFETCH(bool, providerAsked);

        int asked = 0;
        int served = 0;
        const QByteArray out = PairingProtocol::answer(
            received, origins,
            [&]() -> std::optional<QByteArray> {
                ++asked;
                // Returning nullopt models an unpaired app, which the table expects to produce 404
                // after asking.
                return hasPayload ? std::optional(payload) : std::nullopt;
            },
            [&] { ++served; });

        // "HTTP/1.1 " is 9 bytes, so the three bytes from offset 9 are the status code.
        QCOMPARE(out.mid(9, 3), status);
        QCOMPARE(asked, providerAsked ? 1 : 0);
        // served fires only for a delivered payload, never for 204 or 404.
        QCOMPARE(served, status == "200" ? 1 : 0);
        if (status == "200")
            QVERIFY(out.endsWith("\r\n\r\n" + payload));
        if (status == "404")
            QCOMPARE(out, head404 + PairingProtocol::notPairingBody);
    }
};

QTEST_GUILESS_MAIN(TestPairingProtocol)
#include "tst_pairingprotocol.moc"
