#pragma once

#include <QLocalServer>
#include <QObject>

namespace corvel::SingleInstance {

// The socket the running instance listens on, in the user's runtime folder.
QString socketPath();

// Asks an already running instance to toggle its panel; false when none answered.
bool askRunningToToggle();

// The running instance's end: every "toggle" line that arrives emits toggleRequested.
class Server : public QObject
{
    Q_OBJECT
public:
    explicit Server(QObject *parent = nullptr);
    bool listen();

signals:
    void toggleRequested();

private:
    QLocalServer m_server;
};

} // namespace corvel::SingleInstance
