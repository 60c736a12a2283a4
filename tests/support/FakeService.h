#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A real HTTP/1.1 server on 127.0.0.1 (port 0) inside the test's event loop. Answers are scripted
// per method + target; every request is recorded as it arrived.
class FakeService : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
        bool drop = false;   // close the connection without answering

        static Reply json(int status, QByteArray body, int delayMs = 0)
        {
            return {status, std::move(body), delayMs, false};
        }
        static Reply dropped() { return {0, {}, 0, true}; }
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;                     // raw request target: path and query as sent
        QMap<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;

        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
        QByteArray line() const { return method + ' ' + target; }
    };

    explicit FakeService(QObject *parent = nullptr);

    QString baseUrl() const;
    quint16 port() const;

    // The answer to every request on that method + target (target with or without the query).
    void on(const QByteArray &method, const QByteArray &target, Reply reply);
    // One answer used before the standing one; several queue in order.
    void once(const QByteArray &method, const QByteArray &target, Reply reply);

    const QList<Request> &requests() const { return m_requests; }
    QList<QByteArray> requestLines() const;
    void clearRequests() { m_requests.clear(); }

    // Blocks in the event loop until `count` requests have arrived in total, or the time-out.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived();

private:
    struct Connection;
    void onNewConnection();
    void onReadable(QTcpSocket *socket);
    Reply replyFor(const Request &request);
    void answer(QTcpSocket *socket, const Reply &reply);

    QHash<QByteArray, Reply> m_standing;
    QHash<QByteArray, QList<Reply>> m_queued;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    QTcpServer m_server; // last: its sockets die first and still find the buffers alive
};
