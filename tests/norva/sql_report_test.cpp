// The four reports of a failed pass-through statement, and the cascade rule that a chain ends at
// the first failure.
#include "norva/shell/sql_report.h"

#include <gtest/gtest.h>

#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "services/ruska/ruska.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

using namespace suite;
using Kind = norva::ScriptedInteraction::Record::Kind;

namespace {

// Sends good and failing statements through a table's sql() and checks how the four report
// functions answer: true and silence on success, false and their own form of report on failure. A
// report reads the outcome left on the table it is given, so sql() comes first. ui_ takes the
// user's place, recording messages, stops and clipboard text, and is installed for the length of
// each test.
class SqlReportTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        norva::Interaction::install(&ui_);
    }
    void TearDown() override {
        // ui_ is a member and dies with the fixture, so the installed pointer is withdrawn first.
        norva::Interaction::install(nullptr);
        DbTest::TearDown();
    }
    norva::ScriptedInteraction ui_;
};

const QString kBad = QStringLiteral("DELETE FROM NO_EXISTE  WHERE  NO_EXISTE.CNSOCP =  'X'");

TEST_P(SqlReportTest, SuccessShowsNothing) {
    // Nothing here adds an order X: a delete that finds no row still counts as success.
    const QString stmt = "DELETE FROM OCP  WHERE  OCP.CNSOCP =  " + ruska::FNSQLFMT("X");
    OCP.sql(stmt);
    EXPECT_TRUE(norva::shell::statementSucceeded(OCP, stmt));
    EXPECT_TRUE(norva::shell::statementSucceededShort(OCP, " "));
    EXPECT_TRUE(norva::shell::statementSucceededNotice(OCP, stmt));
    EXPECT_TRUE(norva::shell::statementSucceededBare(OCP));
    EXPECT_TRUE(ui_.records().empty());
}

TEST_P(SqlReportTest, StandardStopCopiesTheStatementAndShowsErrorStatementAndServer) {
    OCP.sql(kBad);
    EXPECT_FALSE(norva::shell::statementSucceeded(OCP, kBad));
    const auto r = ui_.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, Kind::Stop);
    const QString server = OCP.access().fileError();
    // The text is the server's own, so it is read from the table's access; were it empty, the
    // comparison of the details below would prove nothing about it.
    ASSERT_FALSE(server.isEmpty());
    // The user reads what failed and what to do; the report of the failure is its details.
    EXPECT_EQ(r[0].text,
              "Falló una instrucción de la base de datos.|Puede continuar o terminar el "
              "programa; si el problema sigue, informe a soporte con los Detalles (la instrucción "
              "quedó copiada en el portapapeles).");
    EXPECT_EQ(r[0].details, "File System Error " + kBad + " " + server);
    EXPECT_EQ(ui_.clipboard(), kBad);
}

TEST_P(SqlReportTest, ShortStopShowsCodeSeparatorAndServerWithoutTheClipboard) {
    VCO.sql("SELECT * FROM NO_EXISTE");
    EXPECT_FALSE(norva::shell::statementSucceededShort(VCO, " VCO "));
    const auto r = ui_.records();
    ASSERT_EQ(r.size(), 1u);
    // The caller's separator brings its own blanks: ' VCO ' after 90 gives '90 VCO ' and then the
    // server's message.
    EXPECT_EQ(r[0].text, "90 VCO " + VCO.access().fileError());
    EXPECT_TRUE(ui_.clipboard().isEmpty());
}

TEST_P(SqlReportTest, NoticeShowsTheServerThenTheStatementAndGoesOn) {
    DTUP.sql(kBad);
    EXPECT_FALSE(norva::shell::statementSucceededNotice(DTUP, kBad));
    const auto r = ui_.records();
    // The server's text and the statement are two separate records here, where the stops leave
    // one.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, Kind::Message);
    EXPECT_EQ(r[0].icon, norva::Icon::Information);
    EXPECT_EQ(r[0].text, DTUP.access().fileError());
    EXPECT_EQ(r[1].text, kBad);
    EXPECT_EQ(ui_.clipboard(), kBad);
}

TEST_P(SqlReportTest, BareStopShowsTheServerMessageAlone) {
    TRR.sql(kBad);
    EXPECT_FALSE(norva::shell::statementSucceededBare(TRR));
    const auto r = ui_.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, Kind::Stop);
    EXPECT_EQ(r[0].text, TRR.access().fileError());
    EXPECT_TRUE(ui_.clipboard().isEmpty());
}

TEST_P(SqlReportTest, AnEmptyValueIsSentAsTheEmptyLiteral) {
    exec("INSERT INTO RQUI (CNSRQU, ITEM_RQU, TRAMITE) VALUES ('R1', '0001', '3')");
    const QString stmt = "UPDATE RQUI SET TRAMITE = " + ruska::FNSQLFMT("") + " WHERE " +
                         " RQUI.CNSRQU =  " + ruska::FNSQLFMT("R1");
    // The empty string becomes two quotes, not NULL or a gap. The doubled blank after WHERE comes
    // from joining two pieces that both have one there.
    EXPECT_EQ(stmt, "UPDATE RQUI SET TRAMITE = '' WHERE  RQUI.CNSRQU =  'R1'");
    RQUI.sql(stmt);
    EXPECT_TRUE(norva::shell::statementSucceeded(RQUI, stmt));
    EXPECT_EQ(scalar("SELECT TRAMITE FROM RQUI WHERE CNSRQU = 'R1'").toString(), "");
}

NORVA_ON_ENGINES(SqlReportTest);

}  // namespace
