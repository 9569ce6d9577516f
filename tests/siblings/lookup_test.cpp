// The sibling libraries' look-ups over the demo data on both engines: select mode positioned on
// the primed value and handing the chosen row back, ranges by company, dimension and template
// kind, the sort header, every look-up's binding to its table, the exports by name, the host's
// "Tablas" menu and the existence check.
#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <functional>

#include "host/main_window.h"
#include "platform/core/request.h"
#include "platform/ui/sort_header.h"
#include "siblings/ganto/ganto.h"
#include "siblings/jolda0/jolda0.h"
#include "siblings/jolda1/jolda1.h"
#include "siblings/joldac/joldac.h"
#include "siblings/lookup/lookup_window.h"
#include "siblings/moske1/moske1.h"
#include "siblings/moske2/moske2.h"
#include "siblings/ruskafi/ruskafi.h"
#include "siblings/westo5/westo5.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

using namespace testsupport;
using suite::contextGLO;  // GLO

namespace {

// LookupCase holds a plain void (*)(), and JOLDAC_SLCFPF takes an argument, so this wrapper fixes
// it to "P", which matches the TIPO = 'P' condition of its case. The exports test compares against
// callFpf and callArticles by address to leave both wrappers out, because their addresses are not
// those of the exported procedures.
void callFpf() { JOLDAC_SLCFPF("P"); }
void callArticles() { MOSKE1_SLCARTRLP1(); }

/// One look-up: its export, how the tests call it, its buffer and the leading column the
/// window locates on, the rows it must show (SQL condition) and the globals it reads.
struct LookupCase {
    // The exact exported name. The exports test passes it to dlsym, and the menu test expects it
    // as the object name of a menu action.
    const char* symbol;
    void (*call)();
    // A function instead of a stored reference, so the buffer is resolved when a test asks for it;
    // VIA's comes from VIATable::current() at that moment.
    norva::Table& (*buffer)();
    const char* table;
    const char* column;
    // Raw SQL pasted into the query that nth() builds; "1=1" stands for a look-up that shows its
    // whole table.
    const char* where;
    // Decides which values count as the first and second rows, and so which row a test primes and
    // which it then picks.
    const char* orderBy;
    // Empty when the look-up reads no narrowing global. Test it before calling, since calling an
    // empty std::function throws; the binding test also takes its presence to mean that the
    // look-up can be narrowed.
    std::function<void()> setGlobals;
};

// Built once, on first use, and only read afterwards. The tests without a database share it too,
// so adding a look-up here also adds it to the expected exports and to the expected host menu.
const std::vector<LookupCase>& lookupCases() {
    static const std::vector<LookupCase> cases = {
        {"JOLDA1:SLCFUNCATG",
         JOLDA1_SLCFUNCATG,
         []() -> norva::Table& { return suite::FUN; },
         "FUN",
         "CODIGO",
         "1=1",
         "CODIGO",
         {}},
        {"JOLDA1:SLCPROCATG",
         JOLDA1_SLCPROCATG,
         []() -> norva::Table& { return suite::PRO; },
         "PRO",
         "IDTERCERO",
         "1=1",
         "IDTERCERO",
         {}},
        {"JOLDA1:BRWMND",
         JOLDA1_BRWMND,
         []() -> norva::Table& { return suite::MND; },
         "MND",
         "MONEDA",
         "1=1",
         "MONEDA",
         {}},
        {"JOLDA1:BRWUNC",
         JOLDA1_BRWUNC,
         []() -> norva::Table& { return suite::UNC; },
         "UNC",
         "UNIDAD",
         "COMPANIA = '01' AND BODEGA = '01'",
         "UNIDAD, UNDCIAL",
         {}},
        {"MOSKE2:BRWANX",
         MOSKE2_BRWANX,
         []() -> norva::Table& { return suite::ANX; },
         "ANX",
         "ANEXO",
         "1=1",
         "ANEXO",
         {}},
        {"MOSKE2:BRWVIA",
         MOSKE2_BRWVIA,
         []() -> norva::Table& { return suite::VIATable::current(); },
         "VIA",
         "VIA",
         "1=1",
         "VIA",
         {}},
        {"JOLDAC:SLCFPF",
         callFpf,
         []() -> norva::Table& { return suite::FPF; },
         "FPF",
         "CODIGO",
         "TIPO = 'P'",
         "CODIGO",
         {}},
        {"JOLDAC:SLCIPFCT",
         JOLDAC_SLCIPFCT,
         []() -> norva::Table& { return suite::IPF; },
         "IPF",
         "CODIGO",
         "COMPANIA = '01'",
         "CODIGO",
         {}},
        {"JOLDA0:BRWDTS", JOLDA0_BRWDTS, []() -> norva::Table& { return suite::DTS; }, "DTS",
         "CODIGO", "INDICE = 'Ubicacion'", "CODIGO", [] { GLO.INDICE = "Ubicacion"; }},
        {"JOLDA0:BRWDTX", JOLDA0_BRWDTX, []() -> norva::Table& { return suite::DTX; }, "DTX",
         "CODIGO", "COMPANIA = '01' AND INDICE = 'Depto'", "CODIGO", [] { GLO.INDICE = "Depto"; }},
        {"MOSKE1:SLCARTRLP1",
         callArticles,
         []() -> norva::Table& { return suite::ART; },
         "ART",
         "ARTICULO",
         "COMPANIA = '01' AND BODEGA = '01'",
         "ARTICULO",
         {}},
        {"WESTO5:SLCMAQ",
         WESTO5_SLCMAQ,
         []() -> norva::Table& { return suite::MAQ; },
         "MAQ",
         "ACTIVO",
         "COMPANIA = '01'",
         "ACTIVO",
         {}},
        {"ZEMBA:BRWPLT", GANTO_ZEMBA_BRWPLT, []() -> norva::Table& { return suite::PLT; }, "PLT",
         "CODIGO", "TIPO = 'Documento'", "CODIGO", [] { GLO.TIPOPLT = "Documento"; }},
    };
    return cases;
}

class LookupTest : public DbTest {
protected:
    void SetUp() override {
        ensureApplication();
        DbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before any demo data is loaded.
        if (IsSkipped() || HasFatalFailure()) return;
        loadDemo();
        // The globals outlive a test, so each one starts from the same values. "01" for both must
        // agree with the literal '01' in the cases' conditions, and a dimension or template kind
        // set by an earlier test must not narrow the next one.
        GLO.CIAUSR = "01";
        GLO.BODEGA = "01";
        GLO.INDICE = "";
        GLO.TIPOPLT = "";
        norva::GlobalRequest = 0;
        norva::GlobalResponse = 0;
    }
    /// The n-th value (from 0) of a case's column among the rows it must show.
    QString nth(const LookupCase& c, int n) {
        // The four texts are filled in together, then the row number. For the FUN case and n = 1
        // this gives SELECT CODIGO FROM FUN WHERE 1=1 ORDER BY CODIGO LIMIT 1 OFFSET 1, the second
        // code in order.
        return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1 OFFSET %5")
                          .arg(c.column, c.table, c.where, c.orderBy)
                          .arg(n))
            .toString();
    }
    int count(const QString& table, const QString& where) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
    }
};

QString columnOf(const norva::BrowseRow& row, const norva::Table& buffer, const char* column) {
    // Raw values sit in the order of the table's columns, so the buffer must belong to the row's
    // table and the column must exist: its index is used unchecked. Trimming removes padding
    // before values are compared.
    return row.raw[static_cast<size_t>(buffer.def().columnIndex(column))].toString().trimmed();
}

/// The queue index of the row whose column holds a value, or -1.
int rowWith(norva::Browse& list, const char* column, const QString& value) {
    // The first match wins when several rows hold the value, and the value must be given trimmed
    // because columnOf() trims the row's side.
    for (size_t i = 0; i < list.queue().size(); ++i)
        if (columnOf(list.queue()[i], list.buffer(), column) == value) return static_cast<int>(i);
    return -1;
}

TEST_P(LookupTest, SelectStartsOnThePrimedRowAndHandsBackTheChosenOneOrTheBufferAsPrimed) {
    for (const LookupCase& c : lookupCases()) {
        SCOPED_TRACE(c.symbol);
        if (c.setGlobals) c.setGlobals();
        norva::Table& buffer = c.buffer();
        const int column = buffer.def().columnIndex(c.column);
        // The second row is primed, not the first, so a list that ignored the buffer and simply
        // opened at the top would fail.
        const QString primed = nth(c, 1);
        const QString other = nth(c, 0);
        ASSERT_FALSE(primed.isEmpty());
        // The case needs two different values among its first two rows; with equal ones, neither
        // the starting position nor the choice could be told apart.
        ASSERT_NE(primed, other);

        for (const bool choose : {true, false}) {
            SCOPED_TRACE(choose ? "chosen" : "left");
            buffer.clear();
            // Primed again on each pass, because the "chosen" pass ends with the other row's value
            // in the buffer.
            buffer.setValue(column, primed);
            norva::GlobalRequest = norva::SelectRecord;
            // The steps given to then() work on the window that the call passed to run() opens, so
            // the request and the primed buffer must be set before this point and the response can
            // be read only after it.
            WindowDriver()
                .then([&](norva::WindowManager& win) {
                    norva::Browse* list = browseOf(win, "?Browse:1");
                    ASSERT_NE(list, nullptr);
                    // Checked in two places: the buffer shows what the caller would receive, and
                    // the queue entry at currentRow() shows what the list has highlighted.
                    EXPECT_EQ(buffer.text(column).trimmed(), primed) << "not on the primed row";
                    ASSERT_GE(list->currentRow(), 0);
                    EXPECT_EQ(columnOf(list->queue()[static_cast<size_t>(list->currentRow())],
                                       buffer, c.column),
                              primed);
                    EXPECT_TRUE(win.isVisible("?Select"));
                    const int row = rowWith(*list, c.column, other);
                    ASSERT_GE(row, 0);
                    pickRow(win, "?Browse:1", row);
                    // Picking a row moves the buffer at once, before any button is pressed. This
                    // happens on both passes and is what gives the check after leaving its
                    // meaning.
                    EXPECT_EQ(buffer.text(column).trimmed(), other);
                    click(win, choose ? "?Select" : "?Close");
                })
                .run(c.call);
            if (choose) {
                EXPECT_EQ(norva::GlobalResponse, norva::RequestCompleted);
                EXPECT_EQ(buffer.text(column).trimmed(), other);
            } else {
                EXPECT_EQ(norva::GlobalResponse, norva::RequestCancelled);
                // The buffer held the other row's value just before the window closed, so finding
                // the primed value here shows that it was put back, not merely left untouched.
                EXPECT_EQ(buffer.text(column).trimmed(), primed);
            }
        }
    }
}

TEST_P(LookupTest, ArticleLookUpLeavesThePriceListRowOfTheChosenArticle) {
    const QString article = "ACE-0002";
    suite::RLP.clear();
    // A marker value: after a choice it must be replaced by the article, and after leaving it must
    // still be there.
    suite::RLP.ARTICULO = "keep";
    suite::ART.clear();
    suite::ART.ARTICULO = "ACE-0001";
    norva::GlobalRequest = norva::SelectRecord;
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            norva::Browse* list = browseOf(win, "?Browse:1");
            const int row = rowWith(*list, "ARTICULO", article);
            ASSERT_GE(row, 0);
            // The price shows beside the article.
            const double price =
                scalar(
                    "SELECT PRECIO FROM RLP WHERE COMPANIA = '01' AND BODEGA = '01' AND "
                    "ARTICULO = 'ACE-0002'")
                    .toDouble();
            // The price is a row field taken from RLP, not a column of ART, so it is read by its
            // prefixed name. Exact equality of doubles works because both sides come from the same
            // stored value.
            EXPECT_EQ(list->queue()[static_cast<size_t>(row)].field("RLP:PRECIO").toDouble(),
                      price);
            pickRow(win, "?Browse:1", row);
            click(win, "?Select");
        })
        .run(callArticles);
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCompleted);
    EXPECT_EQ(suite::ART.ARTICULO.str(), article);
    EXPECT_EQ(suite::RLP.ARTICULO.str(), article);
    EXPECT_EQ(suite::RLP.COMPANIA.str(), "01");
    // ARTICULO and COMPANIA alone could have been copied from the chosen article; a price above
    // zero shows that the price list row itself was loaded.
    EXPECT_GT(suite::RLP.PRECIO, 0);

    // Left without a choice, RLP is as the caller had it.
    suite::RLP.ARTICULO = "keep";
    // The first run has already completed, so the request is set again, and the response read
    // afterwards must change from completed to cancelled.
    norva::GlobalRequest = norva::SelectRecord;
    WindowDriver().then([](norva::WindowManager& win) { click(win, "?Close"); }).run(callArticles);
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCancelled);
    EXPECT_EQ(suite::RLP.ARTICULO.str(), "keep");
}

TEST_P(LookupTest, DimensionAndTemplateLookUpsShowOnlyTheNamedDimensionOrKind) {
    // Guarantees one template of the kind 'Etiqueta', which gives that case a row to show and the
    // 'Documento' case a row to leave out.
    exec(
        "INSERT INTO PLT (TIPO, CODIGO, NOMBRE, ARCHIVO) VALUES ('Etiqueta', 'ETQ01', "
        "'Etiqueta de caja', 'ETQ01.dll')");
    struct Case {
        void (*call)();
        const char* table;
        const char* column;  // the column naming the dimension or kind
        const char* value;
        const char* where;  // the rows expected
    };
    const Case cases[] = {
        {JOLDA0_BRWDTS, "DTS", "INDICE", "Ubicacion", "INDICE = 'Ubicacion'"},
        {JOLDA0_BRWDTS, "DTS", "INDICE", "Proyecto", "INDICE = 'Proyecto'"},
        {JOLDA0_BRWDTX, "DTX", "INDICE", "Depto", "COMPANIA = '01' AND INDICE = 'Depto'"},
        {JOLDA0_BRWDTX, "DTX", "INDICE", "Area", "COMPANIA = '01' AND INDICE = 'Area'"},
        {GANTO_ZEMBA_BRWPLT, "PLT", "TIPO", "Documento", "TIPO = 'Documento'"},
        {GANTO_ZEMBA_BRWPLT, "PLT", "TIPO", "Etiqueta", "TIPO = 'Etiqueta'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.value);
        // Both globals get the value so the loop need not know which one a look-up reads: DTS and
        // DTX go by INDICE, PLT by TIPOPLT.
        GLO.INDICE = c.value;
        GLO.TIPOPLT = c.value;
        const int expected = count(c.table, c.where);
        // These two bounds keep the comparison honest: with no expected rows an empty list would
        // pass, and with all rows expected a list that filtered nothing would pass.
        ASSERT_GT(expected, 0);
        ASSERT_LT(expected, count(c.table, "1=1"));
        // Zero means plain browsing instead of SelectRecord, which is why the step expects the
        // select button to be hidden.
        norva::GlobalRequest = 0;
        WindowDriver()
            .then([&](norva::WindowManager& win) {
                norva::Browse* list = browseOf(win, "?Browse:1");
                EXPECT_FALSE(win.isVisible("?Select")) << "browsing offers no selection";
                EXPECT_TRUE(win.isVisible("?Close"));
                // The loop below looks only at the dimension or kind, so a DTX row from another
                // company would be noticed through this count alone.
                EXPECT_EQ(list->rowCount(), expected);
                for (const norva::BrowseRow& r : list->queue())
                    EXPECT_EQ(columnOf(r, list->buffer(), c.column), c.value);
                click(win, "?Close");
            })
            .run(c.call);
    }
}

TEST_P(LookupTest, HeaderClickSortsTheLookUpAndTheScreenshotShowsTheMark) {
    // The engine's name is part of the file name, so the run on one engine does not overwrite the
    // picture from the other.
    const QString shot = QDir::temp().filePath(
        QStringLiteral("norva_lookup_sorted_%1.png").arg(isPostgres() ? "PostgreSQL" : "SQLite"));
    // Removes a picture left by an earlier run; otherwise the size check at the end could pass
    // without a new one being saved.
    QFile::remove(shot);
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            norva::Browse* list = browseOf(win, "?Browse:1");
            EXPECT_EQ(win.title(), "Compradores");
            QHeaderView* h = list->header();
            // The middle of the second header section, in viewport coordinates so that scrolling
            // is allowed for. A section starting at 80 and 200 wide is clicked at x = 180, well
            // away from the edges, where a press would start a resize.
            const QPoint at(h->sectionViewportPosition(1) + h->sectionSize(1) / 2, h->height() / 2);
            for (int clicks = 1; clicks <= 2; ++clicks) {
                // The click goes to the header's viewport, the child widget that receives a Qt
                // item view's mouse events.
                QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                const bool up = clicks == 1;
                EXPECT_EQ(headerTexts(win, "?Browse:1")[1], up ? "Nombre[+]" : "Nombre[-]");
                QStringList names;
                // Upper case on both sides makes the expected order ignore case. Only the names
                // are compared, so rows with equal names may come in either order.
                for (const norva::BrowseRow& r : list->queue())
                    names << columnOf(r, list->buffer(), "NOMBRE").toUpper();
                QStringList sorted = names;
                std::sort(sorted.begin(), sorted.end());
                if (!up) std::reverse(sorted.begin(), sorted.end());
                EXPECT_EQ(names, sorted);
                // Sorting must keep every row: a list that lost some could still be in order.
                EXPECT_EQ(names.size(), count("FUN", "1=1"));
                if (up) {
                    list->setCurrentRow(0);
                    EXPECT_TRUE(saveScreenshot(win, shot));
                }
            }
            click(win, "?Close");
        })
        .run(JOLDA1_SLCFUNCATG);
    EXPECT_GT(QFileInfo(shot).size(), 0);
}

/// The first column of a key that no range fixes: the one the list locates on.
int leadingFreeColumn(const norva::KeyDef& key, const std::vector<siblings::LookupRange>& ranges) {
    // The columns are tried in key order. For a key over COMPANIA, BODEGA and ARTICULO with ranges
    // on the first two, the result is the index of ARTICULO.
    for (int column : key.columns) {
        const bool ranged = std::any_of(ranges.begin(), ranges.end(),
                                        [&](const auto& r) { return r.column.index() == column; });
        if (!ranged) return column;
    }
    // Reached when the ranges fix the whole key; -1 matches no real column, so the caller's
    // comparison cannot succeed by chance.
    return -1;
}

/// Whether the database's table has a column: a statement naming it runs.
bool schemaHas(const QString& table, const QString& column, QString* error) {
    // The condition 1 = 0 returns no rows, yet the database must still resolve both names, so an
    // unknown column makes exec() fail. The names go into the text because identifiers cannot be
    // bound as parameters. The error text is written only on failure.
    QSqlQuery q(norva::Database::connection());
    if (q.exec(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(column, table))) return true;
    *error = q.lastError().text();
    return false;
}

TEST_P(LookupTest, EveryLookUpBindsItsColumnsRangesAndKeysToItsTable) {
    for (const LookupCase& c : lookupCases()) {
        // A look-up narrowed by a global shows the narrowing column instead when it is blank.
        for (const bool narrowed : {true, false}) {
            // Without a narrowing global both passes would be identical, so such a case runs once.
            // With thirteen cases, three of them narrowed, sixteen windows are opened.
            if (!narrowed && !c.setGlobals) continue;
            SCOPED_TRACE(std::string(c.symbol) + (narrowed ? "" : " (not narrowed)"));
            // Cleared before the case sets its own, since the globals still hold what the previous
            // case left; the second pass relies on them staying blank.
            GLO.INDICE = "";
            GLO.TIPOPLT = "";
            if (narrowed && c.setGlobals) c.setGlobals();
            norva::Table& table = c.buffer();
            const norva::TableDef& def = table.def();

            // The look-up's description as the window was built from it (orders completed), and the
            // row fields its rows were given.
            siblings::LookupSpec spec;
            QSet<QString> filledFields;
            // A failed ASSERT inside the step returns only from the lambda, so this flag carries
            // the outcome out to the test body.
            bool opened = false;
            norva::GlobalRequest = 0;
            WindowDriver()
                .then([&](norva::WindowManager& win) {
                    auto* lookup = dynamic_cast<siblings::LookupWindow*>(&win);
                    ASSERT_NE(lookup, nullptr);
                    opened = true;
                    // Copied into a local so that the checks below can run after the window has
                    // closed.
                    spec = lookup->spec();
                    // Addresses are compared because the list must work on the very buffer the
                    // caller reads, not on another one for the same table.
                    EXPECT_EQ(&lookup->list().buffer(), &table);
                    EXPECT_GT(lookup->list().rowCount(), 0);
                    // Collects the names over all rows, so a row field passes if at least one row
                    // was given a valid value, and blanks in other rows do no harm.
                    for (const norva::BrowseRow& r : lookup->list().queue())
                        for (auto f = r.fields.begin(); f != r.fields.end(); ++f)
                            if (f.value().isValid()) filledFields.insert(f.key());
                    click(win, "?Close");
                })
                .run(c.call);
            ASSERT_TRUE(opened);

            ASSERT_FALSE(spec.table.isNull());
            EXPECT_EQ(&spec.table.buffer(), &table) << "the look-up's table is " << c.table;
            ASSERT_FALSE(spec.columns.empty());

            // Two columns must share neither their source nor their heading; both sets start empty
            // for each window.
            QSet<QString> sources, headers;
            for (const siblings::LookupColumn& col : spec.columns) {
                SCOPED_TRACE(col.header.toStdString());
                EXPECT_FALSE(sources.contains(col.source())) << col.source().toStdString();
                EXPECT_FALSE(headers.contains(col.header));
                sources.insert(col.source());
                headers.insert(col.header);
                if (col.column.isNull()) {
                    // A row field: set by the row filling, and not a column of the table (that
                    // is bound by type).
                    EXPECT_TRUE(col.field.contains(':')) << col.field.toStdString();
                    // The part before the colon names the table the field comes from: "RLP:PRECIO"
                    // gives RLP, which is accepted in a look-up over ART.
                    EXPECT_NE(col.field.section(':', 0, 0).toUpper(), def.name)
                        << col.field.toStdString();
                    EXPECT_TRUE(bool(spec.fillRow));
                    // The name is raised to upper case but the collected keys are not, so rows
                    // must hold their fields under upper-case names.
                    EXPECT_TRUE(filledFields.contains(col.field.toUpper()))
                        << col.field.toStdString() << ": no row was given it";
                    continue;
                }
                EXPECT_TRUE(col.field.isEmpty()) << "a column and a row field at once";
                EXPECT_EQ(&col.column.buffer(), &table) << col.source().toStdString();
                const int index = col.column.index();
                // The index is checked against the table definition first; the statement below
                // then checks that the connected database has the column as well.
                ASSERT_GE(index, 0);
                ASSERT_LT(index, table.columnCount());
                QString error;
                EXPECT_TRUE(schemaHas(def.name, col.column.columnName(), &error))
                    << col.source().toStdString() << ": " << error.toStdString();
            }

            for (const siblings::LookupRange& r : spec.ranges) {
                ASSERT_FALSE(r.column.isNull());
                // leadingFreeColumn() compares column indexes alone, so a range on another table's
                // column could pass for one of this table's. This check rules that out.
                EXPECT_EQ(&r.column.buffer(), &table) << r.column.tableName().toStdString();
                EXPECT_GE(r.column.index(), 0);
                EXPECT_TRUE(bool(r.value));
            }

            ASSERT_FALSE(spec.orders.empty());
            for (const siblings::LookupOrder& o : spec.orders) {
                // The order's key is an index into the table's keys, and both bounds must hold
                // before def.keys is read with it.
                ASSERT_GE(o.key.index, 0);
                ASSERT_LT(o.key.index, static_cast<int>(def.keys.size()));
                const norva::KeyDef& key = def.keys[static_cast<size_t>(o.key.index)];
                // A tab label is required only when there are several orders to tell apart; a
                // single order may leave it blank.
                if (spec.orders.size() > 1) {
                    EXPECT_FALSE(o.tab.isEmpty());
                }
                // The locator's prompt is the list's first column: the column the order locates
                // on.
                EXPECT_EQ(leadingFreeColumn(key, spec.ranges), spec.columns.front().column.index())
                    << key.name.toStdString() << " does not locate on "
                    << spec.columns.front().header.toStdString();
            }
        }
    }
}

// Every look-up opens wide enough to show each of its columns whole (the price of the article
// look-up was cut off), and its list carries a name a screen reader reads.
TEST_P(LookupTest, EveryLookUpOpensShowingAllItsColumnsAndNamesItsList) {
    for (const LookupCase& c : lookupCases()) {
        SCOPED_TRACE(c.symbol);
        // Reset for each case, so that a look-up is narrowed only by its own setting and not by
        // one left from the case before.
        GLO.INDICE = "";
        GLO.TIPOPLT = "";
        if (c.setGlobals) c.setGlobals();
        int shown = 0, needed = 0;
        QString name, title;
        norva::GlobalRequest = 0;
        WindowDriver()
            .then([&](norva::WindowManager& win) {
                auto* lookup = dynamic_cast<siblings::LookupWindow*>(&win);
                ASSERT_NE(lookup, nullptr);
                auto* view = qobject_cast<QTableView*>(lookup->list().view());
                ASSERT_NE(view, nullptr);
                title = win.title();
                name = view->accessibleName();
                // The viewport is the area where cells are drawn, without row headers or scroll
                // bars, so its width is what the columns really have.
                shown = view->viewport()->width();
                // Hidden columns take no room on screen and are left out. Visible widths of 80,
                // 200 and 90, for example, would need a viewport at least 370 wide.
                for (int i = 0; i < view->model()->columnCount(); ++i)
                    if (!view->isColumnHidden(i)) needed += view->columnWidth(i);
                click(win, "?Close");
            })
            .run(c.call);
        EXPECT_GE(shown, needed);
        // The list's accessible name has to equal the window's title, so changing one without the
        // other fails here.
        EXPECT_EQ(name, title);
    }
}

TEST_P(LookupTest, ExistenceCheckFindsTheWarehousesArticleAndKeepsTheCallersBuffer) {
    const RuskafiPlaces places{"ANT", "1101", "ADM", "COMP", "", "", "", ""};
    struct Case {
        const char* warehouse;
        const char* article;
        norva::Long expected;
    };
    // The article is found in both warehouses 01 and 02; the last two cases change one part each,
    // an article that does not exist and a warehouse that does not hold it, and expect 0.
    const Case cases[] = {{"01", "ACE-0001", 1},
                          {"02", "ACE-0001", 1},
                          {"01", "NO-EXISTE", 0},
                          {"09", "ACE-0001", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.warehouse) + "/" + c.article);
        suite::ART.clear();
        // The marker must survive both calls below, whether the article was found or not, which
        // shows that the check does not leave its own row in the shared ART buffer.
        suite::ART.ARTICULO = "caller";
        EXPECT_EQ(RUSKAFI_VEREXIST(c.warehouse, c.article, "2024", "07", &places), c.expected);
        // The answer must be the same without the places, so a caller may pass a null pointer for
        // them.
        EXPECT_EQ(RUSKAFI_VEREXIST(c.warehouse, c.article, "2024", "07", nullptr), c.expected);
        EXPECT_EQ(suite::ART.ARTICULO.str(), "caller");
    }
    // Another company does not hold company 01's articles.
    GLO.CIAUSR = "02";
    EXPECT_EQ(RUSKAFI_VEREXIST("01", "ACE-0001", "2024", "07", &places),
              count("ART", "COMPANIA = '02' AND BODEGA = '01' AND ARTICULO = 'ACE-0001'"));
}

NORVA_ON_ENGINES(LookupTest);

// ---- Without a database

TEST(LookupExports, EveryProcedureIsFoundUnderItsExactName) {
    // These three cannot be taken from lookupCases(): VEREXIST is not a look-up window, and the
    // other two appear there only through their wrappers.
    std::vector<std::pair<const char*, void*>> exports = {
        {"RUSKAFI:VEREXIST", reinterpret_cast<void*>(&RUSKAFI_VEREXIST)},
        {"JOLDAC:SLCFPF", reinterpret_cast<void*>(&JOLDAC_SLCFPF)},
        {"MOSKE1:SLCARTRLP1", reinterpret_cast<void*>(&MOSKE1_SLCARTRLP1)},
    };
    for (const LookupCase& c : lookupCases())
        if (c.call != callFpf && c.call != callArticles)
            exports.emplace_back(c.symbol, reinterpret_cast<void*>(c.call));
    for (const auto& [name, address] : exports) {
        SCOPED_TRACE(name);
        // Comparing addresses proves more than that the name exists: it must lead to this very
        // procedure. The names contain a colon, so they cannot be ordinary C++ identifiers and are
        // reached through their text.
        EXPECT_EQ(dlsym(RTLD_DEFAULT, name), address);
    }
    // The template look-up is GANTO's "ZEMBA:BRWPLT", not a "GANTO:" name.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "GANTO:BRWPLT"), nullptr);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "GANTO:ZEMBA:BRWPLT"), nullptr);
}

TEST(LookupExports, HostTablesMenuListsTheLookUpsFound) {
    ensureApplication();
    // The window finds its procedures through this function, which returns null for a name that is
    // not exported.
    auto find = [](const char* name) {
        return reinterpret_cast<host::Procedure>(dlsym(RTLD_DEFAULT, name));
    };
    host::MainWindow window(find, QString());
    auto* tables = window.menuBar()->findChild<QMenu*>("Tablas");
    ASSERT_NE(tables, nullptr);
    QStringList symbols, labels;
    for (QAction* a : tables->actions()) {
        symbols << a->objectName();
        labels << a->text();
    }
    QStringList expected;
    // The list comes from lookupCases(), so RUSKAFI:VEREXIST, exported but not a look-up, must not
    // appear in the menu.
    for (const LookupCase& c : lookupCases()) expected << c.symbol;
    std::sort(expected.begin(), expected.end());
    // Both lists are sorted before the comparison, so the order of the entries in the menu is not
    // tested.
    QStringList shown = symbols;
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(labels.contains("Plantillas de Impresión"));
    EXPECT_TRUE(labels.contains("Unidades Comerciales"));

    // Only what is found appears.
    host::MainWindow none([](const char*) -> host::Procedure { return nullptr; }, QString());
    auto* empty = none.menuBar()->findChild<QMenu*>("Tablas");
    ASSERT_NE(empty, nullptr);
    // With nothing found the menu still exists and holds a single disabled entry, so it is neither
    // missing nor empty.
    ASSERT_EQ(empty->actions().size(), 1);
    EXPECT_FALSE(empty->actions().front()->isEnabled());
}

}  // namespace
