// Two hosts generating from the same requisitions at the same moment order each one once.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "support/db_fixture.h"

namespace {

// Seeds sixty open requisitions of three items, starts two host processes with the same generate
// command before waiting for either, and then adds up what both printed and what the database
// holds. The hosts read their settings from a temporary folder named in their environment, so
// those settings must be on disk before the start. How the requisitions split between the two
// depends on timing, so the checks hold for any split, even one where a single host orders them
// all.
class GenerationRaceTest : public testsupport::DbTest {};

TEST_P(GenerationRaceTest, TwoConcurrentRunsProduceExactlyOneOrderPerRequisition) {
    constexpr int kRequisitions = 60;
    exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 0, 999999)");
    exec("INSERT INTO EPR (COMPANIA, NOMBRE) VALUES ('01', 'C')");
    exec("INSERT INTO BDG (COMPANIA, BODEGA) VALUES ('01', '01')");
    // The hosts' settings: on PostgreSQL the statement runs as the installation's reader role.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    {
        // The inner block ends the QSettings object here, and its destructor writes the file
        // before a host can read it.
        QSettings ini(home.filePath("config/norva/Norva.INI"), QSettings::IniFormat);
        ini.setValue("Generacion/ConexionInstruccion", grantCallerReader());
    }
    // A fatal assertion inside a called helper returns from that helper alone, so the test looks
    // for earlier failures itself.
    ASSERT_FALSE(HasFailure());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    for (int r = 0; r < kRequisitions; ++r) {
        // Three padded digits, so r = 7 gives R007 and the text order of CNSRQU is the numeric
        // order.
        const QString cns = QStringLiteral("R%1").arg(r, 3, 10, QChar('0'));
        exec("INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, CARGOD, ESTADO) VALUES ('" + cns +
             "', '01', '01', '" + cns + "', '1', '1')");
        for (int i = 1; i <= 3; ++i)
            exec("INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA) VALUES ('" + cns +
                 "', '000" + QString::number(i) + "', 'A', 1)");
    }
    norva::Database::closeThread();  // the hosts get the database to themselves

    QStringList args =
        isPostgres() ? QStringList{"--pg", config_.conninfo} : QStringList{"--db", config_.path};
    args << "--company"
         << "01"
         << "--warehouse"
         << "01"
         << "--site"
         << "01"
         << "--user"
         << "T"
         << "generate"
         << "SELECT * FROM RQU WHERE CARGOD = '1' AND ESTADO <= '2' ORDER BY CNSRQU";
    QProcess a, b;
    // Starting does not wait for the process to end, so the second host begins while the first is
    // at work.
    for (QProcess* p : {&a, &b}) {
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(NORVA_HOST_PATH), args);
    }
    int ordered = 0;
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        const QStringList lines =
            QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // A requisition the other host ordered first is left alone and told as such.
        bool leftSome = false;
        for (const QString& line : lines) {
            if (line.startsWith("orden ")) {
                ++ordered;
            } else {
                leftSome = true;
                EXPECT_TRUE(line.endsWith("no generada: ya fue ordenada (estado 3)") ||
                            line.contains("no generada: cambió de estado"))
                    << line.toStdString();
            }
        }
        // A host that left one requisition or more ends with 3, and one that ordered whatever it
        // met ends with 0.
        EXPECT_EQ(p->exitCode(), leftSome ? 3 : 0) << p->readAllStandardError().toStdString();
    }
    EXPECT_EQ(ordered, kRequisitions);

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), kRequisitions);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT CNSCTZ) FROM OCPI").toInt(), kRequisitions);
    // Sixty requisitions of three items give 180 lines; one ordered twice would raise this count.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCPI").toInt(), 3 * kRequisitions);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT NRO_OC) FROM OCP").toInt(), kRequisitions);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RQU WHERE ESTADO = '3'").toInt(), kRequisitions);
}

NORVA_ON_ENGINES(GenerationRaceTest);

}  // namespace
