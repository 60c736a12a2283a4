#pragma once

#include "PairingProtocol.h"

#include <QObject>
#include <QThread>

namespace corvel {

class PairingConnections;

// Hands the account credential to the browser extension over loopback HTTP. Runs on its own
// thread; one receive and one response per connection, then the connection is closed.
class PairingServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 43917;
    static constexpr int silentConnectionTimeoutMs = 5000;
    static constexpr const char *threadName = "com.corvel.mac.pairing-server";

    // `provider` and `onServed` run on the server's thread.
    PairingServer(PairingProtocol::PayloadProvider provider, PairingProtocol::ServedCallback onServed,
                  quint16 port = defaultPort, QObject *parent = nullptr);
    ~PairingServer() override;

    // Binds 127.0.0.1:port and listens. Does nothing while a listener exists (also a failed one).
    void start();
    // Closes the listener and every open connection, releasing the port before it returns.
    void stop();

    quint16 port() const { return m_port; }
    // How long a connection may stay silent before it gets its 404 and is closed.
    void setSilentTimeoutMs(int ms) { m_silentTimeoutMs = ms; }

    // The allowed extension origins, read from the preferences for every request.
    static QStringList allowedOrigins();

signals:
    // Every response written (or attempted) to a connection: 200, 204 or 404.
    void answered(int status);

private:
    PairingProtocol::PayloadProvider m_provider;
    PairingProtocol::ServedCallback m_onServed;
    quint16 m_port;
    int m_silentTimeoutMs = silentConnectionTimeoutMs;
    QThread m_thread;
    PairingConnections *m_connections = nullptr; // present from start() until stop()
};

} // namespace corvel
