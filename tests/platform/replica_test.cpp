// Reads sent to a hot standby (scripts/pg_replica_test.sh starts a primary and a standby and
// sets NORVA_TEST_REPLICA_*): pages and marked reads go to the standby, the host reads its own
// writes even through a standby that lags on purpose, the rows a write checks stay on the
// primary, and a read the standby cancels for a replication conflict is read on the primary.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <thread>

#include "platform/core/database.h"
#include "platform/core/keyset.h"
#include "platform/core/read_replica.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/standby.h"

namespace {

using norva::Engine;

using testsupport::env;

class ReplicaTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString standby = env("NORVA_TEST_REPLICA_PG");
        ASSERT_FALSE(standby.isEmpty()) << "run through scripts/pg_replica_test.sh";
        replicaConninfo_ = QString(config_.conninfo).replace(testsupport::pgConninfo(), standby);
        ASSERT_NE(replicaConninfo_, config_.conninfo);
        admin_ = std::make_unique<testsupport::OwnConnection>(env("NORVA_TEST_REPLICA_ADMIN"));
        ASSERT_TRUE(admin_->opened()) << admin_->error().toStdString();
        primary_ = std::make_unique<testsupport::OwnConnection>(config_.conninfo);
        ASSERT_TRUE(primary_->opened()) << primary_->error().toStdString();
        setDelay(QStringLiteral("0"));
        catchUp();
    }
    void TearDown() override {
        norva::ReadReplica::configure({});
        if (admin_) setDelay(QStringLiteral("0"));
        primary_.reset();
        admin_.reset();
        DbTest::TearDown();
    }

    void useReplica(int waitMs) {
        norva::ReadReplicaConfig replica;
        replica.conninfo = replicaConninfo_;
        replica.catchUpWaitMs = waitMs;
        norva::ReadReplica::configure(replica);
    }

    void setDelay(const QString& delay) {
        ASSERT_TRUE(testsupport::setStandbyDelay(*admin_, delay));
    }
    void catchUp() { ASSERT_TRUE(testsupport::standbyCaughtUp(*primary_, *admin_)); }

    /// An order committed by another session on the primary.
    void insertElsewhere(const char* cns) {
        ASSERT_TRUE(primary_->exec(
            QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC) VALUES ('%1', "
                           "'01', '01', '%1')")
                .arg(QLatin1String(cns))))
            << primary_->error().toStdString();
    }
    /// An order the host commits.
    void insertByHost(const char* cns) {
        norva::Transaction t;
        ASSERT_TRUE(t.ok()) << t.error().toStdString();
        QSqlQuery q(norva::Database::connection());
        ASSERT_FALSE(norva::runStatement(
                         q, QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC) "
                                           "VALUES ('%1', '01', '01', '%1')")
                                .arg(QLatin1String(cns)))
                         .isValid());
        ASSERT_TRUE(t.commit()) << t.error().toStdString();
    }

    /// The orders a browse page shows.
    QStringList page() {
        norva::KeysetQuery keyset(suite::OCPTable::definition());
        const int cns = suite::OCPTable::definition().columnIndex(QStringLiteral("CNSOCP"));
        QStringList keys;
        for (const norva::RawRow& row : keyset.first(100))
            keys << row[static_cast<size_t>(cns)].toString().trimmed();
        EXPECT_FALSE(keyset.failed()) << keyset.error().toStdString();
        return keys;
    }
    /// The orders a marked pass-through read finds.
    QStringList marked(
        const QString& select = QStringLiteral("SELECT * FROM OCP ORDER BY CNSOCP")) {
        norva::ReplicaReads reads;
        suite::OCPTable orders;
        orders.sql(select);
        QStringList keys;
        while (orders.next() == 0) keys << orders.CNSOCP.str().trimmed();
        return keys;
    }

    // Whether the standby is waited for (a long wait) or given up for the primary (no wait),
    // the host reads what it committed; another session's order, which the lagging standby has
    // not replayed, shows that the reads went there.
    void readsItsOwnWrites(int waitMs) {
        useReplica(waitMs);
        setDelay(QStringLiteral("3s"));
        insertElsewhere("OTRA");
        EXPECT_EQ(page(), QStringList{}) << "the page did not come from the lagging standby";
        EXPECT_EQ(marked(), QStringList{}) << "the marked read did not come from the standby";

        insertByHost("MIA");
        EXPECT_EQ(page(), (QStringList{"MIA", "OTRA"}));
        EXPECT_EQ(marked(), (QStringList{"MIA", "OTRA"}));
    }

    QString replicaConninfo_;
    std::unique_ptr<testsupport::OwnConnection> admin_;
    std::unique_ptr<testsupport::OwnConnection> primary_;
};

// What a write checks against is read on the primary: the row a form opens, any read inside a
// transaction, a pass-through that is not marked or that locks, and a first print's reads.
TEST_P(ReplicaTest, WhatAWriteChecksIsReadOnThePrimary) {
    useReplica(0);
    setDelay(QStringLiteral("3s"));
    insertElsewhere("OTRA");
    ASSERT_EQ(page(), QStringList{}) << "the standby lags";

    suite::OCPTable form;
    form.CNSOCP = "OTRA";
    EXPECT_EQ(form.fetch(suite::OCPTable::OCPLLAVE0), 0) << "the form's row is the primary's";

    {
        norva::Transaction t;
        ASSERT_TRUE(t.ok());
        EXPECT_EQ(page(), QStringList{"OTRA"}) << "a page inside a transaction";
        EXPECT_EQ(marked(), QStringList{"OTRA"}) << "a read inside a transaction";
        t.rollback();
    }
    suite::OCPTable unmarked;
    unmarked.sql(QStringLiteral("SELECT * FROM OCP"));
    EXPECT_EQ(unmarked.next(), 0) << "an unmarked pass-through";
    EXPECT_EQ(marked(QStringLiteral("SELECT * FROM OCP FOR UPDATE")), QStringList{"OTRA"});
    EXPECT_EQ(marked(), QStringList{}) << "the standby still lags";

    norva::ReadReplica::catchUpWithPrimary();
    EXPECT_EQ(marked(), QStringList{"OTRA"}) << "a first print reads the primary's position";
}

// A long read on the standby that replay must cancel (a lock the primary took on its table) is
// read again on the primary, once, and the caller sees its rows and no failure.
TEST_P(ReplicaTest, AReadTheStandbyCancelsIsReadOnThePrimary) {
    useReplica(15000);
    insertElsewhere("UNA");
    catchUp();
    const auto conflicts = [&] {
        return admin_
            ->scalar(
                QStringLiteral("SELECT confl_lock FROM pg_stat_database_conflicts WHERE "
                               "datname = '%1'")
                    .arg(env("NORVA_TEST_REPLICA_PG").section("dbname=", 1).section(' ', 0, 0)))
            .toLongLong();
    };
    const qlonglong before = conflicts();
    const QString conninfo = config_.conninfo;
    QString lockError;
    std::thread locker([conninfo, &lockError] {
        QThread::msleep(700);
        testsupport::OwnConnection primary(conninfo);
        if (!primary.opened()) return;
        if (!primary.exec(QStringLiteral("BEGIN")) ||
            !primary.exec(QStringLiteral("LOCK TABLE OCP IN ACCESS EXCLUSIVE MODE")) ||
            !primary.exec(QStringLiteral("COMMIT")))
            lockError = primary.error();
    });
    const QStringList rows = marked(QStringLiteral("SELECT OCP.* FROM OCP, pg_sleep(3)"));
    locker.join();
    EXPECT_EQ(lockError, QString());
    EXPECT_EQ(rows, QStringList{"UNA"});
    // The standby counts the cancel when its session next reports (within seconds).
    qlonglong after = conflicts();
    for (int i = 0; i < 150 && after == before; ++i) {
        QThread::msleep(100);
        after = conflicts();
    }
    EXPECT_GT(after, before) << "the standby did not cancel the read";
}

// A standby that cannot be reached, or whose session ends, leaves its reads to the primary,
// without a failure.
TEST_P(ReplicaTest, AStandbyOutOfReachOrLostLeavesTheReadsToThePrimary) {
    insertElsewhere("UNA");
    catchUp();
    norva::ReadReplicaConfig nowhere;
    nowhere.conninfo =
        QString(replicaConninfo_)
            .replace(QRegularExpression(QStringLiteral("port=\\d+")), QStringLiteral("port=1"));
    ASSERT_NE(nowhere.conninfo, replicaConninfo_);
    norva::ReadReplica::configure(nowhere);
    EXPECT_EQ(page(), QStringList{"UNA"});
    EXPECT_EQ(marked(), QStringList{"UNA"});

    useReplica(15000);
    setDelay(QStringLiteral("3s"));
    insertElsewhere("OTRA");
    ASSERT_EQ(page(), QStringList{"UNA"}) << "the standby serves and lags";
    ASSERT_TRUE(admin_->exec(QStringLiteral(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename <> current_user "
        "AND pid <> pg_backend_pid() AND backend_type = 'client backend' AND datname <> "
        "'postgres'")))
        << admin_->error().toStdString();
    EXPECT_EQ(page(), (QStringList{"OTRA", "UNA"})) << "read again on the primary";
    EXPECT_EQ(marked(), (QStringList{"OTRA", "UNA"})) << "the standby is left for a while";
}

// The standby's connection goes with the primary's: given back when the host is idle, closed
// when the thread's connection is closed, and opened again by the next read.
TEST_P(ReplicaTest, TheStandbyConnectionIsGivenBackWithThePrimarysAndClosedWithIt) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "replica_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    const auto idleFor = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    };
    const QString standby = env("NORVA_TEST_REPLICA_PG");
    const QString role = standby.section("user=", 1).section(' ', 0, 0);
    ASSERT_FALSE(role.isEmpty());
    // The host's sessions on the standby (the test's own go to the primary).
    const auto sessions = [&] {
        return admin_
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE backend_type = "
                                    "'client backend' AND usename = '%1'")
                         .arg(role))
            .toInt();
    };
    const auto settlesAt = [&](int expected) {
        int n = sessions();
        for (int i = 0; i < 100 && n != expected; ++i, QThread::msleep(20)) n = sessions();
        return n;
    };
    norva::DatabaseConfig config = config_;
    config.idleReleaseMs = 200;
    norva::Database::configure(config);
    useReplica(15000);
    insertElsewhere("UNA");
    catchUp();

    ASSERT_EQ(page(), QStringList{"UNA"});
    ASSERT_EQ(settlesAt(1), 1) << "the page was read on the standby";
    idleFor(600);
    EXPECT_EQ(settlesAt(0), 0) << "the idle host still holds the standby's connection";
    EXPECT_EQ(page(), QStringList{"UNA"}) << "the next read opens it again";
    EXPECT_EQ(settlesAt(1), 1);

    norva::Database::closeThread();
    EXPECT_EQ(settlesAt(0), 0) << "closing the thread's connection left the standby's open";
    EXPECT_EQ(marked(), QStringList{"UNA"});
    EXPECT_EQ(settlesAt(1), 1);
}

TEST_P(ReplicaTest, TheHostReadsItsOwnWritesWhenTheStandbyIsGivenUp) { readsItsOwnWrites(0); }
TEST_P(ReplicaTest, TheHostReadsItsOwnWritesOnceTheStandbyCatchesUp) { readsItsOwnWrites(15000); }

// A standby is a PostgreSQL server's.
INSTANTIATE_TEST_SUITE_P(Engines, ReplicaTest, ::testing::Values(Engine::PostgreSQL),
                         testsupport::engineName);

}  // namespace
