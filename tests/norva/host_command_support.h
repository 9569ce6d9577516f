// What the tests of the host's batch commands share: the host program run as users run it, on
// the case's database, with data and configuration folders of the test's own, and what it said
// and returned. The including test defines NORVA_HOST_PATH, the program's file.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/db_fixture.h"

namespace testsupport {

struct HostRun {
    int exitCode = -1;  ///< -1 when the host crashed or did not end within two minutes
    QStringList out;    ///< standard output, one entry per line
    QString err;
};

/// A fixture that overrides SetUp calls this one first and returns right after it when
/// IsSkipped() or HasFatalFailure().
class HostCommandTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(home_.isValid());
    }

    /// Runs the host on the case's database (--pg or --db) with `arguments` after it, its data
    /// and configuration under home_ and without the environment variables `unset`. This
    /// thread's connection is closed first: the host gets the database to itself.
    HostRun runHost(const QStringList& arguments, const QStringList& unset = {}) {
        norva::Database::closeThread();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home_.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        for (const QString& name : unset) env.remove(name);
        const QStringList database = isPostgres() ? QStringList{"--pg", config_.conninfo}
                                                  : QStringList{"--db", config_.path};
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(NORVA_HOST_PATH), database + arguments);
        HostRun r;
        if (!host.waitForFinished(120000)) {
            host.kill();
            host.waitForFinished();
            return r;
        }
        r.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
        r.out = QString::fromUtf8(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(host.readAllStandardError());
        return r;
    }

    QTemporaryDir home_;
};

}  // namespace testsupport
