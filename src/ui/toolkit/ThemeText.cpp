/*
 * Turns RFC 3339 timestamps into epoch milliseconds, and from there into age phrases, short dates
 * and day groups, all measured against Clock, whose time and zone tests can pin. The parser
 * converts the calendar fields by arithmetic. Local wall-clock time comes from adding the zone's
 * UTC offset, which offsetSeconds caches per quarter-hour slot, and monthDay caches formatted
 * dates per local day. Both caches are thread_local and empty themselves when the zone or locale
 * changes or when they grow past a bound.
 */
#include "ThemeText.h"

#include <QHash>
#include <QLocale>
#include <cmath>

namespace corvel {

namespace {

// Pinned values set through Clock::setNow and Clock::setTimeZone; when empty, the real clock and
// the system zone are used. Unlike the caches, these are shared by all threads.
std::optional<QDateTime> g_now;
std::optional<QTimeZone> g_zone;

constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 unixEpochJulianDay = 2'440'588;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // January and February count as months of the previous year, so the leap day falls at the end
    // of a counted year. Worked: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080,
    // and 4·146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly `count` ASCII digits at `pos`.
bool digits(QStringView s, qsizetype &pos, int count, int &out)
{
    if (pos + count > s.size())
        return false;
    out = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        out = out * 10 + (c - u'0');
    }
    pos += count;
    return true;
}

bool expect(QStringView s, qsizetype &pos, char16_t c)
{
    if (pos >= s.size() || s[pos].unicode() != c)
        return false;
    ++pos;
    return true;
}

// UTC offset of the formatting time zone at a moment, cached per quarter hour: zone rules only
// change on quarter-hour boundaries, and looking them up costs far more than the rest.
int offsetSeconds(qint64 msecs)
{
    thread_local QHash<qint64, int> cache;
    thread_local QTimeZone cachedZone;
    const QTimeZone zone = Clock::timeZone();
    // Offsets from the old zone would be wrong after a switch, so the cache is emptied; the size
    // bound keeps it from growing without end.
    if (zone != cachedZone || cache.size() > 8192) {
        cache.clear();
        cachedZone = zone;
    }
    // Floor division into 15-minute slots, so negative times round down too: msecs −1 gives slot
    // −1, not 0.
    const qint64 slot = msecs >= 0 ? msecs / 900'000 : (msecs - 899'999) / 900'000;
    auto it = cache.constFind(slot);
    if (it != cache.constEnd())
        return *it;
    const int offset = zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
    cache.insert(slot, offset);
    return offset;
}

qint64 localMSecs(qint64 msecs) { return msecs + qint64(offsetSeconds(msecs)) * 1000; }

// Rounds toward negative infinity: floorDiv(−1, msPerDay) is −1, which keeps instants just before
// the epoch on the previous day.
qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// "MMM d" in the current locale, remembered per day: lists format the same few days again and
// again.
QString monthDay(qint64 msecs)
{
    thread_local QLocale cachedLocale;
    thread_local QHash<qint64, QString> cache;
    // The local calendar day as a count of days since the epoch; adding the epoch's Julian day
    // turns it into a QDate.
    const qint64 day = floorDiv(localMSecs(msecs), msPerDay);
    const QLocale locale;
    if (locale != cachedLocale || cache.size() > 4096) {
        cache.clear();
        cachedLocale = locale;
    }
    auto it = cache.constFind(day);
    if (it == cache.constEnd())
        it = cache.insert(day, locale.toString(QDate::fromJulianDay(day + unixEpochJulianDay),
                                               QStringLiteral("MMM d")));
    return *it;
}

} // namespace

namespace Clock {
qint64 nowMSecs() { return g_now ? g_now->toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch(); }
QTimeZone timeZone()
{
    if (g_zone)
        return *g_zone;
    // Asking the system reads /etc/localtime; once a second is enough to follow a change.
    thread_local QTimeZone system;
    thread_local std::optional<qint64> resolvedAt;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Re-resolves the zone after more than a second, and also when the clock has gone backwards,
    // so a stepped-back clock cannot freeze the cached zone.
    if (!resolvedAt || now - *resolvedAt > 1000 || now < *resolvedAt) {
        system = QTimeZone::systemTimeZone();
        resolvedAt = now;
    }
    return system;
}
void setNow(std::optional<QDateTime> now) { g_now = std::move(now); }
void setTimeZone(std::optional<QTimeZone> zone) { g_zone = std::move(zone); }
} // namespace Clock

namespace Theme {

std::optional<qint64> parseTimestamp(QStringView s)
{
    qsizetype pos = 0;
    int year, month, day, hour, minute, second;
    if (!digits(s, pos, 4, year) || !expect(s, pos, u'-') || !digits(s, pos, 2, month)
        || !expect(s, pos, u'-') || !digits(s, pos, 2, day) || !expect(s, pos, u'T')
        || !digits(s, pos, 2, hour) || !expect(s, pos, u':') || !digits(s, pos, 2, minute)
        || !expect(s, pos, u':') || !digits(s, pos, 2, second))
        return std::nullopt;
    // Checks what the digit reader can't: February 29 passes only in leap years, and a seconds
    // value of 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;

    int millis = 0;
    // Any number of fraction digits is read, but only the first three count and shorter fractions
    // are scaled up: ".5" gives 500 and ".123456" gives 123.
    if (pos < s.size() && s[pos] == u'.') {
        ++pos;
        int count = 0;
        while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
            if (count < 3)
                millis = millis * 10 + (s[pos].unicode() - u'0');
            ++count;
            ++pos;
        }
        if (count == 0)
            return std::nullopt;
        for (int i = count; i < 3; ++i)
            millis *= 10;
    }

    int offsetMinutes = 0;
    if (expect(s, pos, u'Z')) {
    } else if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) {
        const int sign = s[pos] == u'-' ? -1 : 1;
        ++pos;
        int oh, om;
        if (!digits(s, pos, 2, oh) || !expect(s, pos, u':') || !digits(s, pos, 2, om) || oh > 23
            || om > 59)
            return std::nullopt;
        // Offset in minutes east of UTC; subtracting it below gives UTC, so
        // "1970-01-01T02:00:00+02:00" yields 0.
        offsetMinutes = sign * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;

    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    const qint64 secs = days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    return secs * 1000 + millis;
}

QString relative(const QString &iso)
{
    const auto stamp = parseTimestamp(iso);
    if (!stamp)
        return {};
    const double s = double(Clock::nowMSecs() - *stamp) / 1000.0;
    // Ages under a minute, and stamps in the future, still read "1m" because of the lower bound of
    // 1: 59 seconds truncates to 0, which is shown as 1.
    if (s < 3600)
        return QString::number(std::max<qint64>(qint64(std::trunc(s / 60)), 1)) + u'm';
    if (s < 86400)
        return QString::number(qint64(std::trunc(s / 3600))) + u'h';
    if (s < 604800)
        return QString::number(qint64(std::trunc(s / 86400))) + u'd';
    return monthDay(*stamp);
}

QString ago(const QString &iso)
{
    const auto stamp = parseTimestamp(iso);
    if (!stamp)
        return {};
    const double s = double(Clock::nowMSecs() - *stamp) / 1000.0;
    // Below 90 seconds, and for future stamps, the phrase is "just now"; at exactly 90 seconds it
    // becomes "1m ago" by truncation.
    if (s < 90)
        return QStringLiteral("just now");
    if (s < 3600)
        return QString::number(qint64(std::trunc(s / 60))) + QStringLiteral("m ago");
    if (s < 86400)
        return QString::number(qint64(std::trunc(s / 3600))) + QStringLiteral("h ago");
    if (s < 604800)
        return QString::number(qint64(std::trunc(s / 86400))) + QStringLiteral("d ago");
    return monthDay(*stamp);
}

Bucket bucket(const QString &iso)
{
    const auto stamp = parseTimestamp(iso);
    if (!stamp)
        return {4, QStringLiteral("Earlier")};
    const qint64 localStamp = localMSecs(*stamp);
    const qint64 localNow = localMSecs(Clock::nowMSecs());
    // Compares calendar days in the formatting zone, not 24-hour spans, so 23:50 yesterday reads
    // "Yesterday" even ten minutes later.
    const qint64 dayDifference = floorDiv(localNow, msPerDay) - floorDiv(localStamp, msPerDay);
    if (dayDifference == 0)
        return {0, QStringLiteral("Today")};
    if (dayDifference == 1)
        return {1, QStringLiteral("Yesterday")};
    // Whole days between the two wall-clock times, truncated toward zero as a calendar counts.
    const qint64 wholeDays = (localNow - localStamp) / msPerDay;
    // A stamp seven calendar days back at 23:00, seen at 01:00, is only six whole days old, so it
    // is still "This week".
    if (wholeDays < 7)
        return {2, QStringLiteral("This week")};
    return {3, QStringLiteral("Earlier")};
}

} // namespace Theme

std::optional<QString> displaySourceLabel(const std::optional<QString> &source)
{
    if (!source)
        return std::nullopt;
    // Matching is exact and case-sensitive, so "Claude" yields none.
    if (*source == u"chatgpt")
        return QStringLiteral("ChatGPT");
    if (*source == u"claude")
        return QStringLiteral("Claude");
    if (*source == u"gemini")
        return QStringLiteral("Gemini");
    if (*source == u"cursor")
        return QStringLiteral("Cursor");
    if (*source == u"paste")
        return QStringLiteral("Pasted");
    return std::nullopt;
}

} // namespace corvel
