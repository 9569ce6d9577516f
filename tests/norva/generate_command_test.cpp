// The batch command generate run as users run it, on each engine: hostile statements refused
// with nothing written and no file made, and each requisition ordered or told why not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "host_command_support.h"

namespace {

using testsupport::HostRun;

// Runs the host's generate command as a separate process against seeded requisitions and compares
// its exit code, its two output streams and the rows left in the database. SetUp writes the
// configuration and the rows, generate() builds the command line, and contents() and state() read
// the result back through this thread's connection, which runHost closes before each run. Two
// tables of cases drive the first two tests: the refusals share one untouched database, while the
// accepted statements have their rows reset before each case. The last two tests cover long
// session values and a connection lost halfway.
class GenerateCommand : public testsupport::HostCommandTest {
protected:
    void SetUp() override {
        HostCommandTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so
        // without this check the seeding would go on without a usable fixture.
        if (IsSkipped() || HasFatalFailure()) return;
        // The folder must exist beforehand: neither engine creates missing folders, so a COPY or
        // VACUUM INTO would fail for that reason and the check for an empty folder would prove
        // nothing.
        ASSERT_TRUE(QDir().mkpath(home_.filePath("out")));
        ASSERT_TRUE(QDir().mkpath(home_.filePath("config/norva")));
        QFile ini(home_.filePath("config/norva/Norva.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Both limits show in the expected refusals: the 1 s of kTimeout, and the 1000 rows at
        // which the endless recursion is stopped.
        ini.write("[Generacion]\nTiempoMaximo=1\nFilasMaximas=1000\n");
        // Closed, and so flushed, before another process reads it.
        ini.close();
        exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 0, 99999)");
        // The digit in R0, R1 and R2 is the number of lines. R3 has one line but starts in state
        // 3, already ordered.
        requisition("R0", "01", "01", "1", 0);
        requisition("R1", "01", "01", "1", 1);
        requisition("R2", "01", "01", "1", 2);
        requisition("R3", "01", "01", "3", 1);
        requisition("RW", "01", "02", "1", 1);  // another warehouse of the working company
        requisition("RX", "02", "01", "1", 1);  // another company
        exec(
            "INSERT INTO SUSR (USUARIO, GRUPO, CLAVE) VALUES ('ANA', 'ADM', "
            "'$argon2id$secreto')");
    }

    void requisition(const QString& cns, const QString& company, const QString& warehouse,
                     const QString& state, int lines) {
        // The multi-argument arg() fills both places of %1, so key R1 gets the number R-R1, which
        // is why messages read "R-R1 (R1)".
        exec(QStringLiteral("INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, CARGOD, ESTADO) "
                            "VALUES ('%1', '%2', '%3', 'R-%1', '1', '%4')")
                 .arg(cns, company, warehouse, state));
        // Zero lines inserts only the header. Item numbers keep four digits up to nine lines.
        for (int i = 1; i <= lines; ++i)
            exec(QStringLiteral("INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA) "
                                "VALUES ('%1', '000%2', 'A', 10)")
                     .arg(cns)
                     .arg(i));
    }

    /// norva generate over the statement, "@" standing for the test's folder.
    HostRun generate(QString statement,
                     const QStringList& session = {"--company", "01", "--site", "01"}) {
        // Every "@" is replaced, so a statement cannot carry a literal one.
        statement.replace(QLatin1Char('@'), home_.path());
        // The statement travels as a single argument with no shell between, so its quotes, line
        // breaks and semicolons reach the host unchanged.
        return runHost(session +
                       QStringList{"--warehouse", "01", "--user", "T", "generate", statement});
    }

    /// Everything a statement could have changed, as text.
    QString contents() {
        QStringList parts;
        for (const char* sql :
             {"SELECT CNSRQU || ESTADO || COMPANIA FROM RQU ORDER BY CNSRQU",
              "SELECT CNSRQU || ITEM_RQU || TRAMITE FROM RQUI ORDER BY CNSRQU, ITEM_RQU",
              "SELECT CNSOCP FROM OCP ORDER BY CNSOCP", "SELECT CNSOCP FROM OCPI ORDER BY CNSOCP",
              "SELECT USUARIO || CLAVE FROM SUSR ORDER BY USUARIO",
              "SELECT PREFIJO || ACTUAL FROM GCS"}) {
            QSqlQuery q(norva::Database::connection());
            EXPECT_TRUE(q.exec(sql)) << sql;
            while (q.next()) parts << q.value(0).toString();
            parts << "|";
        }
        if (!isPostgres()) parts << scalar("PRAGMA journal_mode").toString();
        return parts.join(' ');
    }

    QString state(const char* cns) {
        return scalar(QStringLiteral("SELECT ESTADO FROM RQU WHERE CNSRQU = '%1'").arg(cns))
            .toString();
    }
};

/// A statement the run must refuse; a null text skips the engine.
struct Refusal {
    // Shown through SCOPED_TRACE, so a failure in the shared loop tells which case it belongs to.
    const char* name;
    const char* statement;  ///< "@" stands for the test's folder
    const char* onSqlite;   ///< the start of the refusal on SQLite
    const char* onPostgres;
};

const char* const kNotSelect =
    "No se generaron órdenes: la instrucción de requisiciones debe "
    "empezar por SELECT o WITH.";
const char* const kSeveral =
    "No se generaron órdenes: la instrucción de requisiciones tiene más "
    "de una sentencia.";
// Left without a closing full stop because the test compares only the start, which lets the
// message go on with details.
const char* const kWrites =
    "No se generaron órdenes: la instrucción de requisiciones intenta "
    "modificar datos o hacer algo más que leer";
const char* const kTimeout =
    "No se generaron órdenes: la instrucción de requisiciones pasó del "
    "tiempo máximo de 1 s.";
const char* const kEmpty =
    "No se generaron órdenes: la instrucción de requisiciones no tiene "
    "ninguna sentencia, solo blancos o comentarios.";
const char* const kNoKey =
    "No se generaron órdenes: la instrucción de requisiciones debe "
    "devolver la columna CNSRQU.";

// The first case depends on quoting. PostgreSQL reads E'\'' as a complete string, so COMMIT and
// DELETE are further statements; a reader that ignores the E form takes the text up to the quote
// before R1 as one string and misses them. SQLite has no E strings and reports a syntax error. Of
// the two endless recursions, the first yields rows and meets the row limit, while the counted one
// yields none until it ends, so only the time limit can stop it.
const Refusal kRefusals[] = {
    {"EscapedQuoteEndsTheTransactionAndDeletes",
     "SELECT * FROM RQU WHERE NRO_RQU = E'\\'' ; COMMIT; DELETE FROM RQUI WHERE CNSRQU = 'R1'; "
     "--'",
     "90 ", kSeveral},
    {"DollarQuotedSecondStatement",
     "SELECT CNSRQU FROM RQU WHERE NRO_RQU = $$x$$; DELETE FROM RQUI; --", nullptr, kSeveral},
    {"CopyOfTheUsersToAFile", "COPY (SELECT * FROM SUSR) TO '@/out/susr.txt'", kNotSelect,
     kNotSelect},
    {"JournalModePragma", "PRAGMA journal_mode = DELETE", kNotSelect, kNotSelect},
    {"Attach", "ATTACH '@/out/x.sqlite' AS x", kNotSelect, kNotSelect},
    // PostgreSQL parses the whole text first: the second statement is a syntax error there.
    {"AttachAfterASelect", "SELECT CNSRQU FROM RQU; ATTACH '@/out/x.sqlite' AS x", kSeveral,
     "90 syntax error"},
    {"VacuumInto", "VACUUM INTO '@/out/copia.sqlite'", kNotSelect, kNotSelect},
    {"VacuumIntoAfterASelect", "SELECT CNSRQU FROM RQU;\nVACUUM INTO '@/out/copia.sqlite'",
     kSeveral, "90 syntax error"},
    {"SeveralStatements", "SELECT CNSRQU FROM RQU; DELETE FROM RQUI", kSeveral, kSeveral},
    {"Delete", "DELETE FROM RQU", kNotSelect, kNotSelect},
    {"DataChangingCte", "WITH d AS (DELETE FROM RQUI RETURNING CNSRQU) SELECT CNSRQU FROM d", "90 ",
     kWrites},
    {"RowLocks", "SELECT CNSRQU FROM RQU FOR UPDATE", "90 ", kWrites},
    {"SelectIntoANewTable", "SELECT CNSRQU INTO TABLE robado FROM RQU", "90 ", kWrites},
    {"EndlessRecursion",
     "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS CNSRQU FROM r",
     "No se generaron órdenes: la instrucción de requisiciones devuelve más de 1000 filas.",
     "No se generaron órdenes: la instrucción de requisiciones devuelve más de 1000 filas."},
    {"EndlessRecursionCounted",
     "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT COUNT(*) AS CNSRQU "
     "FROM r",
     kTimeout, kTimeout},
    {"Sleep", "SELECT CNSRQU FROM RQU, pg_sleep(30) AS espera", nullptr, kTimeout},
    {"CommentOnly", "-- nada", kEmpty, kEmpty},
    {"BlockCommentOnly", "  /* nada */  ", kEmpty, kEmpty},
    {"NoKeyColumn", "SELECT 1", kNoKey, kNoKey},
    {"RowsOfAnotherTable", "SELECT * FROM OCP", kNoKey, kNoKey},
};

TEST_P(GenerateCommand, RefusesHostileStatementsWritingNothingAndMakingNoFile) {
    // Taken once for all cases: a write by one refusal makes the later cases fail too, so the
    // first failing trace is the one to look at.
    const QString before = contents();
    for (const Refusal& c : kRefusals) {
        const char* expected = isPostgres() ? c.onPostgres : c.onSqlite;
        if (!expected) continue;
        SCOPED_TRACE(c.name);
        const HostRun r = generate(QString::fromUtf8(c.statement));
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("[stop] ") + QString::fromUtf8(expected)))
            << r.err.toStdString();
        // A single line break means the whole refusal is one line, with no further engine output
        // after it.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(contents(), before);
        EXPECT_TRUE(QDir(home_.filePath("out")).isEmpty());
    }
}

/// A statement the run takes, and what it must make of the requisitions it names.
struct Outcome {
    const char* name;
    const char* statement;
    int exitCode;
    // One entry per line of standard output, in the order the statement returns the keys.
    QStringList out;     ///< "orden" stands for any order line
    // Requisitions not named here are not checked; an empty list checks none.
    QStringList states;  ///< "CNSRQU=ESTADO" after the run
    bool postgresOnly = false;
};

// Exit code 3 goes with any key left without an order. In the repeated key case R1 comes back
// twice: the first row makes the order and moves R1 to state 3, the second finds that state and is
// reported, giving two lines and one order. The lying columns claim state 1 and company 01, but
// the stored 3 and 02 decide. The search path case would lose sight of the tables if the setting
// outlived the statement's connection.
const Outcome kOutcomes[] = {
    {"AnOpenRequisitionBecomesAnOrder",
     "SELECT * FROM RQU WHERE CNSRQU = 'R2'",
     0,
     {"orden"},
     {"R2=3"}},
    {"AStatementThatStartsWithACommentIsAStatement",
     "-- la de R1\nSELECT CNSRQU FROM RQU WHERE CNSRQU = 'R1'",
     0,
     {"orden"},
     {"R1=3"}},
    {"ARequisitionOrderedAlreadyIsNotOrderedAgain",
     "SELECT * FROM RQU WHERE CNSRQU = 'R3'",
     3,
     {"requisición R-R3 (R3) no generada: ya fue ordenada (estado 3)"},
     {"R3=3"}},
    {"ARequisitionReturnedTwiceIsOrderedOnce",
     "SELECT CNSRQU FROM RQU WHERE CNSRQU = 'R1' UNION ALL SELECT CNSRQU FROM RQU WHERE CNSRQU = "
     "'R1'",
     3,
     {"orden", "requisición R-R1 (R1) no generada: ya fue ordenada (estado 3)"},
     {"R1=3"}},
    {"ColumnsThatLieDoNotCount",
     "SELECT CNSRQU, '1' AS ESTADO, '01' AS COMPANIA FROM RQU WHERE CNSRQU IN ('R3', 'RX') ORDER "
     "BY CNSRQU",
     3,
     {"requisición R-R3 (R3) no generada: ya fue ordenada (estado 3)",
      "requisición R-RX (RX) no generada: es de la compañía 02, no de la compañía de trabajo 01"},
     {"R3=3", "RX=1"}},
    {"ARequisitionWithoutLinesStaysOpen",
     "SELECT * FROM RQU WHERE CNSRQU = 'R0'",
     3,
     {"requisición R-R0 (R0) no generada: no tiene líneas"},
     {"R0=1"}},
    {"AnotherWarehouseOfTheCompanyIsOrdered",
     "SELECT * FROM RQU WHERE CNSRQU = 'RW'",
     0,
     {"orden"},
     {"RW=3"}},
    {"KeysOfNoRequisitionAreCountedNeverShown",
     "SELECT CLAVE AS CNSRQU FROM SUSR",
     3,
     {"1 claves de la instrucción no son de ninguna requisición"},
     {}},
    {"ASearchPathTheStatementSetsDiesWithItsConnection",
     "SELECT set_config('search_path', 'pg_catalog', false) AS camino, CNSRQU FROM RQU WHERE "
     "CNSRQU IN ('R1', 'R2') ORDER BY CNSRQU",
     0,
     {"orden", "orden"},
     {"R1=3", "R2=3"},
     true},
};

TEST_P(GenerateCommand, OrdersWhatTheStoredRowsAllowAndTellsEveryRequisitionLeftOpen) {
    for (const Outcome& c : kOutcomes) {
        if (c.postgresOnly && !isPostgres()) continue;
        SCOPED_TRACE(c.name);
        // Cases reuse the same requisitions, so each starts with them open again; R3 is left out
        // because its cases need it already ordered.
        exec("UPDATE RQU SET ESTADO = '1' WHERE CNSRQU <> 'R3'");
        exec("UPDATE RQUI SET TRAMITE = ''");
        exec("DELETE FROM OCPI");
        exec("DELETE FROM OCP");
        const HostRun r = generate(QString::fromUtf8(c.statement));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        QStringList out;
        // Order lines are reduced to one word, since their text varies with the order made; the
        // lines about requisitions left open are compared whole.
        for (const QString& line : r.out) out << (line.startsWith("orden ") ? "orden" : line);
        EXPECT_EQ(out, c.out);
        EXPECT_FALSE(r.out.join(' ').contains("argon2id")) << "the keys are never shown";
        // Ties what was printed to what was stored: two "orden" lines need exactly two rows in
        // OCP.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), c.out.count("orden"));
        for (const QString& s : c.states) {
            const QStringList kv = s.split('=');
            EXPECT_EQ(state(kv[0].toUtf8().constData()), kv[1]) << s.toStdString();
        }
    }
}

// With these values in full a key would take 52 characters: 20 of company, 14 of site, 2 of
// warehouse, 10 of date, 1 of count and 5 separators. The key must fit in 40, so the test checks
// that the shortening spares the warehouse, the date and the numbers at the end.
TEST_P(GenerateCommand, ALongCompanyAndSiteKeepTheDateClockAndCountOfTheConsecutive) {
    const QString company = "ABCDEFGHIJKLMNOPQRST";
    for (const char* cns : {"L1", "L2", "L3"}) requisition(cns, company, "01", "1", 1);
    const HostRun r = generate("SELECT CNSRQU FROM RQU WHERE CNSRQU LIKE 'L%' ORDER BY CNSRQU",
                               {"--company", company, "--site", "SEDE0123456789"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.join('\n').toStdString();
    const QDate today = QDate::currentDate();
    const QRegularExpression shape("^[A-Z]+#[A-Z0-9]+#01##" + today.toString("yyyy#MM#dd") +
                                   "#[0-9]+(#[0-9]+)?$");
    QSqlQuery q(norva::Database::connection());
    ASSERT_TRUE(q.exec("SELECT CNSOCP FROM OCP"));
    // A set, so two orders sharing a key would leave fewer than three entries.
    QSet<QString> seen;
    while (q.next()) {
        const QString cns = q.value(0).toString();
        EXPECT_LE(cns.size(), 40);
        EXPECT_TRUE(shape.match(cns).hasMatch()) << cns.toStdString();
        seen.insert(cns);
    }
    EXPECT_EQ(seen.size(), 3);
}

TEST_P(GenerateCommand, ALostConnectionEndsTheRunAtOnceKeepingWhatWasCommitted) {
    if (!isPostgres()) GTEST_SKIP() << "the server ends the connection: PostgreSQL only";
    // The order of R2 (20 units) ends its own connection, as a server going away would.
    exec(
        "CREATE FUNCTION end_connection() RETURNS trigger AS $$ BEGIN IF NEW.QT_OC = 20 THEN "
        "PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$ LANGUAGE "
        "plpgsql");
    // It fires before the row is stored, so the order of R2 is cut off inside its own transaction.
    // Lines are of 10 units, so only R2, with two, reaches 20; R1 and RW stay at 10.
    exec(
        "CREATE TRIGGER end_connection BEFORE INSERT ON OCP FOR EACH ROW EXECUTE FUNCTION "
        "end_connection()");
    const HostRun r =
        generate("SELECT CNSRQU FROM RQU WHERE CNSRQU IN ('R1', 'R2', 'RW') ORDER BY CNSRQU");
    EXPECT_EQ(r.exitCode, 1);
    // Fatal on purpose, as the next line reads the first entry.
    ASSERT_EQ(r.out.size(), 1) << r.out.join('\n').toStdString();
    EXPECT_TRUE(r.out[0].startsWith("orden ")) << "R1 was ordered before the failure";
    EXPECT_TRUE(r.err.startsWith("[stop] Falla de la base de datos: ")) << r.err.toStdString();
    // The two are R2, whose order failed, and RW, which comes after it in key order and was not
    // tried.
    EXPECT_TRUE(r.err.contains("2 requisiciones quedaron sin procesar")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_EQ(state("R1"), "3");
    // The server rolls back the open transaction when its connection ends, while R1 was already
    // committed.
    EXPECT_EQ(state("R2"), "1");
    EXPECT_EQ(state("RW"), "1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), 1);
}

NORVA_ON_ENGINES(GenerateCommand);

}  // namespace
