// The host program's batch command and the ways its start can fail, each with its one line for
// the user and its exit code.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "support/db_fixture.h"

namespace {

struct Result {
    int exitCode = -1;
    QString out, err;
};

/// Runs the host with the arguments and its own data and configuration folders under `home`;
/// `display` says whether it gets Qt's offscreen platform (else no display at all); `input` is
/// written to its standard input, which is then closed.
Result runHost(const QTemporaryDir& home, const QStringList& arguments, bool display = false,
               const QByteArray& input = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(NORVA_HOST_PATH), arguments);
    process.write(input);
    process.closeWriteChannel();
    Result r;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

class HostProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }

    Result run(const QStringList& arguments, bool display = false) {
        return runHost(home_, arguments, display);
    }

    QString path(const char* name) { return home_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir home_;
};

TEST_F(HostProgram, CreatesTheSchemaOnceAndThenRefusesToCreateItAgain) {
    const QString db = path("norva.sqlite");
    Result first = run({"--db", db, "init-db", "--demo"});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out.trimmed().toStdString(),
              ("Base de datos creada con los datos de demostración: " + db).toStdString());
    EXPECT_TRUE(QFile::exists(db));

    Result second = run({"--db", db, "init-db"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err.trimmed().toStdString(),
              ("La base de datos ya tiene el esquema de NORVA: " + db).toStdString());
}

TEST_F(HostProgram, CreatesTheDefaultDatabaseInTheUsersDataFolder) {
    Result r = run({"init-db"});
    const QString db = path("data") + QStringLiteral("/norva/norva.sqlite");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed().toStdString(), ("Base de datos creada: " + db).toStdString());
    EXPECT_TRUE(QFile::exists(db));
}

struct Failure {
    const char* name;
    QStringList arguments;  ///< "@" stands for the test's folder
    bool display;
    int exitCode;
    QString message;  ///< the start of stderr's one line, "@" for the test's folder
};

class HostStart : public HostProgram, public ::testing::WithParamInterface<Failure> {};

TEST_P(HostStart, FailsWithOneLineForTheUser) {
    const Failure& f = GetParam();
    QStringList arguments;
    for (const QString& a : f.arguments)
        arguments << QString(a).replace(QLatin1Char('@'), home_.path());
    const QString message = QString(f.message).replace(QLatin1Char('@'), home_.path());
    Result r = run(arguments, f.display);
    EXPECT_EQ(r.exitCode, f.exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(message)) << r.err.toStdString();
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostStart,
    ::testing::Values(
        Failure{"NoDisplay",
                {"--db", "@/x.sqlite"},
                false,
                2,
                "norva: no hay pantalla disponible; ejecute con una pantalla virtual: "
                "xvfb-run scripts/run.sh"},
        Failure{"MissingFile",
                {"--db", "@/missing.sqlite"},
                true,
                1,
                "La base de datos no tiene el esquema de NORVA; créela con: norva --db "
                "@/missing.sqlite init-db --demo"},
        Failure{"UnreachableServer",
                {"--pg", "host=@ port=1 dbname=norva connect_timeout=2"},
                true,
                1,
                "No se pudo abrir la base de datos: "},
        Failure{"InitInAMissingFolder",
                {"--db", "@/no/such/folder/x.sqlite", "init-db"},
                false,
                1,
                "No se pudo abrir la base de datos: "},
        Failure{
            "UnknownCommand", {"borrar-todo"}, false, 1, "norva: orden desconocida: borrar-todo"},
        Failure{"BothDatabases",
                {"--db", "@/x.sqlite", "--pg", "service=norva", "init-db"},
                false,
                1,
                "norva: indique --db o --pg, no ambos"},
        Failure{"DemoWithoutInit", {"--demo"}, false, 1, "norva: --demo solo vale con init-db"},
        Failure{"AddUserWithoutGroup",
                {"--db", "@/x.sqlite", "add-user", "ANA"},
                false,
                1,
                "norva: uso: norva add-user USUARIO --group GRUPO"},
        Failure{"AddUserWithoutUser",
                {"--db", "@/x.sqlite", "add-user", "--group", "ADM"},
                false,
                1,
                "norva: uso: norva add-user USUARIO --group GRUPO"},
        Failure{"GroupWithoutAddUser",
                {"--db", "@/x.sqlite", "init-db", "--group", "ADM"},
                false,
                1,
                "norva: --group solo vale con add-user"},
        Failure{"AddUserWithoutDatabase",
                {"--db", "@/missing.sqlite", "add-user", "ANA", "--group", "ADM"},
                false,
                1,
                "La base de datos no tiene el esquema de NORVA; créela con: norva --db "
                "@/missing.sqlite init-db --demo"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(HostProgram, RefusesADatabaseWithoutTheSchema) {
    const QString db = path("empty.sqlite");
    {
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Result r = run({"--db", db}, true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed().toStdString(),
              ("La base de datos no tiene el esquema de NORVA; créela con: norva --db " + db +
               " init-db --demo")
                  .toStdString());
}

TEST_F(HostProgram, TheDemoDatabaseHasTheDemoUsersWithHashedPasswords) {
    const QString db = path("demo.sqlite");
    Result r = run({"--db", db, "init-db", "--demo"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList users;
    {
        QSqlDatabase check = QSqlDatabase::addDatabase("QSQLITE", "demo-check");
        check.setDatabaseName(db);
        ASSERT_TRUE(check.open());
        QSqlQuery q(check);
        ASSERT_TRUE(q.exec("SELECT USUARIO, GRUPO, CLAVE FROM SUSR ORDER BY USUARIO"));
        while (q.next()) {
            users << q.value(0).toString() + "/" + q.value(1).toString();
            EXPECT_TRUE(q.value(2).toString().startsWith("$argon2id$"));
        }
    }
    QSqlDatabase::removeDatabase("demo-check");
    EXPECT_EQ(users, (QStringList{"ADMIN/ADM", "CONSULTA/CONS"}));
}

/// add-user on each engine, against a database the fixture made.
class HostAddUser : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(home_.isValid());
    }

    /// add-user with the password lines on standard input.
    Result addUser(const char* user, const char* group, const QByteArray& input) {
        QStringList arguments = isPostgres() ? QStringList{"--pg", config_.conninfo}
                                             : QStringList{"--db", config_.path};
        arguments << "add-user" << user << "--group" << group;
        return runHost(home_, arguments, false, input);
    }

    QStringList column(const QString& sql) {
        QStringList values;
        QSqlQuery q(norva::Database::connection());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) values << q.value(0).toString();
        return values;
    }

    QTemporaryDir home_;
};

TEST_P(HostAddUser, AddsUsersWithHashedPasswordsReadTwiceFromStandardInput) {
    const QByteArray secret = "Zq7-secreto-único";
    Result first = addUser("ANA", "ADM", secret + "\n" + secret + "\n");
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out.toStdString(), "Usuario creado: ANA\n");
    EXPECT_FALSE(first.out.contains(QString::fromUtf8(secret)));
    EXPECT_FALSE(first.err.contains(QString::fromUtf8(secret)));

    const QStringList hashes = column("SELECT CLAVE FROM SUSR WHERE USUARIO = 'ANA'");
    ASSERT_EQ(hashes.size(), 1);
    EXPECT_TRUE(hashes[0].startsWith("$argon2id$")) << hashes[0].toStdString();
    EXPECT_FALSE(hashes[0].contains(QString::fromUtf8(secret)));
    // The first user may do everything in the application; the next ones get no rights.
    EXPECT_EQ(column("SELECT APLICACION || '/' || PROCESO || '/' || A_ADI || A_MOD || A_BOR || "
                     "A_VERONLY || SINACCESO FROM SDER WHERE USUARIO = 'ANA'"),
              (QStringList{"NORVA/*/11100"}));

    const struct {
        const char* user;
        QByteArray input;
        int exitCode;
        const char* err;
    } cases[] = {
        {"LUIS", "uno\ndos\n", 1, "norva: las contraseñas no coinciden\n"},
        {"LUIS", "", 1, "norva: no se leyó la contraseña\n"},
        {"LUIS", "\n\n", 1, "norva: la contraseña no puede quedar vacía\n"},
        {"ANA", "otra\notra\n", 1, "norva: el usuario ya existe: ANA\n"},
        {"LUIS", "dos\r\ndos\r\n", 0, ""},
    };
    for (const auto& c : cases) {
        Result r = addUser(c.user, "CONS", c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.user << " " << c.input.toStdString();
        EXPECT_EQ(r.err.toStdString(), c.err);
    }
    EXPECT_EQ(column("SELECT USUARIO || '/' || GRUPO FROM SUSR ORDER BY USUARIO"),
              (QStringList{"ANA/ADM", "LUIS/CONS"}));
    EXPECT_EQ(column("SELECT USUARIO FROM SDER"), (QStringList{"ANA"}));
    EXPECT_EQ(column("SELECT CLAVE FROM SUSR WHERE USUARIO = 'ANA'"), hashes);
    if (!isPostgres()) {
        // Nowhere in the file or its log either (read with the connection closed: closing a
        // file of the database would drop the connection's locks).
        norva::Database::closeThread();
        for (const char* suffix : {"", "-wal"}) {
            QFile file(config_.path + suffix);
            if (!file.open(QIODevice::ReadOnly)) continue;
            EXPECT_FALSE(file.readAll().contains(secret)) << suffix;
        }
    }
}

NORVA_ON_ENGINES(HostAddUser);

}  // namespace
