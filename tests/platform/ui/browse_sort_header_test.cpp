// A browse's column sort header driven by header clicks on both engines: the server reads the
// list in the chosen order, pages included, and the marks follow the clicks.
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <tuple>

#include "order_list_window.h"
#include "platform/core/request.h"
#include "platform/ui/sort_header.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

using namespace testsupport;
using uitest::ocp;

namespace {

/// Orders of company 01 / warehouse 01 by number or by supplier, with a sort header.
class SortedOrders : public norva::WindowManager {
public:
    // The tests address columns by position, in the order added here: 0 Número, 1 Proveedor, 2
    // Ordenada, 3 Marca. A column put in between would shift the header clicks, so additions
    // belong at the end.
    SortedOrders()
        : norva::WindowManager("Norva:TestSortOCP"), orders(*this, "?Browse:1", suite::OCP) {
        auto* layout = new QVBoxLayout(dialog());
        byNumber = orders.addSortOrder(suite::OCPTable::OCPLLAVE);
        bySupplier = orders.addSortOrder(suite::OCPTable::OCPLLAVE4);
        // Both orders need the same ranges, or changing the order would also change which rows the
        // list shows.
        for (int order : {byNumber, bySupplier}) {
            orders.addRange(order, ocp("COMPANIA"), QStringLiteral("01"));
            orders.addRange(order, ocp("BODEGA"), QStringLiteral("01"));
        }
        orders.addColumn("Número", "@s16", 60, "OCP:NRO_OC");
        orders.addColumn("Proveedor", "@s20", 60, "OCP:IDTERCERO");
        orders.addColumn("Ordenada", "@n14.2", 50, "OCP:QT_OC", Qt::AlignRight);
        // Filled from a row field instead of a column of OCP, to have a header that cannot sort.
        orders.addColumn("Marca", "@n1", 20, "LOC:MARK");
        // Far fewer than the 23 orders in range, so walking the list takes several page reads and
        // a wrong order between pages shows up.
        orders.setPageSize(4);
        orders.attachSortHeader();
        add(orders);
        layout->addWidget(orders.view());
        dialog()->resize(700, 400);
    }
    norva::Browse orders;
    int byNumber = 0;
    int bySupplier = 0;
};

// The test's own copy of an inserted row, with the fields the comparisons need.
struct Order {
    QString cns, number, supplier;
    double qty;
};

// Suppliers mixing case and accents: sorted by their upper-case text, "alfa" comes before "Beta"
// and "ñandú" after "Zeta" (code point order of "ÑANDÚ").
const char* const kSuppliers[] = {"Beta", "alfa", "ñandú", "Zeta", "beta"};

class BrowseSortHeaderTest : public DbTest {
protected:
    void SetUp() override {
        // Qt widgets need an application object, so this comes before anything that could build
        // one.
        ensureApplication();
        DbTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp(), so it has to
        // be asked for here before the table is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The request is global, so a value left by an earlier test would reach the window opened
        // in this one.
        norva::GlobalRequest = 0;
        QStringList values;
        for (int i = 0; i < 23; ++i) {
            // The numbers run in another sequence than the rows are inserted. 11 and 23 share no
            // factor, so (i * 11) % 23 gives the numbers 00 to 22 once each; suppliers and
            // quantities repeat and leave ties to break. For i = 1 the row is G01, N11, "Zeta", 7.
            Order o{QStringLiteral("G%1").arg(i, 2, 10, QChar('0')),
                    QStringLiteral("N%1").arg((i * 11) % 23, 2, 10, QChar('0')),
                    QString::fromUtf8(kSuppliers[(i * 3) % 5]), double((i * 7) % 10)};
            orders_.push_back(o);
            values << QStringLiteral("('%1', '01', '01', '%2', '%3', %4)")
                          .arg(o.cns, o.number, o.supplier)
                          .arg(o.qty);
        }
        // Another warehouse's order stays out of every order.
        values << QStringLiteral("('X01', '01', '02', 'N00', 'alfa', 1)");
        // Writes the 23 orders and the one of warehouse 02. That last row is not in orders_, so it
        // would appear as an extra row if a range were lost.
        exec("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, QT_OC) VALUES " +
             values.join(','));
    }

    /// The orders' CNSOCP sorted by a comparison of (supplier text, number).
    template <typename Less>
    QStringList expected(Less less) const {
        std::vector<Order> sorted = orders_;
        // Sorts a copy, leaving orders_ in the order of insertion. The comparisons passed in end
        // with the order number, which is unique, so the result is a single definite sequence to
        // hold the list against.
        std::stable_sort(sorted.begin(), sorted.end(), less);
        QStringList out;
        for (const Order& o : sorted) out << o.cns;
        return out;
    }

    std::vector<Order> orders_;
};

void clickHeader(norva::Browse& list, int column, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QHeaderView* h = list.header();
    // The middle of the section, in viewport coordinates: near the edge of a section a press would
    // start resizing the column instead.
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                    h->height() / 2);
    QTest::mousePress(h->viewport(), Qt::LeftButton, mods, at);
    // Released where it was pressed, with the same modifier keys, so that the header sees a click
    // and not a drag.
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, mods, at);
}

/// Every row of the list from its first, paging forward row by row.
QStringList walk(norva::Browse& list) {
    QStringList seen;
    list.resetToStart();
    list.setCurrentRow(0);
    // An empty list has no current row and gives an empty result.
    while (list.currentRow() >= 0) {
        // Reads the shared OCP buffer, so this also checks that selecting a row loads its record.
        seen << suite::OCP.CNSOCP.str();
        // The position is asked of the list on each turn instead of being counted here, so the
        // walk holds up if paging renumbers the rows.
        const int row = list.currentRow();
        if (row + 1 >= list.rowCount()) break;
        list.setCurrentRow(row + 1);
    }
    return seen;
}

TEST_P(BrowseSortHeaderTest, HeaderClicksSortOnTheServerAscendingDescendingAndBackToTheKey) {
    const QStringList byNumber =
        expected([](const Order& a, const Order& b) { return a.number < b.number; });
    const QStringList bySupplier = expected([](const Order& a, const Order& b) {
        // Compares the upper-case text first and the number second, so "Beta" and "beta" form one
        // group ordered by number.
        return std::tuple(a.supplier.toUpper(), a.number) <
               std::tuple(b.supplier.toUpper(), b.number);
    });
    // Descending by supplier; the key's number still breaks ties ascending.
    const QStringList bySupplierDown = expected([](const Order& a, const Order& b) {
        const QString x = a.supplier.toUpper(), y = b.supplier.toUpper();
        return x != y ? x > y : a.number < b.number;
    });
    // If both sequences were equal, a click that did nothing would pass.
    ASSERT_NE(bySupplier, byNumber);

    SortedOrders w;
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            norva::Browse& list = w.orders;
            EXPECT_EQ(walk(list), byNumber);
            // walk() leaves the selection on the last row; this moves it back before the click, so
            // the list is not simply sorted from its end.
            list.setCurrentRow(2);

            clickHeader(list, 1);
            EXPECT_EQ(headerTexts(win, "?Browse:1"),
                      QStringList({"Número", "Proveedor[+]", "Ordenada", "Marca"}));
            // The chosen column comes first, compared in upper case because it is text. The parts
            // of the current key follow and break ties.
            EXPECT_EQ(list.orderText(), "+UPPER(IDTERCERO),+COMPANIA,+BODEGA,+NRO_OC");
            // The rows held right after the click follow the new order.
            QStringList held;
            for (const norva::BrowseRow& r : list.queue())
                held << r.raw[static_cast<size_t>(ocp("CNSOCP"))].toString();
            ASSERT_FALSE(held.isEmpty());
            // The rows held may begin anywhere in the new order, so they are compared with the
            // stretch of the expected list that starts at their first row.
            const qsizetype at = bySupplier.indexOf(held.front());
            EXPECT_EQ(held, bySupplier.mid(at, held.size()));
            EXPECT_EQ(walk(list), bySupplier);

            // A second plain click on the same column turns the direction round; the key's parts
            // after it stay ascending.
            clickHeader(list, 1);
            EXPECT_EQ(headerTexts(win, "?Browse:1")[1], "Proveedor[-]");
            EXPECT_EQ(walk(list), bySupplierDown);

            // A numeric column is never compared by its upper-case text.
            clickHeader(list, 2);
            EXPECT_EQ(list.orderText(), "+QT_OC,+COMPANIA,+BODEGA,+NRO_OC");
            // A plain click on another column replaces the sort instead of adding to it, so the
            // mark on Proveedor goes.
            EXPECT_EQ(headerTexts(win, "?Browse:1")[1], "Proveedor");
            // With Ctrl the column is added behind the existing one, and the marks then carry the
            // position: Ordenada first, Proveedor second.
            clickHeader(list, 1, Qt::ControlModifier);
            EXPECT_EQ(headerTexts(win, "?Browse:1"),
                      QStringList({"Número", "Proveedor[+2]", "Ordenada[+1]", "Marca"}));

            // With Shift the click clears the whole sort, whichever column it hits, and the list
            // falls back to its key.
            clickHeader(list, 1, Qt::ShiftModifier);
            EXPECT_EQ(headerTexts(win, "?Browse:1"),
                      QStringList({"Número", "Proveedor", "Ordenada", "Marca"}));
            EXPECT_TRUE(list.orderText().isEmpty());
            EXPECT_EQ(walk(list), byNumber);

            // A row field has no column of the table to sort by: its header does nothing.
            clickHeader(list, 3);
            EXPECT_TRUE(list.orderText().isEmpty());
            EXPECT_EQ(headerTexts(win, "?Browse:1")[3], "Marca");
        })
        .close()
        .run(w);
}

TEST_P(BrowseSortHeaderTest, ChangingTheBrowsesOwnOrderResetsTheHeaderToThatOrdersKey) {
    SortedOrders w;
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            norva::Browse& list = w.orders;
            // Two clicks, to leave a descending sort behind: a header that kept any of it would
            // not start ascending again below.
            clickHeader(list, 0);
            clickHeader(list, 0);
            EXPECT_EQ(headerTexts(win, "?Browse:1")[0], "Número[-]");

            list.setOrder(w.bySupplier);
            EXPECT_EQ(headerTexts(win, "?Browse:1")[0], "Número");
            EXPECT_TRUE(list.orderText().isEmpty());
            // The list and the header each report an order text, and both must be empty, or the
            // next click would build on the old sort.
            EXPECT_TRUE(list.sortHeader()->orderText().isEmpty());
            // The first click after the change sorts ascending, and the new key breaks ties.
            clickHeader(list, 2);
            EXPECT_EQ(headerTexts(win, "?Browse:1")[2], "Ordenada[+]");
            // The tie-breakers are now the parts of the supplier key, ending in IDTERCERO instead
            // of NRO_OC.
            EXPECT_EQ(list.orderText(), "+QT_OC,+COMPANIA,+BODEGA,+IDTERCERO");
        })
        .close()
        .run(w);
    // The window's end shut the header down: it no longer watches the list.
    EXPECT_TRUE(w.orders.sortHeader()->orderText().isEmpty());
    EXPECT_FALSE(w.orders.sortHeader()->pressedFrameShown());
}

/// The CNSOCP of the rows the list holds, in their order.
QStringList held(const norva::Browse& list) {
    // Unlike walk() this moves nothing, so it shows the rows exactly as the last click or order
    // change left them.
    QStringList out;
    for (const norva::BrowseRow& r : list.queue())
        out << r.raw[static_cast<size_t>(ocp("CNSOCP"))].toString();
    return out;
}

TEST_P(BrowseSortHeaderTest, ChoosingTheCurrentOrderAgainRereadsInItsKeyOrder) {
    const QStringList byNumber =
        expected([](const Order& a, const Order& b) { return a.number < b.number; });
    SortedOrders w;
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            norva::Browse& list = w.orders;
            clickHeader(list, 1);
            ASSERT_EQ(headerTexts(win, "?Browse:1")[1], "Proveedor[+]");
            // byNumber is already the current order. The call must still drop the header's sort
            // and read again, not return early because the order is unchanged.
            list.setOrder(w.byNumber);
            EXPECT_EQ(headerTexts(win, "?Browse:1")[1], "Proveedor");
            const QStringList rows = held(list);
            ASSERT_FALSE(rows.isEmpty());
            EXPECT_EQ(rows, byNumber.mid(byNumber.indexOf(rows.front()), rows.size()));
            EXPECT_EQ(walk(list), byNumber);
        })
        .close()
        .run(w);
}

// Without a picture the header has to decide from the column's type whether to compare upper-case
// text or plain values. The quantity rows have ties: G00, G10 and G20 all hold 0, and their
// numbers N00, N18 and N13 put them in the order G00, G20, G10.
TEST_P(BrowseSortHeaderTest, AColumnWithoutAPictureSortsByItsTypeOnTheServerAndInTheHeldRows) {
    const struct {
        const char* source;
        QString order;
        std::function<bool(const Order&, const Order&)> less;
    } cases[] = {
        {"OCP:QT_OC", "+QT_OC,+COMPANIA,+BODEGA,+NRO_OC",
         [](const Order& a, const Order& b) {
             return std::tuple(a.qty, a.number) < std::tuple(b.qty, b.number);
         }},
        {"OCP:IDTERCERO", "+UPPER(IDTERCERO),+COMPANIA,+BODEGA,+NRO_OC",
         [](const Order& a, const Order& b) {
             return std::tuple(a.supplier.toUpper(), a.number) <
                    std::tuple(b.supplier.toUpper(), b.number);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const QStringList sorted = expected(c.less);
        SortedOrders w;
        // Added after the constructor attached the header, so this also covers a column that
        // arrives later. The index returned is used for the click.
        const int column = w.orders.addColumn("Sin", "", 40, c.source);
        WindowDriver()
            .then([&](norva::WindowManager& win) {
                norva::Browse& list = w.orders;
                list.setCurrentRow(1);
                clickHeader(list, column);
                EXPECT_EQ(headerTexts(win, "?Browse:1")[column], "Sin[+]");
                EXPECT_EQ(list.orderText(), c.order);
                const QStringList rows = held(list);
                ASSERT_FALSE(rows.isEmpty());
                // Checks the rows held after the click first, since walk() below starts the list
                // over and reads them again.
                EXPECT_EQ(rows, sorted.mid(sorted.indexOf(rows.front()), rows.size()));
                EXPECT_EQ(walk(list), sorted) << "the server pages in the header's order";
            })
            .close()
            .run(w);
    }
}

// The supplier key compares the text as it stands, unlike the header's sort: "b" finds "beta" and
// not "Beta". A partial entry goes to the first match, so "N2" finds N20. The cases go from one
// order to the other and back to show that the entry follows the current one.
TEST_P(BrowseSortHeaderTest, AnEntryLocatorSharedByTwoOrdersLocatesUnderEach) {
    const struct {
        bool bySupplier;
        const char* typed;
        const char* number;
        const char* supplier;
    } cases[] = {
        {false, "N05", "N05", nullptr},
        {true, "Z", nullptr, "Zeta"},
        {true, "b", nullptr, "beta"},
        {false, "N2", "N20", nullptr},
    };
    SortedOrders w;
    auto* entry = new QLineEdit(w.dialog());
    w.add("?LOC:LOCATOR", entry);
    // The same entry is given to both orders, so what is typed must be looked up in the key of the
    // order in force.
    w.orders.setEntryLocator(w.byNumber, "?LOC:LOCATOR");
    w.orders.setEntryLocator(w.bySupplier, "?LOC:LOCATOR");
    WindowDriver()
        .then([&](norva::WindowManager& win) {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.typed);
                w.orders.setOrder(c.bySupplier ? w.bySupplier : w.byNumber);
                // Empties the shared buffer, so that a record left from the case before cannot
                // pass for one the locator found.
                suite::OCP.clear();
                typeText(win, "?LOC:LOCATOR", c.typed);
                // A case fills in either the number or the supplier; the other is null and is not
                // compared.
                if (c.number) {
                    EXPECT_EQ(suite::OCP.NRO_OC.str(), c.number);
                } else {
                    EXPECT_EQ(suite::OCP.IDTERCERO.str(), c.supplier);
                }
            }
        })
        .close()
        .run(w);
}

NORVA_ON_ENGINES(BrowseSortHeaderTest);

}  // namespace
