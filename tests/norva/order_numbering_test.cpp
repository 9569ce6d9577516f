// Numbering a new order without the module or any widget: the first free consecutive, the count
// a run goes on from, the limit of tries, and the series the number comes from.
#include "norva/shell/order_numbering.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

using namespace suite;
using norva::shell::ConsecutiveParts;
using norva::shell::ConsecutiveStyle;
using norva::shell::orderConsecutive;
using norva::shell::OrderNumbering;

namespace {

const ConsecutiveParts kParts{"01", "S1", "01", QDate(2024, 3, 7), 100, 2};

class OrderNumberingTest : public testsupport::DbTest {
protected:
    /// Stores another order under the consecutive of kParts with this count.
    void hold(ConsecutiveStyle style, int taken) {
        exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('" + orderConsecutive(style, kParts, taken) +
             "', 'OTRA')");
    }
    OrderNumbering::Insert insert(OrderNumbering& numbering, const QString& number) {
        OCP.clear();
        OCP.NRO_OC = number;
        return numbering.insertHeader(kParts);
    }
    QStringList stored(const QString& number) {
        QSqlQuery q(norva::Database::connection());
        EXPECT_TRUE(q.exec("SELECT CNSOCP FROM OCP WHERE NRO_OC = '" + number + "'"));
        QStringList list;
        while (q.next()) list << q.value(0).toString();
        return list;
    }
    int count(const QString& sql) { return scalar(sql).toInt(); }
};

struct FreeCase {
    const char* name;
    ConsecutiveStyle style;
    std::vector<int> held;
    int expected;  ///< the count of the consecutive the order gets
};

TEST_P(OrderNumberingTest, AnOrderGetsTheFirstConsecutiveNoOtherOrderHolds) {
    const FreeCase cases[] = {
        {"nothing held", ConsecutiveStyle::Separated, {}, 0},
        {"the plain one held", ConsecutiveStyle::Separated, {0}, 1},
        {"three held", ConsecutiveStyle::Separated, {0, 1, 2}, 3},
        {"a gap is used", ConsecutiveStyle::Separated, {0, 2}, 1},
        {"joined style", ConsecutiveStyle::Joined, {0}, 1},
    };
    for (const FreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM OCP");
        for (int taken : c.held) hold(c.style, taken);
        OrderNumbering numbering(c.style);
        const OrderNumbering::Insert done = insert(numbering, "NUEVA");
        const QString expected = orderConsecutive(c.style, kParts, c.expected);
        EXPECT_EQ(done.code, norva::errc::NoError);
        EXPECT_EQ(done.consecutive, expected);
        EXPECT_EQ(OCP.CNSOCP.str(), expected);
        EXPECT_EQ(stored("NUEVA"), QStringList{expected});
        EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), static_cast<int>(c.held.size()) + 1);
    }
}

// Orders of one run made within the same hundredth go on from the count used last, even when an
// earlier one is gone again; a restart, and the form's numbering, start from the plain one.
TEST_P(OrderNumberingTest, ARunGoesOnFromTheCountUsedLastUntilItRestarts) {
    const ConsecutiveStyle style = ConsecutiveStyle::Separated;
    OrderNumbering run(style, OrderNumbering::Counts::GoOn);
    OrderNumbering form(style);
    EXPECT_EQ(insert(run, "A").consecutive, orderConsecutive(style, kParts));
    exec("DELETE FROM OCP");
    EXPECT_EQ(insert(run, "B").consecutive, orderConsecutive(style, kParts, 1));
    exec("DELETE FROM OCP");
    EXPECT_EQ(insert(form, "C").consecutive, orderConsecutive(style, kParts));
    exec("DELETE FROM OCP");
    EXPECT_EQ(insert(form, "D").consecutive, orderConsecutive(style, kParts));
    run.restart();
    exec("DELETE FROM OCP");
    EXPECT_EQ(insert(run, "E").consecutive, orderConsecutive(style, kParts));
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), 1);
}

// The last try is the count kMaxTries - 1: free, the order takes it; held, nothing is stored.
TEST_P(OrderNumberingTest, GivesUpAfterItsTriesWithoutStoringAnything) {
    const ConsecutiveStyle style = ConsecutiveStyle::Separated;
    const int last = OrderNumbering::kMaxTries - 1;
    {
        norva::Transaction transaction;
        ASSERT_TRUE(transaction.ok()) << transaction.error().toStdString();
        for (int taken = 0; taken < last; ++taken) {
            OCP.clear();
            OCP.CNSOCP = orderConsecutive(style, kParts, taken);
            OCP.NRO_OC = "OTRA";
            ASSERT_EQ(OCP.tryAddIfAbsent(), norva::errc::NoError) << taken;
        }
        ASSERT_TRUE(transaction.commit()) << transaction.error().toStdString();
    }
    OrderNumbering numbering(style);
    OrderNumbering::Insert done = insert(numbering, "ULTIMA");
    EXPECT_EQ(done.code, norva::errc::NoError);
    EXPECT_EQ(stored("ULTIMA"), QStringList{orderConsecutive(style, kParts, last)});

    exec("UPDATE OCP SET NRO_OC = 'OTRA'");
    done = insert(numbering, "SOBRA");
    EXPECT_EQ(done.code, norva::errc::DuplicateKey);
    EXPECT_EQ(done.consecutive, orderConsecutive(style, kParts, last));
    EXPECT_TRUE(stored("SOBRA").isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), OrderNumbering::kMaxTries);
}

TEST_P(OrderNumberingTest, TheNumberComesFromTheOrderSeriesOrIsEmptyWithoutIt) {
    exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('RQU', 7000, 99999)");
    GLO.PREFIJOCNS = "RQU";
    EXPECT_TRUE(OrderNumbering::drawNumber().isEmpty());
    EXPECT_EQ(norva::clip(GLO.PREFIJOCNS), "OCP") << "the warning names the series that failed";
    exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 500, 99999)");
    EXPECT_EQ(OrderNumbering::drawNumber(), "501");
    EXPECT_EQ(OrderNumbering::drawNumber(), "502");
    EXPECT_EQ(count("SELECT ACTUAL FROM GCS WHERE PREFIJO = 'RQU'"), 7000);
}

NORVA_ON_ENGINES(OrderNumberingTest);

}  // namespace
