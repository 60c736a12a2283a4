/*
 * Answers many short request-response connections on raw descriptors through one epoll set, which
 * Qt watches with a single socket notifier. adopt tries an immediate read; otherwise it adds the
 * descriptor to the set, records it in m_open under a fresh generation and queues a deadline.
 * readReady answers descriptors that became readable, and expireDeadlines answers those still
 * silent at their deadline. Both paths end in respond, and a descriptor already gone from m_open
 * is skipped when its queued deadline comes up.
 */
#include "DescriptorConnections.h"

#include <QElapsedTimer>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvel {

namespace {
qint64 nowMs()
{
    // A function-local static starts one monotonic clock on first use, shared by all instances.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}
} // namespace

DescriptorConnections::DescriptorConnections(Answer answer, int silentTimeoutMs, QObject *parent)
    : QObject(parent), m_answer(std::move(answer)), m_silentTimeoutMs(silentTimeoutMs),
      m_epoll(::epoll_create1(EPOLL_CLOEXEC))
{
    // The epoll descriptor turns readable when any watched descriptor is ready, so one notifier
    // covers them all.
    m_notifier = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DescriptorConnections::readReady);
    m_deadlineTimer.setParent(this);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &DescriptorConnections::expireDeadlines);
}

DescriptorConnections::~DescriptorConnections()
{
    // Connections still waiting are closed without an answer.
    for (const auto &[descriptor, generation] : m_open)
        ::close(descriptor);
    ::close(m_epoll);
}

void DescriptorConnections::adopt(int descriptor)
{
    // On loopback the request is usually there already: answer it without watching at all.
    char buffer[8192];
    // A return of 0 means the peer already closed and is answered as an empty request; only a
    // failure such as no data yet goes on to watching.
    const ssize_t received = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received >= 0) {
        respond(descriptor, buffer, received);
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = descriptor;
    // A descriptor that cannot be watched is answered as an empty request at once.
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event) != 0) {
        respond(descriptor, nullptr, 0);
        return;
    }
    // Generations start at 1 and are not reused, which tells a closed descriptor's deadline apart
    // from one for a later connection with the same number.
    const quint64 generation = m_nextGeneration++;
    m_open[descriptor] = generation;
    m_deadlines.push_back({descriptor, generation, nowMs() + m_silentTimeoutMs});
    // With one timeout for all, the deque stays in due order, and a running timer already aims at
    // an earlier entry.
    if (!m_deadlineTimer.isActive())
        m_deadlineTimer.start(m_silentTimeoutMs);
}

void DescriptorConnections::readReady()
{
    epoll_event events[256];
    // A zero timeout collects only what is ready now; beyond 256, the rest stay ready and fire the
    // notifier again.
    const int ready = ::epoll_wait(m_epoll, events, 256, 0);
    char buffer[8192];
    for (int i = 0; i < ready; ++i) {
        const int descriptor = events[i].data.fd;
        // Whatever arrived (possibly nothing, at end of stream) is answered.
        const ssize_t received = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        // Erasing here makes the deadline still queued for this descriptor skip it.
        m_open.erase(descriptor);
        respond(descriptor, buffer, received > 0 ? received : 0);
    }
}

void DescriptorConnections::expireDeadlines()
{
    const qint64 now = nowMs();
    // Pops every due entry, including stale ones for connections answered already.
    while (!m_deadlines.empty() && m_deadlines.front().dueMs <= now) {
        const Deadline due = m_deadlines.front();
        m_deadlines.pop_front();
        const auto open = m_open.find(due.descriptor);
        if (open == m_open.end() || open->second != due.generation)
            continue; // answered already; the number may belong to a newer connection
        m_open.erase(open);
        respond(due.descriptor, nullptr, 0);
    }
    if (!m_deadlines.empty())
        m_deadlineTimer.start(int(qMax<qint64>(0, m_deadlines.front().dueMs - now)));
}

void DescriptorConnections::respond(int descriptor, const char *data, qsizetype size)
{
    // The Answer gets the received bytes, empty for timeouts and closed peers. The reply goes out
    // in one non-blocking send with MSG_NOSIGNAL so a vanished peer raises no SIGPIPE, and the
    // write side is shut down before closing.
    const QByteArray response = m_answer(QByteArray(data, size));
    ::send(descriptor, response.constData(), size_t(response.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(descriptor, SHUT_WR);
    ::close(descriptor); // also leaves the epoll set
}

} // namespace corvel
