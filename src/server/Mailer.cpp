/*
 * Builds a plain-text message with To, Subject and Content-Type headers and delivers it either as
 * a file in an outbox folder or on the standard input of a shell command. send picks the route by
 * whether a command was configured. The outbox path creates one new owner-only file per message;
 * the command path spawns /bin/sh -c, writes the message and waits for the exit status. Both
 * routes throw HttpFailure 502 on failure and log the recipient.
 */
#include "Mailer.h"

#include "Json.h"
#include "Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the mail command inherits the service's environment.
extern char **environ;

namespace corvel::server {

Mailer::Mailer(QString outboxDir, QString command)
    : m_outboxDir(std::move(outboxDir)), m_command(std::move(command)) {}

void Mailer::send(const QString &to, const QString &subject, const QString &text)
{
    // The address was checked to hold no line breaks, so it cannot add headers.
    const QByteArray message = "To: " + to.toUtf8() + "\r\nSubject: " + subject.toUtf8()
        + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text.toUtf8() + "\r\n";
    // An empty command selects the outbox.
    if (m_command.isEmpty())
        writeToOutbox(message, to);
    else
        pipeToCommand(message, to);
}

void Mailer::writeToOutbox(const QByteArray &message, const QString &to)
{
    if (!QDir().mkpath(m_outboxDir))
        throw HttpFailure(502, "Couldn't write the message to the outbox.");
    // Names sort in the order the messages were written.
    static std::atomic<quint64> sequence{0};
    // UTC time to the millisecond, a process-wide counter padded to eight digits, then a random
    // 32-bit value in eight hex digits; the fifth message of a run carries "-00000005-", and the
    // random part keeps names apart across runs.
    const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"))
        + QStringLiteral("-%1-%2.eml")
              .arg(++sequence, 8, 10, QLatin1Char('0'))
              .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    QFile file(QDir(m_outboxDir).filePath(name));
    // NewOnly fails instead of overwriting an existing file; only the owner may read or write it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(message) != message.size() || !file.flush())
        throw HttpFailure(502, "Couldn't write the message to the outbox.");
    log(QStringLiteral("mail to %1 written to %2").arg(to, file.fileName()));
}

void Mailer::pipeToCommand(const QByteArray &message, const QString &to)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw HttpFailure(502, "Couldn't start the mail command.");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads the pipe as its standard input and closes its copy of the write end, so it
    // sees end of input once the parent closes its own.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    const QByteArray command = m_command.toUtf8();
    char shell[] = "/bin/sh", dashC[] = "-c";
    char *argv[] = {shell, dashC, const_cast<char *>(command.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent needs only the write end, whether or not the spawn succeeded.
    close(pipeEnds[0]);
    if (spawned != 0) {
        close(pipeEnds[1]);
        throw HttpFailure(502, "Couldn't start the mail command.");
    }
    qsizetype written = 0;
    // Partial writes resume from the offset, EINTR retries, and any other error or a zero-byte
    // write stops; SIGPIPE is ignored in main, so a command that exits early gives an error here
    // rather than killing the service.
    while (written < message.size()) {
        const ssize_t n = write(pipeEnds[1], message.constData() + written, size_t(message.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // Closing the write end is what ends the command's input.
    close(pipeEnds[1]);
    int status = 0;
    // Waits for the child, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Fails when not every byte was written, the command did not exit normally, or it exited
    // non-zero.
    if (written != message.size() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        log(QStringLiteral("mail to %1: the mail command failed").arg(to));
        throw HttpFailure(502, "Couldn't send the e-mail.");
    }
    log(QStringLiteral("mail to %1 handed to the mail command").arg(to));
}

} // namespace corvel::server
