// Transaction scopes: commit, rollback on scope exit, nesting, and writers on two connections.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/core/file_manager.h"
#include "platform/core/keyset.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

using namespace suite;

namespace {

// Works on one small table, ANX, whose row count after a scope tells what was kept. The codes are
// unique, so adding a code twice is a handy way to make a statement fail.
class TransactionTest : public testsupport::DbTest {
protected:
    // Goes through the shared ANX buffer, which is cleared first so that nothing from an earlier
    // row is stored with the new one. Returns 0 on success or the file manager's error code, such
    // as DuplicateKey.
    int addAnnex(const QString& code) {
        ANX.clear();
        ANX.ANEXO = code;
        return ANX.add();
    }
    int annexes() { return scalar("SELECT COUNT(*) FROM ANX").toInt(); }
};

TEST_P(TransactionTest, KeepsWhatWasCommittedAndRollsBackOnScopeExit) {
    {
        norva::Transaction t;
        ASSERT_TRUE(t.ok()) << t.error().toStdString();
        ASSERT_EQ(addAnnex("A1"), 0);
        ASSERT_TRUE(t.commit());
    }
    {
        // Left without commit(), so the end of the block has to undo A2.
        norva::Transaction t;
        ASSERT_EQ(addAnnex("A2"), 0);
    }
    // A1 from the first block stays and A2 is gone.
    EXPECT_EQ(annexes(), 1);
    EXPECT_FALSE(norva::Transaction::active());
}

// The inner object joins the transaction of the outer one, so its rollback also takes A1, which
// was added before it began. The outer commit() must then answer false, or a caller would believe
// that A1 was stored.
TEST_P(TransactionTest, AnInnerRollbackUndoesTheWholeChain) {
    norva::Transaction outer;
    ASSERT_EQ(addAnnex("A1"), 0);
    {
        norva::Transaction inner;
        ASSERT_EQ(addAnnex("A2"), 0);
        inner.rollback();
    }
    EXPECT_FALSE(outer.commit());
    EXPECT_EQ(annexes(), 0);
}

TEST_P(TransactionTest, ACommitAfterAFailedStatementReportsTheRollback) {
    // Every way a statement reaches the connection; PostgreSQL would answer COMMIT with a
    // silent rollback, SQLite would commit the rest: both must report that nothing was kept.
    struct FailCase {
        const char* what;
        // Makes one statement fail and checks that it did; without that check a statement that
        // unexpectedly worked would make the later commit checks misleading.
        std::function<void()> fail;
    };
    const std::vector<FailCase> cases = {
        {"file manager", [this] { EXPECT_EQ(addAnnex("A1"), norva::errc::DuplicateKey); }},
        {"quiet file manager",
         [] {
             ANX.clear();
             ANX.ANEXO = "A1";
             EXPECT_EQ(ANX.tryAdd(), norva::errc::DuplicateKey);
         }},
        {"pass-through",
         [] {
             ANX.sql("UPDATE NO_SUCH_TABLE SET X = 1");
             EXPECT_NE(ANX.access().errorCode(), 0);
         }},
        {"cached statement",
         [] {
             auto& q = norva::cachedQuery("INSERT INTO ANX (ANEXO) VALUES (?)");
             q.addBindValue(QStringLiteral("A1"));
             EXPECT_FALSE(q.exec());
         }},
        {"page read",
         [] {
             norva::KeysetQuery q(ANXTable::definition());
             // The filter names a column that does not exist, and the read by first() has to
             // report it through failed().
             q.setFilter("NO_SUCH_COLUMN = 1");
             q.first(5);
             EXPECT_TRUE(q.failed());
         }},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous pass ends with a committed A9, which would spoil the counts below and make
        // its own second add a duplicate.
        exec("DELETE FROM ANX");
        {
            norva::Transaction t;
            ASSERT_TRUE(t.ok()) << t.error().toStdString();
            // Has to come before fail(): the duplicate-key cases rely on A1 being there. It is
            // also the good statement that must be lost with the bad one.
            ASSERT_EQ(addAnnex("A1"), 0);
            c.fail();
            {
                norva::Transaction inner;  // a scope that joins cannot commit it either
                EXPECT_FALSE(inner.commit());
            }
            EXPECT_FALSE(t.commit());
            EXPECT_FALSE(t.error().isEmpty());
        }
        EXPECT_FALSE(norva::Transaction::active());
        EXPECT_EQ(annexes(), 0);
        // The connection is usable again afterwards.
        norva::Transaction next;
        ASSERT_EQ(addAnnex("A9"), 0);
        EXPECT_TRUE(next.commit()) << next.error().toStdString();
        EXPECT_EQ(annexes(), 1);
    }
}

TEST_P(TransactionTest, AFailureInsideASavepointRolledBackLeavesTheTransactionWhole) {
    // A1 and A2, added outside the savepoint, are kept in each case. S1, added inside, survives
    // only a release without a failure, which makes 3 rows instead of 2.
    struct SavepointCase {
        const char* what;
        bool failInside;
        bool release;   // release() at the end, else rollback()
        bool released;  // what release() answers
        int annexes;    // kept after the outer commit
    };
    const std::vector<SavepointCase> cases = {
        {"expected failure, released", true, true, false, 2},
        {"expected failure, rolled back", true, false, false, 2},
        {"no failure, released", false, true, true, 3},
        {"no failure, rolled back", false, false, false, 2},
    };
    for (const SavepointCase& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM ANX");
        norva::Transaction t;
        ASSERT_EQ(addAnnex("A1"), 0);
        {
            norva::Savepoint sp;
            ASSERT_TRUE(sp.ok());
            ASSERT_EQ(addAnnex("S1"), 0);
            if (c.failInside) {
                ANX.clear();
                // Repeats the A1 of the outer transaction, so the failure happens inside the
                // savepoint while the row it collides with lies outside.
                ANX.ANEXO = "A1";
                EXPECT_EQ(ANX.tryAdd(), norva::errc::DuplicateKey);
            }
            if (c.release)
                EXPECT_EQ(sp.release(), c.released);
            else
                sp.rollback();
        }
        // Shows that the transaction still takes statements. PostgreSQL refuses further ones after
        // an error until the savepoint is rolled back, so this add would fail if the release or
        // rollback had not done that.
        ASSERT_EQ(addAnnex("A2"), 0);
        EXPECT_TRUE(t.commit()) << t.error().toStdString();
        EXPECT_EQ(annexes(), c.annexes);
    }
}

TEST_P(TransactionTest, TwoWritersThatReadFirstBothFinish) {
    // Each thread has its own connection; both read, then write. Deferred SQLite transactions
    // would deadlock here; write transactions that start IMMEDIATE wait for each other instead.
    const norva::DatabaseConfig config = config_;
    // Atomic because both threads count in it. A thread that could not begin, add or commit leaves
    // it below 2.
    std::atomic<int> done{0};
    auto worker = [&](const QString& code) {
        {
            norva::Transaction t;
            if (!t.ok()) return;
            QSqlQuery q(norva::Database::connection());
            q.exec("SELECT COUNT(*) FROM ANX");
            q.next();
            // Ends the SELECT, so that no open read is left on the connection when the write and
            // the commit follow.
            q.finish();
            // Keeps the first transaction open long enough for the other thread to begin too, so
            // the two overlap.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (addAnnex(code) == 0 && t.commit()) ++done;
        }
        // Comes after the inner block, so the transaction and the query are gone before the
        // thread's connection is closed.
        norva::Database::closeThread();
    };
    // Different codes, so that a failure here comes from the two transactions and not from a
    // duplicate key.
    std::thread a(worker, QStringLiteral("T1")), b(worker, QStringLiteral("T2"));
    a.join();
    b.join();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(annexes(), 2);
}

NORVA_ON_ENGINES(TransactionTest);

}  // namespace
