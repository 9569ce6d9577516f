// The table model's DDL on both engines: creation, defaults, keys and upper-case names.
#include "suite/schema.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <thread>

#include "suite/registry.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/old_schema.h"

namespace {

using norva::ColumnType;

// The two text types share a blank default and a one-letter sample. The tests treat a column that
// is neither text nor Date as a number.
bool isText(ColumnType t) { return t == ColumnType::CString || t == ColumnType::String; }

/// A value for one column that differs between `variant` 0 and 1 and fits its width.
QVariant sample(const norva::ColumnDef& column, int variant) {
    // One letter, "A" for variant 0 and "B" for variant 1, fits even a column one character wide.
    if (isText(column.type)) return QString(QChar('A' + variant));
    if (column.type == ColumnType::Date)
        return norva::Database::dialect().dayToSql(norva::dateToDay(QDate(2025, 3, 1 + variant)));
    // Gives 1 or 2 and never 0, so a sample cannot be mistaken for the column's default.
    return 1 + variant;
}

/// Inserts a row setting only `columns`; returns the server's message, empty on success.
QString insertRow(const norva::TableDef& def, const std::vector<int>& columns,
                  const std::vector<int>& variants) {
    // `columns` holds positions in def.columns, and `variants` must have an entry for each of
    // them. Columns left out get what the DDL gives them, which is what the default test relies
    // on.
    QStringList names, marks;
    for (int c : columns) {
        names << def.columns[c].name;
        marks << QStringLiteral("?");
    }
    QSqlQuery q(norva::Database::connection());
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(def.name, names.join(", "), marks.join(", "));
    if (!q.prepare(sql)) return q.lastError().text();
    // Values are bound by position, so this loop has to keep the order in which the names were
    // listed.
    for (size_t i = 0; i < columns.size(); ++i)
        q.addBindValue(sample(def.columns[columns[i]], variants[i]));
    if (q.exec()) return {};
    const QString message = q.lastError().text();
    // An empty string means success to the callers, so a refusal for which the driver gives no
    // text still needs some word.
    return message.isEmpty() ? QStringLiteral("refused") : message;
}

// Keeps DbTest as it is, so its tests find the model's tables in place and can insert at once.
class SchemaTest : public testsupport::DbTest {};

class EmptyDatabaseTest : public testsupport::DbTest {
protected:
    // Keeps DbTest from making the tables, so that a test can call createSchema() itself or build
    // an older schema first.
    bool createTables() const override { return false; }
};

TEST_P(EmptyDatabaseTest, CreatesEveryTableOnceAndAgainWithoutHarm) {
    EXPECT_FALSE(suite::schemaExists());
    QString error;
    ASSERT_TRUE(suite::createSchema(&error)) << error.toStdString();
    EXPECT_TRUE(suite::schemaExists());
    // The second run meets tables and indexes that exist already and must still report success.
    ASSERT_TRUE(suite::createSchema(&error)) << "a second run: " << error.toStdString();

    for (const suite::TableEntry& entry : suite::tables()) {
        const norva::TableDef& def = entry.definition();
        QStringList columns;
        for (const norva::ColumnDef& c : def.columns) columns << def.name + '.' + c.name;
        // Every column of the model is there under its upper-case name.
        QSqlQuery q(norva::Database::connection());
        // WHERE 1 = 0 returns no rows, yet the engine has to resolve each column named. A missing
        // one makes exec() fail, even on an empty table.
        EXPECT_TRUE(q.exec(
            QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(columns.join(", "), def.name)))
            << def.name.toStdString() << ": " << q.lastError().text().toStdString();
    }
}

TEST_P(EmptyDatabaseTest, LeavesNothingBehindWhenAStatementFails) {
    // A foreign OCPI table is kept by CREATE TABLE IF NOT EXISTS; its index then fails.
    exec(QStringLiteral("CREATE TABLE OCPI (X INTEGER)"));
    QString error;
    EXPECT_FALSE(suite::createSchema(&error));
    EXPECT_FALSE(error.isEmpty());
    QSqlQuery q(norva::Database::connection());
    // The failing SELECT is the proof here: it would succeed if the OCP table were still there.
    EXPECT_FALSE(q.exec(QStringLiteral("SELECT CNSOCP FROM OCP WHERE 1 = 0")))
        << "OCP, created before the failure, must have been rolled back";
}

TEST_P(SchemaTest, RowsNamingOnlyTheirKeyGetBlankTextZeroNumbersAndNoDate) {
    for (const suite::TableEntry& entry : suite::tables()) {
        const norva::TableDef& def = entry.definition();
        // An INSERT has to name at least one column, so a table without a primary key gets its
        // first one.
        std::vector<int> named = def.primaryKey >= 0 ? def.primary().columns : std::vector<int>{0};
        // That the row goes in at all shows that each column left out has a default or accepts
        // NULL.
        ASSERT_EQ(insertRow(def, named, std::vector<int>(named.size(), 0)), QString())
            << def.name.toStdString();
        QStringList columns;
        for (const norva::ColumnDef& c : def.columns) columns << c.name;
        QSqlQuery q(norva::Database::connection());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(", "), def.name)))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next()) << def.name.toStdString();
        for (int i = 0; i < static_cast<int>(def.columns.size()); ++i) {
            // The columns named in the INSERT hold sample values, not defaults.
            if (std::find(named.begin(), named.end(), i) != named.end()) continue;
            const norva::ColumnDef& c = def.columns[i];
            const QVariant v = q.value(i);
            const std::string where = (def.name + '.' + c.name).toStdString();
            if (c.type == ColumnType::Date) {
                EXPECT_TRUE(v.isNull()) << where;
            } else {
                // This must come before the comparisons below: a null QVariant converts to an
                // empty string and to 0.0, so a NULL would pass them.
                ASSERT_FALSE(v.isNull()) << where;
                if (isText(c.type))
                    EXPECT_EQ(v.toString(), QString()) << where;
                else
                    EXPECT_EQ(v.toDouble(), 0.0) << where;
            }
        }
    }
}

TEST_P(SchemaTest, PrimaryKeysRefuseADuplicateAndOtherKeysAllowOne) {
    for (const suite::TableEntry& entry : suite::tables()) {
        const norva::TableDef& def = entry.definition();
        // Without a primary key there are no columns to tell the two rows apart by.
        if (def.primaryKey < 0) continue;
        const std::vector<int>& primary = def.primary().columns;
        for (int k = 0; k < static_cast<int>(def.keys.size()); ++k) {
            const norva::KeyDef& key = def.keys[k];
            const std::string where = (def.name + ':' + key.name).toStdString();
            // Two rows equal on the key's columns; for a secondary key they differ on the
            // primary key columns it does not hold.
            std::vector<int> columns = key.columns;
            std::vector<int> differing;
            // For OCP, key OCPLLAVE holds COMPANIA, BODEGA and NRO_OC, and the primary key is
            // CNSOCP. CNSOCP is appended, so the rows get variants 0,0,0,0 and 0,0,0,1: both have
            // "A" in the three key columns, and CNSOCP is "A" in one and "B" in the other.
            for (int c : primary)
                if (std::find(columns.begin(), columns.end(), c) == columns.end()) {
                    columns.push_back(c);
                    differing.push_back(c);
                }
            // Two rows equal on such a key would be equal on the primary key too. The refusal
            // would come from there and say nothing of the key under test. The primary key itself
            // also has nothing differing, but it is the one that has to be tried that way.
            if (!key.primary && differing.empty()) continue;  // holds the primary key whole
            // Rows left from the previous key use the same samples and would collide with the
            // first insert.
            exec(QStringLiteral("DELETE FROM ") + def.name);
            std::vector<int> first(columns.size(), 0), second(columns.size(), 0);
            // The appended primary key columns start right after the key's own, and only they
            // change in the second row.
            for (size_t i = key.columns.size(); i < columns.size(); ++i) second[i] = 1;
            ASSERT_EQ(insertRow(def, columns, first), QString()) << where;
            const QString duplicate = insertRow(def, columns, second);
            if (key.unique)
                EXPECT_FALSE(duplicate.isEmpty()) << where << " accepted a duplicate";
            else
                EXPECT_EQ(duplicate, QString()) << where << " refused a duplicate";
        }
    }
}

TEST_P(SchemaTest, NamesEachSecondaryKeyIndexAfterItsTableAndKey) {
    for (const suite::TableEntry& entry : suite::tables()) {
        const norva::TableDef& def = entry.definition();
        for (int k = 0; k < static_cast<int>(def.keys.size()); ++k) {
            // The primary key is a clause of CREATE TABLE and gets no CREATE INDEX of its own.
            if (k == def.primaryKey) continue;
            const QString name = def.name + '_' + def.keys[k].name;
            QSqlQuery q(norva::Database::connection());
            // Each engine lists its indexes in a catalog of its own. On PostgreSQL the search
            // stays in the current schema, so an index of the same name in another one is not
            // counted.
            q.prepare(isPostgres()
                          ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE "
                                           "schemaname = current_schema() AND indexname = ?")
                          : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE "
                                           "type = 'index' AND name = ?"));
            // PostgreSQL folds unquoted names to lower case when it stores them, while SQLite
            // keeps them as written. The index made as OCP_OCPLLAVE is therefore looked up as
            // ocp_ocpllave on the first.
            q.addBindValue(isPostgres() ? name.toLower() : name);
            ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
            EXPECT_EQ(q.value(0).toInt(), 1) << name.toStdString();
        }
    }
}

TEST_P(SchemaTest, UpperCaseNamesResolveInEitherCase) {
    exec(QStringLiteral("INSERT INTO OCP (CNSOCP, NRO_OC, F_EMISION) VALUES ('C1', 'OC-1', ") +
         norva::Database::dialect().dateLiteral(norva::dateToDay(QDate(2025, 3, 12))) + ")");
    EXPECT_EQ(scalar("SELECT OCP.NRO_OC FROM OCP WHERE OCP.CNSOCP = 'C1'").toString(), "OC-1");
    // This works because the DDL leaves names unquoted: PostgreSQL folds both spellings to lower
    // case, and SQLite compares names without regard to case.
    EXPECT_EQ(scalar("SELECT ocp.nro_oc FROM ocp").toString(), "OC-1");
    EXPECT_EQ(norva::Database::dialect().dayFromSql(scalar("SELECT F_EMISION FROM OCP")),
              norva::dateToDay(QDate(2025, 3, 12)));
}

// A plain TEST, run once and not per engine, since the registry and the DDL text are checked
// without a query.
TEST(TableModel, RegistryHoldsEveryTableOnceWithItsBuffer) {
    QStringList names;
    for (const suite::TableEntry& entry : suite::tables()) {
        const norva::TableDef& def = entry.definition();
        EXPECT_EQ(def.name, QLatin1String(entry.name));
        // Compares addresses: the buffer has to refer to the very definition the entry returns,
        // not to an equal copy.
        EXPECT_EQ(&entry.buffer().def(), &def) << entry.name;
        EXPECT_EQ(entry.buffer().columnCount(), static_cast<int>(def.columns.size()));
        // The lookup ignores case and returns the registry's own entry, so its address is compared
        // as well.
        EXPECT_EQ(suite::findTable(def.name.toLower()), &entry);
        EXPECT_FALSE(names.contains(def.name)) << entry.name;
        names << def.name;
        // Only the work tables go without a primary key.
        const bool workTable = def.name == "WDUM" || def.name == "RRU";
        EXPECT_EQ(def.primaryKey < 0, workTable) << entry.name;
    }
    EXPECT_EQ(names.first(), "OCP");
    EXPECT_EQ(suite::findTable("NOSUCH"), nullptr);
}

TEST(TableModel, DdlUsesUnquotedNamesVarcharAndEngineTypes) {
    const norva::TableDef& def = suite::OCPTable::definition();
    const QStringList pg = suite::ddlFor(def, norva::Engine::PostgreSQL);
    const QStringList lite = suite::ddlFor(def, norva::Engine::SQLite);
    // The primary key goes into the CREATE TABLE and each other key becomes one index, so the
    // number of statements equals the number of keys: 1 + 4 = 5 here.
    ASSERT_EQ(pg.size(), static_cast<int>(def.keys.size()));  // the table and four indexes
    // Quoted upper-case names would be kept as they are by PostgreSQL, and queries written without
    // quotes would no longer find them.
    EXPECT_FALSE(pg.join(' ').contains('"'));
    EXPECT_TRUE(pg[0].startsWith("CREATE TABLE IF NOT EXISTS OCP ("));
    EXPECT_TRUE(pg[0].contains("CNSOCP VARCHAR(41) NOT NULL DEFAULT ''"));
    // The comma right after the type shows that a date has neither NOT NULL nor a default, unlike
    // text and numbers. A missing date is NULL.
    EXPECT_TRUE(pg[0].contains("F_EMISION DATE,"));
    EXPECT_TRUE(lite[0].contains("F_EMISION TEXT,"));
    EXPECT_TRUE(pg[0].contains("QT_OC DOUBLE PRECISION NOT NULL DEFAULT 0"));
    EXPECT_TRUE(lite[0].contains("QT_OC REAL NOT NULL DEFAULT 0"));
    EXPECT_TRUE(pg[0].contains("DIAS_DSCTO INTEGER NOT NULL DEFAULT 0"));
    EXPECT_TRUE(pg[0].endsWith("PRIMARY KEY (CNSOCP))"));
    EXPECT_TRUE(
        pg.contains("CREATE INDEX IF NOT EXISTS OCP_OCPLLAVE ON OCP (COMPANIA, BODEGA, "
                    "NRO_OC)"));

    const QStringList work = suite::ddlFor(suite::WDUMTable::definition(), norva::Engine::SQLite);
    ASSERT_EQ(work.size(), 1);
    // The whole statement is compared, so a PRIMARY KEY clause on this table without keys would
    // fail the test.
    EXPECT_EQ(work[0], "CREATE TABLE IF NOT EXISTS WDUM (VALOR VARCHAR(256) NOT NULL DEFAULT '')");
}

/// Databases of older schema versions, made from their DDL as it was, with data in them.
class SchemaUpgradeTest : public EmptyDatabaseTest {
protected:
    QSqlDatabase db() { return norva::Database::connection(); }

    /// Makes version 1 on an empty database and fills it: the demo data, rows that take each
    /// column type to its edges and, with the rights tables, a user and his rights.
    void makeVersionOne(bool withRights) {
        QString error;
        // Tests call this more than once or after createSchema(), so whatever is there goes first.
        ASSERT_TRUE(testsupport::dropAllTables(db(), &error)) << error.toStdString();
        // The demo's control rules live in the rights tables: a database made before them is
        // the demo's without them.
        ASSERT_TRUE(testsupport::createVersionOneSchema(true, &error)) << error.toStdString();
        loadDemo();
        // A failed assertion inside loadDemo() ends only that function. Callers of this one have
        // to make the same check.
        if (HasFatalFailure()) return;
        if (!withRights)
            for (const char* table : {"SUSR", "SDER", "SPRC", "SSCC", "SSFL", "SSFC"})
                exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        // The version has to read 1 in both forms, with the rights tables and with them dropped.
        ASSERT_EQ(suite::schemaVersion(&error), 1) << error.toStdString();
        const norva::Dialect dialect = norva::Database::dialect();
        // The row holds a date long before the usual ones, negative numbers, accented text and 255
        // letters that take two bytes each in UTF-8, 510 in all. The fraction .25 has an exact
        // binary form, so it can be compared for equality after the upgrade.
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, NRO_OC, F_EMISION, QT_OC, "
                            "DIAS_DSCTO, OBSERVACIONES) VALUES ('VIEJA-1', '01', 'ÑANDÚ-ü', ") +
             dialect.dateLiteral(norva::dateToDay(QDate(1801, 1, 1))) + ", -1234567.25, -7, " +
             dialect.textLiteral(QString(255, QChar(0x00e9))) + ")");
        // A row without a date: its NULL has to come through the upgrade as NULL.
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('VIEJA-2', 'sin fecha')"));
        // Without the rights tables these inserts would have nowhere to go.
        if (withRights) {
            exec(
                QStringLiteral("INSERT INTO SUSR (USUARIO, NOMBRE, GRUPO, CLAVE, ACTIVO) VALUES "
                               "('ANA', 'Ana Pérez', 'ADM', '$argon2id$v=19$x', 1)"));
            exec(
                QStringLiteral("INSERT INTO SDER (USUARIO, APLICACION, PROCESO, A_ADI) VALUES "
                               "('ANA', 'NORVA', '*', 1)"));
        }
    }
};

TEST_P(SchemaUpgradeTest, UpgradesVersionOneWithNothingLostToTheSchemaInitDbMakes) {
    for (const bool withRights : {true, false}) {
        SCOPED_TRACE(withRights ? "version 1 with the rights tables" : "made before them");
        makeVersionOne(withRights);
        if (HasFatalFailure()) return;
        std::map<QString, QStringList> columns;
        // Read before the upgrade, and `columns` is passed again to the reading after it. The two
        // must be equal even where the upgrade has added the rights tables.
        const testsupport::TableRows before = testsupport::tableContents(db(), &columns);
        // Two rows were added by hand above, so more than 2 shows that the demo orders are in as
        // well.
        ASSERT_GT(before.at("OCP").size(), 2);
        ASSERT_EQ(before.count("SUSR"), withRights ? 1u : 0u);

        int reached = 0;
        QString error;
        ASSERT_TRUE(suite::upgradeSchema(&reached, &error)) << error.toStdString();
        EXPECT_EQ(reached, suite::kSchemaVersion);
        EXPECT_EQ(suite::schemaVersion(&error), suite::kSchemaVersion);
        EXPECT_EQ(testsupport::tableContents(db(), &columns), before);
        // The upgraded database is the one init-db makes, rows aside.
        const QStringList upgraded = testsupport::catalogDescription(db());
        // A second upgrade finds the current version, has to succeed and must leave the catalog as
        // it is.
        ASSERT_TRUE(suite::upgradeSchema(&reached, &error)) << "again: " << error.toStdString();
        EXPECT_EQ(testsupport::catalogDescription(db()), upgraded);
        // The upgraded catalog is already kept in `upgraded`, so the database can be emptied and
        // built afresh for the comparison.
        ASSERT_TRUE(testsupport::dropAllTables(db(), &error)) << error.toStdString();
        ASSERT_TRUE(suite::createSchema(&error)) << error.toStdString();
        EXPECT_EQ(upgraded, testsupport::catalogDescription(db()));
    }
}

TEST_P(SchemaUpgradeTest, AFailingMigrationLeavesTheDatabaseAsItWas) {
    // The rights tables have to be absent here, so that the migration has them to create and meets
    // the foreign SUSR on the way.
    makeVersionOne(false);
    if (HasFatalFailure()) return;
    // A table of that name that is not the model's: the migration keeps it and then refuses it.
    exec(QStringLiteral("CREATE TABLE SUSR (USUARIO VARCHAR(31))"));
    exec(QStringLiteral("INSERT INTO SUSR (USUARIO) VALUES ('AJENO')"));
    // Taken after the foreign table is in, so "as it was" includes that table and its row.
    const testsupport::TableRows before = testsupport::tableContents(db());
    const QStringList catalog = testsupport::catalogDescription(db());

    int reached = 0;
    QString error;
    EXPECT_FALSE(suite::upgradeSchema(&reached, &error));
    EXPECT_TRUE(error.contains("SUSR")) << error.toStdString();
    // It started at 0, so the failed upgrade still reports the version at which the database
    // stands.
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(suite::schemaVersion(&error), 1);
    EXPECT_FALSE(testsupport::hasTable(db(), "SDER")) << "created inside the rolled-back migration";
    EXPECT_EQ(testsupport::catalogDescription(db()), catalog);
    EXPECT_EQ(testsupport::tableContents(db()), before);
}

TEST_P(SchemaUpgradeTest, InitDbRecordsTheVersionAndNeverMakesAnOlderSchemaOver) {
    QString error;
    ASSERT_TRUE(suite::createSchema(&error)) << error.toStdString();
    EXPECT_EQ(suite::schemaVersion(&error), suite::kSchemaVersion);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ESQUEMA").toInt(), 1);

    makeVersionOne(true);
    if (HasFatalFailure()) return;
    const QStringList catalog = testsupport::catalogDescription(db());
    // Running createSchema() again on a current schema succeeds, but on version 1 it has to
    // refuse. Only upgradeSchema() takes a database to a later version.
    EXPECT_FALSE(suite::createSchema(&error));
    EXPECT_EQ(suite::schemaVersion(&error), 1);
    EXPECT_EQ(testsupport::catalogDescription(db()), catalog);
}

TEST_P(SchemaUpgradeTest, ANewerOrUnreadableVersionIsNotUpgraded) {
    QString error;
    ASSERT_TRUE(suite::createSchema(&error)) << error.toStdString();
    struct Case {
        const char* name;
        QString change;
        int version;  ///< what schemaVersion() answers
    };
    // Both cases run on the same database, one after the other: the version is set to 3, then the
    // row is deleted. The 3 has to lie above suite::kSchemaVersion for the first case to be a
    // newer one.
    for (const Case& c : {Case{"newer", "UPDATE ESQUEMA SET VERSION = 3", 3},
                          Case{"no row", "DELETE FROM ESQUEMA", -1}}) {
        SCOPED_TRACE(c.name);
        exec(c.change);
        EXPECT_EQ(suite::schemaVersion(&error), c.version);
        int reached = 0;
        // schemaVersion() was given the same string, so it is emptied to make sure that the
        // message checked below comes from upgradeSchema().
        error.clear();
        EXPECT_FALSE(suite::upgradeSchema(&reached, &error));
        EXPECT_FALSE(error.isEmpty());
        // The version found is reported on a refusal too, including the -1 for a table without a
        // row.
        EXPECT_EQ(reached, c.version);
    }
    // The refused upgrade must not have put a version row of its own into the emptied table.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ESQUEMA").toInt(), 0);
}

// Either thread may get its turn first. Both have to report success at the current version,
// whichever of them did the migration.
TEST_P(SchemaUpgradeTest, TwoUpgradesAtOnceMigrateOnce) {
    makeVersionOne(true);
    if (HasFatalFailure()) return;
    // A second connection finds the database upgraded once it gets its turn.
    std::atomic<bool> second{false};
    QString secondError;
    std::thread other([&] {
        int reached = 0;
        // Success alone is not enough: the thread must also have been told that the current
        // version was reached.
        second = suite::upgradeSchema(&reached, &secondError) && reached == suite::kSchemaVersion;
        // Qt allows a database connection to be used only in the thread that made it, so this
        // thread gives up its own before it ends.
        norva::Database::closeThread();
    });
    int reached = 0;
    QString error;
    const bool first = suite::upgradeSchema(&reached, &error);
    // Joined before the checks: `secondError` is a plain string written by the other thread, and
    // destroying a std::thread that is still joinable ends the program.
    other.join();
    EXPECT_TRUE(first) << error.toStdString();
    EXPECT_TRUE(second) << secondError.toStdString();
    // One row shows that the two runs together left a single version record.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ESQUEMA").toInt(), 1);
    EXPECT_EQ(suite::schemaVersion(&error), suite::kSchemaVersion);
}

NORVA_ON_ENGINES(SchemaTest);
NORVA_ON_ENGINES(EmptyDatabaseTest);
// The derived fixture is a suite of its own and needs its own line. It takes over the empty start
// of EmptyDatabaseTest but does not run that suite's tests again.
NORVA_ON_ENGINES(SchemaUpgradeTest);

}  // namespace
