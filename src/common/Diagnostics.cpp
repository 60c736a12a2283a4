/*
 * Adds the prefix to each diagnostic line and passes it to a replaceable sink or to standard
 * output, under one mutex shared with setSink.
 */
#include "Diagnostics.h"

#include <QMutex>
#include <cstdio>

namespace corvel::Diagnostics {

namespace {
QMutex mutex;
std::function<void(const QString &)> sink;
} // namespace

void write(const QString &line)
{
    const QString full = QStringLiteral("[CorvelMac] ") + line;
    QMutexLocker lock(&mutex);
    if (sink) {
        sink(full);
        return;
    }
    // Flushed per line so output shows at once when stdout is a pipe or file.
    std::fputs(full.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

void setSink(std::function<void(const QString &)> newSink)
{
    QMutexLocker lock(&mutex);
    sink = std::move(newSink);
}

} // namespace corvel::Diagnostics
