// The database the process works on: which engine and where, and each thread's own connection.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/export.h"
#include "platform/core/table.h"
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

    // How long a connection waits before it gives up, so that no wait is without limit.
    /// PostgreSQL: reaching the server and logging in, in seconds (libpq takes 2 at least).
    int connectTimeoutS = 10;
    /// A lock another session holds: PostgreSQL's lock_timeout, SQLite's busy timeout.
    int lockTimeoutMs = 30000;
    /// PostgreSQL: a statement without an answer after this long is cancelled, and the
    /// connection dropped when the cancel is not answered either (a frozen server).
    int responseTimeoutMs = 120000;
    /// PostgreSQL: TCP keep-alives after this long without traffic, repeated this often, and
    /// the connection counted lost after this many unanswered (seconds, seconds, a count).
    int keepaliveIdleS = 30;
    int keepaliveIntervalS = 10;
    int keepaliveCount = 3;
    /// A connection of the application's main thread that has had no statement and no open
    /// transaction for this long is closed, giving its server connection (or a pooler's) back;
    /// the next statement opens it again. 0 keeps it open for the life of the process.
    int idleReleaseMs = 300000;
    /// PostgreSQL: how long a write whose commit lost its connection waits for a server to
    /// reconnect to (a standby that a failover promotes) to check whether it took effect.
    int failoverWaitMs = 60000;
};

class IniManager;
/// Takes the waits of section "BaseDatos" of the configuration (seconds; a key not set, or not a
/// positive number, keeps the default).
NORVA_CORE_API void readWaitSettings(const IniManager& ini, DatabaseConfig* config);

/// A PostgreSQL connection string (key=value pairs or a postgresql:// URI) as libpq reads it.
struct NORVA_CORE_API PgConnInfo {
    /// Parses `conninfo`; false with a message for the user (naming no value) when libpq cannot
    /// read it.
    bool parse(const QString& conninfo, QString* error);
    QString value(const QString& key) const;
    bool has(const QString& key) const;
    /// The pairs as key='value' text without the password, for messages, logs and titles.
    QString withoutPassword() const;

    std::vector<std::pair<QString, QString>> pairs;  ///< the keys set, in libpq's order
};

/// The message a user reads for a failed statement: one line in Spanish for a failure of the
/// database itself (locked, damaged, the server gone or not answering, a full disk), otherwise
/// the server's own message on one line, without the driver's words or the SQLSTATE.
NORVA_CORE_API QString failureText(const QSqlError& error);
/// Texts of the database failures, as failureText() gives them.
namespace failure {
NORVA_CORE_API extern const char* const kLocked;   ///< "La base de datos está bloqueada ..."
NORVA_CORE_API extern const char* const kDamaged;  ///< "La base de datos está dañada"
NORVA_CORE_API extern const char* const kServerStopped;
NORVA_CORE_API extern const char* const kConnectionLost;
/// A prepared statement the server does not know right after it was prepared (SQLSTATE 26000):
/// a pooler in transaction mode.
NORVA_CORE_API extern const char* const kSessionPoolingNeeded;
}  // namespace failure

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
    /// An expression matched against a LIKE pattern literal, ignoring case, with "%" and "_" as
    /// wildcards and no escape character: "N_FACTURA LIKE 'F1%'" on SQLite, whose LIKE ignores
    /// the case of ASCII letters and escapes nothing unless told; "N_FACTURA ILIKE 'F1%' ESCAPE
    /// ''" on PostgreSQL, whose LIKE heeds case and takes a backslash as its escape.
    QString caselessLike(const QString& expression, const QString& patternLiteral) const;
    /// Whether pass-through results may be read forward-only without losing rows when other
    /// statements run on the same connection (true on SQLite, false for Qt's PSQL driver).
    bool forwardOnlyResults() const { return engine_ == Engine::SQLite; }
    /// Day number stored in a result value (ISO text on SQLite, a date on PostgreSQL).
    Date dayFromSql(const QVariant& value) const;
    /// Value to bind for a day number (null for 0).
    QVariant dayToSql(Date day) const;
    /// The value every statement binds for a column of the given type: a text is never NULL
    /// (a null or missing text is the empty text), a date goes as the engine stores it (a day
    /// number or a QDate; 0 is NULL), a missing number is 0.
    QVariant bindValue(ColumnType type, const QVariant& value) const;

    /// The column's type in CREATE TABLE, with its NOT NULL default (dates stay nullable).
    QString columnType(const ColumnDef& column) const;
    /// Statement that keeps the server's notices about existing objects out of the log for the
    /// rest of the transaction (empty where the engine has none).
    QString quietNotices() const;
    /// Statement with one '?' that counts the tables of the given name in the current schema,
    /// and the name as it is to be bound.
    QString tableCountQuery() const;
    QString catalogName(const QString& table) const;

    /// Whether a failed statement broke a primary or unique key.
    bool isDuplicateKey(const QSqlError& error) const;
    /// Whether a statement failed because another writer held the database, so that trying
    /// again may succeed.
    bool isBusy(const QSqlError& error) const;
    /// The same for an error known by its text only.
    bool isBusy(const QString& message) const;

    /// Qt's driver for the engine.
    QString driverName() const;
    /// Sets up a connection before it opens (file or connection string, busy timeout, the
    /// connect timeout and keep-alives on PostgreSQL); false with `error` filled when the
    /// PostgreSQL connection string cannot be read.
    bool configureConnection(QSqlDatabase& db, const DatabaseConfig& config,
                             QString* error = nullptr) const;
    /// Sets up an open connection (journal and sync pragmas, the Unicode UPPER on SQLite,
    /// standard-conforming strings and the lock timeout on PostgreSQL); false with `error`
    /// filled when it cannot.
    bool setUpSession(QSqlDatabase& db, QString* error, int lockTimeoutMs = 30000) const;
    /// Gives an open SQLite connection the Unicode UPPER, so that it compares and sorts text as
    /// PostgreSQL does (nothing to do there).
    void registerUnicodeUpper(QSqlDatabase& db) const;
    /// Whether a failure with this engine error code (the file error code after a file
    /// operation) is a failure of the database itself rather than of the one statement: busy or
    /// locked past its timeout, the connection lost, the disk full, a read-only file or server,
    /// an I/O error. No later statement of a run would escape it. An empty code on PostgreSQL
    /// means the driver got no answer; this thread's connection is then checked.
    bool isDatabaseFailure(const QString& nativeCode) const;
    /// What a SELECT ends with to lock the rows it reads until the transaction ends: FOR UPDATE
    /// on PostgreSQL, nothing on SQLite, whose write transaction holds the whole database.
    QString lockRows() const {
        return engine_ == Engine::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
    }

private:
    Engine engine_;
};

/// Opens a connection of the caller's own, configured as the threads' connections are (the
/// PostgreSQL connection string read by libpq, the connect timeout and keep-alives); false with
/// the reason for the user in `error`.
NORVA_CORE_API bool openOwnConnection(QSqlDatabase& db, const DatabaseConfig& config,
                                      QString* error);

/// The process-wide choice of database. Each thread opens its own connection on first use.
class NORVA_CORE_API Database {
public:
    /// Chooses the database for every thread (closes the calling thread's connection first).
    static void configure(const DatabaseConfig& config);
    static const DatabaseConfig& config();
    static bool isConfigured();
    static Dialect dialect();
    /// This thread's connection, opened on first use. Check isOpen() and lastError(). Outside
    /// a transaction, a PostgreSQL connection found lost (the server stopped, a failover) is
    /// opened again, and the user told once which server it reached; inside one it stays lost,
    /// so that the transaction fails instead of going on elsewhere.
    static QSqlDatabase& connection();
    /// The same without opening it: inside a transaction a connection that was lost stays
    /// lost, so that the rest of the transaction fails rather than runs on a new connection.
    static QSqlDatabase& currentConnection();
    /// Opens this thread's connection now; false with `error` filled when it cannot.
    static bool open(QString* error = nullptr);
    /// Closes this thread's connection and every query held on it.
    static void closeThread();
    /// Runs `fn` when this thread's connection closes (file managers drop their queries), and
    /// when the procedure context that registered it ends: a context's end closes its files and
    /// views, though not the connection the thread's contexts share.
    static int onClose(std::function<void()> fn);
    /// The same for what the thread's contexts share (its caches of statements): `fn` runs only
    /// when the connection closes. removeOnClose() takes its handle too.
    static int onThreadClose(std::function<void()> fn);
    static void removeOnClose(int handle);
    /// Runs the close hooks the running context registered (the connection stays open).
    static void closeContext();
    /// Runs `fn` each time a procedure context of this thread gives the thread back: whatever
    /// reads a result across other statements settles it then (an unfinished statement keeps
    /// SQLite's read snapshot, and a write after another connection's would fail at once).
    /// `fn` neither registers nor removes hooks nor statements.
    static int onYield(std::function<void()> fn);
    static void removeOnYield(int handle);

    /// Whether this thread's last write (a COMMIT, or a statement outside a transaction) lost
    /// its connection before the server's answer came, so that whether it took effect is
    /// unknown until it is checked on the server reconnected to.
    static bool lastWriteUnknown();
    /// Opens this thread's connection again after it was lost, trying for up to the failover
    /// wait; true once a connection is open. Outside a transaction only.
    static bool reopenAfterLoss(QString* error = nullptr);
    /// Whether this thread's connection is known lost and not opened again yet (the next
    /// statement outside a transaction opens it again).
    static bool connectionLost();
    /// Whether the close hooks running now close a connection found lost: a scan open on it
    /// is lost, not ended.
    static bool closingLost();
};

/// Runs a statement on its query through the connection's one door: a failure is noted in the
/// open transaction scope (or savepoint), whose commit then reports the rollback. With an empty
/// `sql` the prepared statement runs. Returns the error; an invalid one means success.
NORVA_CORE_API QSqlError runStatement(QSqlQuery& query, const QString& sql = QString());
/// Prepares a statement through the same door (a refused prepare fails the transaction on
/// PostgreSQL, so it is noted too).
NORVA_CORE_API QSqlError prepareStatement(QSqlQuery& query, const QString& sql);
/// Drops a prepared statement of this thread's connection; inside a PostgreSQL transaction it
/// is kept until the transaction ends, since a transaction that failed refuses to free it.
NORVA_CORE_API void dropStatement(QSqlQuery&& query);

/// The error of this thread's last statement through that door that failed, when the last one
/// failed (invalid after a success): why a probe found nothing.
NORVA_CORE_API QSqlError lastStatementError();

/// Watches the answer to a PostgreSQL statement on this thread's connection for as long as it
/// lives: past the response timeout the statement is cancelled through the connection's own
/// handle, and when even the cancel gets no answer the connection is dropped, so that the
/// waiting call returns. Nothing on SQLite. runStatement() and prepareStatement() keep one.
struct AnswerWatch;
class NORVA_CORE_API AnswerDeadline {
public:
    AnswerDeadline();
    /// The same for a PostgreSQL connection of the caller's own (openOwnConnection()), with
    /// its own limit; nothing for another engine or a limit of 0.
    AnswerDeadline(const QSqlDatabase& db, int limitMs);
    ~AnswerDeadline() { end(); }
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;
    /// Ends the watch; whether the statement outlived the limit (it was cancelled, or its
    /// connection dropped).
    bool end();
    /// The error to report instead of the driver's when the limit passed: the Spanish text with
    /// the limit, and a code that isDatabaseFailure() knows.
    QSqlError error() const;

private:
    void arm();

    std::shared_ptr<AnswerWatch> watch_;
    bool own_ = false;  ///< the watch is this object's, registered for its lifetime
    bool passed_ = false;
    int limitMs_ = 0;
};

/// A prepared statement of this thread's connection whose runs go through runStatement().
/// Every live one is reset (finished) when a procedure context yields: its rows are read before
/// the context waits for anything.
class NORVA_CORE_API Statement {
public:
    explicit Statement(const QSqlDatabase& db);
    Statement(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();
    bool prepare(const QString& sql);
    /// Runs the prepared statement with the values bound since the last run.
    bool exec();
    void addBindValue(const QVariant& value) { query_.addBindValue(value); }
    bool next();
    QVariant value(int index) const { return query_.value(index); }
    void finish() { query_.finish(); }
    int numRowsAffected() const { return query_.numRowsAffected(); }
    /// The error of the last prepare or run (invalid after a success).
    QSqlError lastError() const { return error_; }

private:
    QSqlQuery query_;
    QSqlError error_;
    bool prepared_ = false;
};

/// A statement prepared once on this thread's connection and kept until the connection closes,
/// for statements a loop sends again and again (a server-side prepare costs a round trip).
/// Check the result of exec(); a statement that cannot be prepared fails there.
NORVA_CORE_API Statement& cachedQuery(const QString& sql);

/// A chain of writes that holds together: rolled back unless committed. Scopes nest: an inner
/// scope joins the outer transaction, and only the outermost one commits or rolls back. A
/// statement that failed inside (outside a savepoint rolled back) makes the commit roll back
/// and report it, on both engines. Messages raised inside show when the outermost scope ends.
class NORVA_CORE_API Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool ok() const { return ok_; }  ///< false when BEGIN failed
    QString error() const { return error_; }
    /// Commits (the outermost scope) or hands on to the outer scope; false when the
    /// transaction was or will be rolled back instead.
    bool commit();
    void rollback();
    /// Whether the commit lost its connection before the server answered: the transaction may
    /// or may not have been committed.
    bool outcomeUnknown() const { return unknown_; }
    /// Whether the running context has a transaction open (each context has its own scopes on
    /// the thread's shared connection; none may stay open while the context yields).
    static bool active();
    /// Notes that the context's open transaction can no longer commit: a statement sent outside
    /// runStatement() failed and could not be undone. Its commit then rolls back and reports
    /// `reason`.
    static void markFailed(const QString& reason);
    /// Ends the context's open transaction with a rollback before the user is asked something
    /// (no dialog waits while locks are held); its scopes stay open and their commit reports
    /// the rollback. resumeAfterAsking() begins again, so the rest of the chain is undone too.
    static void suspendForAsking();
    static void resumeAfterAsking();

private:
    void finish(bool commit);

    bool ok_ = false;
    bool done_ = false;
    bool outer_ = false;
    bool unknown_ = false;
    QString error_;
};

/// While it lives, this thread's commits reach the disk before they return, so that what was
/// reported committed survives a power cut: SQLite syncs the log at every commit (synchronous
/// FULL instead of the sessions' NORMAL). On PostgreSQL the server's synchronous_commit decides.
/// Made and ended outside a transaction.
class NORVA_CORE_API DurableCommits {
public:
    DurableCommits();
    ~DurableCommits();
    DurableCommits(const DurableCommits&) = delete;
    DurableCommits& operator=(const DurableCommits&) = delete;

private:
    bool set_ = false;
};

/// A part of a transaction whose failure is expected and handled: rolled back to where it
/// began unless released, and a statement that failed inside it does not fail the transaction
/// once it is rolled back. Outside a transaction it guards nothing.
class NORVA_CORE_API Savepoint {
public:
    Savepoint();
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    bool ok() const { return ok_; }  ///< false when the savepoint could not be set
    /// Keeps what was done inside, unless a statement inside failed: then rolls back to the
    /// savepoint and answers false.
    bool release();
    void rollback();

private:
    bool ok_ = false;
    bool done_ = false;
    int level_ = -1;      ///< depth in the context's savepoint stack; -1 outside a transaction
    quint64 serial_ = 0;  ///< the transaction it belongs to
};

}  // namespace norva
