// The batch command print with its reads sent to a hot standby that lags on purpose
// (scripts/pg_replica_test.sh starts the primary and the standby): a first print prints and
// marks what the primary holds, not what the standby has replayed so far; a reprint reads the
// standby.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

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

    /// The orders a print of the demo's orders finds while the standby, named on the command
    /// line or in "Norva.INI", has not replayed another session's change: OC-1003, printed,
    /// put back to be printed.
    HostRun printWhileTheStandbyLags(bool onTheCommandLine, const QStringList& how) {
        EXPECT_TRUE(testsupport::setStandbyDelay(*admin_, QStringLiteral("3s")));
        EXPECT_TRUE(
            primary_->exec(QStringLiteral("UPDATE OCP SET TRAMITE = '1' WHERE NRO_OC = 'OC-1003'")))
            << primary_->error().toStdString();
        QStringList arguments =
            QStringList{"--company", "01", "--warehouse", "01", "--user", "ADMIN", "print"} + how;
        if (onTheCommandLine) {
            arguments = QStringList{"--pg-read", replicaConninfo_} + arguments;
        } else {
            QSettings ini(home_.filePath("config/norva/Norva.INI"), QSettings::IniFormat);
            ini.setValue("BaseDatos/ConexionLectura", replicaConninfo_);
            ini.setValue("BaseDatos/EsperaReplica", "0.5");
        }
        const HostRun r = runHost(arguments, {"QT_QPA_PLATFORM", "DISPLAY"});
        EXPECT_FALSE(r.err.contains(replicaConninfo_)) << r.err.toStdString();
        return r;
    }

    QString replicaConninfo_;
    std::unique_ptr<testsupport::OwnConnection> admin_;
    std::unique_ptr<testsupport::OwnConnection> primary_;
};

// A first print marks what it printed: it reads what the primary holds, OC-1003 too.
TEST_P(PrintThroughStandby, AFirstPrintPrintsWhatThePrimaryHolds) {
    const HostRun r =
        printWhileTheStandbyLags(true, {"--dest", "Archivo", "--out", home_.filePath("primera")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(0), "órdenes impresas: 2");
    EXPECT_EQ(state("OC-1002"), "2");
    EXPECT_EQ(state("OC-1003"), "2");
}

// A reprint changes nothing: it reads the standby as it stands, where OC-1003 is still among
// the printed orders (the primary would give three).
TEST_P(PrintThroughStandby, AReprintReadsTheStandbyNamedInTheConfiguration) {
    const HostRun r = printWhileTheStandbyLags(
        false, {"--reprint", "--dest", "Disco", "--out", home_.filePath("reimpresion.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(0), "órdenes impresas: 4");
    EXPECT_EQ(state("OC-1003"), "1");
}

// A standby is a PostgreSQL server's.
INSTANTIATE_TEST_SUITE_P(Engines, PrintThroughStandby, ::testing::Values(norva::Engine::PostgreSQL),
                         testsupport::engineName);

}  // namespace
