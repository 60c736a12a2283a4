// Theme::ago and Theme::bucket over 10,000 service timestamps (a mix of ages, with and without
// fractional seconds), in the system time zone. Prints nanoseconds per call.
#include "ThemeText.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <cstdio>

using namespace corvel;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList stamps;
    for (int i = 0; i < 10000; ++i) {
        const QDateTime at = now.addSecs(-qint64(i) * 97 * (i % 7 + 1)); // minutes to weeks ago
        stamps.append(i % 2 ? at.toString(Qt::ISODate) : at.toString(Qt::ISODateWithMs));
    }
    auto measure = [&](const char *name, auto call) {
        qint64 sink = 0;
        for (const QString &s : stamps) // warm-up
            sink += call(s);
        const int rounds = 20;
        const auto begin = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (const QString &s : stamps)
                sink += call(s);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count()
                          / (rounds * stamps.size());
        std::printf("%-7s %.0f ns per call (%lld)\n", name, ns, static_cast<long long>(sink % 10));
    };
    measure("ago", [](const QString &s) { return Theme::ago(s).size(); });
    measure("bucket", [](const QString &s) { return Theme::bucket(s).order; });
    measure("relative", [](const QString &s) { return Theme::relative(s).size(); });
    return 0;
}
