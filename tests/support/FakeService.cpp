/*
 * Runs a small HTTP/1.1 server on the loopback interface for tests. Each connection's bytes
 * collect in a per-socket buffer; onReadable cuts out every complete request (head plus
 * Content-Length body), records it, emits requestReceived and answers it through replyFor and
 * answer. replyFor looks up one-shot queued replies before standing ones, first under the full
 * target and then under the path without its query, and answers 404 when nothing is scripted.
 * Connections stay open, so several requests may arrive on one socket.
 */
#include "FakeService.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {
QByteArray routeKey(const QByteArray &method, const QByteArray &target)
{
    return method + ' ' + target;
}

QByteArray reasonPhrase(int status)
{
    // Unlisted codes still get a phrase, so the status line keeps three parts.
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
} // namespace

FakeService::FakeService(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeService::onNewConnection);
    // Port 0 lets the system pick a free port; failing to listen ends the whole test run.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("FakeService could not listen: %s", qPrintable(m_server.errorString()));
}

quint16 FakeService::port() const { return m_server.serverPort(); }

QString FakeService::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void FakeService::on(const QByteArray &method, const QByteArray &target, Reply reply)
{
    // insert replaces any earlier standing reply for the same key.
    m_standing.insert(routeKey(method, target), std::move(reply));
}

void FakeService::once(const QByteArray &method, const QByteArray &target, Reply reply)
{
    m_queued[routeKey(method, target)].append(std::move(reply));
}

QList<QByteArray> FakeService::requestLines() const
{
    QList<QByteArray> lines;
    for (const Request &r : m_requests)
        lines.append(r.line());
    return lines;
}

bool FakeService::waitForRequests(int count, int timeoutMs)
{
    // Runs the event loop while waiting, so sockets keep being served; false means the time-out
    // passed first.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

void FakeService::onNewConnection()
{
    // Drains all pending connections, since one signal can stand for several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // deleteLater, because this runs inside the socket's own signal.
            socket->deleteLater();
        });
    }
}

void FakeService::onReadable(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        // Loops so that several requests already in the buffer are each handled in one call.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Splitting on newline and then trimming removes the carriage returns.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // A request line without both method and target ends the connection.
        if (requestLine.size() < 2) {
            socket->abort();
            return;
        }
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // colon > 0 skips lines that have no header name.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing or non-numeric Content-Length counts as 0.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // Waits for the whole body: with the blank line found at index 100 and a length of 10, the
        // buffer needs 114 bytes.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        // Drops the consumed request so the next pass finds the next one.
        buffer.remove(0, headEnd + 4 + length);

        m_requests.append(request);
        emit requestReceived();
        answer(socket, replyFor(request));
    }
}

FakeService::Reply FakeService::replyFor(const Request &request)
{
    const QByteArray path = request.target.left(request.target.indexOf('?') >= 0
                                                    ? request.target.indexOf('?')
                                                    : request.target.size());
    // The full target (with query) is tried before the bare path, and under each key a queued
    // reply beats the standing one, so a standing reply on the full target wins over a queued one
    // on the path.
    for (const QByteArray &key : {routeKey(request.method, request.target),
                                  routeKey(request.method, path)}) {
        auto queued = m_queued.find(key);
        if (queued != m_queued.end() && !queued->isEmpty())
            return queued->takeFirst();
        auto standing = m_standing.constFind(key);
        if (standing != m_standing.constEnd())
            return *standing;
    }
    return Reply::json(404, R"({"error":"not scripted"})");
}

void FakeService::answer(QTcpSocket *socket, const Reply &reply)
{
    // The send may run later from a timer, so it checks that the socket still exists.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, reply] {
        if (!guard)
            return;
        if (reply.drop) {
            guard->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                          + reasonPhrase(reply.status) + "\r\n";
        // Every reply is labelled JSON, whatever its body.
        head += "Content-Type: application/json\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
        guard->write(head + reply.body);
    };
    // With this as the context object, the delayed send is dropped if the service is destroyed
    // first.
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}
