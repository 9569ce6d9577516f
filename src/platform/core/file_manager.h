// Row access to one table (fetch by key, add, change, delete, read in key order) and the SQL
// pass-through that sends a statement through the table and feeds its buffer row by row.
#pragma once

#include <QSqlQuery>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/export.h"
#include "platform/core/statement_batch.h"
#include "platform/core/table.h"

namespace norva {

class ErrorManager;

/// The runtime's error codes after a file operation.
namespace errc {
constexpr int NoError = 0;
constexpr int RecordNotAvailable = 33;  ///< no further row to read
constexpr int RecordNotFound = 35;
constexpr int DuplicateKey = 40;
constexpr int FileNotOpen = 37;
constexpr int RecordChanged = 89;    ///< someone else changed the row since it was read
constexpr int FileSystemError = 90;  ///< the server refused; see fileError()
}  // namespace errc

/// The runtime's text for an error code ("" for no error).
NORVA_CORE_API QString errorTextFor(int code);

/// While it lives, the failures this context's file managers report to the error manager wait;
/// they are told when it ends, unless dropped first (a write whose outcome, lost with the
/// connection, is checked on the server and told otherwise).
class NORVA_CORE_API HeldReports {
public:
    HeldReports();
    ~HeldReports();
    HeldReports(const HeldReports&) = delete;
    HeldReports& operator=(const HeldReports&) = delete;
    void drop() { held_.clear(); }

private:
    friend class FileManager;
    std::vector<std::function<void()>> held_;
    HeldReports* outer_ = nullptr;
};

/// Status of the context's last file operation, as the runtime reports it.
struct NORVA_CORE_API ErrorStatus {
    int code = 0;
    QString text;       ///< runtime's error text
    QString fileError;  ///< the server's message
    QString fileErrorCode;
    static ErrorStatus& current();  ///< the running context's status (the thread's on its stack)
};

class NORVA_CORE_API FileManager {
public:
    explicit FileManager(Table& buffer);
    ~FileManager();

    /// Reads the row whose key components equal those in the buffer; on a key that allows
    /// duplicates, the first of them in the key's order, then the primary key's.
    int fetch(Key key);
    /// Inserts the buffer as a new row.
    int add();
    /// Writes the buffer's columns to the row with its primary key; other columns stay.
    int change();
    /// Deletes the row with the buffer's primary key.
    int remove();
    /// The same without telling the error manager: for callers that handle the failure
    /// themselves (inside a transaction, say, where no message may wait for the user).
    int tryAdd();
    /// Inserts the buffer unless its primary key is taken (DuplicateKey then, and nothing sent
    /// fails: an open PostgreSQL transaction stays usable).
    int tryAddIfAbsent();
    /// The statements that insert these rows (images of the buffer) several at a time, each
    /// with its values bound: every statement names the primary key's columns and each column
    /// that one of its rows holds a value in; the others take their defaults, as add() leaves
    /// them. As many rows go into one statement as keep it within every engine's limit of bound
    /// values.
    std::vector<BoundStatement> insertStatements(const std::vector<RowImage>& rows) const;
    /// Inserts the rows by those statements; the caller handles a failure (nothing reported).
    int tryAddRows(const std::vector<RowImage>& rows);
    int tryChange();
    /// Writes the buffer over the row as it was read: `asRead` is the buffer's image right
    /// after the read. The row written is the one with the primary key it was read with,
    /// whatever the buffer's key columns hold now (a changed key column moves that row, or fails
    /// on a duplicate key), and only the columns whose value differs from asRead are written.
    /// Inside the write's transaction (its own, or the one open) the row is read again, locked
    /// on PostgreSQL: RecordChanged when it holds other values than asRead (someone else wrote
    /// it since), RecordNotFound when it is gone. Those two are left to the caller to tell;
    /// other failures go to the error manager.
    int changeAsRead(const RowImage& asRead);
    int tryFetch(Key key);
    int tryRemove();

    /// Positions before the first row whose key is at or after the buffer's key values.
    void set(Key key);

    /// Sends a statement (trailing blanks trimmed); a SELECT feeds the buffer on next().
    /// Any result set this table had open ends.
    void sql(const QString& statement);
    /// The same with values bound to the statement's '?' marks, in order.
    void sql(const QString& statement, const QVariantList& values);
    /// The next row of the open result set (pass-through or set()) into the buffer.
    int next();
    /// The row before the one read last in a key scan (after a scan that ran out, its last
    /// row; right after set(), the rows at or before the key values, backwards).
    int previous();
    /// Ends the open result set, if any, without sending anything.
    void close();

    int errorCode() const { return status_.code; }
    QString errorText() const { return status_.text; }
    QString fileError() const { return status_.fileError; }

    /// Hands a table's file managers, on every thread, the error manager that hears about their
    /// failed operations (the pass-through is not reported there: its callers report it).
    static void bindErrors(const TableDef& table, ErrorManager* errors);
    static ErrorManager* errorsFor(const TableDef& table);

    /// Drops the statements held on the connection (the connection is closing).
    void releaseQueries();
    /// Reads the rest of an open pass-through result into memory and ends its statement, so
    /// that next() goes on from there without a statement open (the procedure context yields).
    void settleRead();

private:
    struct Reader;
    void setStatus(int code, const QString& fileError = {}, const QString& fileCode = {});
    void setFromError(const QSqlError& error);
    bool prepare(std::optional<QSqlQuery>& q, const QString& text);
    /// A column of the buffer as every statement binds it.
    QVariant bindable(int column) const;
    void bindColumn(QSqlQuery& q, int column);
    int insertRow(bool ifAbsent);
    template <class Value>
    void loadValues(const Value& value, const std::vector<int>& map);
    int readNext(bool backwards);
    /// Fails the step of a scan whose connection was found lost and opened again.
    int lostScan();
    void report(const QString& operation);

    Table& buffer_;
    ErrorStatus status_;
    std::unique_ptr<Reader> reader_;
    std::vector<std::optional<QSqlQuery>> fetchQueries_;
    std::map<QByteArray, QSqlQuery> inserts_;   ///< by the set of columns named
    std::map<QString, QSqlQuery> rowInserts_;   ///< by the text of a several-row insert
    std::map<QString, QSqlQuery> passThrough_;  ///< prepared statements with bound values
    std::optional<QSqlQuery> updateQuery_, deleteQuery_;
    std::optional<QSqlQuery> rereadQuery_;           ///< the row by primary key, locked
    std::map<QByteArray, QSqlQuery> columnUpdates_;  ///< by the set of columns written
    int closeHandle_ = -1;
    int yieldHandle_ = -1;
    bool quiet_ = false;
    bool scanLost_ = false;  ///< the open scan went with a lost connection
};

}  // namespace norva
