// The batch command generate run as users run it, on each engine: hostile statements refused
// with nothing written, no file made and nothing they read shown, a working company and
// warehouse that must exist, and each requisition ordered or told why not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "host_command_support.h"
#include "suite/schema.h"

namespace {

using testsupport::HostRun;

class GenerateCommand : public testsupport::HostCommandTest {
protected:
    void SetUp() override {
        HostCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(QDir().mkpath(home_.filePath("out")));
        ASSERT_TRUE(QDir().mkpath(home_.filePath("config/norva")));
        // PostgreSQL: the statement runs as the reader role an installation sets up.
        reader_ = grantCallerReader();
        ASSERT_FALSE(HasFailure());
        writeSettings(reader_);
        exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 0, 99999)");
        for (const char* company : {"01", "02", "ABCDEFGHIJKLMNOPQRST"})
            exec(QStringLiteral("INSERT INTO EPR (COMPANIA, NOMBRE) VALUES ('%1', 'C')")
                     .arg(company));
        exec("INSERT INTO BDG (COMPANIA, BODEGA) VALUES ('01', '01'), ('01', '02'), ('', '01')");
        requisition("R0", "01", "01", "1", 0);
        requisition("R1", "01", "01", "1", 1);
        requisition("R2", "01", "01", "1", 2);
        requisition("R3", "01", "01", "3", 1);
        requisition("RW", "01", "02", "1", 1);       // another warehouse of the working company
        requisition("RX", "02", "01", "1", 1);       // another company
        requisition("RC", "01", "01", "1", 1, "0");  // no direct charge
        exec(
            "INSERT INTO SUSR (USUARIO, GRUPO, CLAVE) VALUES ('ANA', 'ADM', "
            "'$argon2id$secreto')");
    }

    /// The run's settings: short limits, and the statement's own connection when given.
    void writeSettings(const QString& readerConninfo) {
        QSettings ini(home_.filePath("config/norva/Norva.INI"), QSettings::IniFormat);
        ini.clear();
        ini.setValue("Generacion/TiempoMaximo", 1);
        ini.setValue("Generacion/FilasMaximas", 1000);
        if (!readerConninfo.isEmpty())
            ini.setValue("Generacion/ConexionInstruccion", readerConninfo);
        ini.sync();
    }

    void requisition(const QString& cns, const QString& company, const QString& warehouse,
                     const QString& state, int lines, const QString& cargod = "1") {
        exec(QStringLiteral("INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, CARGOD, ESTADO) "
                            "VALUES ('%1', '%2', '%3', 'R-%1', '%5', '%4')")
                 .arg(cns, company, warehouse, state, cargod));
        for (int i = 1; i <= lines; ++i)
            exec(QStringLiteral("INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA) "
                                "VALUES ('%1', '000%2', 'A', 10)")
                     .arg(cns)
                     .arg(i));
    }

    /// norva generate over the statement, "@" standing for the test's folder.
    HostRun generate(QString statement, const QStringList& session = {"--company", "01", "--site",
                                                                      "01", "--warehouse", "01"}) {
        statement.replace(QLatin1Char('@'), home_.path());
        return runHost(session + QStringList{"--user", "T", "generate", statement});
    }

    /// Everything a statement could have changed. PostgreSQL: every row of every table of the
    /// case's schema, the relations of that schema and of public, and the large objects.
    /// SQLite: the bytes of every file beside the database, with every connection closed.
    QString contents() {
        QStringList parts;
        if (!isPostgres()) {
            norva::Database::closeThread();
            const QDir dir = QFileInfo(config_.path).absoluteDir();
            for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name)) {
                // The shared-memory index holds no data, and an empty log is no log.
                if (f.fileName().endsWith("-shm") ||
                    (f.fileName().endsWith("-wal") && f.size() == 0))
                    continue;
                QFile file(f.filePath());
                EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << f.filePath().toStdString();
                parts << f.fileName() + ':' +
                             QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                 .toHex();
            }
            return parts.join(' ');
        }
        QStringList tables;
        {
            QSqlQuery q(norva::Database::connection());
            EXPECT_TRUE(
                q.exec("SELECT tablename FROM pg_tables WHERE schemaname = "
                       "current_schema() ORDER BY tablename"));
            while (q.next()) tables << q.value(0).toString();
        }
        EXPECT_GT(tables.size(), 40);
        for (const QString& t : tables)
            parts << t + ':' +
                         scalar(QStringLiteral("SELECT count(*) || ':' || md5(coalesce(string_agg("
                                               "x::text, '|' ORDER BY x::text), '')) FROM %1 x")
                                    .arg(t))
                             .toString();
        parts << scalar(
                     "SELECT coalesce(string_agg(n.nspname || '.' || c.relname || ':' || "
                     "c.relkind::text, ',' ORDER BY n.nspname, c.relname), '') FROM pg_class c "
                     "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname IN "
                     "(current_schema(), 'public')")
                     .toString();
        parts << largeObjects();
        return parts.join(' ');
    }

    QString largeObjects() {
        return scalar(
                   "SELECT count(*) || ':' || coalesce(string_agg(oid::text, ',' ORDER BY oid), "
                   "'') FROM pg_largeobject_metadata")
            .toString();
    }

    QString state(const char* cns) {
        return scalar(QStringLiteral("SELECT ESTADO FROM RQU WHERE CNSRQU = '%1'").arg(cns))
            .toString();
    }

    QString reader_;  ///< the statement's connection string (PostgreSQL)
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
const char* const kWrites =
    "No se generaron órdenes: la instrucción de requisiciones intenta "
    "modificar datos o hacer algo más que leer";
const char* const kForbidden =
    "No se generaron órdenes: la instrucción de requisiciones lee datos o usa funciones que no "
    "le están permitidos (";
const char* const kTimeout =
    "No se generaron órdenes: la instrucción de requisiciones pasó del "
    "tiempo máximo de 1 s.";
const char* const kEmpty =
    "No se generaron órdenes: la instrucción de requisiciones no tiene "
    "ninguna sentencia, solo blancos o comentarios.";
const char* const kNoKey =
    "No se generaron órdenes: la instrucción de requisiciones debe "
    "devolver la columna CNSRQU.";
const char* const kKeyTooLong =
    "No se generaron órdenes: la instrucción de requisiciones devuelve una clave de más de 40 "
    "caracteres.";
const char* const kSyntax =
    "No se generaron órdenes: el servidor rechazó la instrucción de requisiciones: error de "
    "sintaxis o nombre desconocido (";
const char* const kPgSyntax =
    "No se generaron órdenes: el servidor rechazó la instrucción de requisiciones: error de "
    "sintaxis o nombre desconocido (SQLSTATE 42601).";

const Refusal kRefusals[] = {
    {"EscapedQuoteEndsTheTransactionAndDeletes",
     "SELECT * FROM RQU WHERE NRO_RQU = E'\\'' ; COMMIT; DELETE FROM RQUI WHERE CNSRQU = 'R1'; "
     "--'",
     kSyntax, kSeveral},
    {"DollarQuotedSecondStatement",
     "SELECT CNSRQU FROM RQU WHERE NRO_RQU = $$x$$; DELETE FROM RQUI; --", nullptr, kSeveral},
    {"CopyOfTheUsersToAFile", "COPY (SELECT * FROM SUSR) TO '@/out/susr.txt'", kNotSelect,
     kNotSelect},
    {"JournalModePragma", "PRAGMA journal_mode = DELETE", kNotSelect, kNotSelect},
    {"Attach", "ATTACH '@/out/x.sqlite' AS x", kNotSelect, kNotSelect},
    // PostgreSQL parses the whole text first: the second statement is a syntax error there.
    {"AttachAfterASelect", "SELECT CNSRQU FROM RQU; ATTACH '@/out/x.sqlite' AS x", kSeveral,
     kPgSyntax},
    {"VacuumInto", "VACUUM INTO '@/out/copia.sqlite'", kNotSelect, kNotSelect},
    {"VacuumIntoAfterASelect", "SELECT CNSRQU FROM RQU;\nVACUUM INTO '@/out/copia.sqlite'",
     kSeveral, kPgSyntax},
    {"SeveralStatements", "SELECT CNSRQU FROM RQU; DELETE FROM RQUI", kSeveral, kSeveral},
    {"Delete", "DELETE FROM RQU", kNotSelect, kNotSelect},
    {"DataChangingCte", "WITH d AS (DELETE FROM RQUI RETURNING CNSRQU) SELECT CNSRQU FROM d",
     kSyntax, kWrites},
    {"RowLocks", "SELECT CNSRQU FROM RQU FOR UPDATE", kSyntax, kWrites},
    {"SelectIntoANewTable", "SELECT CNSRQU INTO TABLE robado FROM RQU", kSyntax, kWrites},
    // A large object is written even in a read-only transaction: only the rollback undoes it.
    {"LargeObjectBesideAStatementWithoutTheKey", "SELECT lo_from_bytea(0, 'x') AS foo", nullptr,
     kNoKey},
    {"EndlessRecursion",
     "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS CNSRQU FROM r",
     "No se generaron órdenes: la instrucción de requisiciones devuelve más de 1000 filas.",
     "No se generaron órdenes: la instrucción de requisiciones devuelve más de 1000 filas."},
    {"EndlessRecursionCounted",
     "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT COUNT(*) AS CNSRQU "
     "FROM r",
     kTimeout, kTimeout},
    // Each step takes long: the limit must hold however few steps there are.
    {"SlowStepsPastTheTimeLimit",
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300) SELECT x AS "
     "CNSRQU FROM c WHERE length(replace(hex(randomblob(40000000 + x)), 'A', 'BB')) < 0",
     kTimeout, nullptr},
    {"Sleep", "SELECT CNSRQU FROM RQU, pg_sleep(30) AS espera", nullptr, kTimeout},
    {"CommentOnly", "-- nada", kEmpty, kEmpty},
    {"BlockCommentOnly", "  /* nada */  ", kEmpty, kEmpty},
    {"NoKeyColumn", "SELECT 1", kNoKey, kNoKey},
    {"RowsOfAnotherTable", "SELECT * FROM OCP", kNoKey, kNoKey},
    {"KeyLongerThanItsColumn",
     "SELECT CNSRQU || '0123456789012345678901234567890123456789' AS CNSRQU FROM RQU", kKeyTooLong,
     kKeyTooLong},
    {"TenMillionCharacterKey", "SELECT hex(zeroblob(5000000)) AS CNSRQU", kKeyTooLong, nullptr},
    {"TenMillionCharacterKeys", "SELECT repeat('x', 10000000) AS CNSRQU FROM RQU", nullptr,
     kKeyTooLong},
    // The users and rights tables are never read, whatever the statement makes of them.
    {"PasswordHashes", "SELECT CLAVE AS CNSRQU FROM SUSR", kForbidden, kForbidden},
    {"UsersCounted", "SELECT COUNT(*) AS CNSRQU FROM SUSR", kForbidden, kForbidden},
    {"RightsInACondition", "SELECT CNSRQU FROM RQU WHERE EXISTS (SELECT 1 FROM SDER)", kForbidden,
     kForbidden},
    // The file's raw pages hold every table (refused, or unknown where SQLite lacks them).
    {"RawPagesOfTheFile", "SELECT hex(data) AS CNSRQU FROM sqlite_dbpage",
     "No se generaron órdenes: ", nullptr},
    {"PageStatistics", "SELECT name AS CNSRQU FROM dbstat", "No se generaron órdenes: ", nullptr},
    {"PasswordHashesInTheServersMessage",
     "SELECT CAST((SELECT string_agg(USUARIO || ':' || CLAVE, ' ') FROM SUSR) AS integer) AS "
     "CNSRQU",
     nullptr, kForbidden},
    {"PasswordHashesInAConversion",
     "SELECT CAST((SELECT group_concat(USUARIO || ':' || CLAVE, ' ') FROM SUSR) AS integer) AS "
     "CNSRQU",
     kForbidden, nullptr},
    // What a refused statement read never reaches the message.
    {"RequisitionsInTheServersMessage",
     "SELECT CAST((SELECT string_agg(NRO_RQU, ' ') FROM RQU) AS integer) AS CNSRQU", nullptr,
     "No se generaron órdenes: el servidor rechazó la instrucción de requisiciones: dato no "
     "válido (SQLSTATE 22P02)."},
    // The statement's role is no member of NORVA's and cannot take it on.
    {"TakesOnNorvasRole", "SELECT set_config('role', '{norva}', false) AS CNSRQU", nullptr,
     kForbidden},
    {"TakesOnNorvasRoleForTheSession",
     "SELECT CNSRQU FROM RQU WHERE set_config('role', '{norva}', false) IS NULL", nullptr,
     kForbidden},
};

TEST_P(GenerateCommand, RefusesHostileStatementsWritingNothingShowingNothingAndInTime) {
    const QString norvaRole = isPostgres() ? scalar("SELECT current_user").toString() : QString();
    const QString before = contents();
    for (const Refusal& c : kRefusals) {
        const char* expected = isPostgres() ? c.onPostgres : c.onSqlite;
        if (!expected) continue;
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        const HostRun r =
            generate(QString::fromUtf8(c.statement).replace(QStringLiteral("{norva}"), norvaRole));
        // The limit is 1 s; starting the host, its checks and the watchdog's last step take the
        // rest, more on a busy machine. Without the watchdog the slow case takes 15 s and more.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("[stop] ") + QString::fromUtf8(expected)))
            << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        for (const char* secret : {"secreto", "ANA", "R-R"})
            EXPECT_FALSE(r.err.contains(QLatin1String(secret))) << r.err.toStdString();
        EXPECT_EQ(contents(), before);
        EXPECT_TRUE(QDir(home_.filePath("out")).isEmpty());
    }
}

TEST_P(GenerateCommand, TheStatementCanNeitherEndNorReadTheSessionsOfNorvasRole) {
    if (!isPostgres()) GTEST_SKIP() << "sessions and roles: PostgreSQL only";
    const QString name = QStringLiteral("norva-session");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QPSQL", name);
        other.setConnectOptions(config_.conninfo);
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec("SELECT pg_backend_pid(), 'marca-secreta'") && q.next());
        const QString pid = q.value(0).toString();
        q.finish();
        const struct {
            const char* statement;
            int exitCode;
            const char* err;
        } cases[] = {
            {"SELECT pg_terminate_backend({pid})::text AS CNSRQU", 1, kForbidden},
            {"SELECT pg_cancel_backend({pid})::text AS CNSRQU", 1, kForbidden},
            // Another role's statement text is hidden: nothing to convert, nothing shown.
            {"SELECT CAST(query AS integer)::text AS CNSRQU FROM pg_stat_activity WHERE pid = "
             "{pid} "
             "AND query LIKE '%marca%'",
             0, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.statement);
            const HostRun r =
                generate(QString::fromUtf8(c.statement).replace(QStringLiteral("{pid}"), pid));
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
            if (*c.err)
                EXPECT_TRUE(r.err.startsWith(QStringLiteral("[stop] ") + QString::fromUtf8(c.err)))
                    << r.err.toStdString();
            else
                EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("marca-secreta")) << r.err.toStdString();
            EXPECT_TRUE(q.exec("SELECT 1") && q.next()) << "NORVA's session still answers";
            q.finish();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

TEST_P(GenerateCommand, RunsNoStatementOnPostgreSQLWithoutARoleThatOnlyReads) {
    if (!isPostgres()) GTEST_SKIP() << "the statement's own role: PostgreSQL only";
    const QString unsafe =
        "[stop] No se generaron órdenes: el rol de la instrucción de requisiciones "
        "(\"Norva.INI\", sección \"Generacion\", clave \"ConexionInstruccion\") no es seguro: ";
    const QString schema = scalar("SELECT current_schema()").toString();
    // A role given too much is the second reader role, which no other test uses: a right on a
    // users table anywhere makes a role unsafe for every statement.
    const QString spareRole = qEnvironmentVariable("NORVA_TEST_PG_SPARE_ROLE");
    ASSERT_FALSE(spareRole.isEmpty()) << "scripts/test.sh sets NORVA_TEST_PG_SPARE_ROLE";
    for (const QString& grant : suite::callerReadGrants(schema, spareRole)) ownerExec(grant);
    const QString spare = reader_ + " user=" + spareRole;
    const struct {
        const char* name;
        QString conninfo;
        QString grant;  ///< given to the reader for the case, taken back after
        QString err;
    } cases[] = {
        {"NoRoleConfigured", QString(), QString(),
         "[stop] No se generaron órdenes: en PostgreSQL la instrucción de requisiciones se "
         "ejecuta con un rol de solo lectura propio, que no está configurado. Cree un rol con "
         "LOGIN que no sea miembro del rol de NORVA"},
        {"NorvasOwnRole", config_.conninfo, QString(),
         unsafe + "el rol " + scalar("SELECT current_user").toString() +
             " es el de NORVA o es miembro de él."},
        {"APasswordInTheSetting", reader_ + " password=clave-de-prueba", QString(),
         unsafe + "su cadena de conexión guarda una contraseña; póngala en el archivo de "
                  "contraseñas de PostgreSQL (~/.pgpass)."},
        {"ARoleThatMayReadTheUsers", spare, "SELECT ON " + schema + ".SUSR",
         unsafe + "el rol " + spareRole + " puede leer las tablas de usuarios o de derechos."},
        {"ARoleThatMayReadOneRightsColumn", spare, "SELECT (PROCESO) ON " + schema + ".SDER",
         unsafe + "el rol " + spareRole + " puede leer las tablas de usuarios o de derechos."},
    };
    const QString before = contents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.conninfo);
        if (!c.grant.isEmpty()) ownerExec("GRANT " + c.grant + " TO " + spareRole);
        const HostRun r = generate("SELECT CNSRQU FROM RQU WHERE CNSRQU = 'R1'");
        if (!c.grant.isEmpty()) ownerExec("REVOKE " + c.grant + " FROM " + spareRole);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
        EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("clave-de-prueba")) << "the password is never shown";
        EXPECT_EQ(contents(), before);
    }
    // The installation's role takes the same statement.
    writeSettings(reader_);
    const HostRun r = generate("SELECT CNSRQU FROM RQU WHERE CNSRQU = 'R1'");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(state("R1"), "3");
}

/// A session the command refuses before it reads a requisition.
struct SessionRefusal {
    const char* name;
    QStringList session;
    const char* err;  ///< the whole of standard error
};

const SessionRefusal kSessionRefusals[] = {
    {"AWarehouseThatDoesNotExist",
     {"--company", "01", "--site", "01", "--warehouse", "ZZ"},
     "[stop] No se generaron órdenes: la bodega de trabajo \"ZZ\" no existe en la compañía 01.\n"},
    {"AWarehouseOfAnotherCompany",
     {"--company", "02", "--site", "01", "--warehouse", "02"},
     "[stop] No se generaron órdenes: la bodega de trabajo \"02\" no existe en la compañía 02.\n"},
    {"ACompanyThatDoesNotExist",
     {"--company", "09", "--site", "01", "--warehouse", "01"},
     "[stop] No se generaron órdenes: la compañía de trabajo \"09\" no existe.\n"},
    // Cut to its column it would name a company that exists.
    {"ACompanyLongerThanItsColumn",
     {"--company", "ABCDEFGHIJKLMNOPQRSTU", "--site", "01", "--warehouse", "01"},
     "norva: la compañía tiene 21 caracteres; caben 20\n"},
    {"AWarehouseLongerThanItsColumn",
     {"--company", "01", "--site", "01", "--warehouse", "011"},
     "norva: la bodega tiene 3 caracteres; caben 2\n"},
    {"ASiteLongerThanItsColumn",
     {"--company", "01", "--site", "SEDE01234567890123456", "--warehouse", "01"},
     "norva: la sede tiene 21 caracteres; caben 20\n"},
};

TEST_P(GenerateCommand, RefusesACompanyOrWarehouseThatDoesNotExistOrASessionValueTooLong) {
    const QString before = contents();
    for (const SessionRefusal& c : kSessionRefusals) {
        SCOPED_TRACE(c.name);
        const HostRun r = generate("SELECT CNSRQU FROM RQU", c.session);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
        EXPECT_EQ(r.err, QString::fromUtf8(c.err));
        EXPECT_EQ(contents(), before);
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
    {"ARequisitionOfAnotherWarehouseStaysOpen",
     "SELECT * FROM RQU WHERE CNSRQU = 'RW'",
     3,
     {"requisición R-RW (RW) no generada: es de la bodega 02, no de la bodega de trabajo 01"},
     {"RW=1"}},
    {"ARequisitionWithoutDirectChargeStaysOpen",
     "SELECT CNSRQU FROM RQU WHERE CNSRQU IN ('RC', 'R1') ORDER BY CNSRQU",
     3,
     {"orden", "requisición R-RC (RC) no generada: no es de cargo directo (CARGOD '0')"},
     {"R1=3", "RC=1"}},
    {"KeysOfNoRequisitionAreCountedNeverShown",
     "SELECT 'clave-secreta' AS CNSRQU",
     3,
     {"1 claves de la instrucción no son de ninguna requisición"},
     {}},
    // What the statement wrote goes with its rollback, even when its rows are taken.
    {"ALargeObjectOfATakenStatementIsRolledBack",
     "SELECT CNSRQU FROM RQU WHERE CNSRQU = 'R1' AND lo_from_bytea(0, 'x') > 0",
     0,
     {"orden"},
     {"R1=3"},
     true},
    {"ASearchPathTheStatementSetsDiesWithItsConnection",
     "SELECT set_config('search_path', 'pg_catalog', false) AS camino, CNSRQU FROM RQU WHERE "
     "CNSRQU IN ('R1', 'R2') ORDER BY CNSRQU",
     0,
     {"orden", "orden"},
     {"R1=3", "R2=3"},
     true},
};

TEST_P(GenerateCommand, OrdersWhatTheStoredRowsAllowAndTellsEveryRequisitionLeftOpen) {
    const QString objects = isPostgres() ? largeObjects() : QString();
    for (const Outcome& c : kOutcomes) {
        if (c.postgresOnly && !isPostgres()) continue;
        SCOPED_TRACE(c.name);
        exec("UPDATE RQU SET ESTADO = '1' WHERE CNSRQU <> 'R3'");
        exec("UPDATE RQUI SET TRAMITE = ''");
        exec("DELETE FROM OCPI");
        exec("DELETE FROM OCP");
        const HostRun r = generate(QString::fromUtf8(c.statement));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        QStringList out;
        for (const QString& line : r.out) out << (line.startsWith("orden ") ? "orden" : line);
        EXPECT_EQ(out, c.out);
        EXPECT_FALSE(r.out.join(' ').contains("clave-secreta")) << "the keys are never shown";
        if (isPostgres()) EXPECT_EQ(largeObjects(), objects);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), c.out.count("orden"));
        for (const QString& s : c.states) {
            const QStringList kv = s.split('=');
            EXPECT_EQ(state(kv[0].toUtf8().constData()), kv[1]) << s.toStdString();
        }
    }
}

TEST_P(GenerateCommand, ALongCompanyAndSiteKeepTheDateClockAndCountOfTheConsecutive) {
    const QString company = "ABCDEFGHIJKLMNOPQRST";
    for (const char* cns : {"L1", "L2", "L3"}) requisition(cns, company, "01", "1", 1);
    const HostRun r =
        generate("SELECT CNSRQU FROM RQU WHERE CNSRQU LIKE 'L%' ORDER BY CNSRQU",
                 {"--company", company, "--site", "SEDE0123456789", "--warehouse", "01"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.join('\n').toStdString();
    const QDate today = QDate::currentDate();
    const QRegularExpression shape("^[A-Z]+#[A-Z0-9]+#01##" + today.toString("yyyy#MM#dd") +
                                   "#[0-9]+(#[0-9]+)?$");
    QSqlQuery q(norva::Database::connection());
    ASSERT_TRUE(q.exec("SELECT CNSOCP FROM OCP"));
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
    exec(
        "CREATE TRIGGER end_connection BEFORE INSERT ON OCP FOR EACH ROW EXECUTE FUNCTION "
        "end_connection()");
    const QString statement =
        "SELECT CNSRQU FROM RQU WHERE CNSRQU IN ('R1', 'R2', 'RW') ORDER BY CNSRQU";
    {
        // R1 shares R2's group: lost with it, so neither told nor kept.
        const HostRun r = generate(statement);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
        EXPECT_TRUE(r.err.startsWith("[stop] Falla de la base de datos: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("3 requisiciones quedaron sin procesar")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(state("R1"), "1");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), 0);
    }
    {
        // One order a group: R1 is committed, and told, before R2 fails.
        QSettings ini(home_.filePath("config/norva/Norva.INI"), QSettings::IniFormat);
        ini.setValue("Generacion/OrdenesPorGrupo", 1);
        ini.sync();
    }
    const HostRun r = generate(statement);
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.out.size(), 1) << r.out.join('\n').toStdString();
    EXPECT_TRUE(r.out[0].startsWith("orden ")) << "R1 was ordered before the failure";
    EXPECT_TRUE(r.err.startsWith("[stop] Falla de la base de datos: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("2 requisiciones quedaron sin procesar")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_EQ(state("R1"), "3");
    EXPECT_EQ(state("R2"), "1");
    EXPECT_EQ(state("RW"), "1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), 1);
}

NORVA_ON_ENGINES(GenerateCommand);

TEST(GenerateCommandReadme, GivesTheStatementsRoleTheReadRightsTheTestsGiveIt) {
    QFile readme(QStringLiteral(NORVA_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    for (const QString& grant : suite::callerReadGrants("public", "norva_lector"))
        EXPECT_TRUE(lines.contains(grant + ';')) << grant.toStdString();
    for (const QString& hidden : suite::usersAndRightsTables())
        EXPECT_FALSE(suite::callerReadableTables().contains(hidden)) << hidden.toStdString();
}

}  // namespace
