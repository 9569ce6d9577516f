// Test fixture that runs a case on each engine: a fresh SQLite file, or a fresh schema on the
// PostgreSQL server named by NORVA_TEST_PG (a libpq connection string).
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/core/database.h"

QT_BEGIN_NAMESPACE
/// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace testsupport {

/// Both engines; PostgreSQL cases skip, saying why, when NORVA_TEST_PG is not set.
std::vector<norva::Engine> engines();
std::string engineName(const ::testing::TestParamInfo<norva::Engine>& info);
/// The PostgreSQL connection string for tests, or empty.
QString pgConninfo();
/// The connection string of the tests' read-only role for statements handed to `generate`
/// (NORVA_TEST_PG_READER), or empty.
QString pgReaderConninfo();

/// Configures the process's database to a new, empty database of the engine under test and
/// creates the whole table model in it; TearDown closes and removes it. A PostgreSQL case
/// without a configured server is skipped here: a fixture that overrides SetUp returns right
/// after DbTest::SetUp when IsSkipped() or HasFatalFailure(), before it touches the database.
class DbTest : public ::testing::TestWithParam<norva::Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    norva::Engine engine() const { return GetParam(); }
    bool isPostgres() const { return GetParam() == norva::Engine::PostgreSQL; }
    /// Runs a statement on this thread's connection; fails the test when it fails.
    void exec(const QString& sql);
    /// Whether the server takes a statement (its error in `error` when not).
    bool runs(const QString& sql, QString* error);
    /// First column of the first row of a query, or an invalid value.
    QVariant scalar(const QString& sql);
    /// Loads the demo data set into the database.
    void loadDemo();
    /// PostgreSQL: gives the tests' reader role the read rights of an installation's (the
    /// tables a requisition statement may read, on this case's schema) and returns its
    /// connection string to this case's schema; fails the case when no reader role is
    /// configured. Empty on SQLite.
    QString grantCallerReader();
    /// Runs a statement as the owner of this case's schema on PostgreSQL; fails the test when it
    /// fails.
    void ownerExec(const QString& sql);
    /// Whether to create the model's tables in SetUp (override to start empty).
    virtual bool createTables() const { return true; }

    norva::DatabaseConfig config_;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString schema_;
};

}  // namespace testsupport

/// Runs every TEST_P of the fixture on both engines.
#define NORVA_ON_ENGINES(Fixture)                                                           \
    INSTANTIATE_TEST_SUITE_P(Engines, Fixture, ::testing::ValuesIn(testsupport::engines()), \
                             testsupport::engineName)
