// The module's lifecycle as a host sees it: load, INIT, KILL and unload steps in order, INIT and
// KILL acting once, and the exported names of the module and of the libraries it starts.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include "suite/registry.h"

namespace {

struct HostRun {
    int exitCode = -1;
    QStringList steps;  ///< the lifecycle lines of stderr, without their prefix
    QString errors;     ///< stderr as a whole
};

HostRun runHost(const QString& scenario) {
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVA_TRACE_LIFECYCLE"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LIFECYCLE_HOST_PATH), {scenario});
    HostRun run;
    if (!process.waitForFinished(60000)) return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = QString::fromUtf8(process.readAllStandardError());
    for (const QString& line : run.errors.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("lifecycle: "))) run.steps << line.mid(11);
    return run;
}

const QStringList siblingOrder = {"JOLDA1", "MOSKE2", "VANDU55", "RUSKA",  "WESTO5",
                                  "JOLDAC", "GANTO",  "JOLDA0",  "MOSKE1", "RUSKAFI"};

QStringList siblingSteps(const char* entry) {
    QStringList steps;
    for (const QString& library : siblingOrder) steps << library + QLatin1Char(':') + entry;
    return steps;
}

QStringList initSteps() {
    return QStringList{"NORVA:INIT",
                       QStringLiteral("NORVA:SetErrors %1").arg(suite::tables().size())} +
           siblingSteps("INIT");
}

QStringList killSteps() { return QStringList{"NORVA:KILL"} + siblingSteps("KILL"); }

struct Scenario {
    const char* name;
    QStringList steps;  ///< the whole trace, host marks included
};

class Lifecycle : public ::testing::TestWithParam<Scenario> {};

TEST_P(Lifecycle, TakesItsStepsInOrderAndEachEntryActsOnce) {
    const Scenario& scenario = GetParam();
    const HostRun run = runHost(QString::fromLatin1(scenario.name));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.steps.join(QLatin1Char('\n')).toStdString(),
              scenario.steps.join(QLatin1Char('\n')).toStdString());
}

const QStringList loaded = {"host:load", "NORVA:load"};
const QStringList unloaded = {"host:unload", "NORVA:unload", "host:end"};

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Lifecycle,
    ::testing::Values(
        Scenario{"init-kill", loaded + QStringList{"host:INIT"} + initSteps() +
                                  QStringList{"host:KILL"} + killSteps() + unloaded},
        // Unloading at exit, without dlclose, still takes the unload steps.
        Scenario{"exit-without-unload", loaded + QStringList{"host:INIT"} + initSteps() +
                                            QStringList{"host:KILL"} + killSteps() +
                                            QStringList{"host:exit", "NORVA:unload"}},
        Scenario{"init-null", loaded + QStringList{"host:INIT"} + initSteps() +
                                  QStringList{"host:KILL"} + killSteps() + unloaded},
        Scenario{"init-twice", loaded + QStringList{"host:INIT"} + initSteps() +
                                   QStringList{"host:INIT", "host:KILL"} + killSteps() + unloaded},
        Scenario{"kill-twice", loaded + QStringList{"host:INIT"} + initSteps() +
                                   QStringList{"host:KILL"} + killSteps() +
                                   QStringList{"host:KILL"} + unloaded},
        // Loading and unloading alone start nothing.
        Scenario{"shared-globals", loaded + unloaded}),
    [](const ::testing::TestParamInfo<Scenario>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

/// The names a library exports under "LIB:" (its system names), as the system's `nm` lists them,
/// one a line.
std::string systemExports(const QString& library, const QString& prefix) {
    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), library});
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0) return "(nm failed)";
    QStringList names;
    for (const QString& line :
         QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString name = line.section(QLatin1Char(' '), -1);
        if (name.startsWith(prefix)) names << name;
    }
    names.sort();
    return names.join(QLatin1Char('\n')).toStdString();
}

TEST(LibraryExports, AreTheEntryPointsUnderTheSystemNames) {
    if (QStandardPaths::findExecutable(QStringLiteral("nm")).isEmpty())
        GTEST_SKIP() << "nm is not installed";
    const QString folder = QFileInfo(QStringLiteral(NORVA_MODULE_PATH)).absolutePath();
    // The module exports its entry pair and, as they are built, its procedures, and the
    // window-less print of the host's batch command: nothing else.
    const QStringList known = {"INIT",      "KILL",      "BRWOCP",     "FRMOCP",     "FRMOCPI",
                               "FRMOCPC",   "SLCOCPASG", "SLCOCP",     "WINSLCOCP",  "WINRPTOCP",
                               "RPTOCP",    "FRMQCLOCP", "SLCOCPIMPR", "WINCLAOCP",  "SLCOCPARMR",
                               "SLCOCPRMR", "SLCRQUOCP", "SRCRQU",     "SLCOCPREIM", "SRCOCP"};
    const QStringList exported =
        QString::fromStdString(systemExports(QStringLiteral(NORVA_MODULE_PATH), "NORVA:"))
            .split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(exported.contains("NORVA:INIT"));
    EXPECT_TRUE(exported.contains("NORVA:KILL"));
    for (const QString& name : exported)
        EXPECT_TRUE(known.contains(name.mid(6))) << name.toStdString();
    // Each sibling exports its entry pair under its own name (and its look-ups besides).
    for (const QString& library : siblingOrder) {
        const QString file =
            folder + QStringLiteral("/lib") + library.toLower() + QStringLiteral(".so");
        const QStringList names =
            QString::fromStdString(systemExports(file, library + QLatin1Char(':')))
                .split('\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(names.contains(library + ":INIT")) << file.toStdString();
        EXPECT_TRUE(names.contains(library + ":KILL")) << file.toStdString();
    }
}

}  // namespace
