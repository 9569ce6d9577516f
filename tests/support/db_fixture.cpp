// Engine fixture: a fresh SQLite file or a fresh PostgreSQL schema per test case.
#include "support/db_fixture.h"

#include <unistd.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include "suite/schema.h"

namespace testsupport {

namespace {

// Gives each parameterized test case a new database and removes it afterwards. SetUp picks a file
// in a temporary directory or a schema made over a separate admin connection, points the global
// configuration at it and opens it. The query helpers use that configured connection, while
// creating, granting and dropping go through adminExec, which does not have the case's search
// path. The counter keeps schema names apart within one process.
QAtomicInt schemaCounter;

// Uses one named connection, added on first use and kept open across cases. A failed statement, a
// plain SQL error included, is run a second time on a reopened connection, and `retried` ends it
// there. `error` can therefore hold the first attempt's text although the result is true.
bool adminExec(const QString& sql, QString* error, bool retried = false) {
    const QString name = QStringLiteral("fixture-admin");
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                       : QSqlDatabase::addDatabase("QPSQL", name);
        db.setConnectOptions(pgConninfo());
        if (!db.isOpen()) {
            if (!db.open()) {
                if (error) *error = db.lastError().text();
                return false;
            }
            // Dropping a test's schema lists every table it cascades to; keep the log quiet.
            QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = warning"));
        }
        QSqlQuery q(db);
        ok = q.exec(sql);
        if (!ok && error) *error = q.lastError().text();
    }
    // A connection the server ended (the failover test crashes a leader) is opened once more.
    if (!ok && !retried) {
        // The false keeps database() from reopening the connection here; the next call finds it
        // closed and opens it anew.
        QSqlDatabase::database(name, false).close();
        return adminExec(sql, error, true);
    }
    return ok;
}

}  // namespace

QString pgConninfo() { return qEnvironmentVariable("NORVA_TEST_PG"); }
QString pgReaderConninfo() { return qEnvironmentVariable("NORVA_TEST_PG_READER"); }

std::vector<norva::Engine> engines() { return {norva::Engine::SQLite, norva::Engine::PostgreSQL}; }

std::string engineName(const ::testing::TestParamInfo<norva::Engine>& info) {
    return info.param == norva::Engine::SQLite ? "SQLite" : "PostgreSQL";
}

void DbTest::SetUp() {
    config_ = {};
    config_.engine = GetParam();
    if (config_.engine == norva::Engine::SQLite) {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        config_.path = dir_->filePath(QStringLiteral("test.sqlite"));
    } else {
        if (pgConninfo().isEmpty())
            GTEST_SKIP() << "PostgreSQL not configured: set NORVA_TEST_PG to a connection string "
                            "(scripts/test.sh starts a server and sets it)";
        // The process id separates test programs sharing a server: process 4711 gets t_4711_0,
        // then t_4711_1.
        schema_ = QStringLiteral("t_%1_%2").arg(getpid()).arg(schemaCounter.fetchAndAddRelaxed(1));
        QString error;
        ASSERT_TRUE(adminExec(QStringLiteral("CREATE SCHEMA ") + schema_, &error))
            << error.toStdString();
        // Unqualified names resolve in the case's schema. The appended keyword requires
        // NORVA_TEST_PG in keyword=value form, not as a URI.
        config_.conninfo =
            pgConninfo() + QStringLiteral(" options='-c search_path=%1'").arg(schema_);
    }
    norva::Database::configure(config_);
    QString error;
    ASSERT_TRUE(norva::Database::open(&error)) << error.toStdString();
    if (createTables()) {
        ASSERT_TRUE(suite::createSchema(&error)) << error.toStdString();
    }
}

void DbTest::TearDown() {
    // Must come first: a transaction still open here would hold locks that DROP SCHEMA waits for.
    // GoogleTest runs TearDown after a skipped SetUp too, when schema_ is still empty.
    norva::Database::closeThread();
    if (!schema_.isEmpty()) {
        QString error;
        EXPECT_TRUE(adminExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_), &error))
            << error.toStdString();
        schema_.clear();
    }
    dir_.reset();
}

QString DbTest::grantCallerReader() {
    if (!isPostgres()) return {};
    const QString role = qEnvironmentVariable("NORVA_TEST_PG_READER_ROLE");
    if (pgReaderConninfo().isEmpty() || role.isEmpty()) {
        ADD_FAILURE() << "no reader role: set NORVA_TEST_PG_READER and NORVA_TEST_PG_READER_ROLE "
                         "(scripts/test.sh starts a server and sets them)";
        return {};
    }
    for (const QString& grant : suite::callerReadGrants(schema_, role)) ownerExec(grant);
    return pgReaderConninfo() + QStringLiteral(" options='-c search_path=%1'").arg(schema_);
}

void DbTest::ownerExec(const QString& sql) {
    QString error;
    EXPECT_TRUE(adminExec(sql, &error)) << sql.toStdString() << ": " << error.toStdString();
}

void DbTest::exec(const QString& sql) {
    QSqlQuery q(norva::Database::connection());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

bool DbTest::runs(const QString& sql, QString* error) {
    QSqlQuery q(norva::Database::connection());
    if (q.exec(sql)) return true;
    if (error) *error = q.lastError().text();
    return false;
}

// A query without rows also fails the test, with no SQL error to show; an SQL NULL does not, and
// returns a null QVariant.
QVariant DbTest::scalar(const QString& sql) {
    QSqlQuery q(norva::Database::connection());
    if (!q.exec(sql) || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    return q.value(0);
}

void DbTest::loadDemo() {
    QString error;
    ASSERT_TRUE(suite::loadDemoData(&error)) << error.toStdString();
}

}  // namespace testsupport
