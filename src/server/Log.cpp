/*
 * Writes one prefixed line to standard output per call; the static mutex keeps lines from
 * concurrent threads whole, and the flush makes each line visible at once.
 */
#include "Log.h"

#include <cstdio>
#include <mutex>

namespace corvel::server {

void log(const QString &line)
{
    static std::mutex mutex;
    const QByteArray text = "[corvel-service] " + line.toUtf8() + '\n';
    std::lock_guard lock(mutex);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

} // namespace corvel::server
