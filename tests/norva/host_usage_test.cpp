// What the host program says of itself: its version, the project's; its help, every option and
// command; and its manual page, which documents each of them.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

struct Result {
    int exitCode = -1;
    QString out, err;
};

Result runHost(const QStringList& arguments) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(NORVA_HOST_PATH), arguments);
    Result r;
    if (!host.waitForFinished(60000)) {
        host.kill();
        host.waitForFinished();
        return r;
    }
    r.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    r.out = QString::fromUtf8(host.readAllStandardOutput());
    r.err = QString::fromUtf8(host.readAllStandardError());
    return r;
}

/// The text of one section of a man page source (from ".SH TITLE" to the next ".SH").
QString manSection(const QString& page, const QString& title) {
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH ") + title + QLatin1Char('\n'));
    if (start < 0) return {};
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    return page.mid(start, end < 0 ? -1 : end - start);
}

/// A name as roff writes it: each hyphen escaped.
QString roff(QString name) { return name.replace(QLatin1Char('-'), QStringLiteral("\\-")); }

TEST(HostUsage, VersionIsTheProjectsOwn) {
    const Result r = runHost({QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("norva " NORVA_PROJECT_VERSION "\n"));
}

TEST(HostUsage, TheHelpListsEveryOptionAndCommandAndTheManPageDocumentsEach) {
    const Result help = runHost({QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0) << help.err.toStdString();
    QSet<QString> options;
    static const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?--([a-z-]+)"),
                                           QRegularExpression::MultilineOption);
    for (auto m = option.globalMatch(help.out); m.hasNext();) options << m.next().captured(1);
    const qsizetype commandsAt = help.out.indexOf(QStringLiteral("\nÓrdenes"));
    ASSERT_GE(commandsAt, 0) << help.out.toStdString();
    QSet<QString> commands;
    static const QRegularExpression command(QStringLiteral("^  ([a-z][a-z-]+)"),
                                            QRegularExpression::MultilineOption);
    for (auto m = command.globalMatch(help.out.mid(commandsAt)); m.hasNext();)
        commands << m.next().captured(1);
    // Each option the parser takes is in the help, with the help and the version themselves.
    for (const char* known : {"help", "version", "db", "pg", "demo", "group", "dest", "out"})
        EXPECT_TRUE(options.contains(QLatin1String(known))) << known;
    EXPECT_GE(commands.size(), 4) << help.out.toStdString();

    // Every command listed is one the host takes: an unknown word is refused as such. The
    // database lies below a file, so no command can make it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("archivo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString db = dir.filePath(QStringLiteral("archivo/x.sqlite"));
    const auto refusedAsUnknown = [&](const QString& name) {
        return runHost({QStringLiteral("--db"), db, name})
            .err.contains(QStringLiteral("orden desconocida"));
    };
    EXPECT_TRUE(refusedAsUnknown(QStringLiteral("borrar-todo")));
    for (const QString& name : commands) EXPECT_FALSE(refusedAsUnknown(name)) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(db));

    QFile file(QStringLiteral(NORVA_MAN_PAGE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << NORVA_MAN_PAGE;
    const QString page = QString::fromUtf8(file.readAll());
    const QString optionSection = manSection(page, QStringLiteral("OPCIONES"));
    const QString commandSection = manSection(page, QStringLiteral("ÓRDENES"));
    for (const QString& name : options)
        EXPECT_TRUE(optionSection.contains(QStringLiteral("\\-\\-") + roff(name)))
            << "the man page's OPCIONES lack --" << name.toStdString();
    for (const QString& name : commands)
        EXPECT_TRUE(commandSection.contains(QStringLiteral("\n.B ") + roff(name)) ||
                    commandSection.contains(QStringLiteral("\n.BI \"") + roff(name)))
            << "the man page's ÓRDENES lack " << name.toStdString();
    // And the synopsis shows each command too.
    for (const QString& name : commands)
        EXPECT_TRUE(manSection(page, QStringLiteral("SINOPSIS")).contains(roff(name)))
            << name.toStdString();
}

TEST(HostUsage, TheFirstRunMakesNoDatabaseBeforeTheUserChooses) {
    // The user's own database does not exist: the program waits for the choice, and until it is
    // made there is no database, demo or other.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(NORVA_HOST_PATH), QStringList{});
    ASSERT_TRUE(host.waitForStarted());
    EXPECT_FALSE(host.waitForFinished(3000))
        << "the program ended without asking: " << host.readAllStandardError().toStdString();
    host.kill();
    host.waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("data/norva/norva.sqlite"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("data/norva"))));
}

}  // namespace
