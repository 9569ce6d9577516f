// The batch command print with its reads sent to a hot standby that lags on purpose
// (scripts/pg_replica_test.sh starts the primary and the standby): a first print prints and
// marks what the primary holds, not what the standby has replayed so far.
#include <gtest/gtest.h>

#include <QFile>

#include "host_command_support.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "support/standby.h"

namespace {

using testsupport::env;
using testsupport::HostRun;

class PrintThroughStandby : public testsupport::HostCommandTest {
protected:
    void SetUp() override {
        HostCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString standby = env("NORVA_TEST_REPLICA_PG");
        ASSERT_FALSE(standby.isEmpty()) << "run through scripts/pg_replica_test.sh";
        replicaConninfo_ = QString(config_.conninfo).replace(testsupport::pgConninfo(), standby);
        loadDemo();
        suite::PELMO.APLICACION = "NORVA";
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));
        admin_ = std::make_unique<testsupport::OwnConnection>(env("NORVA_TEST_REPLICA_ADMIN"));
        ASSERT_TRUE(admin_->opened()) << admin_->error().toStdString();
        primary_ = std::make_unique<testsupport::OwnConnection>(config_.conninfo);
        ASSERT_TRUE(primary_->opened()) << primary_->error().toStdString();
        ASSERT_TRUE(testsupport::setStandbyDelay(*admin_, QStringLiteral("0")));
        ASSERT_TRUE(testsupport::standbyCaughtUp(*primary_, *admin_));
    }
    void TearDown() override {
        if (admin_) EXPECT_TRUE(testsupport::setStandbyDelay(*admin_, QStringLiteral("0")));
        primary_.reset();
        admin_.reset();
        HostCommandTest::TearDown();
    }
    QString state(const QString& number) {
        return primary_
            ->scalar(QStringLiteral("SELECT TRAMITE FROM OCP WHERE NRO_OC = '%1'").arg(number))
            .toString();
    }

    QString replicaConninfo_;
    std::unique_ptr<testsupport::OwnConnection> admin_;
    std::unique_ptr<testsupport::OwnConnection> primary_;
};

TEST_P(PrintThroughStandby, AFirstPrintPrintsWhatThePrimaryHolds) {
    ASSERT_TRUE(testsupport::setStandbyDelay(*admin_, QStringLiteral("3s")));
    // Another session puts a printed order back to be printed; the standby has not replayed it.
    ASSERT_TRUE(
        primary_->exec(QStringLiteral("UPDATE OCP SET TRAMITE = '1' WHERE NRO_OC = 'OC-1003'")))
        << primary_->error().toStdString();
    const QString stem = home_.filePath("primera");
    const HostRun r =
        runHost({"--pg-read", replicaConninfo_, "--company", "01", "--warehouse", "01", "--user",
                 "ADMIN", "print", "--dest", "Archivo", "--out", stem},
                {"QT_QPA_PLATFORM", "DISPLAY"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(0), "órdenes impresas: 2");
    EXPECT_EQ(state("OC-1002"), "2");
    EXPECT_EQ(state("OC-1003"), "2");
    EXPECT_FALSE(r.err.contains(replicaConninfo_)) << r.err.toStdString();
}

// A standby is a PostgreSQL server's.
INSTANTIATE_TEST_SUITE_P(Engines, PrintThroughStandby, ::testing::Values(norva::Engine::PostgreSQL),
                         testsupport::engineName);

}  // namespace
