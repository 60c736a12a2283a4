/*
 * Wraps the SQLite C API. Connection owns one database handle and caches prepared statements by
 * SQL pointer; prepare hands back a reset statement whose bind, step and column calls throw
 * SqliteError with SQLite's message on failure. Transaction makes writers in this process take
 * turns on a mutex before BEGIN IMMEDIATE and bumps a commit counter on success. ConnectionPool
 * lends connections through Lease, which resets them and returns them to an idle list.
 */
#include "Sqlite.h"

#include <sqlite3.h>

#include <atomic>

namespace corvel::server {

namespace {
// A null handle means SQLite could not allocate one, hence the fallback text.
[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
} // namespace

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement &Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the QString overload's temporary UTF-8
    // buffer may be freed on return.
    if (sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
        != SQLITE_OK)
        fail(sqlite3_db_handle(m_stmt), "bind");
    return *this;
}

Statement &Statement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return bind(index, std::string_view(utf8.constData(), size_t(utf8.size())));
}

Statement &Statement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail(sqlite3_db_handle(m_stmt), "bind");
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail(sqlite3_db_handle(m_stmt), "bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other result code throws; fail never returns, so no value is needed here.
    fail(sqlite3_db_handle(m_stmt), "step");
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // Clearing the bindings keeps a value from one use out of the next.
    sqlite3_clear_bindings(m_stmt);
}

std::string_view Statement::utf8(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // A NULL column reads as an empty view.
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(m_stmt, column)))
                : std::string_view();
}

QString Statement::text(int column) const
{
    const std::string_view view = utf8(column);
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

qint64 Statement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
double Statement::real(int column) const { return sqlite3_column_double(m_stmt, column); }
bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

Connection::Connection(const QString &path)
{
    const QByteArray file = path.toUtf8();
    // NOMUTEX leaves the handle unserialized, so each connection is used by one request at a time
    // through the pool.
    if (sqlite3_open_v2(file.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw SqliteError("open " + path.toStdString() + ": " + message);
    }
    // Waits up to 10000 ms on a lock held by another connection before a call fails as busy.
    sqlite3_busy_timeout(m_db, 10000);
    // WAL survives a killed process without losing a committed transaction; NORMAL only risks
    // the last commits on power loss.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Connection::~Connection()
{
    // Cached statements are finalized before the handle is closed; sqlite3_close refuses to close
    // a handle with unfinalized statements.
    m_statements.clear();
    sqlite3_close(m_db);
}

void Connection::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "exec failed";
        sqlite3_free(error);
        throw SqliteError(message);
    }
}

Statement &Connection::prepare(const char *sql)
{
    // Keyed by pointer, not text: equal SQL at two addresses gets two entries, and the pointer
    // must stay valid while the connection lives.
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
            != SQLITE_OK)
            fail(m_db, "prepare");
        it = m_statements.emplace(sql, std::make_unique<Statement>(stmt)).first;
    }
    // Every hand-out starts from a reset statement with no bindings.
    it->second->reset();
    return *it->second;
}

qint64 Connection::changes() const { return sqlite3_changes64(m_db); }

void Connection::resetAll()
{
    for (auto &entry : m_statements)
        entry.second->reset();
}

namespace {
std::atomic<quint64> committed{0};
std::mutex writers;
}

quint64 writeGeneration() { return committed.load(std::memory_order_acquire); }

// m_turn is declared first, so the process-wide writer lock is held before BEGIN IMMEDIATE; if
// BEGIN throws, the lock is released as the constructor unwinds.
Transaction::Transaction(Connection &db) : m_turn(writers), m_db(db) { m_db.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const SqliteError &) {
            // The transaction is already gone (SQLite rolled it back itself).
        }
    }
}

void Transaction::commit()
{
    // If COMMIT throws, m_done stays false, the destructor tries a rollback and the counter is not
    // bumped.
    m_db.exec("COMMIT");
    m_done = true;
    // Release ordering pairs with the acquire load in writeGeneration.
    committed.fetch_add(1, std::memory_order_release);
}

// Reuses an idle connection when one exists, otherwise opens a new one outside the lock; the pool
// has no upper bound.
ConnectionPool::Lease ConnectionPool::acquire()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    return Lease(*this, std::make_unique<Connection>(m_path));
}

void ConnectionPool::giveBack(std::unique_ptr<Connection> connection)
{
    // Reset before the lock is taken, so other threads are not held up.
    connection->resetAll();
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(connection));
}

} // namespace corvel::server
