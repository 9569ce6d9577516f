// A window's work that a failover interrupts: an order form's OK right after the leader of a
// Patroni cluster crashed is reported not done, and once the standby is promoted the same OK
// saves, on the new leader, after one message saying which server the host reconnected to.
// Runs only through scripts/pg_failover_test.sh, which sets NORVA_TEST_PG to the cluster's
// multi-host connection string and gives the commands that crash the leader and wait for the
// next one.
#include <QProcess>
#include <QRegularExpression>

#include "order_list_window.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/request.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

using namespace testsupport;

namespace {

/// Runs a command line of the script (its words separated by blanks); its standard output.
QString run(const char* variable) {
    const QStringList words =
        qEnvironmentVariable(variable).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        ADD_FAILURE() << variable << " is not set";
        return {};
    }
    QProcess process;
    process.start(words.first(), words.mid(1));
    EXPECT_TRUE(process.waitForFinished(120000)) << variable;
    EXPECT_EQ(process.exitCode(), 0)
        << variable << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class FailoverWindow : public DbTest {
protected:
    void SetUp() override {
        ensureApplication();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The form's failures go through the error manager, as in the host's windows.
        errors_.init(&norva::ErrorStatus::current());
        norva::FileManager::bindErrors(suite::OCPTable::definition(), &errors_);
        norva::GlobalRequest = 0;
        exec(
            "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, QT_OC) "
            "VALUES ('F1', '01', '01', 'N1', 'P1', 1)");
    }
    void TearDown() override {
        norva::FileManager::bindErrors(suite::OCPTable::definition(), nullptr);
        norva::GlobalRequest = 0;
        DbTest::TearDown();
    }
    norva::ErrorManager errors_;
};

TEST_P(FailoverWindow, AnOkHitByTheFailoverIsNotDoneAndTheNextOneSavesOnTheNewLeader) {
    if (!isPostgres()) GTEST_SKIP() << "a Patroni cluster: PostgreSQL only";
    suite::OCP.clear();
    suite::OCP.CNSOCP = QStringLiteral("F1");
    ASSERT_EQ(suite::OCP.fetch(suite::OCP.OCPLLAVE0), norva::errc::NoError);
    const QString before = scalar("SELECT inet_server_port()").toString();
    norva::GlobalRequest = norva::ChangeRecord;

    ScriptedMessages messages;
    uitest::OrderForm form;
    QStringList afterCrash;
    QString leader;
    const norva::Long response =
        WindowDriver()
            .then([&](norva::WindowManager& f) {
                typeText(f, "?OCP:QT_OC", "3");
                run("NORVA_FAILOVER_CRASH");  // the leader's machine goes down
                click(f, "?OK");
                afterCrash = messages.texts();
            })
            .then([&](norva::WindowManager& f) {
                leader = run("NORVA_FAILOVER_WAIT");  // the standby is promoted
                click(f, "?OK");
            })
            .run(form, 180000);

    // The OK that met the crash: one message, nothing saved, the form still open.
    ASSERT_EQ(afterCrash.size(), 1) << afterCrash.join('\n').toStdString();
    EXPECT_FALSE(afterCrash[0].startsWith("Se perdió la conexión con el servidor; se reconectó"));
    // The next OK: reconnected to the new leader, told once, and saved there.
    EXPECT_EQ(response, norva::RequestCompleted);
    const QStringList all = messages.texts();
    ASSERT_EQ(all.size(), 2) << all.join('\n').toStdString();
    const QRegularExpressionMatch told =
        QRegularExpression(
            "^Se perdió la conexión con el servidor; se reconectó con "
            "127\\.0\\.0\\.1:(\\d+)$")
            .match(all[1]);
    ASSERT_TRUE(told.hasMatch()) << all[1].toStdString();
    const QString now = scalar("SELECT inet_server_port()").toString();
    EXPECT_EQ(told.captured(1), now);
    EXPECT_NE(now, before) << "the new leader is the other node";
    EXPECT_FALSE(leader.isEmpty());
    EXPECT_EQ(scalar("SELECT pg_is_in_recovery()").toBool(), false);
    EXPECT_DOUBLE_EQ(scalar("SELECT QT_OC FROM OCP WHERE CNSOCP = 'F1'").toDouble(), 3);
}

NORVA_ON_ENGINES(FailoverWindow);

}  // namespace
