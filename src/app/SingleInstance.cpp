/*
 * Lets a second launch reach the first one over a local socket named per user. askRunningToToggle
 * is the client side and Server the listening side. Both use socketPath, and the message they
 * exchange is one text line, "toggle".
 */
#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace corvel::SingleInstance {

QString socketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/corvel.sock");
}

bool askRunningToToggle()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    // No server answering within a second means no running instance, so the caller goes on to
    // start one.
    if (!socket.waitForConnected(1000))
        return false;
    socket.write("toggle\n");
    if (!socket.waitForBytesWritten(1000))
        return false;
    socket.disconnectFromServer();
    // Waits only if the disconnect did not complete at once, so the process does not leave
    // mid-close.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return true;
}

Server::Server(QObject *parent) : QObject(parent)
{
    // Restricts the socket to the current user.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection on each signal.
        while (QLocalSocket *client = m_server.nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // Only complete lines are read, so a partial line waits for more data; trimming
                // also accepts "toggle\r\n".
                while (client->canReadLine())
                    if (client->readLine().trimmed() == "toggle")
                        emit toggleRequested();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
}

bool Server::listen()
{
    const QString path = socketPath();
    if (m_server.listen(path))
        return true;
    // A socket left behind by an instance that died: nobody answers on it, so take it over.
    QLocalServer::removeServer(path);
    // main calls listen only after askRunningToToggle got no answer, so a path that refuses
    // listening is treated as left over.
    return m_server.listen(path);
}

} // namespace corvel::SingleInstance
