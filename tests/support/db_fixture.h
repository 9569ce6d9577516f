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
