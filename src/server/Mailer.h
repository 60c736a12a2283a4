#pragma once

#include <QString>

namespace corvel::server {

// Delivers the sign-in and claim codes: through a sendmail-compatible command when one is
// configured (the message, headers first, on its standard input), otherwise into an outbox
// folder, one file per message.
class Mailer {
public:
    Mailer(QString outboxDir, QString command);

    // Throws HttpFailure(502) when the message could not be handed over.
    void send(const QString &to, const QString &subject, const QString &text);

private:
    void writeToOutbox(const QByteArray &message, const QString &to);
    void pipeToCommand(const QByteArray &message, const QString &to);

    QString m_outboxDir;
    QString m_command;
};

} // namespace corvel::server
