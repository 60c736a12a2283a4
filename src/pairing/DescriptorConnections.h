#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <deque>
#include <functional>
#include <unordered_map>

namespace corvel {

// Accepted connections as plain descriptors watched through one epoll set (Linux): thousands of
// idle connections cost nothing per event-loop pass, unlike one Qt notifier each. Each connection
// gets one receive of at most 8192 bytes, one response, then it is closed; one that stays silent
// past the deadline gets the answer to an empty request.
class DescriptorConnections : public QObject
{
public:
    using Answer = std::function<QByteArray(const QByteArray &received)>;

    DescriptorConnections(Answer answer, int silentTimeoutMs, QObject *parent = nullptr);
    ~DescriptorConnections() override;

    // Takes ownership of an accepted, connected descriptor.
    void adopt(int descriptor);

private:
    void readReady();
    void expireDeadlines();
    void respond(int descriptor, const char *data, qsizetype size);

    struct Deadline
    {
        int descriptor;
        quint64 generation;
        qint64 dueMs;
    };

    Answer m_answer;
    int m_silentTimeoutMs;
    int m_epoll = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_deadlineTimer;
    quint64 m_nextGeneration = 1;
    std::unordered_map<int, quint64> m_open; // descriptor -> generation, so reused numbers differ
    std::deque<Deadline> m_deadlines;        // in order: every connection gets the same timeout
};

} // namespace corvel
