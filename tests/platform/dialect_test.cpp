// The dialect: column types of the DDL, bound values, and how each engine's errors are read.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "platform/core/database.h"
#include "support/db_fixture.h"

namespace {

using norva::ColumnType;
using norva::Dialect;
using norva::Engine;

TEST(Dialect, GivesEachEngineItsColumnTypes) {
    // One column type with the DDL text expected from each engine. The size shows only in the text
    // type; the others pass 0.
    struct TypeCase {
        ColumnType type;
        int size;
        const char* sqlite;
        const char* postgres;
    };
    // The date is the one type without NOT NULL or a default, because a blank date is stored as
    // null. The other types always hold a value, blank text or zero.
    const std::vector<TypeCase> cases = {
        {ColumnType::CString, 41, "VARCHAR(41) NOT NULL DEFAULT ''",
         "VARCHAR(41) NOT NULL DEFAULT ''"},
        {ColumnType::Real, 0, "REAL NOT NULL DEFAULT 0", "DOUBLE PRECISION NOT NULL DEFAULT 0"},
        {ColumnType::Long, 0, "INTEGER NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
        {ColumnType::Date, 0, "TEXT", "DATE"},
    };
    for (const TypeCase& c : cases) {
        const norva::ColumnDef column{QStringLiteral("X"), c.type, c.size};
        EXPECT_EQ(Dialect(Engine::SQLite).columnType(column), c.sqlite);
        EXPECT_EQ(Dialect(Engine::PostgreSQL).columnType(column), c.postgres);
    }
}

TEST(Dialect, BindsABlankTextAsTheEmptyTextAndDatesAsTheEngineStoresThem) {
    const norva::Date day = norva::dateToDay(QDate(2026, 12, 24));
    for (const Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
        const Dialect d(engine);
        // A null string and an invalid variant are both blank, and both must come out as a
        // non-null empty text, or the NOT NULL text columns would refuse the row.
        for (const QVariant& blank : {QVariant(QString()), QVariant()}) {
            const QVariant v = d.bindValue(ColumnType::CString, blank);
            EXPECT_FALSE(v.isNull());
            EXPECT_EQ(v.toString(), "");
        }
        // Day 0 is the blank date and binds as null, which the date columns allow.
        EXPECT_TRUE(d.bindValue(ColumnType::Date, 0).isNull());
        const QVariant date = d.bindValue(ColumnType::Date, day);
        // PostgreSQL gets a real date for its DATE column. SQLite keeps dates in a TEXT column, so
        // it gets the year-month-day form, which also sorts by time.
        if (engine == Engine::PostgreSQL)
            EXPECT_EQ(date.toDate(), QDate(2026, 12, 24));
        else
            EXPECT_EQ(date.toString(), "2026-12-24");
        // A date may come as a day number or as a QDate, and both must bind to the same value.
        EXPECT_EQ(d.bindValue(ColumnType::Date, QDate(2026, 12, 24)), date);
        // A missing number becomes 0, in line with the column's NOT NULL DEFAULT 0.
        EXPECT_EQ(d.bindValue(ColumnType::Real, QVariant()).toDouble(), 0.0);
    }
}

TEST(Dialect, TellsADuplicateKeyAndABusyDatabaseByEachEnginesCodes) {
    struct ErrorCase {
        Engine engine;
        const char* code;
        const char* text;
        bool duplicate;
        bool busy;
    };
    // SQLite reports a repeated primary key and a repeated unique key under different codes, and
    // both count as duplicates. Likewise a locked database and a locked table both count as busy.
    const std::vector<ErrorCase> cases = {
        {Engine::SQLite, "1555", "UNIQUE constraint failed: ANX.ANEXO", true, false},
        {Engine::SQLite, "2067", "UNIQUE constraint failed: OCP.X", true, false},
        {Engine::SQLite, "5", "database is locked", false, true},
        {Engine::SQLite, "6", "database table is locked", false, true},
        {Engine::SQLite, "1", "no such table: NADA", false, false},
        {Engine::PostgreSQL, "23505", "duplicate key value violates unique constraint", true,
         false},
        {Engine::PostgreSQL, "55P03", "could not obtain lock on row", false, true},
        {Engine::PostgreSQL, "42P01", "relation \"nada\" does not exist", false, false},
        // A code of the other engine means nothing here.
        {Engine::PostgreSQL, "5", "syntax error", false, false},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.code);
        // The code goes in as the native error code, the last argument, and the message as the
        // database's text, as a driver would fill them.
        const QSqlError e(QString(), QString::fromUtf8(c.text), QSqlError::StatementError,
                          QString::fromLatin1(c.code));
        EXPECT_EQ(Dialect(c.engine).isDuplicateKey(e), c.duplicate);
        EXPECT_EQ(Dialect(c.engine).isBusy(e), c.busy);
    }
}

TEST(Dialect, TellsADeadlockAsAFailureOfTheDatabaseAndASyntaxErrorAsNone) {
    // A deadlock ends a run as a lost connection or a lock timeout does: nothing later would
    // fare better while the other session holds on.
    const Dialect pg(Engine::PostgreSQL);
    // In order: a deadlock, a lock that could not be had and a lost connection.
    for (const char* code : {"40P01", "55P03", "08006"})
        EXPECT_TRUE(pg.isDatabaseFailure(code)) << code;
    // 40001 shares its first two characters with the deadlock's 40P01 and yet is not a failure of
    // the database, so the check cannot go by that prefix alone.
    for (const char* code : {"42601", "23505", "40001"})
        EXPECT_FALSE(pg.isDatabaseFailure(code)) << code;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own to be run on the
// engines.
class DialectOnEngineTest : public testsupport::DbTest {};

// The codes come from a live engine here, not from a table, so this also covers how the Qt driver
// reports them.
TEST_P(DialectOnEngineTest, ReadsTheServersOwnDuplicateKeyError) {
    exec("INSERT INTO ANX (ANEXO) VALUES ('A1')");
    QSqlQuery q(norva::Database::connection());
    ASSERT_FALSE(q.exec("INSERT INTO ANX (ANEXO) VALUES ('A1')"));
    EXPECT_TRUE(norva::Database::dialect().isDuplicateKey(q.lastError()))
        << q.lastError().nativeErrorCode().toStdString();
    // A failure of another kind on the same query replaces the last error, and must not be taken
    // for a duplicate.
    ASSERT_FALSE(q.exec("INSERT INTO NO_SUCH_TABLE (X) VALUES (1)"));
    EXPECT_FALSE(norva::Database::dialect().isDuplicateKey(q.lastError()));
}

TEST_P(DialectOnEngineTest, MatchesALikePatternIgnoringCaseWithWildcardsAndNoEscape) {
    // Each row is there for a pattern below: row 2 is in lower case, row 5 holds one backslash
    // (doubled for C++), and row 7 a real underscore.
    exec(
        "INSERT INTO RMR (CNSRMR, N_FACTURA) VALUES ('1', 'F1'), ('2', 'f10'), ('3', 'F1-7'), "
        "('4', 'F2'), ('5', 'A\\B'), ('6', 'AXB'), ('7', 'F_1'), ('8', 'F21')");
    const norva::Dialect d = norva::Database::dialect();
    struct LikeCase {
        const char* pattern;
        const char* matches;  // the CNSRMR of the rows matched, in order
    };
    // For example, `f%1` takes F1, where the percent sign stands for nothing, F_1 and F21, but not
    // f10, which ends in 0. If the backslash escaped, `A\%` would look for a literal percent sign
    // and find no row.
    const std::vector<LikeCase> cases = {
        {"F1%", "1,2,3"},  // a prefix, either case
        {"%", "1,2,3,4,5,6,7,8"},
        {"F_1%", "7,8"},  // the underscore stands for any one character
        {"%-%", "3"},
        {"A\\B%", "5"},  // a backslash is a plain character
        {"A\\%", "5"},
        {"f%1", "1,7,8"},
    };
    for (const LikeCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        QSqlQuery q(norva::Database::connection());
        // textLiteral turns the pattern into an SQL literal and caselessLike builds the engine's
        // condition around it, so the backslash has to survive both steps.
        ASSERT_TRUE(q.exec("SELECT CNSRMR FROM RMR WHERE " +
                           d.caselessLike("N_FACTURA", d.textLiteral(c.pattern)) +
                           " ORDER BY CNSRMR"))
            << q.lastError().text().toStdString();
        QStringList found;
        while (q.next()) found << q.value(0).toString();
        EXPECT_EQ(found.join(','), c.matches);
    }
}

// Parameterized tests run only once their suite is instantiated, so without this line neither test
// above would run.
NORVA_ON_ENGINES(DialectOnEngineTest);

}  // namespace
