// Row access through file managers on both engines: fetch, add, change, delete and key scans.
#include "platform/core/file_manager.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSqlQuery>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "suite/tables.h"
#include "support/db_fixture.h"

using namespace suite;
using norva::errc::DuplicateKey;
using norva::errc::RecordChanged;
using norva::errc::RecordNotAvailable;
using norva::errc::RecordNotFound;

namespace {

// Each case fills key columns in a record buffer, runs a row operation or a scan, and reads the
// outcome from the same buffer. A return of 0 means success; anything else is compared with a
// norva::errc code. Buffers are cleared between steps because a value left from an earlier step
// could make a fetch that read nothing look right. Cases that need a second connection run it on
// another thread and join that thread before they check what the table holds.
class FileManagerTest : public testsupport::DbTest {
protected:
    // Clears first, so columns not set here stay blank. Company and warehouse are the same for
    // every order, which leaves the buyer and the primary key to decide scan order. The buffer
    // still holds the new row on return, and some cases go on from it. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void addOrder(const QString& cns, const QString& number, const QString& buyer) {
        OCP.clear();
        OCP.CNSOCP = cns;
        OCP.COMPANIA = "01";
        OCP.BODEGA = "01";
        OCP.NRO_OC = number;
        OCP.COMPRADOR = buyer;
        ASSERT_EQ(OCP.add(), 0) << OCP.access().fileError().toStdString();
    }
};

TEST_P(FileManagerTest, AddsFetchesChangesAndDeletesOneRow) {
    addOrder("C1", "OC-1", "ANA");
    // Without this clear, the checks below could pass on values left by addOrder rather than on
    // values read back.
    OCP.clear();
    OCP.CNSOCP = "C1";
    ASSERT_EQ(OCP.fetch(OCP.OCPLLAVE0), 0);
    EXPECT_EQ(OCP.NRO_OC.str(), "OC-1");
    EXPECT_EQ(OCP.F_EMISION, 0) << "a date never set reads back as day 0";

    // The date column holds a day number, so the test converts on the way in and back again after
    // the second fetch.
    OCP.F_EMISION = norva::dateToDay(QDate(2026, 12, 22));
    OCP.PORC_DSCTO = 2.5;
    OCP.OBSERVACIONES = "Entrega en bodega principal, ñandú";
    ASSERT_EQ(OCP.change(), 0);
    OCP.clear();
    OCP.CNSOCP = "C1";
    ASSERT_EQ(OCP.fetch(OCP.OCPLLAVE0), 0);
    EXPECT_EQ(norva::dayToDate(OCP.F_EMISION), QDate(2026, 12, 22));
    EXPECT_DOUBLE_EQ(OCP.PORC_DSCTO, 2.5);
    EXPECT_EQ(OCP.OBSERVACIONES.str(), "Entrega en bodega principal, ñandú");

    // Works on the row the last fetch left in the buffer; no key is set again.
    ASSERT_EQ(OCP.remove(), 0);
    EXPECT_EQ(OCP.fetch(OCP.OCPLLAVE0), RecordNotFound);
    EXPECT_EQ(OCP.access().errorText(), "Record Not Found");
}

TEST_P(FileManagerTest, FetchByAKeyThatAllowsDuplicatesTakesTheLowestPrimaryKey) {
    // Inserted against the primary key's order, so neither engine's storage order is the answer.
    addOrder("C9", "OC-9", "LUIS");
    addOrder("C2", "OC-2", "LUIS");
    addOrder("C5", "OC-5", "LUIS");
    // C1 is lower than every LUIS key, so a fetch that ignored the buyer and took the lowest row
    // would return C1 instead of C2.
    addOrder("C1", "OC-1", "ANA");
    // The second round repeats the fetch from a cleared buffer, so the answer must not depend on
    // where the first one left off.
    for (int round = 0; round < 2; ++round) {
        OCP.clear();
        OCP.COMPANIA = "01";
        OCP.BODEGA = "01";
        OCP.COMPRADOR = "LUIS";
        ASSERT_EQ(OCP.fetch(OCP.OCPLLAVE1), 0);
        EXPECT_EQ(OCP.CNSOCP.str(), "C2");
        EXPECT_EQ(OCP.NRO_OC.str(), "OC-2");
    }
}

// A blank key sorts before "01", so a scan from it reads the whole table: C3 with its blank
// columns, then C1 for ANA, then C2 for LUIS.
TEST_P(FileManagerTest, ABlankBufferSetOnAKeyReadsFromTheBlankKey) {
    addOrder("C1", "OC-1", "ANA");
    addOrder("C2", "OC-2", "LUIS");
    OCP.clear();
    OCP.CNSOCP = "C3";  // company, warehouse and buyer blank
    ASSERT_EQ(OCP.add(), 0);
    struct BlankCase {
        const char* what;
        std::function<void(suite::OCPTable&)> prime;
    };
    const std::vector<BlankCase> cases = {
        {"cleared", [](suite::OCPTable& t) { t.clear(); }},
        {"default-constructed", [](suite::OCPTable&) {}},
        {"blanked column by column",
         [](suite::OCPTable& t) {
             // Values are put in first so that there is something to blank. If clearColumn left
             // them in place, the scan would start at 01/01/ANA and miss C3.
             t.COMPANIA = "01";
             t.BODEGA = "01";
             t.COMPRADOR = "ANA";
             for (const char* name : {"COMPANIA", "BODEGA", "COMPRADOR"})
                 t.clearColumn(t.def().columnIndex(QLatin1String(name)));
         }},
    };
    for (const BlankCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new buffer for each case; the default-constructed case depends on nothing having
        // touched it.
        suite::OCPTable row;
        c.prime(row);
        // Takes the starting position from the key columns as they are now, so priming has to come
        // before it.
        row.set(row.OCPLLAVE1);
        QStringList read;
        while (row.next() == 0) read << row.CNSOCP.str();
        EXPECT_EQ(read, (QStringList{"C3", "C1", "C2"}));
    }
}

TEST_P(FileManagerTest, PreviousStepsBackFromWhereTheScanStands) {
    for (int i = 1; i <= 5; ++i) addOrder(QStringLiteral("C%1").arg(i), "OC", "ANA");
    struct StepCase {
        const char* start;     // primary key the scan is set on ("" from the first row)
        const char* steps;     // n: next, p: previous
        QStringList expected;  // row read by each step, "33" when none is left
    };
    // After set, the first step in either direction reads the row the scan is set on: "ppn" from
    // C3 gives C3, C2, C3. Running off an end does not lose the place. In the third case five rows
    // are read, the sixth next gives 33, and previous then returns C5 and C4. From C2, "pppn"
    // reads C2 and C1, gets 33, and next returns C1.
    const std::vector<StepCase> cases = {
        {"", "nnp", {"C1", "C2", "C1"}},
        {"", "nnnpn", {"C1", "C2", "C3", "C2", "C3"}},
        {"", "nnnnnnpp", {"C1", "C2", "C3", "C4", "C5", "33", "C5", "C4"}},
        {"C3", "ppn", {"C3", "C2", "C3"}},
        {"C2", "pppn", {"C2", "C1", "33", "C1"}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.steps);
        OCP.clear();
        OCP.CNSOCP = c.start;
        OCP.set(OCP.OCPLLAVE0);
        QStringList read;
        for (const char* s = c.steps; *s; ++s) {
            const int code = *s == 'n' ? OCP.next() : OCP.previous();
            // A failing step is recorded by its code, so one list checks both the rows and the
            // point where they run out.
            read << (code == 0 ? OCP.CNSOCP.str() : QString::number(code));
        }
        EXPECT_EQ(read, c.expected);
    }
}

TEST_P(FileManagerTest, AWorkerThreadWhoseFirstTouchIsARecordBufferEndsCleanly) {
    addOrder("C1", "OC-1", "ANA");
    // Each round starts a new thread, so the set-up and tear-down of a thread's database state is
    // repeated three times.
    for (int round = 0; round < 3; ++round) {
        QString number;
        std::thread worker([&number] {
            OCP.CNSOCP = "C1";
            if (OCP.fetch(OCP.OCPLLAVE0) == 0) number = OCP.NRO_OC.str();
            // No close follows, and the thread does not call closeThread, so whatever this leaves
            // open has to be released as the thread ends.
            OCPI.sql("SELECT * FROM OCPI");
        });
        // The join also makes it valid to read number here, as the worker writes it without a
        // lock.
        worker.join();
        EXPECT_EQ(number, "OC-1");
    }
}

TEST_P(FileManagerTest, AClosedPassThroughHoldsNoReadAgainstTheNextTransaction) {
    // A bound statement stays prepared for the next run; closing its result set must still end
    // the read, or SQLite keeps the old snapshot and refuses the next write transaction at once
    // after another connection wrote.
    for (const char* cns : {"C1", "C2", "C3"}) addOrder(cns, QString("OC-") + cns, "ANA");
    OCP.access().sql(QStringLiteral("SELECT * FROM OCP WHERE COMPRADOR = ?"),
                     {QStringLiteral("ANA")});
    // Reads one of three matching rows, so the result set is still part way through when it is
    // closed. A result read to its end could have finished its read without the close.
    ASSERT_EQ(OCP.next(), 0);
    OCP.access().close();

    // This write makes any snapshot the first connection still held out of date, which is the
    // condition the next transaction must not run into.
    std::thread other([this] { addOrder("C4", "OC-C4", "LUIS"); });
    other.join();

    norva::Transaction t;
    ASSERT_TRUE(t.ok()) << t.error().toStdString();
    addOrder("C5", "OC-C5", "LUIS");
    EXPECT_TRUE(t.commit()) << t.error().toStdString();
    // Three orders from the start, one from the other thread and one from the transaction make 5.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), 5);
}

TEST_P(FileManagerTest, RefusesADuplicatePrimaryKeyWithTheServersMessage) {
    addOrder("C1", "OC-1", "ANA");
    // The buffer still holds C1 from addOrder. Only the order number changes, so the second add
    // collides on the primary key.
    OCP.NRO_OC = "OC-9";
    EXPECT_EQ(OCP.add(), DuplicateKey);
    EXPECT_EQ(OCP.access().errorText(), "Creates Duplicate Key");
    EXPECT_FALSE(OCP.access().fileError().isEmpty());
    EXPECT_EQ(norva::ErrorStatus::current().code, DuplicateKey);
}

TEST_P(FileManagerTest, ChangeKeepsColumnsTheModelDoesNotKnow) {
    // The default lets OCP.add succeed although the buffer has no such column and cannot supply a
    // value.
    exec("ALTER TABLE OCP ADD COLUMN EXTRA VARCHAR(20) NOT NULL DEFAULT ''");
    addOrder("C1", "OC-1", "ANA");
    exec("UPDATE OCP SET EXTRA = 'guardado' WHERE CNSOCP = 'C1'");
    OCP.clear();
    OCP.CNSOCP = "C1";
    ASSERT_EQ(OCP.fetch(OCP.OCPLLAVE0), 0);
    OCP.TRAMITE = "1";
    // A change that replaced the whole row with the buffer's columns would reset EXTRA to its
    // default.
    ASSERT_EQ(OCP.change(), 0);
    EXPECT_EQ(scalar("SELECT EXTRA FROM OCP WHERE CNSOCP = 'C1'").toString(), "guardado");
    EXPECT_EQ(scalar("SELECT TRAMITE FROM OCP WHERE CNSOCP = 'C1'").toString(), "1");
}

TEST_P(FileManagerTest, AChangeAsReadWritesTheRowItWasReadAsOrIsRefused) {
    // Another connection's statement, in a transaction kept open `holdMs` after it ran.
    const auto otherConnection = [](const QString& sql, int holdMs) {
        std::promise<void> ran;
        std::future<void> done = ran.get_future();
        // The thread holds sql by reference. That works because its last use comes before
        // set_value, and the helper does not return until then.
        std::thread t([&sql, holdMs, ran = std::move(ran)]() mutable {
            {
                norva::Transaction transaction;
                QSqlQuery q(norva::Database::connection());
                EXPECT_FALSE(norva::runStatement(q, sql).isValid()) << sql.toStdString();
                // Signals after the statement has run but before the commit, so the caller's write
                // meets a transaction that can still be open, even with a hold of 0.
                ran.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                EXPECT_TRUE(transaction.commit());
            }
            // Comes after the inner block, so the transaction and the query are gone before the
            // thread's connection is closed.
            norva::Database::closeThread();
        });
        done.wait();
        return t;
    };
    const struct {
        const char* what;
        const char* item;   // the line number put in the buffer
        const char* other;  // what another connection does meanwhile, or null
        int holdMs;         // while its transaction stays open
        int code;
        QStringList lines;  // item:description:quantity after the write
    } cases[] = {
        {"one column edited", "0002", nullptr, 0, 0, {"0001:uno:1", "0002:nueva:2"}},
        {"key edited to a taken one",
         "0001",
         nullptr,
         0,
         DuplicateKey,
         {"0001:uno:1", "0002:dos:2"}},
        {"key edited to a free one", "0007", nullptr, 0, 0, {"0001:uno:1", "0007:nueva:2"}},
        {"changed meanwhile",
         "0002",
         "UPDATE OCPI SET Q_OC = 9 WHERE ITEM_OC = '0002'",
         0,
         RecordChanged,
         {"0001:uno:1", "0002:dos:9"}},
        {"changed by a transaction still open",
         "0002",
         "UPDATE OCPI SET Q_OC = 9 WHERE ITEM_OC = '0002'",
         300,
         RecordChanged,
         {"0001:uno:1", "0002:dos:9"}},
        {"another column of another row changed",
         "0002",
         "UPDATE OCPI SET Q_OC = 9 WHERE ITEM_OC = '0001'",
         0,
         0,
         {"0001:uno:9", "0002:nueva:2"}},
        {"deleted meanwhile",
         "0002",
         "DELETE FROM OCPI WHERE ITEM_OC = '0002'",
         0,
         RecordNotFound,
         {"0001:uno:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM OCPI");
        exec(
            "INSERT INTO OCPI (CNSOCP, ITEM_OC, DESCRIPCION, Q_OC) VALUES ('G', '0001', 'uno', "
            "1), ('G', '0002', 'dos', 2)");
        OCPI.clear();
        OCPI.CNSOCP = "G";
        OCPI.ITEM_OC = "0002";
        ASSERT_EQ(OCPI.fetch(OCPI.OCPILLAVE), 0);
        // Taken before the edits below, since changeAsRead needs the row as it was read to find it
        // and to notice changes by others.
        const norva::RowImage read = OCPI.image();
        OCPI.ITEM_OC = c.item;
        OCPI.DESCRIPCION = "nueva";
        std::thread other;
        if (c.other) other = otherConnection(QString::fromLatin1(c.other), c.holdMs);
        EXPECT_EQ(OCPI.access().changeAsRead(read), c.code);
        // The other transaction may still be committing; reading the table before the join could
        // show its old state.
        if (other.joinable()) other.join();
        EXPECT_EQ(OCPI.ITEM_OC.str(), c.item) << "the buffer keeps what was edited";
        QStringList lines;
        QSqlQuery q(norva::Database::connection());
        q.exec("SELECT ITEM_OC, DESCRIPCION, Q_OC FROM OCPI ORDER BY ITEM_OC");
        while (q.next())
            lines << q.value(0).toString() + ':' + q.value(1).toString() + ':' +
                         QString::number(q.value(2).toDouble());
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_P(FileManagerTest, ChangeOfAMissingRowReportsNotFound) {
    OCP.clear();
    OCP.CNSOCP = "NADA";
    EXPECT_EQ(OCP.change(), RecordNotFound);
    EXPECT_EQ(OCP.remove(), RecordNotFound);
}

TEST_P(FileManagerTest, ReadsInKeyOrderAcrossPagesWithoutSkippingOrRepeating) {
    // 450 orders over three buyers: the buyer key is not unique, so the primary key breaks ties
    // and the scan crosses two page boundaries.
    {
        norva::Transaction t;
        // Numbers are padded to four digits, as in C0007, so text order agrees with numeric order.
        // The remainder by 3 gives each buyer 150 orders.
        for (int i = 0; i < 450; ++i)
            addOrder(QStringLiteral("C%1").arg(i, 4, 10, QChar('0')), QString::number(i),
                     QStringList{"ANA", "LUIS", "MARTA"}[i % 3]);
        ASSERT_TRUE(t.commit());
    }
    OCP.clear();
    OCP.COMPANIA = "01";
    OCP.BODEGA = "01";
    OCP.COMPRADOR = "LUIS";
    // Sets where the scan starts, not where it stops. It goes on past LUIS into MARTA, which gives
    // 150 + 150 = 300 rows.
    OCP.set(OCP.OCPLLAVE1);
    QSet<QString> seen;
    QString previousBuyer;
    int luis = 0;
    while (OCP.next() == 0) {
        // The assertion also ends the loop; a scan that kept returning to the same page would
        // otherwise never finish.
        ASSERT_FALSE(seen.contains(OCP.CNSOCP.str()))
            << "repeated " << OCP.CNSOCP.str().toStdString();
        seen.insert(OCP.CNSOCP.str());
        ASSERT_GE(OCP.COMPRADOR.str(), previousBuyer);
        previousBuyer = OCP.COMPRADOR.str();
        if (OCP.COMPRADOR == "LUIS") ++luis;
    }
    // The loop stops on any nonzero code, so this tells the end of the rows from a read that
    // failed.
    EXPECT_EQ(OCP.access().errorCode(), RecordNotAvailable);
    EXPECT_EQ(luis, 150);
    EXPECT_EQ(seen.size(), 300) << "LUIS and MARTA rows, each once";
}

NORVA_ON_ENGINES(FileManagerTest);

}  // namespace
