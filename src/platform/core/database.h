// The database the process works on: which engine and where, and each thread's own connection.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>

#include "platform/core/export.h"
#include "platform/core/values.h"

namespace norva {

enum class Engine { SQLite, PostgreSQL };

struct DatabaseConfig {
    Engine engine = Engine::SQLite;
    QString path;      ///< SQLite file
    QString conninfo;  ///< PostgreSQL connection string or "service=NAME"
    /// SQLite: read the file as it stands (immutable, ignoring a write-ahead log), creating and
    /// changing nothing beside it.
    bool readOnly = false;
};

/// SQL differences between the engines, in one place.
class NORVA_CORE_API Dialect {
public:
    explicit Dialect(Engine engine) : engine_(engine) {}
    Engine engine() const { return engine_; }
    /// The literal for a day number: NULL for 0, an ISO date otherwise.
    QString dateLiteral(Date day) const;
    /// Text literal, apostrophes doubled (no backslash escapes on either engine).
    QString textLiteral(const QString& text) const;
    QString beginWrite() const;  ///< BEGIN IMMEDIATE on SQLite, BEGIN on PostgreSQL
    /// Whether pass-through results may be read forward-only without losing rows when other
    /// statements run on the same connection (true on SQLite, false for Qt's PSQL driver).
    bool forwardOnlyResults() const { return engine_ == Engine::SQLite; }
    /// Day number stored in a result value (ISO text on SQLite, a date on PostgreSQL).
    Date dayFromSql(const QVariant& value) const;
    /// Value to bind for a day number (null for 0).
    QVariant dayToSql(Date day) const;

private:
    Engine engine_;
};

/// The process-wide choice of database. Each thread opens its own connection on first use.
class NORVA_CORE_API Database {
public:
    /// Chooses the database for every thread (closes the calling thread's connection first).
    static void configure(const DatabaseConfig& config);
    static const DatabaseConfig& config();
    static bool isConfigured();
    static Dialect dialect();
    /// This thread's connection, opened on first use. Check isOpen() and lastError().
    static QSqlDatabase& connection();
    /// Opens this thread's connection now; false with `error` filled when it cannot.
    static bool open(QString* error = nullptr);
    /// Closes this thread's connection and every query held on it.
    static void closeThread();
    /// Runs `fn` when this thread's connection closes (file managers drop their queries).
    static int onClose(std::function<void()> fn);
    static void removeOnClose(int handle);
};

/// A statement prepared once on this thread's connection and kept until the connection closes,
/// for statements a loop sends again and again (a server-side prepare costs a round trip).
/// Check the result of exec(); a statement that cannot be prepared fails there.
NORVA_CORE_API QSqlQuery& cachedQuery(const QString& sql);

/// A chain of writes that holds together: rolled back unless committed. Scopes nest: an inner
/// scope joins the outer transaction, and only the outermost one commits or rolls back.
class NORVA_CORE_API Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool ok() const { return ok_; }  ///< false when BEGIN failed
    QString error() const { return error_; }
    bool commit();
    void rollback();
    /// Whether a transaction is open on this thread.
    static bool active();

private:
    bool ok_ = false;
    bool done_ = false;
    bool outer_ = false;
    QString error_;
};

}  // namespace norva
