// Transaction scopes: commit, rollback on scope exit, nesting, and writers on two connections.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <atomic>
#include <thread>

#include "platform/core/file_manager.h"
#include "support/db_fixture.h"
#include "suite/tables.h"

using namespace suite;

namespace {

class TransactionTest : public testsupport::DbTest {
protected:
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
        norva::Transaction t;
        ASSERT_EQ(addAnnex("A2"), 0);
    }
    EXPECT_EQ(annexes(), 1);
    EXPECT_FALSE(norva::Transaction::active());
}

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

TEST_P(TransactionTest, TwoWritersThatReadFirstBothFinish) {
    // Each thread has its own connection; both read, then write. Deferred SQLite transactions
    // would deadlock here; write transactions that start IMMEDIATE wait for each other instead.
    const norva::DatabaseConfig config = config_;
    std::atomic<int> done{0};
    auto worker = [&](const QString& code) {
        {
            norva::Transaction t;
            if (!t.ok()) return;
            QSqlQuery q(norva::Database::connection());
            q.exec("SELECT COUNT(*) FROM ANX");
            q.next();
            q.finish();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (addAnnex(code) == 0 && t.commit()) ++done;
        }
        norva::Database::closeThread();
    };
    std::thread a(worker, QStringLiteral("T1")), b(worker, QStringLiteral("T2"));
    a.join();
    b.join();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(annexes(), 2);
}

NORVA_ON_ENGINES(TransactionTest);

}  // namespace
