// Statements sent together: libpq's pipeline mode on PostgreSQL, the library's own prepared
// statements on SQLite, Qt's driver when neither handle is at hand.
#include "platform/core/statement_batch.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QAtomicInt>
#include <QDate>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

#include "platform/core/database.h"
#include "platform/core/read_replica.h"

namespace norva {

namespace {

// Runs a list of statements in order and stops at the first failure. add() fills statements_;
// run() resets results_ and failedAt_, then uses the pipeline when the current connection yields a
// libpq handle with no command in progress, and goes statement by statement otherwise. Both paths
// look texts up in prepared_, so a text is prepared once and reused, and both leave one Result per
// statement. The close callback empties prepared_, because its entries belong to the connection.
// The counter is shared by all batches in the process, which keeps their server-side names
// distinct.
QAtomicInt statementCounter;

// The stored type name is compared before the cast, because reading the variant's bytes as another
// pointer type would be undefined. A null return means "not this driver" and sends the caller down
// another path.
template <typename Handle>
Handle driverHandle(const QSqlDatabase& db, const char* name, const char* other = nullptr) {
    if (!db.isValid() || !db.driver()) return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid()) return nullptr;
    if (qstrcmp(h.typeName(), name) != 0 && (!other || qstrcmp(h.typeName(), other) != 0))
        return nullptr;
    return *static_cast<Handle const*>(h.constData());
}

/// The statement with PostgreSQL's numbered marks ($1, $2, ...) for its '?' marks; a '?' inside
/// a quoted literal or name stays.
QByteArray numberedMarks(const QString& text, int* count) {
    QString out;
    out.reserve(text.size() + 16);
    // Null outside quotes, otherwise the quote character that must close the run. A doubled quote
    // closes and reopens it, so 'it''s ?' keeps its mark.
    QChar quote;
    int n = 0;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            // Numbers start at 1: "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c
            // = $2", with a count of 2.
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    *count = n;
    return out.toUtf8();
}

/// A bound value as PostgreSQL reads it in text form; `null` when it is NULL.
QByteArray pgText(const QVariant& v, bool* null) {
    *null = v.isNull();
    if (*null) return {};
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            // The shortest digits that read back as the same double, so no precision is lost on
            // the way through text.
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1();
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate).toUtf8();
        case QMetaType::Bool:
            return v.toBool() ? QByteArrayLiteral("t") : QByteArrayLiteral("f");
        default:
            return v.toString().toUtf8();
    }
}

// With a result, the message and SQLSTATE come from it; with null, the connection's own message is
// used. A result without a SQLSTATE on a dead connection also gets 08006, and that code alone
// makes the error a ConnectionError.
QSqlError pgError(PGresult* r, PGconn* conn) {
    const char* message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
    QString state;
    if (const char* code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr)
        state = QString::fromLatin1(code);
    else if (PQstatus(conn) != CONNECTION_OK)
        state = QStringLiteral("08006");  // the connection is gone
    return QSqlError(
        QStringLiteral("Unable to run the statement"), QString::fromUtf8(message),
        state == QLatin1String("08006") ? QSqlError::ConnectionError : QSqlError::StatementError,
        state);
}

// Reads the connection's most recent error, so it must be called before another SQLite call on the
// same handle replaces it.
QSqlError sqliteError(sqlite3* h) {
    return QSqlError(QStringLiteral("Unable to run the statement"),
                     QString::fromUtf8(sqlite3_errmsg(h)), QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(h)));
}

// Binds by the variant's type so that numbers reach SQLite as numbers, not text; index counts from
// 1. The SQLite result code is returned for the caller to check.
int bindSqlite(sqlite3_stmt* stmt, int index, const QVariant& v) {
    if (v.isNull()) return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return sqlite3_bind_double(stmt, index, v.toDouble());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Bool:
            return sqlite3_bind_int64(stmt, index, v.toLongLong());
        case QMetaType::QDate:
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the temporary they
            // come from is gone when the statement ends.
            return sqlite3_bind_text(stmt, index,
                                     v.toDate().toString(Qt::ISODate).toUtf8().constData(), -1,
                                     SQLITE_TRANSIENT);
        default: {
            const QByteArray text = v.toString().toUtf8();
            // The length is in UTF-8 bytes, not characters: "ñ" counts as 2.
            return sqlite3_bind_text(stmt, index, text.constData(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
        }
    }
}

// Valid only while the statement stands on a row, that is, after a step returned SQLITE_ROW. Types
// other than integer, float and null are read as UTF-8 text.
QVariant sqliteValue(sqlite3_stmt* stmt) {
    switch (sqlite3_column_type(stmt, 0)) {
        case SQLITE_INTEGER:
            return static_cast<qint64>(sqlite3_column_int64(stmt, 0));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, 0);
        case SQLITE_NULL:
            return {};
        default:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                     sqlite3_column_bytes(stmt, 0));
    }
}

}  // namespace

/// A statement prepared on the connection, in the form the path that runs it needs.
struct StatementBatch::Prepared {
    QByteArray pgName;  ///< the name it is prepared under on the server
    QByteArray pgText;  ///< the statement with numbered marks
    int marks = 0;
    // Set only once the server has answered the prepare with success, so a prepare that failed or
    // was skipped is sent again by the next run.
    bool onServer = false;
    // Owned: finalized with the entry.
    sqlite3_stmt* sqlite = nullptr;
    // Filled only on the path through Qt's driver.
    std::optional<QSqlQuery> qt;

    ~Prepared() {
        if (sqlite) sqlite3_finalize(sqlite);
    }
};

StatementBatch::StatementBatch() {
    // The callback captures this, so the destructor has to unregister it.
    closeHandle_ = Database::onClose([this] { forget(); });
}

// The callback goes first, so that a later close cannot reach a destroyed object. The server's
// names are freed before forget(), which drops the only record of them.
StatementBatch::~StatementBatch() {
    Database::removeOnClose(closeHandle_);
    // The statements prepared on the server under names of this object's are freed there,
    // unless the connection is busy or its transaction failed (the session then ends with them).
    const bool onServer = std::any_of(prepared_.begin(), prepared_.end(),
                                      [](const auto& entry) { return entry.second->onServer; });
    if (onServer) {
        PGconn* conn = driverHandle<PGconn*>(Database::currentConnection(), "PGconn*", "pg_conn*");
        if (conn && PQstatus(conn) == CONNECTION_OK &&
            (PQtransactionStatus(conn) == PQTRANS_IDLE ||
             PQtransactionStatus(conn) == PQTRANS_INTRANS))
            for (const auto& [text, p] : prepared_)
                if (p->onServer) PQclear(PQexec(conn, "DEALLOCATE " + p->pgName));
    }
    forget();
}

// Destroying the entries finalizes their SQLite statements; nothing is sent to a PostgreSQL server
// from here.
void StatementBatch::forget() { prepared_.clear(); }

void StatementBatch::clear() {
    statements_.clear();
    results_.clear();
    failedAt_ = -1;
}

// Only the list grows here. results_ gets its entries in run(), so result() for a new index throws
// until then.
int StatementBatch::add(const QString& text, const QVariantList& values) {
    statements_.push_back({text, values});
    return static_cast<int>(statements_.size()) - 1;
}

QSqlError StatementBatch::error() const {
    return failedAt_ < 0 ? QSqlError() : results_[static_cast<size_t>(failedAt_)].error;
}

bool StatementBatch::run() {
    // The list itself is kept after a run: calling run() again executes the same statements unless
    // clear() came between.
    results_.assign(statements_.size(), Result{});
    failedAt_ = -1;
    if (statements_.empty()) return true;
    QSqlDatabase& db = Database::currentConnection();
    if (!db.isOpen()) {
        // Nothing was sent, but the first statement is marked as run and failed, so failedAt() and
        // error() report this like any other failure.
        failedAt_ = 0;
        results_[0].ran = true;
        results_[0].error = QSqlError(
            QStringLiteral("Unable to run the statement"),
            QStringLiteral("La base de datos no está abierta"), QSqlError::ConnectionError,
            Database::dialect().engine() == Engine::PostgreSQL ? QStringLiteral("08006")
                                                               : QString());
        return false;
    }
    bool ok;
    PGconn* conn = driverHandle<PGconn*>(db, "PGconn*", "pg_conn*");
    // A pipeline needs the connection idle (no result of Qt's still being read from it); a
    // failed transaction takes the rollback to a savepoint.
    const PGTransactionStatusType state = conn ? PQtransactionStatus(conn) : PQTRANS_UNKNOWN;
    // Without a libpq handle, as on SQLite, with a command still active or with a pipeline already
    // open, the statements go one by one.
    if (conn && PQpipelineStatus(conn) == PQ_PIPELINE_OFF &&
        (state == PQTRANS_IDLE || state == PQTRANS_INTRANS || state == PQTRANS_INERROR))
        ok = runPipeline(conn);
    else
        ok = runOneByOne();
    // A write outside a transaction commits at once: a standby must replay it first.
    if (!Transaction::active()) ReadReplica::noteWrite();
    return ok;
}

// Sends the whole list before reading any answer, then matches the answers to statements through
// expected. Once one command fails, the server skips the rest up to the sync, so only the first
// failure has an error of its own.
bool StatementBatch::runPipeline(void* handle) {
    PGconn* conn = static_cast<PGconn*>(handle);
    AnswerDeadline deadline;
    if (!PQenterPipelineMode(conn)) return runOneByOne();
    // What the server answers, in the order sent: a prepare (-1 - statement) or a run.
    std::vector<int> expected;
    // Room for a prepare and a run per statement. For texts A, A, B, all new, the entries are -1,
    // 0, 1, -3, 2; -3 decodes to -1 - (-3) = 2, the prepare of statement 2.
    expected.reserve(statements_.size() * 2);
    // The pointers stay valid while prepared_ grows, since the map holds each entry through its
    // own unique_ptr.
    std::vector<Prepared*> used(statements_.size(), nullptr);
    bool sent = true;
    for (size_t i = 0; i < statements_.size() && sent; ++i) {
        const BoundStatement& s = statements_[i];
        std::unique_ptr<Prepared>& p = prepared_[s.text];
        if (!p) {
            p = std::make_unique<Prepared>();
            p->pgName = "norva_batch_" + QByteArray::number(statementCounter.fetchAndAddRelaxed(1));
            p->pgText = numberedMarks(s.text, &p->marks);
        }
        used[i] = p.get();
        // Prepared once, also when the pipeline runs it twice.
        if (!p->onServer && std::find(used.begin(), used.begin() + static_cast<qsizetype>(i),
                                      p.get()) == used.begin() + static_cast<qsizetype>(i)) {
            sent = PQsendPrepare(conn, p->pgName.constData(), p->pgText.constData(), 0, nullptr);
            if (!sent) break;
            expected.push_back(-1 - static_cast<int>(i));
        }
        // texts owns the bytes that values points into, so both must live until the send returns.
        // A pointer left null means SQL NULL, while an empty text keeps a non-null pointer.
        std::vector<QByteArray> texts(static_cast<size_t>(s.values.size()));
        std::vector<const char*> values(texts.size(), nullptr);
        for (size_t v = 0; v < texts.size(); ++v) {
            bool null = false;
            texts[v] = pgText(s.values[static_cast<qsizetype>(v)], &null);
            if (!null) values[v] = texts[v].constData();
        }
        sent = PQsendQueryPrepared(conn, p->pgName.constData(), static_cast<int>(values.size()),
                                   values.data(), nullptr, nullptr, 0);
        if (sent) expected.push_back(static_cast<int>(i));
    }
    const bool synced = sent && PQpipelineSync(conn);

    bool broken = false;
    for (const int e : expected) {
        const bool prepare = e < 0;
        const size_t i = static_cast<size_t>(prepare ? -1 - e : e);
        Result& result = results_[i];
        bool answered = false;
        // libpq ends each command's results with a null, so the loop must drain to it before the
        // next expected entry can be read.
        while (PGresult* r = PQgetResult(conn)) {
            answered = true;
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_PIPELINE_ABORTED) {
                // Not run: an earlier statement failed.
            } else if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                if (prepare) {
                    used[i]->onServer = true;
                } else {
                    result.ran = true;
                    // The count arrives as text: "3" gives 3, and the empty string of a command
                    // without a count gives 0.
                    result.rowsAffected = QByteArray(PQcmdTuples(r)).toLongLong();
                    if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0 &&
                        !PQgetisnull(r, 0, 0))
                        result.firstValue =
                            QString::fromUtf8(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
                }
            } else {
                result.ran = true;
                result.error = pgError(r, conn);
                if (failedAt_ < 0) failedAt_ = static_cast<int>(i);
            }
            PQclear(r);
        }
        // A null straight away on a dead connection means no further answers will come.
        if (!answered && PQstatus(conn) != CONNECTION_OK) {
            broken = true;
            break;
        }
    }
    if (synced && !broken) {
        // The end of the pipeline.
        while (PGresult* r = PQgetResult(conn)) {
            // The sync has a result of its own, after those of the commands; it must be consumed
            // before pipeline mode can be left.
            const bool end = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (end) break;
        }
    }
    PQexitPipelineMode(conn);
    const bool late = deadline.end();
    if (failedAt_ < 0 && (!synced || broken || late)) {
        // The connection failed under the pipeline: the first statement without an answer
        // carries the failure.
        size_t i = 0;
        while (i < results_.size() && results_[i].ran) ++i;
        // When every statement was answered and the failure came afterwards, the last one carries
        // it. The list is not empty here, because run() returns early for an empty one.
        if (i == results_.size()) i = results_.size() - 1;
        failedAt_ = static_cast<int>(i);
        results_[i].ran = true;
        results_[i].error = late ? deadline.error() : pgError(nullptr, conn);
    } else if (late && failedAt_ >= 0) {
        results_[static_cast<size_t>(failedAt_)].error = deadline.error();
    }
    return failedAt_ < 0;
}

// Serves SQLite through its own handle and other connections through QSqlQuery. Returning at the
// first error leaves the later results at their defaults, with ran false.
bool StatementBatch::runOneByOne() {
    QSqlDatabase& db = Database::currentConnection();
    sqlite3* h = driverHandle<sqlite3*>(db, "sqlite3*");
    for (size_t i = 0; i < statements_.size(); ++i) {
        const BoundStatement& s = statements_[i];
        Result& result = results_[i];
        std::unique_ptr<Prepared>& p = prepared_[s.text];
        if (!p) p = std::make_unique<Prepared>();
        result.ran = true;
        if (h) {
            if (!p->sqlite) {
                const QByteArray text = s.text.toUtf8();
                if (sqlite3_prepare_v3(h, text.constData(), static_cast<int>(text.size()),
                                       SQLITE_PREPARE_PERSISTENT, &p->sqlite,
                                       nullptr) != SQLITE_OK) {
                    result.error = sqliteError(h);
                    // Drops the entry that never got a statement, so the next run starts over. p
                    // dangles from here on and must not be used.
                    prepared_.erase(s.text);
                    failedAt_ = static_cast<int>(i);
                    return false;
                }
            }
            sqlite3_stmt* stmt = p->sqlite;
            int rc = SQLITE_OK;
            // SQLite numbers parameters from 1, hence v + 1. A failed bind skips the step and ends
            // in the error branch below.
            for (qsizetype v = 0; v < s.values.size() && rc == SQLITE_OK; ++v)
                rc = bindSqlite(stmt, static_cast<int>(v) + 1, s.values[v]);
            if (rc == SQLITE_OK) {
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW) {
                    // Only the first row's value is kept, but stepping goes on to SQLITE_DONE so
                    // that the statement completes and a late error is still seen.
                    result.firstValue = sqliteValue(stmt);
                    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
                }
            }
            if (rc == SQLITE_DONE) {
                // sqlite3_changes() keeps the count of the last write, so after a read it would
                // report some earlier statement's rows.
                result.rowsAffected = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes(h);
            } else {
                result.error = sqliteError(h);
            }
            // A stepped statement must be reset before it can be bound again. Clearing the
            // bindings keeps these values out of the next run.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        } else {
            if (!p->qt) {
                p->qt.emplace(db);
                // Only the first row is read, so Qt need not cache the result for moving
                // backwards.
                p->qt->setForwardOnly(true);
                // Qt's driver prepares by PREPARE, which takes no savepoint statement: a
                // statement without values is sent as it is.
                if (!s.values.isEmpty() && !p->qt->prepare(s.text)) {
                    result.error = p->qt->lastError();
                    prepared_.erase(s.text);
                    failedAt_ = static_cast<int>(i);
                    return false;
                }
            }
            QSqlQuery& q = *p->qt;
            for (const QVariant& v : s.values) q.addBindValue(v);
            AnswerDeadline deadline;
            const bool ok = s.values.isEmpty() ? q.exec(s.text) : q.exec();
            if (ok) {
                result.rowsAffected = q.isSelect() ? 0 : q.numRowsAffected();
                if (q.isSelect() && q.next()) result.firstValue = q.value(0);
            }
            // Releases the result set but keeps the query prepared for the next run.
            q.finish();
            if (deadline.end())
                result.error = deadline.error();
            else if (!ok)
                result.error = q.lastError();
        }
        if (result.error.isValid()) {
            failedAt_ = static_cast<int>(i);
            return false;
        }
    }
    return true;
}

}  // namespace norva
