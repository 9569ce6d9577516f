// Keyset paging: whole walks in both directions against one full ORDER BY, ranges and filters,
// the entry locator, upper-case comparison of non-ASCII text and the sort-header syntax.
#include "platform/core/keyset.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <thread>

#include "suite/tables.h"
#include "support/db_fixture.h"

namespace {

using norva::KeysetQuery;
using norva::RawRow;

const norva::TableDef& ocp() { return suite::OCPTable::definition(); }
// Gives the position of a column in the table definition, which is also its position in a RawRow.
int col(const char* name) { return ocp().columnIndex(QString::fromLatin1(name)); }

// Dates are day numbers, so kMarch1 + 1 is 2 March 2024.
const norva::Date kMarch1 = norva::dateToDay(QDate(2024, 3, 1));

// One row for insert(). An emision of 0 stands for no date and is stored as NULL.
struct Order {
    QString cns, compania, bodega, nro, comprador;
    norva::Date emision;
    double qt;
};

class KeysetTest : public testsupport::DbTest {
protected:
    // Writes all rows in one transaction. A failed assertion leaves only this helper, and the
    // uncommitted transaction then ends with its scope.
    void insert(const std::vector<Order>& orders) {
        norva::Transaction t;
        ASSERT_TRUE(t.ok()) << t.error().toStdString();
        QSqlQuery q(norva::Database::connection());
        ASSERT_TRUE(q.prepare(
            "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, COMPRADOR, F_EMISION, QT_OC) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (const Order& o : orders) {
            // The values are bound by position, so their order must follow the column list of the
            // statement above.
            for (const QVariant& v :
                 {QVariant(o.cns), QVariant(o.compania), QVariant(o.bodega), QVariant(o.nro),
                  QVariant(o.comprador), norva::Database::dialect().dayToSql(o.emision),
                  QVariant(o.qt)})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        ASSERT_TRUE(t.commit()) << t.error().toStdString();
    }

    // Many equal values on every column, a quarter of the dates NULL, and primary keys that do
    // not follow the insertion order.
    void insertDuplicates() {
        // Pairs that differ only in case, with and without accents, make ties under UPPER that are
        // not ties in the plain column. The blank buyer adds the lowest text value.
        const QStringList buyers = {"ana", "Ana", "ñandú", "ÑANDÚ", "", "zeta", "bob"};
        std::vector<Order> orders;
        // Since 7 and 48 share no factor, i * 7 % 48 gives each key from K00 to K47 exactly once,
        // but out of order: i = 1 gives K07 and i = 7 gives K01. Every fourth row has no date,
        // which makes 12 of 48.
        for (int i = 0; i < 48; ++i)
            orders.push_back({QStringLiteral("K%1").arg(i * 7 % 48, 2, 10, QChar('0')),
                              i % 2 ? "01" : "02", (i / 2) % 2 ? "A" : "B", QString::number(i % 3),
                              buyers[i % buyers.size()], i % 4 == 0 ? 0 : kMarch1 + i % 3,
                              double(i % 5)});
        insert(orders);
    }

    /// Primary keys of a hand-written query, in its order.
    QStringList reference(const QString& where, const QString& orderBy, int limit = -1) {
        // The condition and the order are placed in the statement as written, so callers pass
        // finished SQL with its literals. A negative limit means no limit.
        QString sql = "SELECT CNSOCP FROM OCP";
        if (!where.isEmpty()) sql += " WHERE " + where;
        sql += " ORDER BY " + orderBy;
        if (limit >= 0) sql += " LIMIT " + QString::number(limit);
        QSqlQuery q(norva::Database::connection());
        QStringList keys;
        // An SQL error is reported as a test failure here; otherwise the empty list could pass for
        // a query that found nothing.
        if (!q.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return keys;
        }
        while (q.next()) keys << q.value(0).toString();
        return keys;
    }
};

QStringList keysOf(const std::vector<RawRow>& rows) {
    QStringList keys;
    for (const RawRow& row : rows) keys << row[col("CNSOCP")].toString();
    return keys;
}

// Every page in order through after(), then every page backwards through before().
QStringList walkForward(KeysetQuery& q, int pageSize) {
    QStringList keys;
    std::vector<RawRow> page = q.first(pageSize);
    // The guard ends the loop if paging stops advancing. Even pages of one row need only 48 rounds
    // for the 48 test rows, well under 200.
    for (int guard = 0; !page.empty() && guard < 200; ++guard) {
        EXPECT_LE(static_cast<int>(page.size()), pageSize);
        keys << keysOf(page);
        // The last row of a page is the starting point of the next one and must not appear in it
        // again.
        page = q.after(page.back(), pageSize);
    }
    // A failed read also returns an empty page, so the end of the list has to be told apart from
    // an error.
    EXPECT_FALSE(q.failed()) << q.error().toStdString() << "\n" << q.lastSql().toStdString();
    return keys;
}

QStringList walkBackward(KeysetQuery& q, int pageSize) {
    QStringList keys;
    std::vector<RawRow> page = q.last(pageSize);
    for (int guard = 0; !page.empty() && guard < 200; ++guard) {
        // Pages arrive from the end of the list, but the rows inside each page are in list order,
        // so every page goes in front of the keys collected so far.
        keys = keysOf(page) + keys;
        page = q.before(page.front(), pageSize);
    }
    EXPECT_FALSE(q.failed()) << q.error().toStdString() << "\n" << q.lastSql().toStdString();
    return keys;
}

// One ordering with its range and filter, next to the hand-written WHERE and ORDER BY that must
// give the same rows. Either order or key is filled, and the other is empty.
struct WalkCase {
    const char* order;  // sort-header text, or empty for the key below
    const char* key;
    std::vector<std::pair<const char*, QVariant>> range;
    const char* filter;
    const char* refWhere;
    const char* refOrder;
};

// Compares paging with one plain query over the same data. The many ties mean that a page boundary
// often falls between rows with equal sort values, where a wrong comparison would skip or repeat
// rows.
TEST_P(KeysetTest, WalksEveryRowOnceInBothDirectionsInTheFullQuerysOrder) {
    insertDuplicates();
    const QString march2 = norva::Database::dialect().dateLiteral(kMarch1 + 1);
    // The reference orders end in CNSOCP because the query adds the primary key to break ties,
    // ascending even when the other terms descend. The place of NULL is written out, since engines
    // differ in their default. In the case with company 01, warehouse A and QT_OC > 1, 12 rows
    // match the range and 8 of them pass the filter.
    const std::vector<WalkCase> cases = {
        {"", "OCPLLAVE", {}, "", "", "COMPANIA, BODEGA, NRO_OC, CNSOCP"},
        {"-CNSOCP", "", {}, "", "", "CNSOCP DESC"},
        {"-COMPANIA,-BODEGA,+NRO_OC", "", {}, "", "", "COMPANIA DESC, BODEGA DESC, NRO_OC, CNSOCP"},
        {"+F_EMISION,-NRO_OC", "", {}, "", "", "F_EMISION ASC NULLS FIRST, NRO_OC DESC, CNSOCP"},
        {"-F_EMISION,+UPPER(COMPRADOR)",
         "",
         {},
         "",
         "",
         "F_EMISION DESC NULLS LAST, UPPER(COMPRADOR), CNSOCP"},
        {"-UPPER(COMPRADOR),+F_EMISION,-QT_OC",
         "",
         {},
         "",
         "",
         "UPPER(COMPRADOR) DESC, F_EMISION ASC NULLS FIRST, QT_OC DESC, CNSOCP"},
        {"+UPPER(CNSOCP),-F_EMISION",
         "",
         {},
         "",
         "",
         "UPPER(CNSOCP), F_EMISION DESC NULLS LAST, CNSOCP"},
        {"",
         "OCPLLAVE",
         {{"COMPANIA", "01"}, {"BODEGA", "A"}},
         "QT_OC > 1",
         "COMPANIA = '01' AND BODEGA = 'A' AND QT_OC > 1",
         "NRO_OC, CNSOCP"},
        {"-UPPER(COMPRADOR),-F_EMISION",
         "",
         {{"F_EMISION", 0}},
         "",
         "F_EMISION IS NULL",
         "UPPER(COMPRADOR) DESC, CNSOCP"},
        {"-F_EMISION,+NRO_OC",
         "",
         {{"F_EMISION", kMarch1 + 1}},
         "COMPRADOR <> '' OR QT_OC = 0",
         "",  // built below: the date literal differs by engine
         "NRO_OC, CNSOCP"},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(std::string(c.order) + c.key + " / " + c.filter);
        KeysetQuery q(ocp());
        if (*c.key) q.setKeyOrder(ocp().keyIndex(c.key));
        if (*c.order) {
            ASSERT_TRUE(q.setOrderText(c.order));
        }
        std::vector<std::pair<int, QVariant>> range;
        for (const auto& [name, value] : c.range) range.emplace_back(col(name), value);
        q.setRange(range);
        q.setFilter(c.filter);
        QString where = c.refWhere;
        // Only the last case has a filter and no reference condition. The parentheses matter
        // because its filter contains an OR: without them, rows with QT_OC = 0 would match on any
        // date.
        if (where.isEmpty() && *c.filter)
            where = "F_EMISION = " + march2 + " AND (" + c.filter + ")";
        const QStringList expected = reference(where, c.refOrder);
        // Makes sure that each case has more than three rows, so that page sizes 1 and 3 really
        // cross a page boundary.
        ASSERT_GT(expected.size(), 3);
        // A size of 1 makes every row a boundary, 3 and 7 cut the ties at different places, and
        // 100 holds all 48 rows in a single page.
        for (int pageSize : {1, 3, 7, 100}) {
            SCOPED_TRACE(pageSize);
            EXPECT_EQ(walkForward(q, pageSize), expected);
            EXPECT_EQ(walkBackward(q, pageSize), expected);
        }
    }
}

// The data has exactly 12 rows without a date, so a page of 12 at the right end of the list must
// consist of those rows alone.
TEST_P(KeysetTest, NullDatesComeFirstAscendingAndLastDescending) {
    insertDuplicates();
    KeysetQuery q(ocp());
    ASSERT_TRUE(q.setOrderText("+F_EMISION"));
    const std::vector<RawRow> asc = q.first(12);
    ASSERT_EQ(asc.size(), 12u);
    for (const RawRow& row : asc) EXPECT_TRUE(row[col("F_EMISION")].isNull());
    ASSERT_TRUE(q.setOrderText("-F_EMISION"));
    const std::vector<RawRow> desc = q.last(12);
    ASSERT_EQ(desc.size(), 12u);
    for (const RawRow& row : desc) EXPECT_TRUE(row[col("F_EMISION")].isNull());
    // In descending order the list must open with a dated row.
    EXPECT_FALSE(q.first(1).front()[col("F_EMISION")].isNull());
}

struct LocatorCase {
    const char* order;
    std::vector<std::pair<const char*, QVariant>> range;
    QVariant value;
    QString refWhere;
    const char* refOrder;
};

// The locator value applies to the first sort term that the range leaves free: rows at or above it
// when ascending, at or below it when descending. The rows must match a reference query limited to
// the same five rows.
TEST_P(KeysetTest, EntryLocatorStartsAtTheFirstRowAtOrAfterTheValue) {
    insertDuplicates();
    const QString march2 = norva::Database::dialect().dateLiteral(kMarch1 + 1);
    // NRO_OC holds only 0, 1 and 2, so locating 9 gives an empty page without an error. A date of
    // 0 means NULL: ascending it starts at the very first row, descending it leaves only the
    // undated rows. Descending from 2 March must also reach the undated rows, which need their own
    // IS NULL test because a comparison with NULL is never true. A date may be given as a day
    // number or as a QDate.
    const std::vector<LocatorCase> cases = {
        {"+NRO_OC", {}, "1", "NRO_OC >= '1'", "NRO_OC, CNSOCP"},
        {"-NRO_OC", {}, "1", "NRO_OC <= '1'", "NRO_OC DESC, CNSOCP"},
        {"+NRO_OC", {}, "9", "NRO_OC >= '9'", "NRO_OC, CNSOCP"},
        {"+UPPER(COMPRADOR)", {}, "ñ", "UPPER(COMPRADOR) >= 'Ñ'", "UPPER(COMPRADOR), CNSOCP"},
        {"-UPPER(COMPRADOR)", {}, "b", "UPPER(COMPRADOR) <= 'B'", "UPPER(COMPRADOR) DESC, CNSOCP"},
        {"+F_EMISION", {}, kMarch1 + 1, "F_EMISION >= " + march2, "F_EMISION, CNSOCP"},
        {"+F_EMISION", {}, 0, "", "F_EMISION ASC NULLS FIRST, CNSOCP"},
        {"-F_EMISION",
         {},
         QDate(2024, 3, 2),
         "F_EMISION <= " + march2 + " OR F_EMISION IS NULL",
         "F_EMISION DESC NULLS LAST, CNSOCP"},
        {"-F_EMISION", {}, 0, "F_EMISION IS NULL", "CNSOCP"},
        // The range fixes the leading terms: the locator works on the first free one.
        {"+COMPANIA,+BODEGA,-NRO_OC",
         {{"COMPANIA", "01"}, {"BODEGA", "A"}},
         "1",
         "COMPANIA = '01' AND BODEGA = 'A' AND NRO_OC <= '1'",
         "NRO_OC DESC, CNSOCP"},
    };
    for (const LocatorCase& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " from " + c.value.toString().toStdString());
        KeysetQuery q(ocp());
        ASSERT_TRUE(q.setOrderText(c.order));
        std::vector<std::pair<int, QVariant>> range;
        for (const auto& [name, value] : c.range) range.emplace_back(col(name), value);
        q.setRange(range);
        const std::vector<RawRow> rows = q.from(c.value, 5);
        EXPECT_FALSE(q.failed()) << q.error().toStdString() << "\n" << q.lastSql().toStdString();
        EXPECT_EQ(keysOf(rows), reference(c.refWhere, c.refOrder, 5));
    }
}

// Everything but the buyer is equal in these rows, so the order depends on that text and then on
// the key.
TEST_P(KeysetTest, TextSortsByBytesAndUpperTurnsEveryLetter) {
    insert({{"C1", "01", "A", "1", "ñandú", 0, 0},
            {"C2", "01", "A", "1", "ZORRO", 0, 0},
            {"C3", "01", "A", "1", "ÑANDÚ", 0, 0},
            {"C4", "01", "A", "1", "oso", 0, 0},
            {"C5", "01", "A", "1", "Ábaco", 0, 0},
            {"C6", "01", "A", "1", "Ñandú", 0, 0},
            {"C7", "01", "A", "1", "o'neil", 0, 0},
            {"C8", "01", "A", "1", "nube", 0, 0}});
    struct Case {
        const char* order;
        QStringList expected;  // keys of the whole walk with pages of two rows
    };
    // The three spellings of ÑANDÚ tie under UPPER and follow their keys C1, C3, C6, in the
    // descending list too. With pages of two, the ascending walk reads C8 C7, C4 C2, C5 C1, C3 C6,
    // so one boundary falls inside the tie and the next page must continue by key.
    const std::vector<Case> cases = {
        // Z (5A) < n < o < o' ... < Á (C3 81) < Ñ (C3 91) < ñ (C3 B1)
        {"+COMPRADOR", {"C2", "C8", "C7", "C4", "C5", "C3", "C6", "C1"}},
        // NUBE < O'NEIL < OSO < ZORRO < ÁBACO < ÑANDÚ (three, by key)
        {"+UPPER(COMPRADOR)", {"C8", "C7", "C4", "C2", "C5", "C1", "C3", "C6"}},
        {"-UPPER(COMPRADOR)", {"C1", "C3", "C6", "C5", "C2", "C4", "C7", "C8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        KeysetQuery q(ocp());
        ASSERT_TRUE(q.setOrderText(c.order));
        EXPECT_EQ(walkForward(q, 2), c.expected);
        EXPECT_EQ(walkBackward(q, 2), c.expected);
    }

    KeysetQuery q(ocp());
    ASSERT_TRUE(q.setOrderText("+UPPER(COMPRADOR)"));
    // The value is turned to upper case like the column, so both spellings start at the first of
    // the three tied rows. A lone Ñ sorts just before ÑANDÚ and finds the same place.
    for (const char* value : {"ñandú", "ÑANDÚ", "ñ"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(keysOf(q.from(QString::fromUtf8(value), 10)), QStringList({"C1", "C3", "C6"}));
    }
    // Values are bound, never written into the statement.
    EXPECT_EQ(keysOf(q.from("O'N", 2)), QStringList({"C7", "C4"}));
    // The quote in the value reaches the database as data; the statement text does not contain it.
    EXPECT_FALSE(q.lastSql().contains("O'N"));
    const std::vector<RawRow> page = q.from("o'neil", 1);
    ASSERT_EQ(page.size(), 1u);
    // Continues from O'NEIL to OSO and ZORRO. The position taken from the row is bound as well, as
    // the next check shows.
    EXPECT_EQ(keysOf(q.after(page.front(), 2)), QStringList({"C4", "C2"}));
    EXPECT_FALSE(q.lastSql().contains("neil"));
}

// An error must not stick to the query: once the filter is corrected, the same object reads again
// and clears its failed state.
TEST_P(KeysetTest, AFailedReadLeavesTheServersMessageAndNoRows) {
    insertDuplicates();
    KeysetQuery q(ocp());
    q.setFilter("NO_SUCH_COLUMN = 1");
    EXPECT_TRUE(q.first(5).empty());
    EXPECT_TRUE(q.failed());
    EXPECT_FALSE(q.error().isEmpty());
    q.setFilter("");
    EXPECT_EQ(q.first(5).size(), 5u);
    EXPECT_FALSE(q.failed()) << q.error().toStdString();
    // A position row must have the table's number of columns. Three values do not fit, so the call
    // fails instead of reading past the end.
    EXPECT_TRUE(q.after(RawRow(3), 5).empty()) << "a row of another shape";
    EXPECT_TRUE(q.failed());
}

// Two lists with the same order read the same page, before and after writes from two connections.
// The second list must see current data, and the first read must not block the update.
TEST_P(KeysetTest, APageStatementKeptForTheNextReadSeesNewRowsAndHoldsNoReadOpen) {
    insert(
        {{"C1", "01", "01", "0001", "ana", kMarch1, 1}, {"C2", "01", "01", "0002", "ana", 0, 2}});
    // Both queries have the same table and order, so they ask for the same page statement.
    KeysetQuery first(ocp()), second(ocp());
    first.setKeyOrder(ocp().keyIndex("OCPLLAVE"));
    second.setKeyOrder(ocp().keyIndex("OCPLLAVE"));
    ASSERT_EQ(first.first(5).size(), 2u);
    // Another connection writes; this connection's next write transaction must not find an old
    // read snapshot in its way (SQLite refuses it then), and the same page read again by another
    // list sees the new row.
    std::thread other([this] {
        insert({{"C3", "01", "01", "0003", "bob", kMarch1, 3}});
        norva::Database::closeThread();
    });
    // Waiting here makes sure that the other connection has committed before this one opens its
    // write transaction.
    other.join();
    norva::Transaction t;
    ASSERT_TRUE(t.ok()) << t.error().toStdString();
    QSqlQuery q(norva::Database::connection());
    EXPECT_TRUE(q.exec("UPDATE OCP SET QT_OC = 9 WHERE CNSOCP = 'C1'"))
        << q.lastError().text().toStdString();
    EXPECT_TRUE(t.commit()) << t.error().toStdString();
    const std::vector<RawRow> again = second.first(5);
    // The key order sorts by company, warehouse and number, so C1, C2 and C3 arrive in that order
    // and can be checked by index.
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0][col("QT_OC")].toDouble(), 9);
    EXPECT_EQ(again[2][col("CNSOCP")].toString(), "C3");
}

NORVA_ON_ENGINES(KeysetTest);

// A null QString bound as SQL NULL would match nothing, because a comparison with NULL is not true
// even for blank text. The query has to treat it as the empty string in ranges and in locators.
TEST_P(KeysetTest, ABlankTextInARangeOrALocatorIsTheEmptyTextNotNull) {
    // A cleared buffer hands over null texts: they must find the rows whose text is blank.
    insert({{"B1", "", "", "", "", 0, 1},
            {"B2", "", "", "7", "ana", 0, 2},
            {"B3", "", "A", "", "", 0, 3},
            {"N1", "01", "", "", "bob", 0, 4}});
    struct BlankCase {
        const char* what;
        const char* order;
        std::vector<std::pair<const char*, QVariant>> range;
        bool locate;  // read from a blank locator value, else the first rows
        QStringList expected;
    };
    // B1, B2 and B3 have a blank company, and B1 and B2 also a blank warehouse. Descending by
    // number from a blank value skips B2, whose 7 sorts ahead of the blanks, and leaves B1 and B3.
    const std::vector<BlankCase> cases = {
        {"range on a blank company",
         "+CNSOCP",
         {{"COMPANIA", QString()}},
         false,
         {"B1", "B2", "B3"}},
        {"child list under a blank parent key",
         "+CNSOCP",
         {{"COMPANIA", QString()}, {"BODEGA", QString()}},
         false,
         {"B1", "B2"}},
        {"locator on a blank value, ascending", "+COMPRADOR", {}, true, {"B1", "B3", "B2", "N1"}},
        {"locator on a blank value, descending",
         "-NRO_OC",
         {{"COMPANIA", QString()}},
         true,
         {"B1", "B3"}},
    };
    for (const BlankCase& c : cases) {
        SCOPED_TRACE(c.what);
        KeysetQuery q(ocp());
        ASSERT_TRUE(q.setOrderText(c.order));
        std::vector<std::pair<int, QVariant>> range;
        for (const auto& [name, value] : c.range) range.emplace_back(col(name), value);
        q.setRange(range);
        const std::vector<RawRow> rows = c.locate ? q.from(QString(), 10) : q.first(10);
        EXPECT_FALSE(q.failed()) << q.error().toStdString();
        EXPECT_EQ(keysOf(rows), c.expected) << q.lastSql().toStdString();
    }
}

// A refused text must leave the previous order as it was, so the test also checks the terms after
// a refusal.
TEST(KeysetOrderText, ParsesTheSortHeaderAndRefusesWhatIsNotAColumn) {
    struct Case {
        const char* text;
        std::vector<norva::OrderTerm> expected;  // empty: refused
    };
    const int nro = col("NRO_OC"), fecha = col("F_EMISION"), cns = col("CNSOCP");
    // Each term lists column, descending and upper. The primary key is added when missing: -cnsocp
    // stays a single term, while +UPPER(CNSOCP) gets the plain column too, since keys that differ
    // only in case would tie. Spaces, letter case and the table's own prefix are accepted. A
    // missing sign, an unknown column, another table's prefix, UPPER on a numeric column or
    // leftover text refuses the whole header.
    const std::vector<Case> cases = {
        {"+UPPER(NRO_OC),-F_EMISION,+CNSOCP", {{nro, false, true}, {fecha, true, false}, {cns}}},
        {" - upper ( nro_oc ) ,  + f_emision ", {{nro, true, true}, {fecha}, {cns}}},
        {"+OCP:NRO_OC", {{nro}, {cns}}},
        {"-cnsocp", {{cns, true}}},
        {"+UPPER(CNSOCP)", {{cns, false, true}, {cns}}},
        {"", {}},
        {"NRO_OC", {}},
        {"*NRO_OC", {}},
        {"+NOPE", {}},
        {"+UPPER(NOPE)", {}},
        {"+UPPER(QT_OC)", {}},
        {"+UPPER NRO_OC", {}},
        {"+NRO_OC,", {}},
        {"+NRO_OC -F_EMISION", {}},
        {"+OCPI:NRO_OC", {}},
        {"+NRO_OC;DROP TABLE OCP", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KeysetQuery q(ocp());
        // A valid order is set first, so that a refusal has something to preserve.
        ASSERT_TRUE(q.setOrderText("+BODEGA"));
        const std::vector<norva::OrderTerm> before = q.order();
        const bool accepted = q.setOrderText(c.text);
        EXPECT_EQ(accepted, !c.expected.empty());
        // An accepted text is compared with the listed terms, a refused one with the order from
        // before the call.
        const std::vector<norva::OrderTerm>& want = accepted ? c.expected : before;
        ASSERT_EQ(q.order().size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(q.order()[i].column, want[i].column) << i;
            EXPECT_EQ(q.order()[i].descending, want[i].descending) << i;
            EXPECT_EQ(q.order()[i].upper, want[i].upper) << i;
        }
    }
}

}  // namespace
