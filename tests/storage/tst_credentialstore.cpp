/*
 * Checks CredentialStore's on-disk credential file and the API base URL it reads from Preferences.
 * init removes the data folder and clears the native user-scope settings, so each test starts
 * unpaired with no stored preferences. File tests cover the folder's place under XDG_DATA_HOME,
 * its creation on first load, owner-only permissions, single-file saves and which contents count
 * as paired. URL tests cover trimming, scheme checks and the fall-back to the default.
 */
#include "CredentialStore.h"
#include "Preferences.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>

using namespace corvel;

class TestCredentialStore : public QObject
{
    Q_OBJECT

    static QString folder()
    {
        // The same folder the store writes to, built here independently so a test can check
        // whether it exists.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Corvel";
    }
    static void writeFile(const QByteArray &bytes)
    {
        QFile file(CredentialStore::fileURL());
        // QVERIFY here returns from this helper only; the failure is still recorded against the
        // calling test.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    void init()
    {
        QDir(folder()).removeRecursively();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Corvel", "Corvel").clear();
    }

    void folderLivesInTheUsersDataFolder()
    {
        // The test environment must redirect the data folder, or the store would write into the
        // real user data.
        QVERIFY(qEnvironmentVariable("XDG_DATA_HOME").size() > 0);
        QCOMPARE(CredentialStore::fileURL(),
                 qEnvironmentVariable("XDG_DATA_HOME") + "/Corvel/credential.json");
    }

    void loadWithoutFolderCreatesItAndFindsNothing()
    {
        QVERIFY(!QDir(folder()).exists());
        QCOMPARE(CredentialStore::load(), std::nullopt);
        // load creates the folder even when no file is found.
        QVERIFY(QDir(folder()).exists());
    }

    void saveThenLoadRoundTripsOwnerOnly()
    {
        // A permissive umask must not leave the token readable by others, not even for a moment.
        const mode_t previous = ::umask(0);
        // A token with a quote, a slash and a non-ASCII letter checks that the JSON round trip
        // keeps every character.
        CredentialStore::save("user-1", "tok\"en/é");
        ::umask(previous);

        QCOMPARE(CredentialStore::load(), (Credential{"user-1", "tok\"en/é"}));
        struct stat info{};
        QCOMPARE(::stat(QFile::encodeName(CredentialStore::fileURL()).constData(), &info), 0);
        // The permission bits must be exactly owner read and write, despite the umask of 0 set
        // above.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        // Only the one file: no temporary copy is left behind after the save.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"credential.json"});

        CredentialStore::save("user-2", "other");
        QCOMPARE(CredentialStore::load(), (Credential{"user-2", "other"}));
        // Overwriting an existing credential still leaves a single file.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"credential.json"});
    }

    void unreadableFilesMeanNotPaired_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("paired");
        QTest::newRow("only userId") << QByteArray(R"({"userId":"a"})") << false;
        QTest::newRow("token a number") << QByteArray(R"({"userId":"a","token":1})") << false;
        QTest::newRow("not JSON") << QByteArray("userId=a") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("array") << QByteArray(R"([{"userId":"a","token":"b"}])") << false;
        // Member order and extra members do not matter; only a string userId and a string token
        // are needed.
        QTest::newRow("other order and extra members") << QByteArray(R"({"token":"b","v":2,"userId":"a"})") << true;
    }

    void unreadableFilesMeanNotPaired()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, paired);
        writeFile(content);
        QCOMPARE(CredentialStore::load().has_value(), paired);
        // A file that fails to parse is not deleted.
        QVERIFY(QFile::exists(CredentialStore::fileURL())); // left in place
    }

    void saveAndClearRemoveTheLegacyKey()
    {
        Preferences::write(Preferences::legacyUserId, "old");
        CredentialStore::save("u", "t");
        QVERIFY(!Preferences::contains(Preferences::legacyUserId));

        Preferences::write(Preferences::legacyUserId, "old");
        Preferences::write(Preferences::pinnedIds, QStringList{"i1", "i2"});
        CredentialStore::clear();
        QVERIFY(!QFile::exists(CredentialStore::fileURL()));
        QCOMPARE(CredentialStore::load(), std::nullopt);
        QVERIFY(!Preferences::contains(Preferences::legacyUserId));
        // clear leaves other preferences, such as pinned ids, alone.
        QCOMPARE(Preferences::read(Preferences::pinnedIds).toStringList(), (QStringList{"i1", "i2"}));

        Preferences::write(Preferences::legacyUserId, "old");
        CredentialStore::clear(); // no file: nothing visible, the key still goes
        QVERIFY(!Preferences::contains(Preferences::legacyUserId));
    }

    void baseUrlGetter_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("effective");
        const QString fallback = Preferences::defaultApiBaseUrl();
        QTest::newRow("nothing stored") << QVariant() << fallback;
        QTest::newRow("plain") << QVariant("https://corvel.example") << "https://corvel.example";
        // Leading and trailing spaces and tabs are trimmed.
        QTest::newRow("spaces and tabs") << QVariant("  \thttp://a.example:1 \t") << "http://a.example:1";
        // Unicode spaces such as no-break, ideographic and thin spaces are trimmed too.
        QTest::newRow("no-break and ideographic spaces") << QVariant(QString::fromUtf8("\u00a0\u3000http://a\u2009"))
                                                         << "http://a";
        // Line breaks are not trimmed: a trailing one is kept, and a leading one stops the value
        // from starting with a scheme, so it falls back.
        QTest::newRow("line break kept") << QVariant("http://a\n") << "http://a\n";
        // The scheme match is case-sensitive; anything but lower-case http or https falls back.
        QTest::newRow("scheme in capitals") << QVariant("HTTP://a") << fallback;
        QTest::newRow("another scheme") << QVariant("ftp://a") << fallback;
        QTest::newRow("empty") << QVariant("") << fallback;
        QTest::newRow("leading line break") << QVariant("\nhttp://a") << fallback;
    }

    void baseUrlGetter()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, effective);
        if (stored.isValid())
            Preferences::write(Preferences::apiBaseUrl, stored);
        QCOMPARE(CredentialStore::apiBaseUrl(), effective);
    }

    void baseUrlSetter_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QVariant>("stored");
        // Empty removes the key rather than storing an empty string.
        QTest::newRow("empty resets") << "" << QVariant();
        QTest::newRow("leading spaces trimmed") << "   http://b.example" << QVariant("http://b.example");
        // A rejected scheme also removes the key, so the previous value is gone.
        QTest::newRow("another scheme resets") << "ws://b" << QVariant();
        // The value is stored as given, with no trailing slash appended.
        QTest::newRow("no slash added") << "https://b.example/api" << QVariant("https://b.example/api");
    }

    void baseUrlSetter()
    {
        QFETCH(QString, value);
        QFETCH(QVariant, stored);
        // Every row starts from a stored value, so a reset shows up as the key disappearing.
        Preferences::write(Preferences::apiBaseUrl, "http://previous");
        CredentialStore::setApiBaseUrl(value);
        QCOMPARE(Preferences::contains(Preferences::apiBaseUrl), stored.isValid());
        if (stored.isValid())
            QCOMPARE(Preferences::read(Preferences::apiBaseUrl), stored);
    }

    void defaultBaseUrlIsTheLocalService()
    {
        QCOMPARE(Preferences::defaultApiBaseUrl(), QStringLiteral("http://127.0.0.1:8787"));
    }
};

CORVEL_TEST_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
