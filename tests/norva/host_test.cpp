// The host program's batch command and the ways its start can fail, each with its one line for
// the user and its exit code.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "host_command_support.h"
#include "platform/core/database.h"
#include "suite/schema.h"
#include "support/db_fixture.h"
#include "support/old_schema.h"

namespace {

// Runs the host program as a child process and checks its exit code, its two output streams and
// what it left in the database or on disk. The child gets data and configuration folders under the
// test's temporary folder, and settings it should see are written to Norva.INI there before it
// starts. HostWaits starts its process by itself, because it has to act on the server while the
// host is still waiting. Where test and host use the same database, the order of closing this
// thread's connection, running the host and configuring again matters.
constexpr uid_t kNobody = 65534;

struct Result {
    // Stays -1 when the host is killed for running past two minutes and is set to -1 after a
    // crash, so it matches none of the exit codes the tests expect.
    int exitCode = -1;
    QString out, err;
};

/// Runs the host in `process` with the arguments, its data and configuration folders under
/// `home` and its runtime folder `runtime`; `display` says whether it gets Qt's offscreen
/// platform (else no display at all); `input` is written to its standard input, which is then
/// closed.
Result runHostProcess(QProcess& process, const QString& home, const QString& runtime,
                      const QStringList& arguments, bool display, const QByteArray& input) {
    // The child starts from this process's environment, so PATH and the like still reach it, and
    // the entries below replace or remove what would tie it to the user's own folders and screen.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Both display variables go in either case. With QT_QPA_PLATFORM removed as well, a run on a
    // desktop meets the same lack of a screen as a run on a server without one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(NORVA_HOST_PATH), arguments);
    // QProcess buffers these bytes and sends them while the process runs. Closing the channel puts
    // an end of file after them, so a host that reads a password gets an end of input instead of
    // waiting for more; with empty input it gets that end at once.
    process.write(input);
    process.closeWriteChannel();
    Result r;
    // kill sends the signal and returns. The second wait lets the process end before the QProcess
    // object goes away, and the result goes back with its -1 and empty texts.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    // After a crash QProcess gives no meaningful exit code, so the exit status is looked at first.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

/// Runs the host with its data, configuration and runtime folders under `home` (see
/// runHostProcess).
Result runHost(const QTemporaryDir& home, const QStringList& arguments, bool display = false,
               const QByteArray& input = {}) {
    QProcess process;
    // The home folder doubles as the runtime folder here; the runs without special rights use a
    // folder of their own for it.
    return runHostProcess(process, home.path(), home.path(), arguments, display, input);
}

// For tests that need no prepared database: a fresh temporary folder per test, with the database
// files named inside it. HostStart and HostPgDump build on it with parameters.
class HostProgram : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies may use the folder
    // without checking it again.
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

    // Same file, this time without --demo: the schema made by the first run is what must stop it,
    // with exit code 1 and the message on standard error.
    Result second = run({"--db", db, "init-db"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err.trimmed().toStdString(),
              ("La base de datos ya tiene el esquema de NORVA: " + db).toStdString());
}

TEST_F(HostProgram, CreatesTheDefaultDatabaseInTheUsersDataFolder) {
    Result r = run({"init-db"});
    // With neither --db nor --pg the place follows from XDG_DATA_HOME, which the runner sets to
    // the data folder under home. Nothing has made that folder before, so the host has to create
    // it along with the file.
    const QString db = path("data") + QStringLiteral("/norva/norva.sqlite");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed().toStdString(), ("Base de datos creada: " + db).toStdString());
    EXPECT_TRUE(QFile::exists(db));
}

// One way for the start to fail. The folder is written as a sign and filled in while the test
// runs, because the parameter values are made before any fixture, and so any temporary folder,
// exists.
struct Failure {
    const char* name;
    QStringList arguments;  ///< "@" stands for the test's folder
    bool display;
    int exitCode;
    QString message;  ///< the start of stderr's one line, "@" for the test's folder
};

// The parameter comes in through WithParamInterface, since HostProgram already derives from
// ::testing::Test and TestWithParam would bring in that base a second time.
class HostStart : public HostProgram, public ::testing::WithParamInterface<Failure> {};

TEST_P(HostStart, FailsWithOneLineForTheUser) {
    const Failure& f = GetParam();
    QStringList arguments;
    // QString::replace changes the string it is called on and the parameter is const, so a copy is
    // taken first.
    for (const QString& a : f.arguments)
        arguments << QString(a).replace(QLatin1Char('@'), home_.path());
    const QString message = QString(f.message).replace(QLatin1Char('@'), home_.path());
    Result r = run(arguments, f.display);
    EXPECT_EQ(r.exitCode, f.exitCode) << r.err.toStdString();
    // The start of the text is compared and the newlines are counted. This lets a message end in
    // words that vary, such as the reason a server cannot be reached, and still refuses a second
    // line of output.
    EXPECT_TRUE(r.err.startsWith(message)) << r.err.toStdString();
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
}

// In NoDisplay the database file does not exist either, yet the message is about the screen, so
// the screen has to be checked before the file. UnreachableServer gives the test's folder as host:
// libpq takes a path there as the folder of a Unix socket, and no server listens in it. The rows
// that misuse options expect a message about the options, although the files and services they
// name were not set up, so the options have to be judged before the database is opened.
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
                "No existe la base de datos @/missing.sqlite; créela con: norva --db "
                "@/missing.sqlite init-db --demo"},
        Failure{"UnreachableServer",
                {"--pg", "host=@ port=1 dbname=norva connect_timeout=2"},
                true,
                1,
                "No se pudo abrir la base de datos: "},
        Failure{
            "UnknownCommand", {"borrar-todo"}, false, 1, "norva: orden desconocida: borrar-todo"},
        Failure{"BothDatabases",
                {"--db", "@/x.sqlite", "--pg", "service=norva", "init-db"},
                false,
                1,
                "norva: indique --db o --pg, no ambos"},
        Failure{"ReadReplicaWithoutPostgres",
                {"--db", "@/x.sqlite", "--pg-read", "service=norva_lectura", "init-db"},
                false,
                1,
                "norva: --pg-read solo vale con --pg"},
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
        Failure{"BackupWithoutOut",
                {"--db", "@/x.sqlite", "backup"},
                false,
                1,
                "norva: uso: norva backup --out ARCHIVO"},
        Failure{"OutWithUpgrade",
                {"--db", "@/x.sqlite", "upgrade-db", "--out", "@/y.sqlite"},
                false,
                1,
                "norva: --out solo vale con print o backup"},
        Failure{"NoBackupOnSQLite",
                {"--db", "@/x.sqlite", "upgrade-db", "--sin-respaldo"},
                false,
                1,
                "norva: --sin-respaldo solo vale con upgrade-db en PostgreSQL (--pg); en SQLite "
                "upgrade-db siempre copia antes la base de datos"},
        Failure{"NoBackupWithoutUpgrade",
                {"--pg", "service=norva", "backup", "--out", "@/y.dump", "--sin-respaldo"},
                false,
                1,
                "norva: --sin-respaldo solo vale con upgrade-db en PostgreSQL (--pg)"},
        Failure{"UpgradeWithoutDatabase",
                {"--db", "@/missing.sqlite", "upgrade-db"},
                false,
                1,
                "No existe la base de datos @/missing.sqlite; créela con: norva --db "
                "@/missing.sqlite init-db --demo"},
        Failure{"AddUserWithoutDatabase",
                {"--db", "@/missing.sqlite", "add-user", "ANA", "--group", "ADM"},
                false,
                1,
                "No existe la base de datos @/missing.sqlite; créela con: norva --db "
                "@/missing.sqlite init-db --demo"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(HostProgram, RefusesADatabaseWithoutTheSchema) {
    const QString db = path("foreign.sqlite");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "foreign");
        other.setDatabaseName(db);
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec("CREATE TABLE CLIENTES (ID INTEGER)"));
        other.close();
    }
    // removeDatabase needs the connection's objects to be gone, otherwise Qt warns that it is
    // still in use. The inner block above destroys them first.
    QSqlDatabase::removeDatabase("foreign");
    // Given the offscreen platform, because without a display the start would end with exit code 2
    // and the message about the screen before it came to the schema.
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
            // The prefix names the Argon2id scheme in the stored text, so a password kept as plain
            // text or under another scheme fails here.
            EXPECT_TRUE(q.value(2).toString().startsWith("$argon2id$"));
        }
    }
    QSqlDatabase::removeDatabase("demo-check");
    EXPECT_EQ(users, (QStringList{"ADMIN/ADM", "CONSULTA/CONS"}));
}

TEST_F(HostProgram, TheDemoPasswordsAreSettingsWithThePublicOnesAsDefault) {
    // The file has to be in place before init-db runs, since the demo users get their passwords
    // while the database is made. The key is Clave followed by the user's name, in section Demo.
    QDir().mkpath(path("config/norva"));
    QFile ini(path("config/norva/Norva.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Demo]\nClaveADMIN=otra clave\n");
    ini.close();
    const QString db = path("demo.sqlite");
    Result r = run({"--db", db, "init-db", "--demo"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::map<QString, QByteArray> hashes;
    {
        QSqlDatabase check = QSqlDatabase::addDatabase("QSQLITE", "demo-passwords");
        check.setDatabaseName(db);
        ASSERT_TRUE(check.open());
        QSqlQuery q(check);
        ASSERT_TRUE(q.exec("SELECT USUARIO, CLAVE FROM SUSR"));
        while (q.next()) hashes[q.value(0).toString()] = q.value(1).toString().toUtf8();
    }
    QSqlDatabase::removeDatabase("demo-passwords");
    ASSERT_EQ(hashes.size(), 2u);
    // sodium_init gives 0 the first time, 1 when the library was already set up and -1 on failure,
    // so both good answers pass. It has to come before the other calls to the library.
    ASSERT_GE(sodium_init(), 0);
    // The hash carries a random salt, so its text differs from one run to the next and cannot be
    // compared with a fixed value. The library computes it again from the salt and parameters
    // inside the stored text and returns 0 on a match.
    const auto verifies = [&](const QString& user, const char* password) {
        return crypto_pwhash_str_verify(hashes[user].constData(), password,
                                        std::strlen(password)) == 0;
    };
    EXPECT_TRUE(verifies("ADMIN", "otra clave"));
    // Shows that the setting replaced the default password and did not merely add a second one
    // that works.
    EXPECT_FALSE(verifies("ADMIN", "admin"));
    EXPECT_TRUE(verifies("CONSULTA", "consulta")) << "a key not set keeps the public default";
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
        // The password goes through standard input and stays off the argument list, and no display
        // is given, so the command has to work without a screen.
        return runHost(home_, arguments, false, input);
    }

    // Gives the first column of the result as text. A statement that fails is reported here and
    // yields an empty list, so the comparison in the caller goes on with no values.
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
    // The ú takes two bytes in UTF-8. The searches in the output compare decoded text, while the
    // search in the database file further down compares these raw bytes.
    const QByteArray secret = "Zq7-secreto-único";
    Result first = addUser("ANA", "ADM", secret + "\n" + secret + "\n");
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out.toStdString(), "Usuario creado: ANA\n");
    EXPECT_FALSE(first.out.contains(QString::fromUtf8(secret)));
    EXPECT_FALSE(first.err.contains(QString::fromUtf8(secret)));

    // Kept for the end of the test, where the same query must give the same hash after another
    // add-user for ANA was refused.
    const QStringList hashes = column("SELECT CLAVE FROM SUSR WHERE USUARIO = 'ANA'");
    ASSERT_EQ(hashes.size(), 1);
    EXPECT_TRUE(hashes[0].startsWith("$argon2id$")) << hashes[0].toStdString();
    EXPECT_FALSE(hashes[0].contains(QString::fromUtf8(secret)));
    // The first user may do everything in the application; the next ones get no rights.
    EXPECT_EQ(column("SELECT APLICACION || '/' || PROCESO || '/' || A_ADI || A_MOD || A_BOR || "
                     "A_VERONLY || SINACCESO FROM SDER WHERE USUARIO = 'ANA'"),
              (QStringList{"NORVA/*/11100"}));

    // The rows run in this order on one database. LUIS is refused three times and accepted in the
    // last row, which would fail with the message for an existing user if a refusal had left him
    // behind. Empty input and two empty lines are different cases: in the first no line was read,
    // in the second the password read was empty. The last row ends its lines with a carriage
    // return and a newline and must still succeed.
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
        // The group is CONS for ANA as well, so a refused call that changed her row would show in
        // the comparison of groups below.
        Result r = addUser(c.user, "CONS", c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.user << " " << c.input.toStdString();
        EXPECT_EQ(r.err.toStdString(), c.err);
    }
    EXPECT_EQ(column("SELECT USUARIO || '/' || GRUPO FROM SUSR ORDER BY USUARIO"),
              (QStringList{"ANA/ADM", "LUIS/CONS"}));
    // LUIS was added after ANA and must have no row here, so a single name is expected.
    EXPECT_EQ(column("SELECT USUARIO FROM SDER"), (QStringList{"ANA"}));
    // The salt makes a new hash of any password differ, so equal text means the refused call for
    // ANA did not write her password again.
    EXPECT_EQ(column("SELECT CLAVE FROM SUSR WHERE USUARIO = 'ANA'"), hashes);
    if (!isPostgres()) {
        // Nowhere in the file or its log either (read with the connection closed: closing a
        // file of the database would drop the connection's locks).
        norva::Database::closeThread();
        for (const char* suffix : {"", "-wal"}) {
            QFile file(config_.path + suffix);
            // The log need not exist once the last connection is closed, so a file that cannot be
            // opened is passed over.
            if (!file.open(QIODevice::ReadOnly)) continue;
            EXPECT_FALSE(file.readAll().contains(secret)) << suffix;
        }
    }
}

TEST_P(HostAddUser, RefusesControlCharactersAnEmptyGroupAndOverlongPasswords) {
    // The limit counts bytes and is tried from both sides: 1024 of them are accepted and 1025 are
    // refused.
    const QByteArray longest(1024, 'x');
    const QByteArray tooLong = longest + "y";
    // The names and groups are QString because some hold characters beyond plain ASCII. ESC [2J
    // clears a terminal's screen and U+202E turns the reading direction, so SIUL after it would
    // show as LUIS: printed as given, such a name would not look like what is stored. A group of
    // blanks is refused like an empty one.
    const struct {
        const char* name;
        QString user;
        QString group;
        QByteArray password;
        int exitCode;
        QString err;
    } cases[] = {
        {"Tab", "LU\tIS", "CONS", "pw", 1,
         "norva: el nombre del usuario no puede llevar caracteres de control\n"},
        {"Escape", "LUIS\x1b[2J", "CONS", "pw", 1,
         "norva: el nombre del usuario no puede llevar caracteres de control\n"},
        {"RightToLeftMark", QString::fromUtf8("\u202eSIUL"), "CONS", "pw", 1,
         "norva: el nombre del usuario no puede llevar caracteres de control\n"},
        {"ControlInGroup", "LUIS", "CO\aNS", "pw", 1,
         "norva: el grupo del usuario no puede llevar caracteres de control\n"},
        {"EmptyGroup", "LUIS", "", "pw", 1, "norva: falta el grupo del usuario\n"},
        {"BlankGroup", "LUIS", "   ", "pw", 1, "norva: falta el grupo del usuario\n"},
        {"PasswordPastTheLimit", "LUIS", "CONS", tooLong, 1,
         "norva: la contraseña es demasiado larga: caben 1024 bytes\n"},
        {"PasswordAtTheLimit", "LUIS", "CONS", longest, 0, ""},
    };
    for (const auto& c : cases) {
        // Puts the case's name into the failures reported inside this turn, as the checks
        // themselves do not tell one row from another.
        SCOPED_TRACE(c.name);
        QStringList arguments = isPostgres() ? QStringList{"--pg", config_.conninfo}
                                             : QStringList{"--db", config_.path};
        arguments << "add-user" << c.user << "--group" << c.group;
        const Result r = runHost(home_, arguments, false, c.password + "\n" + c.password + "\n");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.err.toStdString(), c.err.toStdString());
    }
    // The seven refused rows come first and the accepted one last, so a single LUIS/CONS also
    // shows that no refusal stored a user.
    EXPECT_EQ(column("SELECT USUARIO || '/' || GRUPO FROM SUSR"), (QStringList{"LUIS/CONS"}));
}

NORVA_ON_ENGINES(HostAddUser);

// ---- The database's waits and failures, as the host tells them

/// A requisition to order while another session holds what the order needs, with short waits
/// in "Norva.INI".
class HostWaits : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that method alone, so this one
        // has to look before it touches the database.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(home_.isValid());
        exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 0, 99999)");
        exec("INSERT INTO EPR (COMPANIA, NOMBRE) VALUES ('01', 'C')");
        exec("INSERT INTO BDG (COMPANIA, BODEGA) VALUES ('01', '01')");
        // settings() writes this connection string into the configuration unless it is empty.
        reader_ = grantCallerReader();
        exec(
            "INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, CARGOD, ESTADO) VALUES "
            "('R1', '01', '01', 'R-1', '1', '1')");
        exec(
            "INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA) VALUES "
            "('R1', '0001', 'A', 10)");
        // With this thread's connection gone, the session opened by holdTheRequisition is the one
        // the host waits for.
        norva::Database::closeThread();
    }

    void TearDown() override {
        // An assertion that fails in mid-case leaves processes stopped and the holding session
        // open. The server goes on first, because closing the session and the base class's own
        // work afterwards may need a server that answers.
        for (pid_t pid : stopped_) kill(pid, SIGCONT);
        if (other_.isValid()) {
            other_.close();
            // The member has to let go of the connection before its name can be removed, and
            // assigning an empty object does that.
            other_ = QSqlDatabase();
            QSqlDatabase::removeDatabase("host-waits-other");
        }
        DbTest::TearDown();
    }

    // Writes the configuration anew for each case. The text follows the heading BaseDatos
    // directly, so a case reaches another section by putting that heading inside its text, as the
    // last one does with Generacion.
    void settings(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(home_.filePath("config/norva")));
        QFile ini(home_.filePath("config/norva/Norva.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[BaseDatos]\n" + text);
        ini.close();
        if (!reader_.isEmpty()) {
            // The caller's statement on its own role, named like the host's session.
            QSettings written(ini.fileName(), QSettings::IniFormat);
            // QSettings adds this key to the file just written and keeps what is there, which is
            // why that file is closed first. The application name is the one waitingBackend looks
            // for, so the statement's session can be found like the host's main one.
            written.setValue("Generacion/ConexionInstruccion",
                             reader_ + " application_name=norva-espera");
            // Writes the change now and not at some later moment, so the host finds it when it
            // starts.
            written.sync();
        }
    }

    /// Another session that holds the requisition (PostgreSQL: its row; SQLite: the database).
    void holdTheRequisition() {
        // The connection's name is fixed, so a case has to remove it before the next one can hold
        // the requisition again.
        other_ = QSqlDatabase::addDatabase(isPostgres() ? "QPSQL" : "QSQLITE", "host-waits-other");
        if (isPostgres())
            other_.setConnectOptions(config_.conninfo);
        else
            other_.setDatabaseName(config_.path);
        ASSERT_TRUE(other_.open());
        QSqlQuery q(other_);
        // A plain BEGIN in SQLite takes no lock until the first read or write; BEGIN IMMEDIATE
        // takes the write lock at once. In PostgreSQL the row is locked by the SELECT below. In
        // both the transaction stays open, and with it the lock, until the ROLLBACK at the end of
        // the case.
        ASSERT_TRUE(q.exec(isPostgres() ? "BEGIN" : "BEGIN IMMEDIATE"));
        if (isPostgres()) {
            ASSERT_TRUE(q.exec("SELECT * FROM RQU WHERE CNSRQU = 'R1' FOR UPDATE"));
        }
    }

    /// The server process of the host's connection, once it waits (for the requisition's row:
    /// "Lock"; in the caller's statement: "PgSleep").
    pid_t waitingBackend(const char* waitsFor) {
        // Looks up to 200 times with 50 ms between, so it gives up after about ten seconds. The -1
        // it returns then fails the caller's check for a positive process number.
        for (int i = 0; i < 200; ++i) {
            QSqlQuery q(other_);
            // Inside its transaction the session would read one snapshot of the activity.
            q.exec("SELECT pg_stat_clear_snapshot()");
            // The caller's statement runs as a role of its own, whose waits this session may
            // not see: its session is told by its role.
            const bool ofTheStatement = qstrcmp(waitsFor, "PgSleep") == 0;
            // The first two marks get the same word: it may be the type of a wait, as with Lock,
            // or its event, as with PgSleep. The third is true for the caller's statement alone;
            // for a lock it is false and switches the test by role off.
            q.prepare(
                "SELECT pid FROM pg_stat_activity WHERE application_name = 'norva-espera' "
                "AND (wait_event_type = ? OR wait_event = ? OR (? AND usename <> current_user))");
            q.addBindValue(QString::fromLatin1(waitsFor));
            q.addBindValue(QString::fromLatin1(waitsFor));
            q.addBindValue(ofTheStatement);
            if (q.exec() && q.next()) return q.value(0).toInt();
            QThread::msleep(50);
        }
        return -1;
    }

    /// Stops a server process (SIGSTOP) until the case lets it go; should this process end
    /// first, the server goes on anyway (the other tests share it).
    void freeze(pid_t pid) {
        // Started before the process is stopped, so the release is already on its way if this
        // program ends between the two steps. Thirty seconds leave ample room for the limits of 2
        // s that the frozen cases set.
        ASSERT_TRUE(QProcess::startDetached(
            "sh", {"-c", QStringLiteral("sleep 30; kill -CONT %1 2>/dev/null").arg(pid)}));
        // The system lets a user signal processes of the same user, or any as root. Where the
        // tests may not signal the server, this check fails instead of leaving a case that froze
        // nothing.
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        // Both the end of the case and TearDown go through this list, so a process must be on it
        // once it has been stopped.
        stopped_.push_back(pid);
    }

    QTemporaryDir home_;
    // Valid while a case holds the requisition; TearDown tells by that whether there is still a
    // session to close.
    QSqlDatabase other_;
    std::vector<pid_t> stopped_;
    QString reader_;  ///< the caller's statement's connection string (PostgreSQL)
};

// What is done to the host while it waits: nothing, its server process is stopped, the postmaster
// is stopped as well, or the server is told to end the connection.
enum class Wait { Held, FrozenBackend, FrozenServer, ConnectionEnded };

// A row gives either a reason, which is placed inside the usual sentence, or the whole message.
// When message is set, reason is not read and may be null.
struct WaitCase {
    const char* name;
    Wait wait;
    const char* settings;  ///< "Norva.INI", section BaseDatos first
    const char* reason;    ///< what the one message says of the database
    /// The caller's statement, when the case freezes the server while it runs (and then the
    /// message in full).
    const char* statement = nullptr;
    const char* message = nullptr;
};

TEST_P(HostWaits, AWaitPastItsLimitEndsTheRunWithOneMessage) {
    // The numbers decide which limit ends the wait. Held sets the lock limit to 1 s and nothing
    // else happens; the frozen cases raise it to 60 s, so the answer limit of 2 s comes first. In
    // the last row the statement sleeps for 30 s against a maximum of 2 s. The runs therefore end
    // well within the minute the case allows.
    const WaitCase cases[] = {
        {"Held", Wait::Held, "TiempoBloqueo=1\n",
         "La base de datos está bloqueada por otro proceso"},
        // The server stops answering while the host waits (SIGSTOP: the kernel still answers
        // its socket, keep-alives included); with the postmaster too, nothing answers the
        // cancel either.
        {"FrozenBackend", Wait::FrozenBackend, "TiempoBloqueo=60\nTiempoRespuesta=2\n",
         "La base de datos no respondió en 2 s"},
        {"FrozenServer", Wait::FrozenServer, "TiempoBloqueo=60\nTiempoRespuesta=2\n",
         "La base de datos no respondió en 2 s"},
        // The server ends the connection, as it does to every session when it stops.
        {"ConnectionEnded", Wait::ConnectionEnded, "TiempoBloqueo=60\n",
         "El servidor de la base de datos terminó la conexión"},
        // Frozen while the caller's statement runs, on its own connection: the server's own
        // statement timeout cannot end it either.
        {"FrozenDuringTheCallersStatement", Wait::FrozenServer,
         "TiempoBloqueo=60\n[Generacion]\nTiempoMaximo=2\n", nullptr,
         "SELECT CNSRQU FROM RQU, pg_sleep(30)",
         "[stop] No se generaron órdenes: la instrucción de requisiciones pasó del tiempo "
         "máximo de 2 s.\n"},
    };
    for (const WaitCase& c : cases) {
        // SQLite has no server process that could be stopped or could end a connection, so the
        // held lock is the one case it takes part in.
        if (!isPostgres() && c.wait != Wait::Held) continue;
        SCOPED_TRACE(c.name);
        settings(c.settings);
        // The lock has to be taken before the host starts, otherwise the host could order the
        // requisition without waiting at all.
        holdTheRequisition();
        QStringList database =
            isPostgres() ? QStringList{"--pg", config_.conninfo + " application_name=norva-espera"}
                         : QStringList{"--db", config_.path};
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home_.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        host.setProcessEnvironment(env);
        host.start(NORVA_HOST_PATH,
                   database + QStringList{"--company", "01", "--warehouse", "01", "--site", "01",
                                          "--user", "T", "generate",
                                          c.statement ? c.statement
                                                      : "SELECT CNSRQU FROM RQU WHERE CNSRQU = "
                                                        "'R1'"});
        ASSERT_TRUE(host.waitForStarted());
        // A stop or an ended connection proves something only once the host is in the wait the
        // case is about, so the other cases first look for it in the server's list of activity.
        if (c.wait != Wait::Held) {
            const pid_t backend = waitingBackend(c.statement ? "PgSleep" : "Lock");
            ASSERT_GT(backend, 0) << "the host never waited for the row";
            if (c.wait == Wait::ConnectionEnded) {
                ASSERT_TRUE(QSqlQuery(other_).exec(
                    QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)));
            } else {
                freeze(backend);
                if (c.wait == Wait::FrozenServer) {
                    // The parent of a PostgreSQL server process is the postmaster. The status file
                    // has a line such as PPid: 1234; the five characters of the label are skipped,
                    // the rest of that line is trimmed and turned into a number. Reading it works
                    // although the process is stopped, since the kernel provides the file.
                    QFile status(QStringLiteral("/proc/%1/status").arg(backend));
                    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
                    const QByteArray text = status.readAll();
                    const pid_t postmaster =
                        text.mid(text.indexOf("PPid:") + 5).split('\n').value(0).trimmed().toInt();
                    // Rules out 0, the result of text that is no number, and 1, the system's first
                    // process, before a signal is sent.
                    ASSERT_GT(postmaster, 1);
                    freeze(postmaster);
                }
            }
        }
        // Without limits the host waits for good: the case gives it a minute.
        const bool ended = host.waitForFinished(60000);
        // The processes go on before anything else is checked, because the queries further down
        // need a server that answers and accepts connections.
        for (pid_t pid : stopped_) kill(pid, SIGCONT);
        stopped_.clear();
        if (!ended) host.kill();
        host.waitForFinished();
        // Comes after the server was released and the host has ended, since a fatal assertion
        // leaves the test at once.
        ASSERT_TRUE(ended) << "the host was still waiting";
        // Gives the requisition free. Closing the session and removing its name then lets the next
        // turn open it again under the same name.
        QSqlQuery(other_).exec("ROLLBACK");
        other_.close();
        other_ = QSqlDatabase();
        QSqlDatabase::removeDatabase("host-waits-other");

        const QString err = QString::fromUtf8(host.readAllStandardError());
        // This run has one requisition to process and none is ordered, so the sentence speaks of 1
        // left. The frozen statement never delivered its rows, and its own message gives no count.
        EXPECT_EQ(host.exitCode(), 1);
        EXPECT_EQ(err.toStdString(),
                  c.message ? std::string(c.message)
                            : ("[stop] Falla de la base de datos: " + QString::fromUtf8(c.reason) +
                               ". Las órdenes ya grabadas se conservan; 1 requisiciones "
                               "quedaron sin procesar.\n")
                                  .toStdString());
        EXPECT_EQ(QString::fromUtf8(host.readAllStandardOutput()).toStdString(), "");
        // State 1 and an empty order table show that the run which gave up left no half-made
        // order.
        EXPECT_EQ(scalar("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R1'").toString(), "1");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), 0);
        // The two queries above used this thread's connection, which has to be closed again before
        // the next case starts a host.
        norva::Database::closeThread();
    }
}

NORVA_ON_ENGINES(HostWaits);

/// No password shows in what the host says of a PostgreSQL database, in either form of the
/// connection string.
class HostSecrets : public testsupport::DbTest {
protected:
    // The first case runs init-db and expects it to create the schema, so the fixture must not
    // have made the tables already.
    bool createTables() const override { return false; }
};

TEST_P(HostSecrets, NoMessageShowsThePasswordOfTheConnectionString) {
    if (!isPostgres()) GTEST_SKIP() << "a PostgreSQL connection string";
    QTemporaryDir home;
    norva::PgConnInfo info;
    // The fixture gives the connection as key and value pairs; its parts are read out here to
    // build the same connection as a URI.
    ASSERT_TRUE(info.parse(config_.conninfo, nullptr));
    // The test server trusts its users, so any password goes.
    const QString secret = "Zq7;secreto x";
    QUrl uri;
    uri.setScheme("postgresql");
    uri.setHost(info.value("host"));
    uri.setPort(info.value("port").toInt());
    uri.setUserName(info.value("user"));
    uri.setPassword(secret);
    uri.setPath('/' + info.value("dbname"));
    QUrlQuery query;
    // The pair form takes the fixture's options along as they stand. The URI needs them too, so
    // that both forms lead to the same place and the second case finds what the first one made.
    query.addQueryItem("options", info.value("options"));
    uri.setQuery(query);
    // The password holds a space and a semicolon, which the URI carries percent-encoded and the
    // pair form between single quotes.
    const QString byUri = uri.toString(QUrl::FullyEncoded);
    const QString byPairs = config_.conninfo + " password='" + secret + "'";
    const QString label = info.withoutPassword();

    // The order counts: the first case makes the schema and the second must find it there. In
    // Unreadable the password has no quotes, so the x after its space stands as a key without a
    // value and the string cannot be parsed. An empty out or err means that this stream must stay
    // empty, not that it goes unchecked.
    const struct {
        const char* name;
        QString conninfo;
        QStringList command;
        int exitCode;
        QString out, err;  ///< the start of each
    } cases[] = {
        {"CreatedByUri", byUri, {"init-db"}, 0, "Base de datos creada: " + label, ""},
        {"AgainByPairs",
         byPairs,
         {"init-db"},
         1,
         "",
         "La base de datos ya tiene el esquema de NORVA: " + label},
        {"NoSuchDatabaseByUri",
         QString(byUri).replace('/' + info.value("dbname"), "/no_hay"),
         {"generate", "SELECT CNSRQU FROM RQU"},
         1,
         "",
         "No se pudo abrir la base de datos: el servidor no tiene la base de datos \"no_hay\""},
        {"NoServerByUri",
         "postgresql://ana:" + QUrl::toPercentEncoding(secret) + "@127.0.0.1:1/x",
         {"generate", "SELECT CNSRQU FROM RQU"},
         1,
         "",
         "No se pudo abrir la base de datos: el servidor de la base de datos no acepta "
         "conexiones"},
        {"Unreadable",
         "host=h password=" + secret,
         {"init-db"},
         1,
         "",
         "No se pudo abrir la base de datos: la cadena de conexión de PostgreSQL no se puede "
         "leer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runHost(home, QStringList{"--pg", c.conninfo} + c.command);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(c.out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(c.out))
            << r.out.toStdString();
        EXPECT_TRUE(c.err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(c.err))
            << r.err.toStdString();
        EXPECT_LE(r.err.count('\n'), 1) << r.err.toStdString();
        // The two words are searched for on their own as well, since a message could show the
        // password encoded or cut at the semicolon or the space, and the whole text would then not
        // be found.
        for (const QString& part : {secret, QString("Zq7"), QString("secreto")}) {
            EXPECT_FALSE(r.out.contains(part)) << r.out.toStdString();
            EXPECT_FALSE(r.err.contains(part)) << r.err.toStdString();
        }
    }
}

NORVA_ON_ENGINES(HostSecrets);

// ---- The host on a bad database file: what is wrong is said, and the file stays as it was.

/// The host as a user without special rights: "nobody" when the tests run as root (root may
/// write any file), else the test's own user. `home` holds its data, configuration and runtime
/// folders, which that user owns.
Result runHostUnprivileged(const QString& home, const QStringList& arguments, bool display) {
    QProcess process;
    if (geteuid() == 0) {
        // Runs in the child between the fork and the start of the host, so the test program keeps
        // its own rights. The groups go first and the user last, because after setuid the process
        // could no longer change its groups. _exit leaves without running the exit handlers copied
        // from the parent, and the code 126 differs from the 1 the cases expect.
        process.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(126);
        });
    }
    return runHostProcess(process, home, home + QStringLiteral("/runtime"), arguments, display, {});
}

enum class Content {
    None,
    Empty,
    Text,
    Foreign,
    Norva,
    Pipe,
    Locked,  ///< a NORVA database that another process holds locked
    Damaged  ///< a NORVA database whose first page is overwritten
};
// Window stands for no command word at all, which makes the host open its main window and
// therefore need a platform to draw on.
enum class Command { Window, Generate, AddUser, InitDb };

// One bad file and what the host must say of it. The two modes are set after the file is made, and
// fileMode goes unused when there is no file.
struct BadFile {
    const char* name;
    Content content;       ///< what the database file holds (None: there is no file)
    mode_t fileMode;       ///< permissions of the file
    mode_t folderMode;     ///< permissions of the folder that holds it
    const char* database;  ///< the --db argument: "@f" the file, "@d" its folder
    Command command;
    const char* message;  ///< stderr's one line, "@f" for the file and "@d" for its folder
};

// GoogleTest finds this function by the parameter's type and uses it to print the value. Without
// it the raw bytes of the structure would be shown, pointers included, and those can differ from
// run to run.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class HostBadFile : public ::testing::TestWithParam<BadFile> {
protected:
    /// A NORVA database with the demo data, made once, copied into each case.
    static void SetUpTestSuite() {
        norvaFile_ = new QTemporaryDir;
        ASSERT_TRUE(norvaFile_->isValid());
        // Made through the host's own init-db, once per suite; the cases copy the file and so do
        // not repeat the work of creating a schema.
        Result r = runHost(*norvaFile_,
                           {"--db", norvaFile_->filePath("norva.sqlite"), "init-db", "--demo"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete norvaFile_;
        norvaFile_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        // QTemporaryDir makes its folder for the owner alone, and the host running as another user
        // could not even pass through it to reach its files.
        ASSERT_TRUE(setMode(home_.path(), 0755));
        for (const char* folder : {"data", "config", "runtime", "db"}) {
            ASSERT_TRUE(QDir(home_.path()).mkdir(folder));
            giveAway(home_.filePath(folder));
        }
        // Qt expects a runtime folder open to its owner alone and warns on standard error about
        // other rights. The test compares that stream word for word, so such a warning would fail
        // the case.
        ASSERT_TRUE(setMode(home_.filePath("runtime"), 0700));
        // A lock held elsewhere is given up after a second.
        QDir().mkpath(home_.filePath("config/norva"));
        QFile ini(home_.filePath("config/norva/Norva.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[BaseDatos]\nTiempoBloqueo=1\n");
        ini.close();
        giveAway(home_.filePath("config/norva"));
        giveAway(ini.fileName());
    }

    void TearDown() override {
        if (holder_.state() != QProcess::NotRunning) {
            // The end of its input makes the sqlite3 shell leave, and the lock goes with it.
            // Should it not end within ten seconds, it is killed.
            holder_.closeWriteChannel();
            if (!holder_.waitForFinished(10000)) holder_.kill();
        }
        // Give the folder and the file back their rights, so that they can be removed.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFile::exists(file()))
            QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    }

    static bool setMode(const QString& path, mode_t mode) {
        return chmod(QFile::encodeName(path).constData(), mode) == 0;
    }

    /// Hands a path to the user the host runs as.
    static void giveAway(const QString& path) {
        // When the tests do not run as root, the host runs as the same user, who owns these paths
        // already, and there is nothing to hand over.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        }
    }

    QString folder() const { return home_.filePath("db"); }
    QString file() const { return home_.filePath("db/norva.sqlite"); }

    // Puts the file in place with ordinary rights and gives it to the host's user. The rights a
    // case asks for are set later by the test, because its bytes have to be read before that.
    void makeFile(Content content) {
        switch (content) {
            case Content::None:
                // Leaves at once and does not break out of the switch: the hand-over at the end
                // would fail on a path that does not exist.
                return;
            case Content::Empty:
            case Content::Text: {
                QFile f(file());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // Opening the file for writing is enough to create it with no bytes, which is all
                // that Empty needs.
                if (content == Content::Text) f.write("COMPANIA;BODEGA\n01;01\n");
                break;
            }
            case Content::Foreign: {
                {
                    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "bad-file");
                    other.setDatabaseName(file());
                    ASSERT_TRUE(other.open());
                    ASSERT_TRUE(QSqlQuery(other).exec("CREATE TABLE CLIENTES (ID INTEGER)"));
                    other.close();
                }
                QSqlDatabase::removeDatabase("bad-file");
                break;
            }
            case Content::Norva:
                ASSERT_TRUE(QFile::copy(norvaFile_->filePath("norva.sqlite"), file()));
                break;
            case Content::Pipe:
                // Opening a pipe for reading blocks until someone opens it for writing. The host
                // therefore has to look at the kind of file first, or the run would last until the
                // two-minute limit and give -1.
                ASSERT_EQ(mkfifo(QFile::encodeName(file()).constData(), 0644), 0);
                break;
            case Content::Locked: {
                ASSERT_TRUE(QFile::copy(norvaFile_->filePath("norva.sqlite"), file()));
                // Another program holds the whole file: a rollback journal and an exclusive
                // lock, which every reader waits for. A process of its own, since closing any
                // handle of the file in this one (reading it to compare) would drop the lock.
                holder_.start("sqlite3", {file()});
                ASSERT_TRUE(holder_.waitForStarted()) << "sqlite3 (scripts/setup.sh installs it)";
                // The shell works through these lines in order, so the word held comes out after
                // it has run the statement that takes the lock.
                holder_.write("PRAGMA journal_mode=DELETE;\nBEGIN EXCLUSIVE;\nSELECT 'held';\n");
                // Output can arrive in pieces and later than the process start, so the loop reads
                // until the word appears and fails the case after ten seconds without new output.
                while (!holder_.readAllStandardOutput().contains("held"))
                    ASSERT_TRUE(holder_.waitForReadyRead(10000)) << "the lock was not taken";
                break;
            }
            case Content::Damaged: {
                ASSERT_TRUE(QFile::copy(norvaFile_->filePath("norva.sqlite"), file()));
                QFile f(file());
                // Opened for reading as well, because opening for writing alone would cut the file
                // to nothing.
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                // The header stays (it still says SQLite); the first page's tree is garbage.
                ASSERT_TRUE(f.seek(100));
                // An SQLite header takes the first 100 bytes, so the overwritten stretch is bytes
                // 100 to 1099.
                f.write(QByteArray(1000, '\x5a'));
                break;
            }
        }
        giveAway(file());
    }

    /// Every file of the database's folder with its bytes.
    QMap<QString, QByteArray> folderContents() const {
        QMap<QString, QByteArray> contents;
        // Hidden entries and subfolders are listed too, so a journal or any other file the host
        // leaves beside the database shows up as an extra key.
        QDirIterator it(folder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            // Asks for the kind of file before opening it, since opening the pipe of one case
            // would block this program. Folders, pipes and files that cannot be read get a fixed
            // text, so their being there is still compared.
            const bool readable = QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly);
            contents.insert(path, readable ? f.readAll() : QByteArray("not a file"));
        }
        return contents;
    }

    QTemporaryDir home_;
    QProcess holder_;  ///< holds the lock of a Locked case
    // Held by pointer, so the folder is made when the suite starts and removed when it ends, and
    // not at the start and end of the whole program.
    static QTemporaryDir* norvaFile_;
};

QTemporaryDir* HostBadFile::norvaFile_ = nullptr;

TEST_P(HostBadFile, SaysWhatIsWrongAndLeavesTheFileAsItWas) {
    const BadFile& c = GetParam();
    makeFile(c.content);
    // Read before the case takes the rights away, and after it gives them back.
    const QMap<QString, QByteArray> before = folderContents();
    // Without a file there is nothing whose mode could be set, and the check would fail.
    if (c.content != Content::None) {
        ASSERT_TRUE(setMode(file(), c.fileMode));
    }
    ASSERT_TRUE(setMode(folder(), c.folderMode));

    // Takes the text by value because replace changes it in place. The same function fills the
    // argument and the expected message, so both name the same path.
    auto place = [&](QString text) {
        return text.replace(QStringLiteral("@f"), file()).replace(QStringLiteral("@d"), folder());
    };
    QStringList arguments = {"--db", place(QString::fromUtf8(c.database))};
    // These options stand before the command in each case, whether the command needs them or not;
    // with no command after them the host opens its window.
    arguments += {"--company", "01", "--warehouse", "01", "--site", "01", "--user", "ADMIN"};
    switch (c.command) {
        case Command::Window:
            break;
        case Command::Generate:
            arguments += {"generate", "SELECT * FROM RQU WHERE CARGOD = '1'"};
            break;
        case Command::AddUser:
            arguments += {"add-user", "ANA", "--group", "ADM"};
            break;
        case Command::InitDb:
            arguments << "init-db";
            break;
    }
    // The window case gets the offscreen platform; without it the start would end at the lack of a
    // screen and say nothing of the file.
    const Result r = runHostUnprivileged(home_.path(), arguments, c.command == Command::Window);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // Compared in full, with one newline at the end, so any extra warning or second message fails
    // the case.
    EXPECT_EQ(r.err.toStdString(), (place(QString::fromUtf8(c.message)) + "\n").toStdString());
    EXPECT_EQ(r.out.toStdString(), "");

    // The rights come back before the second reading, as a file with mode 0000 could not be read
    // by an ordinary user and would seem changed.
    setMode(folder(), 0700);
    // The result is not checked, because in the cases without a file there is nothing to change.
    setMode(file(), 0600);
    const QMap<QString, QByteArray> after = folderContents();
    EXPECT_EQ(after.keys(), before.keys()) << "no file is made or removed beside the database";
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // The sizes give a short message when they differ. The bytes are compared through a plain
        // truth value, so a failure does not print two whole databases.
        EXPECT_EQ(after.value(it.key()).size(), it.value().size()) << it.key().toStdString();
        EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString() << " changed";
    }
}

constexpr mode_t kWritable = 0644;
constexpr mode_t kReadOnly = 0444;
constexpr mode_t kUnreadable = 0000;
constexpr mode_t kOpenFolder = 0755;
// A folder that can be listed and entered but takes no new files. SQLite makes its journal or log
// beside the database, so a database that is itself writable must be refused here too.
constexpr mode_t kClosedFolder = 0555;

// The read-only file and the lock are tried through generate, the window and add-user with one
// text for the three, so the message may not depend on the command. An empty file is refused by
// the window here, while init-db fills one in the test further down; init-db refuses it only when
// it may not write to it. The rows on rights depend on the host not running as root.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostBadFile,
    ::testing::Values(
        BadFile{"ReadOnlyFileGenerate", Content::Norva, kReadOnly, kOpenFolder, "@f",
                Command::Generate,
                "No se pudo abrir la base de datos: sin permiso de escritura sobre @f"},
        BadFile{"ReadOnlyFileWindow", Content::Norva, kReadOnly, kOpenFolder, "@f", Command::Window,
                "No se pudo abrir la base de datos: sin permiso de escritura sobre @f"},
        BadFile{"ReadOnlyFileAddUser", Content::Norva, kReadOnly, kOpenFolder, "@f",
                Command::AddUser,
                "No se pudo abrir la base de datos: sin permiso de escritura sobre @f"},
        BadFile{"ReadOnlyFolderGenerate", Content::Norva, kWritable, kClosedFolder, "@f",
                Command::Generate,
                "No se pudo abrir la base de datos: sin permiso de escritura en la carpeta @d"},
        BadFile{"ReadOnlyFolderWindow", Content::Norva, kWritable, kClosedFolder, "@f",
                Command::Window,
                "No se pudo abrir la base de datos: sin permiso de escritura en la carpeta @d"},
        BadFile{"UnreadableFile", Content::Norva, kUnreadable, kOpenFolder, "@f", Command::Generate,
                "No se pudo abrir la base de datos: sin permiso de lectura sobre @f"},
        BadFile{"EmptyFile", Content::Empty, kWritable, kOpenFolder, "@f", Command::Window,
                "No se pudo abrir la base de datos: @f está vacío: no es una base de datos de "
                "NORVA; créela con: norva --db @f init-db --demo"},
        BadFile{"TextFile", Content::Text, kWritable, kOpenFolder, "@f", Command::Generate,
                "No se pudo abrir la base de datos: @f no es una base de datos de NORVA: no es "
                "un archivo SQLite"},
        BadFile{"AnotherProgramsDatabase", Content::Foreign, kWritable, kOpenFolder, "@f",
                Command::Generate,
                "La base de datos no tiene el esquema de NORVA; créela con: norva --db @f "
                "init-db --demo"},
        BadFile{"MissingFolder", Content::None, kWritable, kOpenFolder, "@d/no/hay/norva.sqlite",
                Command::Window,
                "No existe la base de datos @d/no/hay/norva.sqlite; créela con: norva --db "
                "@d/no/hay/norva.sqlite init-db --demo"},
        BadFile{"Pipe", Content::Pipe, kWritable, kOpenFolder, "@f", Command::Generate,
                "No se pudo abrir la base de datos: @f no es un archivo"},
        BadFile{"FolderAsDatabase", Content::None, kWritable, kOpenFolder, "@d", Command::Generate,
                "No se pudo abrir la base de datos: @d es una carpeta"},
        BadFile{"InitInAReadOnlyFolder", Content::None, kWritable, kClosedFolder, "@f",
                Command::InitDb,
                "No se pudo crear la base de datos: sin permiso de escritura en la carpeta @d"},
        BadFile{"InitUnderAReadOnlyFolder", Content::None, kWritable, kClosedFolder,
                "@d/nueva/norva.sqlite", Command::InitDb,
                "No se pudo crear la carpeta de la base de datos: @d/nueva"},
        BadFile{"InitOnAReadOnlyEmptyFile", Content::Empty, kReadOnly, kOpenFolder, "@f",
                Command::InitDb,
                "No se pudo crear la base de datos: sin permiso de escritura sobre @f"},
        BadFile{"InitOnATextFile", Content::Text, kWritable, kOpenFolder, "@f", Command::InitDb,
                "No se pudo crear la base de datos: @f no es una base de datos de NORVA: no es "
                "un archivo SQLite"},
        BadFile{"InitOnAFolder", Content::None, kWritable, kOpenFolder, "@d", Command::InitDb,
                "No se pudo crear la base de datos: @d es una carpeta"},
        BadFile{"LockedGenerate", Content::Locked, kWritable, kOpenFolder, "@f", Command::Generate,
                "La base de datos está bloqueada por otro proceso"},
        BadFile{"LockedWindow", Content::Locked, kWritable, kOpenFolder, "@f", Command::Window,
                "La base de datos está bloqueada por otro proceso"},
        BadFile{"LockedAddUser", Content::Locked, kWritable, kOpenFolder, "@f", Command::AddUser,
                "La base de datos está bloqueada por otro proceso"},
        BadFile{"DamagedGenerate", Content::Damaged, kWritable, kOpenFolder, "@f",
                Command::Generate, "La base de datos está dañada"},
        BadFile{"DamagedWindow", Content::Damaged, kWritable, kOpenFolder, "@f", Command::Window,
                "La base de datos está dañada"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(HostProgram, InitCreatesMissingFoldersAndFillsAnEmptyFile) {
    // Neither a nor b exists yet, so two levels of folders have to be made before the file.
    const QString nested = path("a/b/norva.sqlite");
    Result made = run({"--db", nested, "init-db"});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out.toStdString(), ("Base de datos creada: " + nested + "\n").toStdString());

    const QString empty = path("empty.sqlite");
    {
        // Opened and closed at once in a block of its own, which leaves a file of no bytes that
        // nobody holds.
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Result filled = run({"--db", empty, "init-db"});
    EXPECT_EQ(filled.exitCode, 0) << filled.err.toStdString();

    // Both open afterwards, and opening leaves no log file behind.
    for (const QString& db : {nested, empty}) {
        {
            // generate works for a company and warehouse that exist.
            QSqlDatabase setup = QSqlDatabase::addDatabase("QSQLITE", "company-setup");
            setup.setDatabaseName(db);
            ASSERT_TRUE(setup.open());
            QSqlQuery q(setup);
            EXPECT_TRUE(q.exec("INSERT INTO EPR (COMPANIA, NOMBRE) VALUES ('01', 'C')"));
            EXPECT_TRUE(q.exec("INSERT INTO BDG (COMPANIA, BODEGA) VALUES ('01', '01')"));
            // Ends the last statement, which could otherwise keep the database from closing fully
            // and leave its log files in place before the host even starts.
            q.finish();
            setup.close();
        }
        QSqlDatabase::removeDatabase("company-setup");
        // No requisition was inserted, so the statement finds no rows and a run without orders
        // must end with 0.
        Result r = run({"--db", db, "--company", "01", "--warehouse", "01", "--site", "01",
                        "generate", "SELECT * FROM RQU WHERE CARGOD = '1'"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // SQLite removes its log and shared-memory files when the last connection closes in order.
        // A file left here would mean that the host ended without closing its connection.
        EXPECT_FALSE(QFile::exists(db + "-wal")) << db.toStdString();
        EXPECT_FALSE(QFile::exists(db + "-shm")) << db.toStdString();
    }
}

/// The database's schema version, read on a connection of its own.
int versionOf(const norva::DatabaseConfig& config) {
    // Changes which database this program is configured for and closes the connection at the end,
    // so the tests below configure again before they read on. The error text is not passed on; the
    // caller sees the version alone.
    norva::Database::configure(config);
    QString error;
    const int version = suite::schemaVersion(&error);
    norva::Database::closeThread();
    return version;
}

/// A text as one word of a POSIX shell.
QString shellWord(QString text) { return "'" + text.replace("'", "'\\''") + "'"; }

/// The host on databases of other schema versions: refused everywhere but by upgrade-db, which
/// copies a SQLite database first and asks for a pg_dump on PostgreSQL.
class HostSchemaVersion : public testsupport::HostCommandTest {
protected:
    void SetUp() override {
        HostCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The window and the report run on Qt's offscreen platform, with a runtime folder.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The runner these tests use copies this process's environment, so variables set here
        // reach the host. They stay set after the test ends.
        qputenv("XDG_RUNTIME_DIR", home_.path().toLocal8Bit());
    }
    /// Whether the host opens the database and runs the module's generation on it (on
    /// PostgreSQL the statement goes through the installation's reader role).
    void expectGenerates() {
        if (isPostgres()) {
            norva::Database::configure(config_);
            const QString reader = grantCallerReader();
            // Closed before the host runs, which is to have the database to itself.
            norva::Database::closeThread();
            QSettings ini(home_.filePath("config/norva/Norva.INI"), QSettings::IniFormat);
            ini.setValue("Generacion/ConexionInstruccion", reader);
            ini.sync();
        }
        // The condition is false for any row, so the run opens the database, loads the module and
        // goes through the statement without making an order.
        const testsupport::HostRun r = runHost({"generate", "SELECT CNSRQU FROM RQU WHERE 1 = 0"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    /// The connection string as the host shows it: as libpq reads it, without a password.
    QString conninfoShown() const {
        norva::PgConnInfo info;
        EXPECT_TRUE(info.parse(config_.conninfo, nullptr));
        return info.withoutPassword();
    }
    QString label() const { return isPostgres() ? conninfoShown() : config_.path; }
    // The command as the host must print it: the connection string stands in double quotes,
    // because it can hold spaces, and the file path without any.
    QString upgradeCommand() const {
        return isPostgres() ? QStringLiteral("norva --pg \"%1\" upgrade-db").arg(conninfoShown())
                            : QStringLiteral("norva --db %1 upgrade-db").arg(config_.path);
    }
};

TEST_P(HostSchemaVersion, EveryCommandAndTheWindowRefuseAnotherVersionNamingWhatToDo) {
    loadDemo();
    struct Version {
        const char* name;
        QString change;
        int version;
        QString message;
    };
    // The older database comes from dropping the table ESQUEMA: without it the version reads as 1.
    // The newer one gets a number one above the program's 2. The older message names a command to
    // run, while the newer one sends the user to another program, as nothing this one does would
    // help.
    const Version versions[] = {
        {"older", "DROP TABLE ESQUEMA", 1,
         "La base de datos tiene la versión 1 del esquema de NORVA y este programa usa la 2; "
         "actualícela con: " +
             upgradeCommand()},
        {"newer", "UPDATE ESQUEMA SET VERSION = 3", 3,
         "La base de datos tiene la versión 3 del esquema de NORVA, más nueva que la 2 de este "
         "programa; ábrala con el NORVA que la actualizó"},
    };
    const QStringList commands[] = {
        {},  // the window
        {"add-user", "ANA", "--group", "ADM"},
        {"generate", "SELECT CNSRQU FROM RQU"},
        {"print", "--dest", "Archivo", "--out", home_.filePath("ordenes")},
    };
    for (const Version& v : versions) {
        SCOPED_TRACE(v.name);
        norva::Database::configure(config_);
        // The turn before dropped ESQUEMA, so the UPDATE would have no table to work on. Bringing
        // the schema up to date first puts it back, and this turn therefore relies on running
        // second.
        if (v.version == 3) {
            int reached = 0;
            QString error;
            ASSERT_TRUE(suite::upgradeSchema(&reached, &error)) << error.toStdString();
        }
        exec(v.change);
        // The state after the change and before any host ran; what the refused commands leave
        // behind is compared with this.
        const testsupport::TableRows before =
            testsupport::tableContents(norva::Database::connection());
        for (const QStringList& command : commands) {
            SCOPED_TRACE(command.value(0, "window").toStdString());
            const testsupport::HostRun r = runHost(command);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, v.message + '\n');
            EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
        }
        // A command that upgraded without being asked would show here, even if it then printed the
        // refusal.
        EXPECT_EQ(versionOf(config_), v.version);
        norva::Database::configure(config_);
        EXPECT_EQ(testsupport::tableContents(norva::Database::connection()), before);
        if (v.version == 3) {
            // A newer database is refused by upgrade-db too, with the same message, and keeps its
            // version 3: the command does not go backwards.
            const testsupport::HostRun r = runHost({"upgrade-db"});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, v.message + '\n');
            EXPECT_EQ(versionOf(config_), 3);
        }
    }
}

/// A database version 1 made, with the demo data in it.
class HostUpgrade : public HostSchemaVersion {
protected:
    // The tables come from the version 1 schema made in SetUp, so the fixture must not create the
    // present ones first.
    bool createTables() const override { return false; }
    void SetUp() override {
        HostSchemaVersion::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        QString error;
        ASSERT_TRUE(testsupport::createVersionOneSchema(true, &error)) << error.toStdString();
        // Loaded after the old schema exists, so the demo data lies in version 1 tables when the
        // upgrade begins.
        loadDemo();
    }
};

TEST_P(HostUpgrade, UpgradesAnOlderDatabaseAfterABackupWithNothingLost) {
    std::map<QString, QStringList> columns;
    const testsupport::TableRows before =
        testsupport::tableContents(norva::Database::connection(), &columns);
    // With an empty order table the comparisons below could pass without showing that anything was
    // kept.
    ASSERT_FALSE(before.at("OCP").isEmpty());
    if (isPostgres()) {
        // Without the word that a dump was taken, the command says how to take one and stops.
        const testsupport::HostRun refused = runHost({"upgrade-db"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(
            refused.err.startsWith("Respalde primero la base de datos con: pg_dump "
                                   "--format=custom --file='norva-v1-"))
            << refused.err.toStdString();
        // The start and the end of the message are checked apart; what the suggested file name has
        // after v1- is left open.
        EXPECT_TRUE(refused.err.endsWith(".dump' --dbname=" + shellWord(conninfoShown()) +
                                         "; después actualícela con: " + upgradeCommand() +
                                         " --sin-respaldo\n"))
            << refused.err.toStdString();
        // The refusal must come before any change, so the version is still the old one.
        EXPECT_EQ(versionOf(config_), 1);
    }
    // The option is for PostgreSQL alone; with a SQLite file the host refuses it, since there it
    // makes the copy itself.
    const testsupport::HostRun r = runHost(
        isPostgres() ? QStringList{"upgrade-db", "--sin-respaldo"} : QStringList{"upgrade-db"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    const QString done = "Base de datos actualizada de la versión 1 a la 2: " + label();
    if (isPostgres()) {
        EXPECT_EQ(r.out, QStringList{done});
    } else {
        // The line about the copy comes first and the one about the upgrade second, in the order
        // the two steps must happen.
        ASSERT_EQ(r.out.size(), 2) << r.out.join('\n').toStdString();
        EXPECT_EQ(r.out[1], done);
        // The copy beside the database is the database as it was, version 1.
        const QString prefix = "Respaldo de la base de datos: ";
        ASSERT_TRUE(r.out[0].startsWith(prefix)) << r.out[0].toStdString();
        const QString backup = r.out[0].mid(prefix.size());
        EXPECT_EQ(QFileInfo(backup).absolutePath(), QFileInfo(config_.path).absolutePath());
        EXPECT_TRUE(QFileInfo(backup).fileName().startsWith("test.respaldo-v1-"))
            << backup.toStdString();
        // The same settings with another path, so the copy is opened the way the database itself
        // is.
        norva::DatabaseConfig copy = config_;
        copy.path = backup;
        EXPECT_EQ(versionOf(copy), 1);
        norva::Database::configure(copy);
        // The copy is read after the upgrade is over and must still hold the old rows, which shows
        // that it is a separate file.
        EXPECT_EQ(testsupport::tableContents(norva::Database::connection(), &columns), before);
        norva::Database::closeThread();
    }
    EXPECT_EQ(versionOf(config_), suite::kSchemaVersion);
    norva::Database::configure(config_);
    // Compares the upgraded database with the rows read before either run of the command, so a row
    // lost or altered on the way shows up here.
    EXPECT_EQ(testsupport::tableContents(norva::Database::connection(), &columns), before);

    // Running the command again is no error: it ends with 0 and one line. The exact comparison
    // also shows that no second copy is announced.
    const testsupport::HostRun again = runHost({"upgrade-db"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(
        again.out,
        QStringList{"La base de datos ya tiene la versión 2 del esquema de NORVA: " + label()});
    expectGenerates();
}

/// backup: a SQLite copy taken while another connection writes, and its restore; the pg_dump
/// command on PostgreSQL.
class HostBackup : public HostSchemaVersion {};

TEST_P(HostBackup, CopiesTheDatabaseWhileAnotherConnectionWritesAndTheCopyRestores) {
    loadDemo();
    if (isPostgres()) {
        const QString out = home_.filePath("respaldo.dump");
        const testsupport::HostRun r = runHost({"backup", "--out", out});
        // The host makes no copy here and says what to run instead, so it must not report success.
        EXPECT_EQ(r.exitCode, 1);
        const QString said = "En PostgreSQL el respaldo lo hace pg_dump, con: ";
        const QString command =
            "pg_dump --format=custom --file='" + out + "' --dbname=" + shellWord(conninfoShown());
        // Fatal, because the same command is run in a shell below and should be exactly the one
        // the user was shown.
        ASSERT_EQ(r.err, said + command + "\n");
        EXPECT_FALSE(QFileInfo::exists(out));

        // The command shown makes the copy (of this case's schema only: the tests' database
        // holds other cases' schemas), and the README's pg_restore puts it back over what was
        // changed after it.
        norva::Database::configure(config_);
        const testsupport::TableRows before =
            testsupport::tableContents(norva::Database::connection());
        // The case's tables lie in a schema named in the search_path of its connection string; the
        // name is taken from there to limit the dump to it.
        const QString schema =
            QRegularExpression("search_path=(\\w+)").match(config_.conninfo).captured(1);
        ASSERT_FALSE(schema.isEmpty());
        // Goes through a real shell, so the quoting in the printed command is tried as it would be
        // when typed. A command that takes over two minutes is killed.
        auto shell = [](const QString& line) {
            QProcess process;
            process.start("/bin/sh", {"-c", line});
            if (!process.waitForFinished(120000)) process.kill();
            EXPECT_EQ(process.exitCode(), 0)
                << line.toStdString() << ": " << process.readAllStandardError().toStdString();
        };
        shell(command + " --schema=" + schema);
        ASSERT_TRUE(QFileInfo(out).size() > 0);
        // One change takes rows away and the next adds one, so the restore has to bring back the
        // lines and also remove the order made after the dump.
        exec("DELETE FROM OCPI");
        exec("INSERT INTO OCP (CNSOCP) VALUES ('DESPUES')");
        // pg_restore with --clean drops the tables first and would wait for a session that still
        // had locks on them.
        norva::Database::closeThread();
        shell("pg_restore --clean --if-exists --dbname=" + shellWord(config_.conninfo) + " " +
              shellWord(out));
        EXPECT_EQ(versionOf(config_), suite::kSchemaVersion);
        norva::Database::configure(config_);
        EXPECT_EQ(testsupport::tableContents(norva::Database::connection()), before);
        return;
    }
    const QString out = home_.filePath("respaldo.sqlite");
    // Counted before the writer starts, so the demo's own orders can be told from the written ones
    // when the copy is checked.
    const int demoOrders = scalar("SELECT COUNT(*) FROM OCP").toInt();
    norva::Database::closeThread();
    // The writer puts in one order with its three lines per transaction, numbered in turn: a
    // consistent copy holds a run of them from the first, each order whole.
    std::atomic<bool> stop{false};
    // Written by one thread and read by the other while both run, hence atomic like the stop flag.
    // The error text is a plain string and is read after the join.
    std::atomic<int> committed{0};
    QString writerError;
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            norva::Transaction t;
            QSqlQuery q(norva::Database::connection());
            // Six padded digits, such as W000024, make the order of the keys as text the same as
            // their order as numbers; the check of the highest key below needs that.
            const QString key = QStringLiteral("W%1").arg(i, 6, 10, QLatin1Char('0'));
            // runStatement hands back an error object that is valid when the statement failed, so
            // the sign is turned round to get a success flag.
            bool ok = t.ok() && !norva::runStatement(
                                     q, QStringLiteral("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES "
                                                       "('%1', '%1')")
                                            .arg(key))
                                     .isValid();
            for (int line = 1; ok && line <= 3; ++line)
                ok = !norva::runStatement(q, QStringLiteral("INSERT INTO OCPI (CNSOCP, ITEM_OC) "
                                                            "VALUES ('%1', '%2')")
                                                 .arg(key)
                                                 .arg(line))
                          .isValid();
            if (!ok || !t.commit()) {
                // A failed insert leaves the transaction without an error of its own, so a general
                // text stands in. The string must not stay empty, because that is how the test
                // sees that the writer had no trouble.
                writerError = t.error().isEmpty() ? QStringLiteral("an insert failed") : t.error();
                break;
            }
            ++committed;
        }
        // The connection belongs to the thread that opened it, so it has to be closed here and not
        // by the test after the join.
        norva::Database::closeThread();
    });
    auto waitFor = [&](int count) {
        // Waits at most 3000 times 10 ms, about 30 s, so a writer that stopped on an error does
        // not hang the test. It returns in silence either way; the checks after the join tell the
        // difference.
        for (int i = 0; i < 3000 && committed < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // Some orders must be in the database before the copy begins, so that the lower bound further
    // down has a meaning.
    waitFor(20);
    const int beforeBackup = committed;
    const testsupport::HostRun r = runHost({"backup", "--out", out});
    const int afterBackup = committed;
    // Twenty more orders after the copy show that the writer was not left blocked, and they make
    // the database differ from its copy.
    waitFor(afterBackup + 20);
    stop = true;
    // Joined before the first fatal assertion: leaving the function with a running thread object
    // would end the whole program.
    writer.join();
    ASSERT_TRUE(writerError.isEmpty()) << writerError.toStdString();
    EXPECT_GT(afterBackup, beforeBackup) << "the writer went on while the host copied";
    EXPECT_GT(committed, afterBackup);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringList{"Respaldo de la base de datos: " + out});
    EXPECT_EQ(r.err, QString());

    int copied = -1;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase("QSQLITE", "backup-copy");
        copy.setDatabaseName(out);
        ASSERT_TRUE(copy.open());
        QSqlQuery q(copy);
        ASSERT_TRUE(q.exec("PRAGMA integrity_check") && q.next());
        EXPECT_EQ(q.value(0).toString(), "ok");
        ASSERT_TRUE(q.exec("SELECT COUNT(*), MAX(CNSOCP) FROM OCP WHERE CNSOCP LIKE 'W%'") &&
                    q.next());
        copied = q.value(0).toInt();
        // If 25 orders were copied, the highest key must be W000024. A gap in the run would push
        // the highest key past the count. With no orders the highest key is null and there is
        // nothing to compare.
        if (copied > 0)
            EXPECT_EQ(q.value(1).toString(),
                      QStringLiteral("W%1").arg(copied - 1, 6, 10, QLatin1Char('0')));
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM OCPI WHERE CNSOCP LIKE 'W%'") && q.next());
        // For 25 orders there must be 75 lines; a copy that caught a transaction halfway would
        // break this ratio.
        EXPECT_EQ(q.value(0).toInt(), 3 * copied) << "an order without all its lines";
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM OCP WHERE CNSOCP NOT LIKE 'W%'") && q.next());
        EXPECT_EQ(q.value(0).toInt(), demoOrders);
    }
    QSqlDatabase::removeDatabase("backup-copy");
    // Whatever was counted before the host started was already committed, so the copy must hold at
    // least that many.
    EXPECT_GE(copied, beforeBackup);
    // The writer counts a commit right after it: one may have been copied and not yet counted.
    EXPECT_LE(copied, afterBackup + 1);

    // The restore, as the README gives it: with no session open, the database and its companion
    // files go aside and the copy takes the database's name.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString file = config_.path + QLatin1String(suffix);
        // The log has to move with the database: left under its old name, it would be taken for
        // the log of the copy put in its place.
        if (QFileInfo::exists(file)) ASSERT_TRUE(QFile::rename(file, file + ".anterior"));
    }
    ASSERT_TRUE(QFile::copy(out, config_.path));
    // Used here to read the version: on a restored copy of the present schema the command has
    // nothing to do and says so.
    const testsupport::HostRun upgrade = runHost({"upgrade-db"});
    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    EXPECT_EQ(upgrade.out, QStringList{"La base de datos ya tiene la versión 2 del esquema de "
                                       "NORVA: " +
                                       config_.path});
    expectGenerates();
    norva::Database::configure(config_);
    // At least twenty orders were written after the copy, so an equal count shows that the host
    // now works on the copy and not on the old file.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP WHERE CNSOCP LIKE 'W%'").toInt(), copied);
}

TEST_P(HostBackup, RefusesToWriteOverTheDatabaseByAnyName) {
    if (isPostgres()) GTEST_SKIP() << "a PostgreSQL database is no file";
    exec("INSERT INTO OCP (CNSOCP) VALUES ('C1')");
    // A second name for the same file, which a comparison of the path texts alone would not
    // recognise.
    ASSERT_TRUE(QFile::link(config_.path, home_.filePath("enlace")));
    for (const QString& target : {config_.path, config_.path + "-wal", home_.filePath("enlace")}) {
        SCOPED_TRACE(target.toStdString());
        // The last connection to close writes its log back into the file. Doing that before the
        // bytes are read keeps this program's own writing out of the comparison.
        norva::Database::closeThread();
        QFile before(config_.path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        const testsupport::HostRun r = runHost({"backup", "--out", target});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  "El archivo " + target + " es la base de datos: no se escribe sobre ella.\n");
        QFile after(config_.path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // The same bytes as before the run, so the refusal has to come before the target is opened
        // for writing.
        EXPECT_EQ(after.readAll(), bytes);
        norva::Database::configure(config_);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP").toInt(), 1);
    }
    // Still a link after the run: it was not replaced by a file with the copy in it.
    EXPECT_TRUE(QFileInfo(home_.filePath("enlace")).isSymLink());
}

// A connection string as the user gives it and as it must appear in the printed command, already
// quoted for a shell.
struct Conninfo {
    const char* name;
    QString given;
    QString shown;  ///< in the pg_dump command
};

class HostPgDump : public HostProgram, public ::testing::WithParamInterface<Conninfo> {};

TEST_P(HostPgDump, ShowsTheConnectionWithoutItsPassword) {
    const Conninfo& c = GetParam();
    // No server stands behind these strings. The answer can still be given, as it needs the
    // connection string to be read but not a connection to be made.
    Result r = run({"--pg", c.given, "backup", "--out", "norva.dump"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(), ("En PostgreSQL el respaldo lo hace pg_dump, con: pg_dump "
                                    "--format=custom --file='norva.dump' --dbname=" +
                                    c.shown + "\n")
                                       .toStdString());
    // The word is part of each password in the table, so this one search covers the rows that have
    // one.
    EXPECT_FALSE(r.err.contains("secreto"));
}

// The quoted password has spaces round its equals sign and an escaped apostrophe inside, so
// cutting the string at blanks would leave a piece of it. In the last row an apostrophe within the
// shell word closes the quotes, stands escaped by a backslash and opens them again.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostPgDump,
    ::testing::Values(
        Conninfo{"Service", "service=norva", "'service=norva'"},
        // In the order libpq lists its keys.
        Conninfo{"Password", "host=db password=secreto dbname=norva", "'dbname=norva host=db'"},
        Conninfo{"QuotedPassword", "host=db password = 'otro \\' secreto' dbname=norva user=ana",
                 "'user=ana dbname=norva host=db'"},
        Conninfo{"Uri", "postgresql://ana:secreto@db/norva", "'user=ana dbname=norva host=db'"},
        Conninfo{"PasswordLast", "dbname=norva password=secreto", "'dbname=norva'"},
        Conninfo{"Apostrophes", "dbname=norva options='-c search_path=compras'",
                 "'dbname=norva options='\\''-c search_path=compras'\\'''"}),
    [](const ::testing::TestParamInfo<Conninfo>& info) { return std::string(info.param.name); });

// A test suite takes its parameters from its own line, so the two fixtures derived from
// HostSchemaVersion are listed beside it.
NORVA_ON_ENGINES(HostSchemaVersion);
NORVA_ON_ENGINES(HostUpgrade);
NORVA_ON_ENGINES(HostBackup);

}  // namespace
