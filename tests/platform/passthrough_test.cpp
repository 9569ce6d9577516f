// SQL pass-through: statements sent through a table, rows fed to its buffer, aggregates, and the
// life of an open result set.
#include <gtest/gtest.h>

#include "platform/core/file_manager.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

using namespace suite;

namespace {

class PassThroughTest : public testsupport::DbTest {
protected:
    // Numbers the items from 1 with four digits, so text order equals numeric order. Each quantity
    // equals its item number, which makes the totals known: 6 for three items, 10 for four.
    void addItems(const QString& cns, int count) {
        norva::Transaction t;
        for (int i = 1; i <= count; ++i) {
            OCPI.clear();
            OCPI.CNSOCP = cns;
            OCPI.ITEM_OC = QStringLiteral("%1").arg(i, 4, 10, QChar('0'));
            OCPI.ARTICULO = "ART-" + QString::number(i);
            OCPI.Q_OC = i;
            ASSERT_EQ(OCPI.add(), 0) << OCPI.access().fileError().toStdString();
        }
        ASSERT_TRUE(t.commit());
    }
};

TEST_P(PassThroughTest, SelectFeedsTheBufferRowByRowByColumnName) {
    addItems("C1", 3);
    // Emptied so that the values read below can only come from the result set.
    OCPI.clear();
    // The column q_oc is written in lower case and still fills Q_OC, so names are matched without
    // regard to case.
    OCPI.sql("SELECT ITEM_OC, q_oc FROM OCPI  WHERE  OCPI.CNSOCP =  'C1' ORDER BY ITEM_OC   ");
    EXPECT_EQ(OCPI.access().errorText(), "");
    QStringList items;
    double total = 0;
    while (OCPI.next() == 0) {
        items << OCPI.ITEM_OC.str();
        total += OCPI.Q_OC;
    }
    EXPECT_EQ(items, (QStringList{"0001", "0002", "0003"}));
    EXPECT_DOUBLE_EQ(total, 6);
    // Running out of rows leaves this code, which differs from the one a failed statement gives.
    EXPECT_EQ(OCPI.access().errorCode(), norva::errc::RecordNotAvailable);
}

// The work table has no column named after the selected expression, so the value arrives in VALOR
// and is read as text.
TEST_P(PassThroughTest, AggregateThroughTheWorkTableLandsInItsFirstColumn) {
    addItems("C1", 4);
    WDUM.sql("SELECT COUNT(*) FROM OCPI  WHERE  OCPI.CNSOCP =  'C1'");
    ASSERT_EQ(WDUM.next(), 0);
    EXPECT_EQ(WDUM.VALOR.str().toDouble(), 4);
    EXPECT_NE(WDUM.next(), 0);

    WDUM.sql("SELECT OCPI.Q_OC FROM OCPI  WHERE  OCPI.CNSOCP =  'C1' ORDER BY OCPI.CNSOCP ");
    double sum = 0;
    while (WDUM.next() == 0) sum += WDUM.VALOR.str().toDouble();
    EXPECT_DOUBLE_EQ(sum, 10);
}

TEST_P(PassThroughTest, AnotherStatementThroughTheSameTableEndsTheReading) {
    addItems("C1", 5);
    OCPI.sql("SELECT * FROM OCPI  WHERE  OCPI.CNSOCP =  'C1' ORDER BY OCPI.CNSOCP ");
    ASSERT_EQ(OCPI.next(), 0);
    // The DELETE matches no row, yet running it is enough to close the result set that still had
    // four rows to give.
    OCPI.sql("DELETE FROM OCPI  WHERE  OCPI.CNSOCP =  'NADA'");
    EXPECT_EQ(OCPI.access().errorText(), "");
    EXPECT_NE(OCPI.next(), 0) << "the DELETE ended the open result set";
}

// Writing back the current row and fetching through another table must not disturb the open
// reading. All 600 rows have to be read and updated.
TEST_P(PassThroughTest, RowOperationsLeaveTheResultSetOpenSoALoopCanWriteEachRowBack) {
    // More rows than a driver fetches at once, so a dropped result would show.
    addItems("C1", 600);
    OCPI.sql("SELECT * FROM OCPI  WHERE  OCPI.CNSOCP =  'C1' ORDER BY OCPI.ITEM_OC ");
    int read = 0;
    while (OCPI.next() == 0) {
        ++read;
        OCPI.Q_RECIBIDA = OCPI.Q_OC;
        ASSERT_EQ(OCPI.change(), 0) << OCPI.access().fileError().toStdString();
        OCP.clear();
        OCP.CNSOCP = "NO-EXISTE";
        // The key does not exist and the result is ignored; only the extra database access between
        // two reads matters.
        OCP.fetch(OCP.OCPLLAVE0);  // a fetch through another table in between
    }
    EXPECT_EQ(read, 600);
    // The test on Q_OC keeps rows with zero in both columns from counting as updated.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCPI WHERE Q_RECIBIDA = Q_OC AND Q_OC > 0").toInt(),
              600);
}

TEST_P(PassThroughTest, AFailedSelectReportsTheServerAndItsLoopFindsNoRow) {
    addItems("C1", 2);
    OCPI.sql("SELECT * FROM OCPI  WHERE  OCPI.CNSOCP =  'C1' ORDER BY OCPI.CNSOCP ");
    ASSERT_EQ(OCPI.next(), 0);
    OCPI.sql("SELECT * FROM NO_SUCH_TABLE");
    EXPECT_EQ(OCPI.access().errorCode(), norva::errc::FileSystemError);
    EXPECT_EQ(OCPI.access().errorText(), "File System Error");
    EXPECT_FALSE(OCPI.access().fileError().isEmpty());
    // The earlier result set still had a row left, but the failed SELECT must not let the loop go
    // on reading it.
    EXPECT_NE(OCPI.next(), 0);
}

// The statement names its own table, so it can be sent through RQUI and still change the rows of
// OCPI.
TEST_P(PassThroughTest, UpdateThroughATableChangesRowsSetWise) {
    addItems("C1", 3);
    RQUI.sql("UPDATE OCPI SET UNDCIAL = 'KG' WHERE  OCPI.CNSOCP =  'C1'");
    EXPECT_EQ(RQUI.access().errorText(), "");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCPI WHERE UNDCIAL = 'KG'").toInt(), 3);
}

TEST_P(PassThroughTest, BoundValuesStandForValuesAndTheStatementServesAgain) {
    addItems("C1", 2);
    addItems("O'Brien; --", 3);
    const QString stmt = "SELECT * FROM OCPI  WHERE  OCPI.CNSOCP =  ? ORDER BY OCPI.ITEM_OC";
    // The first value holds a quote, a semicolon and dashes, and must match its three rows as
    // plain text. The same statement then runs with other values and finds two rows and none.
    for (const auto& [cns, rows] :
         {std::pair{QStringLiteral("O'Brien; --"), 3}, std::pair{QStringLiteral("C1"), 2},
          std::pair{QStringLiteral("NADA"), 0}}) {
        OCPI.access().sql(stmt, {cns});
        EXPECT_EQ(OCPI.access().errorText(), "");
        int read = 0;
        while (OCPI.next() == 0) {
            EXPECT_EQ(OCPI.CNSOCP.str(), cns);
            ++read;
        }
        EXPECT_EQ(read, rows) << cns.toStdString();
    }
    OCPI.access().sql(stmt, {QStringLiteral("C1")});
    ASSERT_EQ(OCPI.next(), 0);
    // The rule for plain statements holds for bound ones too: one row of C1 is still unread when
    // the DELETE ends the reading.
    OCPI.sql("DELETE FROM OCPI  WHERE  OCPI.CNSOCP =  'NADA'");
    EXPECT_NE(OCPI.next(), 0) << "another statement through the table ends the reading";
}

NORVA_ON_ENGINES(PassThroughTest);

}  // namespace
