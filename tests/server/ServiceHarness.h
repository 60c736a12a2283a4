/*
 * Runs the service's HTTP routes on a loopback port, on a background thread of the test process.
 * Its database and outbox live in a temporary folder that is removed with the harness. The
 * backend's clock is wall time plus an offset that advanceClock raises, so expiry can be tested
 * without waiting. Members are declared so the folder, offset and mailer exist before the backend
 * that uses them. The destructor drops client connections, stops the server and joins its thread.
 */
#pragma once

#include "Backend.h"
#include "HttpApi.h"
#include "Mailer.h"
#include "ServiceClient.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

// A real corvel-service on 127.0.0.1 and a free port, in this process: its own database and
// outbox in a temporary folder, and a clock the test can move forward.
class ServiceHarness
{
public:
    explicit ServiceHarness(const QString &mailCommand = {})
        : m_mailer(outboxDir(), mailCommand)
        , m_backend({m_dir.filePath("corvel.db"),
                     [this] { return QDateTime::currentMSecsSinceEpoch() + m_clockOffset.load(); }},
                    m_mailer)
    {
        corvel::server::installRoutes(m_server, m_backend);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits until listen_after_bind has started on the other thread, so the first request
        // finds a running server.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~ServiceHarness()
    {
        closeClientConnections();
        m_server.stop();
        m_thread.join();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString databasePath() const { return m_dir.filePath("corvel.db"); }
    QString outboxDir() const { return m_dir.filePath("outbox"); }
    QString folder() const { return m_dir.path(); }
    void advanceClock(qint64 ms) { m_clockOffset += ms; }

    // The code in the newest message to that address, or "" when none was sent.
    QString lastCodeSentTo(const QString &address) const
    {
        const auto files = QDir(outboxDir()).entryInfoList({"*.eml"}, QDir::Files, QDir::Name);
        // Files are read from the last name backwards, and the first whose To line matches the
        // address exactly, with the same case, decides the result. Older messages are not looked
        // at after that.
        for (auto it = files.crbegin(); it != files.crend(); ++it) {
            QFile file(it->filePath());
            file.open(QIODevice::ReadOnly);
            const QString message = QString::fromUtf8(file.readAll());
            if (!message.startsWith("To: " + address + "\r\n"))
                continue;
            return QRegularExpression("code is (\\d{6})").match(message).captured(1);
        }
        return {};
    }

private:
    QTemporaryDir m_dir;
    std::atomic<qint64> m_clockOffset{0};
    corvel::server::Mailer m_mailer;
    corvel::server::Backend m_backend;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};
