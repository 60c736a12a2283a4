// corvel-service: the self-hostable thinking-state service the desktop app talks to.
#include "Backend.h"
#include "HttpApi.h"
#include "Log.h"
#include "Mailer.h"
#include "Sqlite.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace {

// An empty database path is replaced by the default location after parsing.
struct Options {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8787;
    QString database;
    QString mailCommand;
    int threads = 64;
};

const char *usage =
    "Usage: corvel-service [--listen HOST:PORT] [--db PATH] [--mail-command CMD] [--threads N]\n"
    "\n"
    "  --listen HOST:PORT   address to listen on (default 127.0.0.1:8787; port 0 picks a free one)\n"
    "  --db PATH            SQLite database (default $XDG_DATA_HOME/corvel-service/corvel.db)\n"
    "  --mail-command CMD   sendmail-compatible command that receives each message on its input\n"
    "                       (default: write messages to the outbox folder beside the database)\n"
    "  --threads N          requests served at once (default 64)\n";

// Returns false on an unknown argument or a bad or missing value; --help and --version print and
// exit at once. Index 0, the program name, is skipped.
bool parse(const QStringList &args, Options &options)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Consumes the following argument by advancing i, or yields nullopt when there is none.
        const auto next = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (arg == u"--help" || arg == u"-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (arg == u"--version") {
            std::printf("corvel-service %s\n", CORVEL_VERSION);
            std::exit(0);
        } else if (arg == u"--listen") {
            const auto value = next();
            const qsizetype colon = value ? value->lastIndexOf(u':') : -1;
            bool ok = false;
            // Port 0 passes and later asks for any free port.
            const int port = colon > 0 ? value->mid(colon + 1).toInt(&ok) : 0;
            if (!ok || port < 0 || port > 65535)
                return false;
            options.host = value->left(colon);
            options.port = port;
        } else if (arg == u"--db") {
            const auto value = next();
            if (!value || value->isEmpty())
                return false;
            options.database = *value;
        } else if (arg == u"--mail-command") {
            const auto value = next();
            // An empty command is accepted and means the outbox.
            if (!value)
                return false;
            options.mailCommand = *value;
        } else if (arg == u"--threads") {
            const auto value = next();
            bool ok = false;
            // Accepts 1 to 1024 request threads.
            options.threads = value ? value->toInt(&ok) : 0;
            if (!ok || options.threads < 1 || options.threads > 1024)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // for the arguments and the standard paths only
    QCoreApplication::setApplicationName(QStringLiteral("corvel-service"));
    Options options;
    if (!parse(app.arguments(), options)) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (options.database.isEmpty())
        options.database = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/corvel-service/corvel.db");

    // The database, its journal and the outbox hold account secrets: owner only.
    umask(077);
    // The outbox is created beside the database, so both live in this folder.
    const QString dataDir = QFileInfo(options.database).absolutePath();
    if (!QDir().mkpath(dataDir)) {
        std::fprintf(stderr, "corvel-service: cannot create %s\n", qPrintable(dataDir));
        return 1;
    }

    // SIGINT and SIGTERM are taken by a thread of their own, which stops the server cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread starts, so every thread inherits the mask and the two signals
    // arrive only through sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writes to a closed socket or the mail pipe then return errors instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        corvel::server::Mailer mailer(dataDir + QStringLiteral("/outbox"), options.mailCommand);
        corvel::server::Backend backend({options.database, {}}, mailer);
        httplib::Server server;
        const int threads = options.threads;
        // Sets how many requests the server handles at once.
        server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
        server.set_keep_alive_max_count(1000);
        corvel::server::installRoutes(server, backend);

        const std::string host = options.host.toStdString();
        int port = options.port;
        // bind_to_any_port returns the chosen port, or a negative value on failure.
        if (port == 0)
            port = server.bind_to_any_port(host);
        else if (!server.bind_to_port(host, port))
            port = -1;
        if (port < 0) {
            // Reports the requested port, which is 0 when any free port was asked for.
            std::fprintf(stderr, "corvel-service: cannot listen on %s:%d\n", host.c_str(), options.port);
            return 1;
        }
        corvel::server::log(QStringLiteral("listening on http://%1:%2, database %3")
                                .arg(options.host).arg(port).arg(options.database));

        // Waits for SIGINT or SIGTERM and stops the server, which makes listen_after_bind return.
        std::thread stopper([&server, stopSignals] {
            int received = 0;
            sigwait(&stopSignals, &received);
            server.stop();
        });
        // Detached, since it may still be waiting in sigwait when main returns.
        stopper.detach();
        server.listen_after_bind();
        corvel::server::log(QStringLiteral("stopped"));
    } catch (const corvel::server::SqliteError &error) {
        std::fprintf(stderr, "corvel-service: %s\n", error.what());
        return 1;
    }
    return 0;
}
