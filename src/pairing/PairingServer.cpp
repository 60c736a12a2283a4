#include "PairingServer.h"

#include "Diagnostics.h"
#include "Preferences.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#include "DescriptorConnections.h"
#endif

namespace corvel {

namespace {

// Hands each accepted descriptor to `adopt` instead of wrapping it in a socket object.
class DescriptorServer : public QTcpServer
{
public:
    std::function<void(qintptr)> adopt;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (adopt) {
            adopt(descriptor);
            return;
        }
        QTcpServer::incomingConnection(descriptor);
    }
};

} // namespace

// Lives on the server's thread: the listener and its connections.
class PairingConnections : public QObject
{
public:
    PairingConnections(PairingServer *owner, PairingProtocol::PayloadProvider provider,
                       PairingProtocol::ServedCallback onServed, int silentTimeoutMs)
        : m_owner(owner), m_provider(std::move(provider)), m_onServed(std::move(onServed)),
          m_silentTimeoutMs(silentTimeoutMs)
    {
        m_server.setParent(this); // moves to the server's thread along with this object
        // Extensions and page reloads arrive in bursts; a short queue would drop their SYNs.
        m_server.setListenBacklogSize(1024);
#ifdef Q_OS_LINUX
        auto *descriptors = new DescriptorConnections(
            [this](const QByteArray &received) { return answer(received); }, silentTimeoutMs, this);
        m_server.adopt = [descriptors](qintptr descriptor) { descriptors->adopt(int(descriptor)); };
#else
        connect(&m_server, &QTcpServer::newConnection, this, &PairingConnections::acceptAll);
#endif
    }

    ~PairingConnections() override
    {
        // Sockets announce their end while being destroyed; nobody must answer them by then.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
            socket->disconnect(this);
            delete socket;
        }
    }

    // Empty on success, else why the port could not be bound.
    QString listen(quint16 port)
    {
        return m_server.listen(QHostAddress::LocalHost, port) ? QString() : m_server.errorString();
    }

private:
    QByteArray answer(const QByteArray &received)
    {
        QByteArray bytes = PairingProtocol::answer(received, PairingServer::allowedOrigins(),
                                                   m_provider, m_onServed);
        emit m_owner->answered(bytes.mid(9, 3).toInt());
        return bytes;
    }

    // Portable path: one socket object per connection.
    void acceptAll()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    }

    void serve(QTcpSocket *socket)
    {
        socket->setParent(this);
        // A peer that sends nothing still gets its answer, and its descriptor back, in time.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        deadline->callOnTimeout(socket, [this, socket] { respond(socket, {}); });
        deadline->start(m_silentTimeoutMs);

        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            respond(socket, socket->read(8192));
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            respond(socket, {});
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            respond(socket, socket->read(8192));
    }

    void respond(QTcpSocket *socket, const QByteArray &received)
    {
        if (socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        socket->write(answer(received));
        socket->disconnectFromHost();
    }

    PairingServer *m_owner;
    PairingProtocol::PayloadProvider m_provider;
    PairingProtocol::ServedCallback m_onServed;
    int m_silentTimeoutMs;
    DescriptorServer m_server;
};

PairingServer::PairingServer(PairingProtocol::PayloadProvider provider,
                             PairingProtocol::ServedCallback onServed, quint16 port, QObject *parent)
    : QObject(parent), m_provider(std::move(provider)), m_onServed(std::move(onServed)), m_port(port)
{
    m_thread.setObjectName(QString::fromLatin1(threadName));
}

PairingServer::~PairingServer() { stop(); }

void PairingServer::start()
{
    if (m_connections)
        return;
    m_thread.start();
    m_connections = new PairingConnections(this, m_provider, m_onServed, m_silentTimeoutMs);
    m_connections->moveToThread(&m_thread);
    // Bound before start() returns, so the port is taken (or known to be busy) from here on.
    QString failure;
    QMetaObject::invokeMethod(
        m_connections, [&, connections = m_connections] { failure = connections->listen(m_port); },
        Qt::BlockingQueuedConnection);
    Diagnostics::write(QStringLiteral("pairing server listening on 127.0.0.1:%1").arg(m_port));
    if (!failure.isEmpty())
        Diagnostics::write(QStringLiteral("pairing server failed: ") + failure);
}

void PairingServer::stop()
{
    if (!m_connections)
        return;
    PairingConnections *connections = std::exchange(m_connections, nullptr);
    QMetaObject::invokeMethod(connections, [connections] { delete connections; },
                              Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QStringList PairingServer::allowedOrigins()
{
    return Preferences::read(Preferences::extensionOrigins).toStringList();
}

} // namespace corvel
