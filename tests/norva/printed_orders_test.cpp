// Marking orders printed against another user writing at the same time, on each engine: a
// receipt's quantity written into an order while it is being marked stays, only orders to print
// move, and an order or the database held by another user past the lock timeout ends the mark
// with one message and nothing marked.
#include "norva/printing/printed_orders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/db_fixture.h"
#include "support/other_session.h"

using namespace std::chrono_literals;
using testsupport::OtherSession;

namespace {

class PrintedOrdersTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        //   C1 and C2 to print, C3 generated (blank), C4 received
        for (const char* row : {"('C1', 'OC-1', '1')", "('C2', 'OC-2', '1')", "('C3', 'OC-3', '')",
                                "('C4', 'OC-4', '3')"})
            exec(QStringLiteral("INSERT INTO OCP (CNSOCP, NRO_OC, TRAMITE) VALUES ") + row);
    }
    QString state(const QString& cns) {
        return scalar("SELECT TRAMITE FROM OCP WHERE CNSOCP = '" + cns + "'").toString();
    }
    static std::vector<suite::QtxEntry> queue(const QStringList& orders) {
        std::vector<suite::QtxEntry> q;
        for (const QString& o : orders) q.push_back({o});
        return q;
    }
};

TEST_P(PrintedOrdersTest, AReceiptWrittenWhileTheOrdersAreMarkedStaysAndOnlyOrdersToPrintMove) {
    std::promise<void> release;
    // The receipt's session writes order C1 and commits while the mark waits for it.
    OtherSession receipt(QStringLiteral("UPDATE OCP SET QT_RECIBIDA = 4 WHERE CNSOCP = 'C1'"),
                         release.get_future().share());
    ASSERT_TRUE(receipt.error().isEmpty()) << receipt.error().toStdString();
    std::thread committer([&] {
        std::this_thread::sleep_for(1s);
        release.set_value();
    });
    std::vector<suite::QtxEntry> q = queue({"C1", "C2", "C3", "C4", "NO-EXISTE", "", "C1"});
    const norva::printing::MarkedOrders marked = norva::printing::markCollectedAsPrinted(q);
    committer.join();
    EXPECT_TRUE(marked.ok) << marked.message.toStdString();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(scalar("SELECT QT_RECIBIDA FROM OCP WHERE CNSOCP = 'C1'").toDouble(), 4.0)
        << "the receipt's quantity written meanwhile";
    EXPECT_EQ(state("C1"), "2");
    EXPECT_EQ(state("C2"), "2");
    EXPECT_EQ(state("C3"), "2") << "a generated order is at most '1'";
    EXPECT_EQ(state("C4"), "3") << "a received order stays received";
}

TEST_P(PrintedOrdersTest, AnOrderHeldByAnotherUserPastTheTimeoutEndsTheMarkWithOneMessage) {
    // A short wait for this test; the session's own setting on each engine.
    exec(isPostgres() ? QStringLiteral("SET lock_timeout = '200ms'")
                      : QStringLiteral("PRAGMA busy_timeout = 200"));
    std::promise<void> release;
    {
        // On PostgreSQL the second order's row is held; SQLite holds the whole database.
        OtherSession holder(QStringLiteral("UPDATE OCP SET OBSERVACIONES = 'en revisión' WHERE "
                                           "CNSOCP = 'C2'"),
                            release.get_future().share());
        ASSERT_TRUE(holder.error().isEmpty()) << holder.error().toStdString();
        std::vector<suite::QtxEntry> q = queue({"C1", "C2", "C3"});
        const norva::printing::MarkedOrders marked = norva::printing::markCollectedAsPrinted(q);
        release.set_value();
        EXPECT_FALSE(marked.ok);
        EXPECT_TRUE(marked.locked);
        EXPECT_EQ(marked.message,
                  "Las órdenes se imprimieron, pero no se marcaron como impresas (otro usuario "
                  "tiene bloqueada la base de datos o una de ellas): siguen A Impresion");
    }
    EXPECT_EQ(state("C1"), "1") << "nothing is marked, not even the orders before";
    EXPECT_EQ(state("C2"), "1");
    EXPECT_EQ(state("C3"), "");
    EXPECT_EQ(scalar("SELECT OBSERVACIONES FROM OCP WHERE CNSOCP = 'C2'").toString(),
              "en revisión");
}

NORVA_ON_ENGINES(PrintedOrdersTest);

}  // namespace
