// The host program's batch command and the ways its start can fail, each with its one line for
// the user and its exit code.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Result {
    int exitCode = -1;
    QString out, err;
};

class HostProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }

    /// Runs the host with the arguments; `display` says whether it gets Qt's offscreen platform
    /// (else no display at all).
    Result run(const QStringList& arguments, bool display = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (display)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(NORVA_HOST_PATH), arguments);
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
        Failure{"DemoWithoutInit", {"--demo"}, false, 1, "norva: --demo solo vale con init-db"}),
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

}  // namespace
