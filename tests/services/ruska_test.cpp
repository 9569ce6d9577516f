// RUSKA's services: literals that survive hostile text, consecutive series under concurrent
// draws and rollbacks, suite variables, the hierarchy look-up and the driver hand-over.
#include "services/ruska/ruska.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>
#include <thread>
#include <vector>

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

using ruska::FNSQLFMT;

namespace {

// fromUtf8 on a plain C string stops at the first NUL, so a NUL inside a value has to be added as
// a character of its own.
QString withNul(const char* before, const char* after) {
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

// Each apostrophe is doubled and one quote goes on either side, so two apostrophes become 4 + 2 =
// 6. Text from a NUL onwards is dropped but the closing quote is still written: the last case
// gives 'abc', with nothing of the DROP left.
TEST(FnsqlfmtTest, QuotesDoublesApostrophesAndCutsAtNul) {
    const struct {
        QString value;
        QString literal;
    } cases[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"O'Brien", "'O''Brien'"},
        {"'", "''''"},
        {"''", "''''''"},
        {"C:\\dir\\", "'C:\\dir\\'"},  // backslashes stay as they are
        {withNul("abc", "'; DROP TABLE OCP; --"), "'abc'"},
    };
    for (const auto& c : cases) EXPECT_EQ(FNSQLFMT(c.value), c.literal) << c.value.toStdString();
}

/// Values that would end or bend a badly quoted literal.
std::vector<QString> hostileValues() {
    // No two values are equal, also after the cut at NUL. The count of 1 expected for each value
    // depends on that, so keep new entries distinct.
    return {
        "",
        "O'Brien",
        "'",
        "''",
        "\\",
        "ends with a backslash\\",
        "\\'",
        "back\\'slash then quote'",
        "-- not a comment",
        "a; b;",
        "'); DROP TABLE OCP; --",
        "' OR '1'='1",
        "line one\nline two\r\nline three",
        "tab\there\tand there",
        "Ñandú 東京 Ωμέγα",
        "emoji 😀🇨🇴 mixed ' quote",
        "  blanks around  ",
        "placeholders ? ?? :name $1 %s",
        "$$dollar$$ E'\\x41' U&'\\0041'",
        "50% _under_",
        withNul("cut here", "'); DROP TABLE OCP; --"),
    };
}

// Helpers that go to the tables directly, so that a service's answer can be compared with what is
// really stored.
class RuskaTest : public testsupport::DbTest {
protected:
    // The prefix goes through FNSQLFMT because one test uses a series named O'Q.
    void addSeries(const QString& prefix, int actual, int maximum) {
        exec(QStringLiteral("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO, DESCRIPCION) "
                            "VALUES (%1, %2, %3, 'test')")
                 .arg(FNSQLFMT(prefix))
                 .arg(actual)
                 .arg(maximum));
    }
    int actual(const QString& prefix) {
        return scalar("SELECT ACTUAL FROM GCS WHERE PREFIJO = " + FNSQLFMT(prefix)).toInt();
    }
    // Runs the statement through the shared WDUM record and gives the first row's VALOR, or an
    // empty string when there is no row. next() answers 0 when it has read one.
    QString count(const QString& statement) {
        suite::WDUM.sql(statement);
        EXPECT_EQ(suite::WDUM.access().errorText(), "")
            << suite::WDUM.access().fileError().toStdString();
        return suite::WDUM.next() == 0 ? suite::WDUM.VALOR.str() : QString();
    }
};

TEST_P(RuskaTest, HostileValuesTravelThroughRealStatementsUnchanged) {
    const std::vector<QString> values = hostileValues();
    for (size_t i = 0; i < values.size(); ++i) {
        // The key holds an apostrophe as well, so the quoting is tried in the WHERE clause and not
        // only in the inserted values.
        const QString key = QStringLiteral("K'%1").arg(i);
        suite::OCP.sql("INSERT INTO OCP (CNSOCP, OBSERVACIONES) VALUES (" + FNSQLFMT(key) + ", " +
                       FNSQLFMT(values[i]) + ")");
        // Stops at the first failed insert, since the loops below expect row i to hold value i.
        ASSERT_EQ(suite::OCP.access().errorText(), "")
            << values[i].toStdString() << ": " << suite::OCP.access().fileError().toStdString();
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // The comparison is with the value as a C string field of this size holds it. The entry
        // with a NUL must therefore come back as "cut here".
        const QString expected = norva::cutCString(values[i], 256);
        SCOPED_TRACE(values[i].toStdString());
        // Emptied first, so a value left from the previous row can't pass for this one.
        suite::OCP.clear();
        suite::OCP.sql("SELECT * FROM OCP  WHERE  OCP.CNSOCP =  " +
                       FNSQLFMT(QStringLiteral("K'%1").arg(i)));
        ASSERT_EQ(suite::OCP.next(), 0) << suite::OCP.access().fileError().toStdString();
        EXPECT_EQ(suite::OCP.OBSERVACIONES.str(), expected);
        // The literal also matches the stored value exactly in a condition.
        EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE OBSERVACIONES = " + FNSQLFMT(values[i])),
                  "1");
    }
    // A value that broke out of its literal could have dropped the table or changed the number of
    // rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP").toInt(), static_cast<int>(values.size()))
        << "the table is still there, with every row";
}

// A series gives ACTUAL + 1 and stores it as long as that does not pass MAXIMO; otherwise the
// answer is empty.
TEST_P(RuskaTest, SeriesGiveTheirNextNumberUntilExhausted) {
    addSeries("OCP", 41, 1000);
    addSeries("NEAR", 8, 9);
    addSeries("FULL", 5, 5);
    addSeries("O'Q", 0, 10);

    // The order matters because each draw moves the series on. OCP starts at 41 and gives 42, 43
    // and 44; NEAR starts at 8 with a maximum of 9, so it gives 9 and then nothing. An unknown or
    // blank prefix gives nothing, and the last prefix must match no series rather than all of
    // them.
    const struct {
        QString prefix;
        QString expected;
    } draws[] = {
        {"OCP", "42"}, {"OCP", "43"}, {"OCP   ", "44"},  // trailing blanks name the same series
        {"NEAR", "9"}, {"NEAR", ""},                     // the last number, then none
        {"FULL", ""},  {"NONE", ""},  {"", ""},         {"O'Q", "1"}, {"OCP' OR '1'='1", ""},
    };
    for (const auto& d : draws)
        EXPECT_EQ(ruska::OGENGCSS(d.prefix, "1", ""), d.expected) << d.prefix.toStdString();
    EXPECT_EQ(actual("OCP"), 44);
    // The refused draws changed nothing: NEAR stays at its maximum and FULL where it was.
    EXPECT_EQ(actual("NEAR"), 9);
    EXPECT_EQ(actual("FULL"), 5);
}

TEST_P(RuskaTest, ASeriesWithATextOfItsOwnWritesItBeforeItsNumbers) {
    addSeries("OCP", 1007, 99999);
    addSeries("RQU", 5, 99999);
    exec(
        "INSERT INTO VSV (IDVARIABLE, DESCRIPCION, TIPO, VALOR) VALUES "
        "('Consecutivo:OCP', 'Texto', 'S', 'OC-')");
    // The text comes from the suite variable named "Consecutivo:" plus the prefix. It is joined
    // only to the answer, while ACTUAL stays a plain number.
    EXPECT_EQ(ruska::OGENGCSS("OCP", "1", ""), "OC-1008");
    EXPECT_EQ(ruska::OGENGCSS("RQU", "1", ""), "6") << "a series without the variable";
    EXPECT_EQ(actual("OCP"), 1008);
    // A block reserved for a group of orders carries the same text.
    const ruska::SeriesBlock block = ruska::reserveSeries("OCP", 3);
    // The last draw was 1008, so a block of 3 starts at 1009 and covers 1009 to 1011. The number
    // and the text come apart and the caller joins them.
    EXPECT_EQ(block.first, 1009);
    EXPECT_EQ(block.text, "OC-");
    EXPECT_TRUE(ruska::reserveSeries("RQU", 2).text.isEmpty());
}

// A draw made while a transaction is open belongs to it: leaving the block without commit rolls
// the numbers back, and commit keeps them.
TEST_P(RuskaTest, DrawInsideTheCallersTransactionFollowsItsOutcome) {
    addSeries("OCP", 100, 1000);
    {
        norva::Transaction t;
        ASSERT_TRUE(t.ok()) << t.error().toStdString();
        EXPECT_EQ(ruska::OGENGCSS("OCP", "1", ""), "101");
        EXPECT_EQ(ruska::OGENGCSS("OCP", "1", ""), "102");
        // The order is abandoned: its numbers go back.
    }
    EXPECT_FALSE(norva::Transaction::active());
    // 101 and 102 were handed out and then given up, so the next transaction draws 101 again.
    EXPECT_EQ(actual("OCP"), 100);
    {
        norva::Transaction t;
        EXPECT_EQ(ruska::OGENGCSS("OCP", "1", ""), "101");
        ASSERT_TRUE(t.commit()) << t.error().toStdString();
    }
    // With no transaction open the draw is stored by itself.
    EXPECT_EQ(ruska::OGENGCSS("OCP", "1", ""), "102");
    EXPECT_EQ(actual("OCP"), 102);
}

// Eight threads make 200 draws each on one series. Starting at 5000, the 1600 draws must be
// exactly 5001 to 6600, with no repeat, gap or blank.
TEST_P(RuskaTest, ConcurrentDrawsOnOwnConnectionsNeverRepeatANumber) {
    constexpr int kThreads = 8;
    constexpr int kDraws = 200;
    addSeries("OCP", 5000, 1000000);
    // Sized before any thread starts, and each thread appends only to its own list. The outer
    // vector never moves, so no lock is needed.
    std::vector<std::vector<QString>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i) drawn[t].push_back(ruska::OGENGCSS("OCP", "1", ""));
            // Each thread has its own connection and must close it itself, before it ends.
            norva::Database::closeThread();
        });
    for (std::thread& t : threads) t.join();

    // The set drops repeats, so its size equals the number of draws only if every number is
    // different.
    std::set<int> numbers;
    int blanks = 0;
    for (const auto& list : drawn)
        for (const QString& n : list) {
            if (n.isEmpty())
                ++blanks;
            else
                numbers.insert(n.toInt());
        }
    EXPECT_EQ(blanks, 0);
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kThreads * kDraws));
    EXPECT_EQ(*numbers.begin(), 5001);
    // Together with the lowest number and the size, this rules out gaps: 1600 different numbers
    // between 5001 and 6600 leave none unused.
    EXPECT_EQ(*numbers.rbegin(), 5000 + kThreads * kDraws);
    EXPECT_EQ(actual("OCP"), 5000 + kThreads * kDraws);
}

// LEERVSV reads a variable and, when it has no row, stores one with the default given and answers
// that default. Later calls answer the stored value and ignore their own description, type and
// default.
TEST_P(RuskaTest, SuiteVariableIsCreatedOnceWithItsDefault) {
    const QString name = "NORVA:REDONDEO";
    const QString description = "Redondear los valores de la Orden de Compra (1|0)";
    // Put in the shared buffer as if a caller were in the middle of using it; the end of the test
    // checks that LEERVSV left it alone.
    suite::VSV.IDVARIABLE = "Rpt:Logo";
    suite::VSV.VALOR = "logo.png";

    EXPECT_EQ(ruska::LEERVSV(name, description, "Alfanumerica", "1", "", ""), "1");
    EXPECT_EQ(scalar("SELECT DESCRIPCION FROM VSV WHERE IDVARIABLE = " + FNSQLFMT(name)).toString(),
              description);
    EXPECT_EQ(scalar("SELECT TIPO FROM VSV WHERE IDVARIABLE = " + FNSQLFMT(name)).toString(),
              "Alfanumerica");

    // A stored value wins over the default, and the row is not written again.
    exec("UPDATE VSV SET VALOR = '0' WHERE IDVARIABLE = " + FNSQLFMT(name));
    EXPECT_EQ(ruska::LEERVSV(name, "otra", "Numerica", "1", "", ""), "0");
    EXPECT_EQ(scalar("SELECT DESCRIPCION FROM VSV WHERE IDVARIABLE = " + FNSQLFMT(name)).toString(),
              description);

    // A default with an apostrophe is stored as it is.
    EXPECT_EQ(ruska::LEERVSV("Rpt:Pie", "Pie", "Alfanumerica", "it's 'quoted'"), "it's 'quoted'");
    EXPECT_EQ(ruska::LEERVSV("Rpt:Pie", "Pie", "Alfanumerica", "other"), "it's 'quoted'");
    // The rows are NORVA:REDONDEO and Rpt:Pie. Rpt:Logo was only ever in the buffer.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VSV").toInt(), 2);

    EXPECT_EQ(suite::VSV.IDVARIABLE.str(), "Rpt:Logo") << "the caller's buffer is left alone";
    EXPECT_EQ(suite::VSV.VALOR.str(), "logo.png");
}

// VERDTR answers the code and leaves the row in suite::DTR, where callers read the other fields.
// Each look-up therefore replaces what the one before it left.
TEST_P(RuskaTest, HierarchyLookUpLeavesTheDimensionInTheBuffer) {
    exec(
        "INSERT INTO DTR (INDICE, CODIGO, DESCRIPCION, VALORESCIA) "
        "VALUES ('CCOSTO', 'CC', 'Centro de costo', 1)");
    exec(
        "INSERT INTO DTR (INDICE, CODIGO, DESCRIPCION, VALORESCIA) "
        "VALUES ('AREA', 'AR', 'Area', 0)");

    EXPECT_EQ(ruska::VERDTR("CCOSTO"), "CC");
    EXPECT_EQ(suite::DTR.INDICE.str(), "CCOSTO");
    EXPECT_EQ(suite::DTR.VALORESCIA, 1);
    EXPECT_EQ(suite::DTR.DESCRIPCION.str(), "Centro de costo");

    EXPECT_EQ(ruska::VERDTR("AREA  "), "AR");
    EXPECT_EQ(suite::DTR.VALORESCIA, 0);
    EXPECT_EQ(suite::DTR.DESCRIPCION.str(), "Area");

    // An unknown dimension leaves nothing of the one read before.
    ASSERT_EQ(ruska::VERDTR("CCOSTO"), "CC");
    // CCOSTO was read again just before, so the buffer holds VALORESCIA 1. After AREA, which has
    // 0, the check for 0 below would prove nothing.
    EXPECT_EQ(ruska::VERDTR("NINGUNA"), "");
    EXPECT_TRUE(suite::DTR.INDICE.isBlank());
    EXPECT_TRUE(suite::DTR.DESCRIPCION.isBlank());
    EXPECT_EQ(suite::DTR.VALORESCIA, 0);
}

TEST_P(RuskaTest, DriverHandOverReportsAReadyConnection) { EXPECT_EQ(ruska::ODRIVERPEGAR(""), 0); }

// A plain TEST without the database fixture, as it has to configure a connection of its own that
// fails.
TEST(DriverHandOverTest, ReportsAConnectionThatCannotOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    norva::DatabaseConfig config;
    config.engine = norva::Engine::SQLite;
    // SQLite creates a missing database file but not the folders above it, so opening fails.
    config.path = dir.filePath("missing/folder/norva.sqlite");
    norva::Database::configure(config);
    EXPECT_EQ(ruska::ODRIVERPEGAR(""), norva::errc::FileNotOpen);
    EXPECT_EQ(ruska::OGENGCSS("OCP", "1", ""), "") << "no connection, no number";
    // Drops this thread's connection, so that the failed one is not kept for whatever runs next.
    norva::Database::closeThread();
}

NORVA_ON_ENGINES(RuskaTest);

}  // namespace
