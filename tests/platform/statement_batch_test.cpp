// Statements sent together (one pipeline on PostgreSQL) and rows added several at a time, on both
// engines: what each statement did, where a failure stops the rest, and that nothing is noted in
// the open transaction.
#include "platform/core/statement_batch.h"

#include <gtest/gtest.h>

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

using namespace suite;

namespace {

// The tests are parameterised by engine, so each body runs once per engine and its SQL must be
// valid on all of them.
class StatementBatchTest : public testsupport::DbTest {
protected:
    // Reads through the fixture and not through a batch, so the checks on stored rows do not
    // depend on the class under test.
    int count(const QString& sql) { return scalar(sql).toInt(); }
};

// One batch object serves two transactions and then a new connection. The second round sends the
// same texts with other values, which exercises the reuse of statements already prepared.
TEST_P(StatementBatchTest, RunsTheStatementsInOrderAndTellsWhatEachDid) {
    norva::StatementBatch batch;
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        const QString a = QStringLiteral("A%1").arg(round), b = QStringLiteral("B%1").arg(round);
        norva::Transaction t;
        ASSERT_TRUE(t.ok());
        // Drops the statements of the previous round; otherwise they would be sent again and their
        // keys would collide. Positions returned by add() start again from 0.
        batch.clear();
        // A '?' inside a literal is no mark; a quote in a bound value is stored as it is.
        const int insert = batch.add(
            "INSERT INTO OCP (CNSOCP, NRO_OC, COMPRADOR) VALUES (?, ?, 'x?'), (?, ?, 'x?')",
            {a, "O'1", b, "O'2"});
        // "NADIE" matches no order, so three keys are bound but two rows change.
        const int update = batch.add("UPDATE OCP SET COMPANIA = ? WHERE CNSOCP IN (?, ?, ?)",
                                     {"07", a, b, "NADIE"});
        // Sees the rows the two statements before it wrote, which holds only if the batch keeps
        // its order.
        const int counted = batch.add("SELECT COUNT(*) FROM OCP WHERE COMPANIA = ?", {"07"});
        // Matching no row is not a failure: the statement counts as run, with 0 rows affected.
        const int none = batch.add("UPDATE OCP SET COMPANIA = '08' WHERE CNSOCP = 'NADIE'");
        ASSERT_TRUE(batch.run()) << batch.error().text().toStdString();
        EXPECT_EQ(batch.failedAt(), -1);
        for (const int i : {insert, update, counted, none}) EXPECT_TRUE(batch.result(i).ran);
        EXPECT_EQ(batch.result(insert).rowsAffected, 2);
        EXPECT_EQ(batch.result(update).rowsAffected, 2);
        // 2 in the first round and 4 in the second, because the first round's rows were committed.
        EXPECT_EQ(batch.result(counted).firstValue.toInt(), 2 * round);
        EXPECT_EQ(batch.result(none).rowsAffected, 0);
        ASSERT_TRUE(t.commit()) << t.error().toStdString();
    }
    // The doubled quote is one quote and '_' is any one character, so O'1 and O'2 of both rounds
    // match: four rows. It also shows that the 'x?' literal was stored unchanged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE NRO_OC LIKE 'O''_' AND COMPRADOR = 'x?'"), 4);

    // Statements prepared on a connection that closed are prepared again on the next one.
    norva::Database::closeThread();
    batch.clear();
    batch.add("SELECT COUNT(*) FROM OCP WHERE COMPANIA = ?", {"07"});
    ASSERT_TRUE(batch.run()) << batch.error().text().toStdString();
    EXPECT_EQ(batch.result(0).firstValue.toInt(), 4);
}

TEST_P(StatementBatchTest, AFailedStatementEndsTheRunAndLeavesTheTransactionToTheCaller) {
    // Runs before the transaction opens, so this row is not undone by anything that happens inside
    // it.
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('TOMADO', '1')");
    norva::Transaction t;
    ASSERT_TRUE(t.ok());
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('ANTES', '2')");
    norva::StatementBatch batch;
    // The savepoint has to come before the insert that fails: PostgreSQL refuses further work in a
    // transaction after an error until it is rolled back, and the savepoint limits that rollback
    // to the batch's own rows.
    batch.add("SAVEPOINT prueba");
    batch.add("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES (?, ?)", {"NUEVO", "3"});
    const int taken = batch.add("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES (?, ?)", {"TOMADO", "4"});
    const int after = batch.add("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES (?, ?)", {"DESPUES", "5"});
    EXPECT_FALSE(batch.run());
    EXPECT_EQ(batch.failedAt(), taken);
    // Each engine reports a taken key in its own way, so the dialect is asked instead of comparing
    // an error code.
    EXPECT_TRUE(norva::Database::dialect().isDuplicateKey(batch.error()))
        << batch.error().text().toStdString();
    EXPECT_FALSE(batch.result(after).ran) << "nothing runs after the failure";
    EXPECT_FALSE(norva::failureText(batch.error()).isEmpty());

    batch.clear();
    // Undoes "NUEVO", which had succeeded before the failure, and keeps "ANTES", which was written
    // before the savepoint.
    batch.add("ROLLBACK TO SAVEPOINT prueba");
    batch.add("RELEASE SAVEPOINT prueba");
    ASSERT_TRUE(batch.run()) << batch.error().text().toStdString();
    // The failure was the caller's to handle: the transaction commits what it kept.
    ASSERT_TRUE(t.commit()) << t.error().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP = 'ANTES'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP IN ('NUEVO', 'DESPUES')"), 0);
    EXPECT_EQ(scalar("SELECT NRO_OC FROM OCP WHERE CNSOCP = 'TOMADO'").toString(), "1");
}

TEST_P(StatementBatchTest, ATransactionMarkedFailedRollsBackAtItsCommitAndSaysWhy) {
    {
        norva::Transaction t;
        ASSERT_TRUE(t.ok());
        norva::StatementBatch batch;
        batch.add("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES (?, ?)", {"PERDIDO", "1"});
        ASSERT_TRUE(batch.run()) << batch.error().text().toStdString();
        // A static call: it needs no Transaction object and marks the one that is open. The insert
        // itself succeeded, so this mark alone makes the commit fail.
        norva::Transaction::markFailed("no se pudo deshacer la orden");
        EXPECT_FALSE(t.commit());
        EXPECT_EQ(t.error(), "no se pudo deshacer la orden");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 0);
    // Opened after the block above has ended the marked transaction, to show that the mark is not
    // carried over.
    norva::Transaction next;
    ASSERT_TRUE(next.ok());
    EXPECT_TRUE(next.commit()) << "the next transaction starts clean";
}

TEST_P(StatementBatchTest, RowsAddedTogetherNameTheColumnsAnyOfThemHoldsAndStayWithinTheLimits) {
    // Rows that differ in the columns they hold: every one stored as if added alone.
    std::vector<norva::RowImage> rows;
    for (int i = 1; i <= 1000; ++i) {
        // The same record is refilled for each row; without clearing it, an even row would keep
        // the ARTICULO of the odd row before it. image() then takes down the row before the next
        // pass.
        OCPI.clear();
        OCPI.CNSOCP = "C1";
        OCPI.ITEM_OC = QString::number(i).rightJustified(4, '0');
        if (i % 2) OCPI.ARTICULO = QStringLiteral("ART'%1").arg(i);
        if (i % 3 == 0) OCPI.Q_OC = i * 1.5;
        rows.push_back(OCPI.image());
    }
    const std::vector<norva::BoundStatement> statements = OCPI.access().insertStatements(rows);
    ASSERT_GT(statements.size(), 1u) << "a thousand rows of many columns take several statements";
    // Rows sent together share one column list, so each binds the same number of values and the
    // total must divide by 1000.
    size_t values = 0;
    for (const norva::BoundStatement& s : statements) {
        EXPECT_LE(s.values.size(), 900) << "within every engine's limit of bound values";
        EXPECT_TRUE(s.text.contains("ARTICULO") && s.text.contains("Q_OC"));
        EXPECT_FALSE(s.text.contains("MONEDA")) << "a column no row holds takes its default";
        EXPECT_FALSE(s.text.contains("ART'")) << "values are bound, never written in";
        values += static_cast<size_t>(s.values.size());
    }
    EXPECT_EQ(values % rows.size(), 0u);
    ASSERT_EQ(OCPI.access().tryAddRows(rows), 0) << OCPI.access().fileError().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI"), 1000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE ARTICULO = ''"), 500);
    EXPECT_EQ(scalar("SELECT ARTICULO FROM OCPI WHERE ITEM_OC = '0999'").toString(), "ART'999");
    EXPECT_EQ(scalar("SELECT Q_OC FROM OCPI WHERE ITEM_OC = '0999'").toDouble(), 1498.5);
    // 333 of the rows 1 to 1000 divide by three and hold a quantity; the other 667 read as 0. Row
    // 999 is both odd and a multiple of three, so it checks both columns: ART'999 and 999 * 1.5 =
    // 1498.5.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE Q_OC = 0 AND MONEDA = ''"), 667);
    // A row whose key is taken fails the add as one add of it would.
    EXPECT_EQ(OCPI.access().tryAddRows({rows[0]}), norva::errc::DuplicateKey);
}

NORVA_ON_ENGINES(StatementBatchTest);

}  // namespace
