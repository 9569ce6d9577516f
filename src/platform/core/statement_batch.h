// Statements sent together on this thread's connection: on PostgreSQL in one round trip
// (libpq's pipeline mode), on SQLite one after another through the library itself.
#pragma once

#include <QSqlError>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/export.h"

namespace norva {

/// One statement and the values bound to its '?' marks, in order.
struct BoundStatement {
    QString text;
    QVariantList values;
};

/// A list of statements run as one: on PostgreSQL they go to the server in one pipeline and
/// their answers come back together, so the list costs one round trip whatever its length; on
/// SQLite they run one after another through the library. The first statement that fails ends
/// the run: the ones after it are not run. Nothing is noted in the open transaction scope: the
/// caller sends the statements inside a savepoint of its own and rolls it back on a failure.
/// Statements are prepared once and kept while the object and the connection live.
class NORVA_CORE_API StatementBatch {
public:
    /// What one statement of the last run did.
    struct Result {
        bool ran = false;  ///< false for a statement after the one that failed
        QSqlError error;   ///< invalid when it succeeded
        qint64 rowsAffected = 0;
        QVariant firstValue;  ///< the first column of its first row, for a statement that reads
    };

    StatementBatch();
    ~StatementBatch();
    StatementBatch(const StatementBatch&) = delete;
    StatementBatch& operator=(const StatementBatch&) = delete;

    /// Empties the list (the prepared statements stay).
    void clear();
    /// Appends a statement; its index in the list.
    int add(const QString& text, const QVariantList& values = {});
    int add(const BoundStatement& statement) { return add(statement.text, statement.values); }
    int size() const { return static_cast<int>(statements_.size()); }

    /// Runs the list; true when every statement succeeded.
    bool run();
    const Result& result(int index) const { return results_.at(static_cast<size_t>(index)); }
    /// The index of the statement that failed in the last run, or -1.
    int failedAt() const { return failedAt_; }
    /// Its error (invalid when none failed).
    QSqlError error() const;

private:
    struct Prepared;
    bool runPipeline(void* conn);
    bool runOneByOne();
    void forget();

    std::vector<BoundStatement> statements_;
    std::vector<Result> results_;
    int failedAt_ = -1;
    std::map<QString, std::unique_ptr<Prepared>> prepared_;
    int closeHandle_ = -1;
};

}  // namespace norva
