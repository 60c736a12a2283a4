// Load on a pairing endpoint: N requests, one per connection, C at a time, while S silent
// connections stay open. With --serve it first starts our pairing server on the port (in this
// process, on its own thread, with a stored credential); without, it loads whatever listens.
//   bench_pairing_load [--serve] [--port P] [--requests N] [--concurrency C] [--silent S]
#include "AppState.h"
#include "CredentialStore.h"
#include "Diagnostics.h"
#include "PairingServer.h"
#include "Preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Sent as the Origin header. With --serve it is also stored as the allowed extension origin, so
// the server accepts the bench's requests.
const char *origin = "chrome-extension://corvel-bench";

// Starts a non-blocking TCP connect to the loopback port. EINPROGRESS counts as success, because
// completion later shows up as writability in poll. Returns -1 when connect fails at once.
int openConnection(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One concurrency slot. fd is -1 while idle, sent flips once the whole request is out, received
// gathers the reply until the peer closes, and started marks the latency start.
struct Slot
{
    int fd = -1;
    bool sent = false;
    std::string received;
    Clock::time_point started;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char *name, int fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const bool serve = args.contains("--serve");
    const int port = option("--port", 43917);
    const int total = option("--requests", 10000);
    const int concurrency = option("--concurrency", 50);
    const int silentCount = option("--silent", 1000);

    // Raises the open-file soft limit to the hard limit, since silent plus concurrent connections
    // can exceed the default.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    QTemporaryDir home;
    std::unique_ptr<corvel::PairingServer> server;
    if (serve) {
        // Points the data and config directories at a temporary directory, so the stored
        // credential and origin preference go there.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        corvel::CredentialStore::save("bench-user", "bench-token");
        corvel::Preferences::write(corvel::Preferences::extensionOrigins, QStringList{origin});
        server = std::make_unique<corvel::PairingServer>([] { return corvel::AppState::pairingPayload(); },
                                                         [] {}, quint16(port));
        bool failed = false;
        // start reports failure only through Diagnostics. A temporary sink therefore watches for a
        // line containing "failed", and it is removed right after.
        corvel::Diagnostics::setSink([&](const QString &line) { failed |= line.contains("failed"); });
        server->start();
        corvel::Diagnostics::setSink({});
        if (failed) {
            std::fprintf(stderr, "port %d is taken (a lingering connection may hold it); try another\n", port);
            return 1;
        }
    }

    std::vector<int> silent;
    // Silent connections never send anything. Ones that fail to open are not kept, so the printed
    // count can be smaller than --silent.
    for (int i = 0; i < silentCount; ++i)
        if (const int fd = openConnection(port); fd >= 0)
            silent.push_back(fd);

    const std::string request = std::string("GET /corvel/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: ")
                                + origin + "\r\n\r\n";
    std::vector<Slot> inFlight(concurrency);
    std::vector<double> latencies;
    latencies.reserve(total);
    int started = 0, ok = 0, bad = 0;
    // Resets the slot and, while requests remain, opens a new connection. A failed open counts as
    // bad at once and leaves the slot idle with fd -1. Once total have started, slots stay idle.
    auto launch = [&](Slot &slot) {
        slot = Slot{};
        if (started >= total)
            return;
        slot.fd = openConnection(port);
        slot.started = Clock::now();
        ++started;
        if (slot.fd < 0)
            ++bad;
    };
    const auto begin = Clock::now();
    for (Slot &slot : inFlight)
        launch(slot);

    std::vector<pollfd> fds;
    char buffer[16384];
    while (ok + bad < total) {
        fds.clear();
        for (const Slot &slot : inFlight)
            fds.push_back({slot.fd, short(slot.fd < 0 ? 0 : (slot.sent ? POLLIN : POLLOUT)), 0});
        // No event for 10 s, or a poll error, aborts and lists the connections still open.
        if (::poll(fds.data(), fds.size(), 10000) <= 0) {
            std::fprintf(stderr, "stalled with %d of %d done\n", ok + bad, total);
            for (const Slot &slot : inFlight)
                if (slot.fd >= 0)
                    std::fprintf(stderr, "  open: sent=%d received=%zu bytes\n", int(slot.sent), slot.received.size());
            return 1;
        }
        for (size_t i = 0; i < inFlight.size(); ++i) {
            Slot &slot = inFlight[i];
            if (slot.fd < 0 || !fds[i].revents)
                continue;
            if (!slot.sent) {
                // The request must go out in one send. A partial write or an error counts as bad
                // and the slot is relaunched. MSG_NOSIGNAL avoids SIGPIPE if the server already
                // closed.
                slot.sent = ::send(slot.fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
                if (!slot.sent) {
                    ::close(slot.fd);
                    ++bad;
                    launch(slot);
                }
                continue;
            }
            const ssize_t n = ::recv(slot.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                slot.received.append(buffer, size_t(n));
                continue;
            }
            // EAGAIN or EINTR means nothing to read yet. Zero (the peer closed) or any other error
            // ends the exchange.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // A reply counts as correct only if it starts with a 200 status line and contains the
            // stored user id. It is judged only once the server closes the connection.
            const bool good = slot.received.rfind("HTTP/1.1 200 OK\r\n", 0) == 0
                              && slot.received.find("\"userId\":\"bench-user\"") != std::string::npos;
            good ? ++ok : ++bad;
            // Latency is recorded for wrong replies too, but not for failed opens or sends.
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - slot.started).count());
            ::close(slot.fd);
            launch(slot);
        }
    }
    // Throughput divides all total requests, wrong ones included, by the whole elapsed time.
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    for (const int fd : silent)
        ::close(fd);
    server.reset();

    std::sort(latencies.begin(), latencies.end());
    // Nearest rank on the sorted latencies. With 10,000 samples, p99 is index size_t(0.99 * 9999)
    // = 9899.
    auto percentile = [&](double p) { return latencies.empty() ? 0.0 : latencies[size_t(p * (latencies.size() - 1))]; };
    std::printf("%s: %d requests, %d at a time, %zu silent connections held: %d correct, %d wrong\n",
                serve ? "corvel pairing server" : "target", total, concurrency, silent.size(), ok, bad);
    std::printf("  %.0f requests/s, p50 %.3f ms, p99 %.3f ms\n", total / seconds, percentile(0.50), percentile(0.99));
    // Exit 2 means some requests went wrong, which scripts can tell apart from the setup failures
    // that return 1.
    return bad == 0 ? 0 : 2;
}
