/*
 * Sets up the SQLite store and the small helpers shared by the backend's operations. The
 * constructor fills in a default wall clock, restricts the database file to its owner and applies
 * the schema, which only creates what is missing. now(), randomHex and sha256Hex produce the
 * timestamps, identifiers and hashes stored in those tables.
 */
#include "Backend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::server {

namespace {

// Every statement is IF NOT EXISTS, so running the schema at each start leaves existing tables and
// rows alone. Continue joins idea_text.rowid to ideas.pk. user_id is stored in idea_text
// unindexed, so a search can filter by user without matching that column's text.
constexpr const char *schema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY,
  email TEXT UNIQUE,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tokens(
  hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS email_codes(
  id INTEGER PRIMARY KEY,
  purpose TEXT NOT NULL,
  email TEXT NOT NULL,
  user_id TEXT,
  salt TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  tries INTEGER NOT NULL DEFAULT 0,
  spent INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS email_codes_lookup ON email_codes(purpose, email, id);
CREATE TABLE IF NOT EXISTS ideas(
  pk INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  user_id TEXT NOT NULL REFERENCES users(id),
  title TEXT NOT NULL,
  state TEXT NOT NULL,
  current_formulation TEXT NOT NULL,
  latest_source TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  touched INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS ideas_by_user ON ideas(user_id, touched);
CREATE TABLE IF NOT EXISTS formulations(
  id INTEGER PRIMARY KEY,
  idea_id TEXT NOT NULL REFERENCES ideas(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  formulation TEXT NOT NULL,
  created_at TEXT NOT NULL,
  source TEXT,
  source_text TEXT,
  source_role TEXT,
  contradicts INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS formulations_by_idea ON formulations(idea_id, id);
CREATE INDEX IF NOT EXISTS formulations_by_user ON formulations(user_id, contradicts, id);
CREATE TABLE IF NOT EXISTS open_loops(
  pk INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  idea_id TEXT NOT NULL REFERENCES ideas(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  statement TEXT NOT NULL,
  created_at TEXT NOT NULL,
  resolved INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS open_loops_by_idea ON open_loops(idea_id, pk);
CREATE INDEX IF NOT EXISTS open_loops_by_user ON open_loops(user_id, pk);
CREATE TABLE IF NOT EXISTS decisions(
  pk INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  idea_id TEXT NOT NULL REFERENCES ideas(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  statement TEXT NOT NULL,
  decided_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS decisions_by_idea ON decisions(idea_id, pk);
CREATE INDEX IF NOT EXISTS decisions_by_user ON decisions(user_id, pk);
CREATE TABLE IF NOT EXISTS turns(
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL,
  role TEXT NOT NULL,
  text TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE VIRTUAL TABLE IF NOT EXISTS idea_text USING fts5(
  title, body, user_id UNINDEXED, tokenize = 'porter unicode61 remove_diacritics 2');
PRAGMA user_version = 1;
)sql";

} // namespace

Backend::Backend(BackendOptions options, Mailer &mailer)
    : m_options(std::move(options)), m_mailer(mailer), m_pool(m_options.databasePath)
{
    // Tests may inject a clock. Otherwise the system clock is used.
    if (!m_options.nowMSecs)
        m_options.nowMSecs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The database holds account secrets: owner only, whatever the umask (SQLite gives its
    // journal files the mode of the database file).
    const QByteArray file = m_options.databasePath.toUtf8();
    // open's mode only applies when open creates the file, and the umask reduces it. fchmod
    // therefore sets 0600 on new and existing files alike. A failed open skips both steps.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    auto db = m_pool.acquire();
    db->exec(schema);
}

QString Backend::now() const
{
    // Takes the form YYYY-MM-DDTHH:MM:SS.mmmZ. The first ten characters are the day, which
    // synthesis reads with substr.
    return QDateTime::fromMSecsSinceEpoch(m_options.nowMSecs(), Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

QString randomHex(int bytes)
{
    // Rounds up to whole 32-bit words and then keeps only `bytes` of them: 6 bytes fill 2 words (8
    // bytes) and drop the last 2. The result has 2 × bytes hex digits, so randomHex(32) gives 64.
    QList<quint32> words((bytes + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray data(reinterpret_cast<const char *>(words.constData()), bytes);
    return QString::fromLatin1(data.toHex());
}

QString sha256Hex(const QString &text)
{
    // The text is encoded as UTF-8 first, so the same text always gives the same hash. The result
    // is 64 lowercase hex digits.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace corvel::server
