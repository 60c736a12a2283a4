#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvel::server {

class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement. Binding is by position, starting at 1; values are always bound, never
// spliced into the SQL text.
class Statement {
public:
    explicit Statement(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    Statement &bind(int index, std::string_view text);
    Statement &bind(int index, const QString &text);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, int value) { return bind(index, qint64(value)); }
    Statement &bindNull(int index);

    bool step(); // true while a row is available
    void run();  // steps to the end; for statements without rows
    void reset();

    QString text(int column) const;
    std::string_view utf8(int column) const; // valid until the next step
    qint64 integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt *m_stmt;
};

class Connection {
public:
    explicit Connection(const QString &path);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    void exec(const char *sql);
    // A cached statement, reset and with its bindings cleared; the SQL must be a literal.
    Statement &prepare(const char *sql);
    qint64 changes() const;
    // Ends every statement left mid-result, so no read snapshot outlives the request.
    void resetAll();

private:
    sqlite3 *m_db = nullptr;
    std::unordered_map<const char *, std::unique_ptr<Statement>> m_statements;
};

// Counts the transactions committed by this process; a cached answer built before the count
// last changed may be stale.
quint64 writeGeneration();

// BEGIN IMMEDIATE ... COMMIT; rolls back when left without commit().
// Writers take turns in the process before they ask SQLite, whose own busy handler would make
// them sleep for milliseconds at a time.
class Transaction {
public:
    explicit Transaction(Connection &db);
    ~Transaction();
    void commit();

private:
    std::unique_lock<std::mutex> m_turn;
    Connection &m_db;
    bool m_done = false;
};

// Connections to one database file, one per concurrent request.
class ConnectionPool {
public:
    explicit ConnectionPool(QString path) : m_path(std::move(path)) {}

    class Lease {
    public:
        Lease(ConnectionPool &pool, std::unique_ptr<Connection> connection)
            : m_pool(pool), m_connection(std::move(connection)) {}
        Lease(const Lease &) = delete;
        ~Lease() { m_pool.giveBack(std::move(m_connection)); }
        Connection &operator*() { return *m_connection; }
        Connection *operator->() { return m_connection.get(); }

    private:
        ConnectionPool &m_pool;
        std::unique_ptr<Connection> m_connection;
    };

    Lease acquire();

private:
    void giveBack(std::unique_ptr<Connection> connection);

    QString m_path;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

} // namespace corvel::server
