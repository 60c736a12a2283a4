/*
 * Checks the Theme helpers that turn ISO timestamps into short ages, day buckets and month-day
 * labels, plus displaySourceLabel and Theme::stateColor. initTestCase fixes the locale to US
 * English, the clock to a fixed now and the zone to UTC so the outputs repeat. Tests that change
 * the zone or now reset them before returning. isoSecondsAgo builds inputs relative to that now.
 */
#include "ThemeColors.h"
#include "ThemeText.h"

#include <QTest>

using namespace corvel;

namespace {
// A fixed "now": Tuesday 2026-03-10 12:00:00 UTC.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Whole milliseconds are kept in the string; a negative value gives a time after now.
QString isoSecondsAgo(double seconds)
{
    return now.addMSecs(qint64(-seconds * 1000)).toString(Qt::ISODateWithMs);
}
} // namespace

class TestThemeText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // US English fixes the month abbreviations in the month-day labels.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::setNow(now);
        Clock::setTimeZone(QTimeZone::utc());
    }

    // relative rounds down to whole minutes but never below 1m, so 119 s is 1m and 120 s is 2m,
    // while ago says just now below 90 s. Both move to whole hours at 3600 s, whole days at 86400
    // s and a month-day label from 7 days on, with no year even a year back. Times after now read
    // as 1m and just now however far ahead.
    void ages_data()
    {
        QTest::addColumn<double>("secondsAgo");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("ago");
        QTest::newRow("30 s") << 30.0 << "1m" << "just now";
        QTest::newRow("89 s") << 89.0 << "1m" << "just now";
        QTest::newRow("90 s") << 90.0 << "1m" << "1m ago";
        QTest::newRow("119 s") << 119.0 << "1m" << "1m ago";
        QTest::newRow("120 s") << 120.0 << "2m" << "2m ago";
        QTest::newRow("3599 s") << 3599.0 << "59m" << "59m ago";
        QTest::newRow("3600 s") << 3600.0 << "1h" << "1h ago";
        QTest::newRow("7199 s") << 7199.0 << "1h" << "1h ago";
        QTest::newRow("86399 s") << 86399.0 << "23h" << "23h ago";
        QTest::newRow("86400 s") << 86400.0 << "1d" << "1d ago";
        QTest::newRow("604799 s") << 604799.0 << "6d" << "6d ago";
        QTest::newRow("604800 s") << 604800.0 << "Mar 3" << "Mar 3";
        QTest::newRow("a year") << 365 * 86400.0 << "Mar 10" << "Mar 10";
        QTest::newRow("five minutes ahead") << -300.0 << "1m" << "just now";
        QTest::newRow("a day ahead") << -86400.0 << "1m" << "just now";
    }

    void ages()
    {
        QFETCH(double, secondsAgo);
        QFETCH(QString, relative);
        QFETCH(QString, ago);
        const QString iso = isoSecondsAgo(secondsAgo);
        QCOMPARE(Theme::relative(iso), relative);
        QCOMPARE(Theme::ago(iso), ago);
    }

    // A T, a zone and a real calendar date are required. Fractions are cut to milliseconds, so
    // .123456 gives 123, and offsets are removed to reach UTC: 13:30 at +02:30 and 06:00 at -05:00
    // both equal 11:00 UTC.
    void timestampForms_data()
    {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("msecs");
        const qint64 base = QDateTime(QDate(2026, 3, 10), QTime(11, 0), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("plain Z") << "2026-03-10T11:00:00Z" << true << base;
        QTest::newRow("fraction") << "2026-03-10T11:00:00.250Z" << true << base + 250;
        QTest::newRow("long fraction") << "2026-03-10T11:00:00.123456Z" << true << base + 123;
        QTest::newRow("offset") << "2026-03-10T13:30:00+02:30" << true << base;
        QTest::newRow("negative offset") << "2026-03-10T06:00:00-05:00" << true << base;
        QTest::newRow("no zone") << "2026-03-10T11:00:00" << false << qint64(0);
        QTest::newRow("date only") << "2026-03-10" << false << qint64(0);
        QTest::newRow("space for T") << "2026-03-10 11:00:00Z" << false << qint64(0);
        QTest::newRow("empty fraction") << "2026-03-10T11:00:00.Z" << false << qint64(0);
        QTest::newRow("month 13") << "2026-13-10T11:00:00Z" << false << qint64(0);
        QTest::newRow("February 30") << "2026-02-30T11:00:00Z" << false << qint64(0);
        QTest::newRow("trailing text") << "2026-03-10T11:00:00Zx" << false << qint64(0);
        QTest::newRow("words") << "yesterday" << false << qint64(0);
    }

    void timestampForms()
    {
        QFETCH(QString, iso);
        QFETCH(bool, valid);
        QFETCH(qint64, msecs);
        const auto parsed = Theme::parseTimestamp(iso);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, msecs);
        else {
            // Unparseable input gives empty age texts and the Earlier label with order 4, one past
            // the order 3 that dated Earlier items get in buckets.
            QCOMPARE(Theme::relative(iso), QString());
            QCOMPARE(Theme::ago(iso), QString());
            QCOMPARE(Theme::bucket(iso), (Theme::Bucket{4, "Earlier"}));
        }
    }

    // Days are counted in the clock's zone, so 23:30 UTC is already today in Berlin and 22:30 UTC
    // is yesterday. A later time today is still Today, any later day is This week, and This week
    // ends just short of 7 days back.
    void buckets_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("at"); // in UTC
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("label");
        const QString berlin = "Europe/Berlin"; // now is 13:00 local
        QTest::newRow("00:30 today") << berlin << QDateTime(QDate(2026, 3, 9), QTime(23, 30), Qt::UTC) << 0 << "Today";
        QTest::newRow("23:30 yesterday") << berlin << QDateTime(QDate(2026, 3, 9), QTime(22, 30), Qt::UTC) << 1 << "Yesterday";
        QTest::newRow("later today") << berlin << QDateTime(QDate(2026, 3, 10), QTime(20, 0), Qt::UTC) << 0 << "Today";
        QTest::newRow("tomorrow") << berlin << QDateTime(QDate(2026, 3, 11), QTime(9, 0), Qt::UTC) << 2 << "This week";
        QTest::newRow("6 d 23 h") << "UTC" << now.addSecs(-(6 * 86400 + 23 * 3600)) << 2 << "This week";
        QTest::newRow("exactly 7 days") << "UTC" << now.addDays(-7) << 3 << "Earlier";
        QTest::newRow("a month") << "UTC" << now.addDays(-30) << 3 << "Earlier";
        // One minute past midnight on the previous day is still Yesterday, though almost 36 hours
        // have passed.
        QTest::newRow("yesterday early in UTC") << "UTC" << QDateTime(QDate(2026, 3, 9), QTime(0, 1), Qt::UTC) << 1 << "Yesterday";
    }

    void buckets()
    {
        QFETCH(QString, zone);
        QFETCH(QDateTime, at);
        QFETCH(int, order);
        QFETCH(QString, label);
        Clock::setTimeZone(QTimeZone(zone.toUtf8()));
        QCOMPARE(Theme::bucket(at.toString(Qt::ISODate)), (Theme::Bucket{order, label}));
        // Reset after each row so later rows and tests start from UTC.
        Clock::setTimeZone(QTimeZone::utc());
    }

    void systemZoneByDefault()
    {
        // With both overrides cleared, Clock uses the system zone and real time; a timestamp 5
        // seconds old must read as Today and just now.
        Clock::setTimeZone(std::nullopt);
        Clock::setNow(std::nullopt);
        const QString justNow = QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODate);
        QCOMPARE(Theme::bucket(justNow), (Theme::Bucket{0, "Today"}));
        QCOMPARE(Theme::ago(justNow), QStringLiteral("just now"));
        // Puts back the fixed now and UTC for later tests.
        Clock::setNow(now);
        Clock::setTimeZone(QTimeZone::utc());
    }

    void monthDayFollowsTheZone()
    {
        // 20:00 UTC is already the next morning in a zone well ahead of UTC, so the label follows
        // the clock's zone.
        Clock::setTimeZone(QTimeZone("Pacific/Auckland"));
        QCOMPARE(Theme::ago("2026-01-31T20:00:00Z"), QStringLiteral("Feb 1"));
        Clock::setTimeZone(QTimeZone::utc());
        QCOMPARE(Theme::ago("2026-01-31T20:00:00Z"), QStringLiteral("Jan 31"));
    }

    // Known source keys map to display names; matching is case-sensitive, and an unknown or absent
    // source gives no label.
    void sourceLabels_data()
    {
        QTest::addColumn<QVariant>("source");
        QTest::addColumn<QVariant>("label");
        QTest::newRow("chatgpt") << QVariant("chatgpt") << QVariant("ChatGPT");
        QTest::newRow("claude") << QVariant("claude") << QVariant("Claude");
        QTest::newRow("gemini") << QVariant("gemini") << QVariant("Gemini");
        QTest::newRow("cursor") << QVariant("cursor") << QVariant("Cursor");
        QTest::newRow("paste") << QVariant("paste") << QVariant("Pasted");
        QTest::newRow("case matters") << QVariant("ChatGPT") << QVariant();
        QTest::newRow("unknown") << QVariant("perplexity") << QVariant();
        QTest::newRow("absent") << QVariant() << QVariant();
    }

    void sourceLabels()
    {
        QFETCH(QVariant, source);
        QFETCH(QVariant, label);
        // An invalid source variant is passed as nullopt; an invalid label means no result is
        // expected.
        const auto result = displaySourceLabel(source.isValid() ? std::optional(source.toString()) : std::nullopt);
        QCOMPARE(result.has_value(), label.isValid());
        if (result)
            QCOMPARE(*result, label.toString());
    }

    void stateColors_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("color");
        // Black at 40% alpha, shared by dormant, unknown and empty states.
        const QColor muted = QColor::fromRgbF(0, 0, 0, 0.4f);
        QTest::newRow("developing") << "developing" << QColor(10, 111, 255);
        // State matching ignores case.
        QTest::newRow("Developing") << "Developing" << QColor(10, 111, 255);
        QTest::newRow("established") << "established" << QColor(58, 141, 63);
        QTest::newRow("REJECTED") << "REJECTED" << QColor(192, 69, 59);
        QTest::newRow("dormant") << "dormant" << muted;
        QTest::newRow("unknown") << "archived" << muted;
        QTest::newRow("empty") << "" << muted;
    }

    void stateColors()
    {
        QFETCH(QString, state);
        QFETCH(QColor, color);
        QCOMPARE(Theme::stateColor(state), color);
    }
};

QTEST_GUILESS_MAIN(TestThemeText)
#include "tst_themetext.moc"
