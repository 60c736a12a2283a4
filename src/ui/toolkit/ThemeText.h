#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace corvel {

// The time every formatter compares against. Defaults to the real clock and the system time
// zone; tests pin both.
namespace Clock {
qint64 nowMSecs();
QTimeZone timeZone();
void setNow(std::optional<QDateTime> now);
void setTimeZone(std::optional<QTimeZone> zone);
} // namespace Clock

namespace Theme {

// An RFC 3339 timestamp ("2026-03-01T12:00:00Z", "...12:00:00.123+02:00") as milliseconds since
// the epoch; none when the text is not one.
std::optional<qint64> parseTimestamp(QStringView iso);

// Compact age: "1m".."59m", "1h".."23h", "1d".."6d", then "MMM d". "" when unreadable.
QString relative(const QString &iso);

// Age phrase: "just now", "5m ago", "3h ago", "2d ago", then "MMM d". "" when unreadable.
QString ago(const QString &iso);

struct Bucket
{
    int order;
    QString label;
    bool operator==(const Bucket &) const = default;
};

// Day group: (0, "Today"), (1, "Yesterday"), (2, "This week"), (3, "Earlier"), and
// (4, "Earlier") for unreadable timestamps, so they form a group of their own after old ones.
Bucket bucket(const QString &iso);

} // namespace Theme

// "ChatGPT", "Claude", "Gemini", "Cursor", "Pasted" for the service's source identifiers
// (matched exactly); none for anything else.
std::optional<QString> displaySourceLabel(const std::optional<QString> &source);

} // namespace corvel
