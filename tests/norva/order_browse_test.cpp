// The order browse driven offscreen: what it lists and in which order, its locators, the buyer
// filter, its buttons by selection, rights, rules and mode, what a form is opened with, the
// cascades of a deleted last item, the stock checks and the total after an item form, the
// imputation rebuild and the requisition selection. The forms are stand-ins that do what the
// order forms do with each request.
#include "norva/orders/order_browse.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <optional>

#include "norva/shell/access_gate.h"
#include "norva/shell/deletion_step.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/request.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/rights_rows.h"
#include "support/ui_harness.h"

using namespace suite;
using norva::Long;
using norva::orders::OrderBrowse;
using testsupport::WindowDriver;

namespace {

// The rights rows and the control rules are stored under this application and process, and SetUp
// puts the same application in PELMO. If one of these differed from the name the window goes by,
// the rights given by user() would not be the ones it finds.
const QString kApp = QStringLiteral("NORVA");
const QString kProcess = QStringLiteral("Norva:BrwOCP");

// The suffixes do not match the form numbers: "?Insert:2" opens form 2, plain "?Insert" opens form
// 3 and "?Insert:3" opens form 4. Tests that click through kOrderButtons + kLineButtons rely on
// this order to get the forms as 2, 2, 2, 3, 3, 3, 4, 4, 4.
const QStringList kOrderButtons = {"?Insert:2", "?Change:2", "?Delete:2"};
// These act on the items and imputations of the selected order, so they are hidden while no order
// is selected.
const QStringList kLineButtons = {"?Insert",   "?Change",   "?Delete",
                                  "?Insert:3", "?Change:3", "?Delete:3"};

/// What the forms do with the delete request: the row and the deletion step in one
/// transaction; a failed step rolls everything back and its message shows afterwards.
Long deleteLikeTheForm(norva::Table& buffer) {
    // Filled by the deletion step when it fails. It is declared outside the inner block because it
    // is shown after the transaction object is gone.
    QString error;
    bool done = false;
    {
        // The inner block sets the transaction's lifetime: leaving it without a commit ends the
        // transaction before the message appears, so no transaction is held open while a message
        // waits.
        norva::Transaction transaction;
        done = transaction.ok() && buffer.tryRemove() == norva::errc::NoError;
        // The step runs after the row is removed and within the same transaction. Without a step,
        // the removal alone decides whether to commit.
        if (done && norva::shell::deletionStep()) done = norva::shell::deletionStep()(&error);
        if (done) done = transaction.commit();
    }
    // The text comes from the step alone. A row that could not be removed, or a commit that
    // failed, gives a cancelled response with no message from here.
    if (!error.isEmpty()) norva::stop(error);
    return done ? norva::RequestCompleted : norva::RequestCancelled;
}

/// Stands in for the header, item and imputation forms (procedures 2, 3 and 4): records the
/// request each was opened with and whether a deletion step was set, deletes as the forms do,
/// and for an insert or a change lets the test write the buffer.
struct StandInForms {
    // One opening of a form. The step flag is a snapshot taken as the form opens, so a test can
    // still tell afterwards whether a deletion step was set at that moment.
    struct Call {
        int number;
        Long request;
        bool step;
    };
    // Kept in order of opening, so tests can check both how many forms opened and in which
    // sequence.
    std::vector<Call> calls;
    /// Writes the buffer of an insert or a change; true: the form completed.
    std::function<bool(int number, Long request)> edit;

    // Call this before the window runs. The handlers hold a pointer to this object, so it must
    // neither move nor be destroyed while the window is running.
    void install(OrderBrowse& window) {
        // The number is captured by value: each handler keeps its own 2, 3 or 4 after the loop
        // variable is gone.
        for (int number : {2, 3, 4}) window.setProcedure(number, [this, number] { open(number); });
    }
    // Works as a form does from the caller's side: the request arrives in GlobalRequest, the row
    // in a global table buffer, and the answer leaves in GlobalResponse.
    void open(int number) {
        // Copied first, because what follows may run code that changes the global, and both the
        // record and the branches need the request the form was opened with.
        const Long request = norva::GlobalRequest;
        calls.push_back({number, request, static_cast<bool>(norva::shell::deletionStep())});
        // The casts give the branches of the conditional one common type, as the three buffers
        // have different classes. Form 2 works on OCP, 3 on OCPI and 4 on OCPC.
        norva::Table& buffer = number == 2   ? static_cast<norva::Table&>(OCP)
                               : number == 3 ? static_cast<norva::Table&>(OCPI)
                                             : static_cast<norva::Table&>(OCPC);
        // Cancelled is the answer unless something completes: a view request, an insert or change
        // without an edit function, and an edit that returns false all end here.
        Long response = norva::RequestCancelled;
        if (request == norva::DeleteRecord)
            response = deleteLikeTheForm(buffer);
        else if ((request == norva::InsertRecord || request == norva::ChangeRecord) && edit &&
                 edit(number, request))
            response = norva::RequestCompleted;
        norva::GlobalResponse = response;
    }
};

// Fixture with eight orders, four of which the browse should list (O1 to O4); the other four each
// break one listing condition. Tests change single rows from this base, so a change to the data
// here shifts the expected lists, sums and states in many of them.
class OrderBrowseTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        testsupport::ensureApplication();
        DbTest::SetUp();
        // The base fixture may have skipped or failed, and a return from its SetUp does not end
        // this one. The statements below need its database.
        if (IsSkipped() || HasFatalFailure()) return;
        // The request, PELMO and GLO are process-wide globals, so values left by an earlier test
        // would otherwise reach this one.
        norva::GlobalRequest = 0;
        PELMO = PelmoGlobals{};
        PELMO.APLICACION = kApp;
        // Company and warehouse decide what is listed: they become COMPANIA = '01' AND BODEGA =
        // '01' in the browse's filter. A test that wants another warehouse sets GLO.BODEGA before
        // it creates the window.
        GLO.CIAUSR = "01";
        GLO.BODEGA = "01";
        GLO.IDSEDE = "S1";
        // The default user. A test that needs other rights calls user() again, which makes the new
        // user the current one.
        user("ANA", {1, 1, 1, 0});
        // A blank COMPLEMENTA gives the normal mode. Tests of the complement mode set it to '1'
        // before they create the window.
        exec("INSERT INTO VCO (COMPANIA, MONEDA, COMPLEMENTA) VALUES ('', 'COP', '')");
        exec(
            "INSERT INTO PRO (IDTERCERO, RAZONSOCIAL) VALUES ('P1', 'Proveedor Uno'), ('P2', "
            "'Proveedor Dos')");
        exec("INSERT INTO FUN (CODIGO, NOMBRE) VALUES ('F1', 'Ana'), ('F2', 'Beto')");
        // O1 from requisition R1, O2 from quotation Q1 (which answers R2 and R3).
        requisition("R1", "1", 2);
        requisition("R2", "", 1);
        requisition("R3", "", 1);
        exec("INSERT INTO CTZ (CNSCTZ, NRO_CTZ) VALUES ('Q1', 'CT-1')");
        // Each quotation item points back to a requisition item. This is the path by which
        // deleting O2's last item can reach both R2 and R3 although the order itself names just
        // Q1.
        exec(
            "INSERT INTO CTZI (CNSCTZ, ITEM_CTZ, CNSRQU, ITEM_RQU) VALUES ('Q1', '0001', 'R2', "
            "'0001'), ('Q1', '0002', 'R3', '0001')");
        exec(
            "INSERT INTO RQUZ (CNSCTZ, CNSRQU, ITEM_RQU) VALUES ('Q1', 'R2', '0001'), ('Q1', "
            "'R3', '0001')");
        // O1 is the order made straight from a requisition: its charge is '1' and its items name
        // R1. Its blank state must still count as open.
        order("O1", "OC-01", "", "P1", "F1", 0, "1");
        // The two quantities add up to the 10 that order() writes as QT_OC, so header and items
        // agree before a test changes anything. O2's 4 and 6 do the same.
        line("O1", "0001", "ART-1", "R1", 5);
        line("O1", "0002", "ART-2", "R1", 5);
        exec(
            "INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO) VALUES ('O1', '1', "
            "'IVA19', 3)");
        // O2 has a blank charge and items that name a quotation. The stock checks expect this
        // combination, while O1's charge '1' leads to none.
        order("O2", "OC-02", "1", "P2", "F2", 0, "");
        line("O2", "0001", "ART-1", "Q1", 4);
        line("O2", "0002", "ART-3", "Q1", 6);
        order("O3", "OC-03", "2", "P9", "F1", 0, "1");  // a supplier that is not there
        order("O4", "OC-04", "3", "P1", "F2", 0, "1");
        order("O5", "OC-05", "9", "P1", "F1", 0, "1");              // state 9
        order("O6", "OC-06", "1", "P1", "F1", 5, "1");              // something received
        order("O7", "OC-07", "1", "P1", "F1", 0, "1", "02");        // another warehouse
        // Its number sorts before OC-01, so it would show up first in any search or list that
        // ignored the company.
        order("O8", "OC-00", "1", "P1", "F1", 0, "1", "01", "02");  // another company
    }
    void TearDown() override {
        // The check is set on the class, so it outlives the window and the test. The function one
        // test installs holds references to that test's local variables and must not be called
        // after it ends.
        OrderBrowse::setExistenceCheck({});
        norva::GlobalRequest = 0;
        DbTest::TearDown();
    }
    // Creates the user with the given rights to the browse and makes it the current user. The
    // group is "ADM" for each user made here, which is why the control rules in the tests are set
    // for "ADM".
    void user(const char* name, std::array<norva::Byte, 4> rights) {
        testsupport::addUserRow(name, "ADM");
        testsupport::addRightsRow(name, kApp, kProcess, rights);
        // The requisition selection opened by "?Button13" has its own rights row. It stays the
        // same whatever rights the caller asks for on the browse.
        testsupport::addRightsRow(name, kApp, "Norva:SlcRQUOCP", {1, 1, 1, 0});
        PELMO.USUARIO = name;
        PELMO.GRUPO = "ADM";
    }
    // Writes a requisition that is already ordered: state '3' on the header and TRAMITE '3' on its
    // items. The deletion cascade has to turn these into '1' and blank. The item number is three
    // zeros and a digit, so lines must stay below 10.
    void requisition(const QString& key, const QString& charge, int lines) {
        exec(QStringLiteral("INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, CARGOD, ESTADO) "
                            "VALUES ('%1', '01', '01', '%1', '%2', '3')")
                 .arg(key, charge));
        for (int i = 1; i <= lines; ++i)
            exec(QStringLiteral("INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA, "
                                "Q_ORDENADA, TRAMITE) VALUES ('%1', '000%2', 'ART-%2', 5, 5, '3')")
                     .arg(key)
                     .arg(i));
    }
    // Writes a header with a fixed ordered quantity of 10 and a fixed date of issue. Supplier and
    // buyer are not checked against their tables, which is how O3 can name a supplier that does
    // not exist.
    void order(const QString& key, const QString& number, const QString& state,
               const QString& supplier, const QString& buyer, double received,
               const QString& charge, const QString& warehouse = "01",
               const QString& company = "01") {
        // The date is built by the database's dialect because the tests run on more than one
        // engine. Its year and month come back in the stock check as "2025" and "03".
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, TRAMITE, "
                            "IDTERCERO, COMPRADOR, QT_OC, QT_RECIBIDA, CARGOD, TIPO_REQ, "
                            "F_EMISION) VALUES ('%1', '%2', '%3', '%4', '%5', '%6', '%7', 10, "
                            "%8, '%9', 'S', %10)")
                 .arg(key, company, warehouse, number, state, supplier, buyer)
                 .arg(received)
                 .arg(charge)
                 .arg(norva::Database::dialect().dateLiteral(norva::dateToDay({2025, 3, 18}))));
    }
    // The source goes into CNSCTZ whether it is a requisition or a quotation. Each item costs 100
    // a unit, so a quantity of 4 is worth 400 in the tax test, and the eight places have distinct
    // values so that a swapped pair would show in the stock check.
    void line(const QString& order, const QString& item, const QString& article,
              const QString& source, double quantity) {
        exec(QStringLiteral("INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, DESCRIPCION, CNSCTZ, "
                            "Q_OC, PCIO_UNT, UBICACION, CCOSTO, AREA, DPTO, GRUPO, SUBGRUPO, "
                            "SECCION, SUCURSAL) VALUES ('%1', '%2', '%3', 'Artículo %3', '%4', "
                            "%5, 100, 'U', 'CC', 'AR', 'DP', 'GR', 'SG', 'SE', 'SU')")
                 .arg(order, item, article, source)
                 .arg(quantity));
    }
    // Reads what the list displays rather than the table, so a test that uses it also checks that
    // the list was refreshed. Padding is trimmed, as columns may deliver fixed-width text.
    static QStringList column(norva::WindowManager& w, const QString& list, int column) {
        QStringList texts;
        for (int r = 0; r < testsupport::listRowCount(w, list); ++r)
            texts << testsupport::cellText(w, list, r, column).trimmed();
        return texts;
    }
    /// Selects the order with this number in the list.
    static void pickOrder(norva::WindowManager& w, const QString& number) {
        const QStringList numbers = column(w, "?Browse:1", 0);
        // A failed assertion returns from this helper alone. The calling step goes on with
        // whatever row was selected before.
        ASSERT_TRUE(numbers.contains(number)) << number.toStdString();
        // Orders are found by number because their row shifts when another order is deleted or the
        // sort changes.
        testsupport::pickRow(w, "?Browse:1", static_cast<int>(numbers.indexOf(number)));
    }
    // Takes a snapshot while the window is open, so the expectations can be checked after it has
    // closed.
    static std::map<QString, bool> visibility(norva::WindowManager& w) {
        std::map<QString, bool> shown;
        for (const QString& name : kOrderButtons + kLineButtons + QStringList{"?Button13"})
            shown[name] = w.isVisible(name);
        return shown;
    }
    int count(const QString& sql) { return scalar(sql).toInt(); }

    // Collects the messages shown during a test. An empty list is itself an expectation in several
    // tests: a deletion, for instance, must succeed without saying anything.
    testsupport::ScriptedMessages messages_;
};

TEST_P(OrderBrowseTest, ListsTheOpenOrdersOfTheWorkingWarehouseWithTheirSuppliersNames) {
    OrderBrowse window;
    QStringList numbers, names, headers, groups, items, costs;
    // The steps run in the order they are chained, each on the window that is open at that point,
    // and close() takes up a step of its own. They fill local variables by reference, which are
    // compared once run() has returned.
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            numbers = column(w, "?Browse:1", 0);
            names = column(w, "?Browse:1", 2);
            headers = testsupport::headerTexts(w, "?Browse:1");
            groups = testsupport::groupHeadings(w, "?Browse:1");
            items = column(w, "?List", 1);
            costs = column(w, "?List:2", 1);
            // Leaves a picture of the window in the system's temporary folder; no expectation
            // depends on it.
            testsupport::saveScreenshot(w, QDir::temp().filePath("norva_ordenes_de_compra.png"));
        })
        .close()
        .run(window);
    // Blank, '1', '2' and '3' are listed; '9', something received, another warehouse or
    // company are not.
    EXPECT_EQ(numbers, (QStringList{"OC-01", "OC-02", "OC-03", "OC-04"}));
    // OC-03 stays in the list with an empty name: a supplier that is not found must not drop the
    // order.
    EXPECT_EQ(names, (QStringList{"Proveedor Uno", "Proveedor Dos", "", "Proveedor Uno"}));
    ASSERT_GE(headers.size(), 11);
    // The first eleven columns are fixed in text and order, and the other tests address columns by
    // these positions, such as 0 for the number and 4 for the buyer. Further columns may follow.
    EXPECT_EQ(headers.mid(0, 11),
              (QStringList{"Orden de Compra", "Proveedor", "Razón Social", "Emisión", "Comprador",
                           "Tramite", "Tipo Req", "Ordenada", "Recibida", "Bodega", "CNSOCP"}));
    EXPECT_TRUE(groups.contains("Fecha") && groups.contains("Cantidades"));
    EXPECT_EQ(items, (QStringList{"ART-1", "ART-2"})) << "the first order's items";
    EXPECT_EQ(costs, QStringList{"IVA19"});
    // A blank state passes because it sorts before '3', and '9' does not. The filter says nothing
    // of received quantities, so O6, which meets all three conditions, is kept out by other means.
    EXPECT_EQ(window.orderFilter(), "COMPANIA = '01' AND BODEGA = '01' AND TRAMITE <= '3'");
    EXPECT_EQ(window.title(), "Ordenes de Compra");
    EXPECT_EQ(window.text("?Change:2"), "Cambiar");
}

// The sort follows the tab: number, then supplier, then buyer. Each locator is typed into while
// its own tab is in front.
TEST_P(OrderBrowseTest, TabsChooseTheOrderAndEachLocatorSearchesItsColumnInTheWarehouse) {
    OrderBrowse window;
    QString byNumber;
    QStringList bySupplier, byBuyer;
    QString locatedSupplier;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // OC-00 of the other company would come first if the locator searched the company.
            testsupport::typeKeys(w, "?OCP:NRO_OC", "OC-0");
            byNumber = testsupport::cellText(
                w, "?Browse:1", testsupport::browseOf(w, "?Browse:1")->currentRow(), 0);
            auto* tabs = qobject_cast<QTabWidget*>(w.control("?CurrentTab"));
            // The tab must change before the supplier locator is used, as the list is then sorted
            // by the column being searched.
            tabs->setCurrentIndex(1);
            bySupplier = column(w, "?Browse:1", 1);
            // Sorted by supplier the rows are P1, P1, P2, P9, so P2 lands on the third row, which
            // is OC-02.
            testsupport::typeKeys(w, "?OCP:IDTERCERO", "P2");
            locatedSupplier = testsupport::cellText(
                w, "?Browse:1", testsupport::browseOf(w, "?Browse:1")->currentRow(), 0);
            tabs->setCurrentIndex(2);
            byBuyer = column(w, "?Browse:1", 4);
        })
        .close()
        .run(window);
    EXPECT_EQ(byNumber, "OC-01");
    EXPECT_EQ(bySupplier, (QStringList{"P1", "P1", "P2", "P9"}));
    EXPECT_EQ(locatedSupplier, "OC-02");
    EXPECT_EQ(byBuyer, (QStringList{"F1", "F1", "F2", "F2"}));
}

TEST_P(OrderBrowseTest, TheBuyerFilterAppliesOnRefreshOrAfterALookUpNotOnTheCheckBoxAlone) {
    OrderBrowse window;
    bool hiddenAtStart = false, shownWhenTicked = false, focusBack = false;
    QStringList afterTick, afterRefresh, afterLookup, afterCancel;
    QString lookupProcess, filterAfterRefresh;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // The buyer field, its look-up button and the text beside it belong to the check box
            // and stay hidden until it is ticked.
            hiddenAtStart = !w.isVisible("?LOC:COMPRADOR") && !w.isVisible("?CallLookup") &&
                            !w.isVisible("?LOC:COMPRADOR:PROMPT");
            testsupport::click(w, "?LOC:IND_COMPRADOR");
            shownWhenTicked = w.isVisible("?LOC:COMPRADOR") && w.isVisible("?CallLookup");
            // F2 exists in FUN, so leaving the field opens no look-up and the list can be read
            // before and after the refresh.
            testsupport::typeText(w, "?LOC:COMPRADOR", "F2");  // a buyer that is there
            afterTick = column(w, "?Browse:1", 0);
            testsupport::click(w, "?Refrescar");
            afterRefresh = column(w, "?Browse:1", 0);
            filterAfterRefresh = window.orderFilter();
            // The click opens the look-up window, so it comes last here and the next step drives
            // that window.
            testsupport::click(w, "?CallLookup");
        })
        .then([&](norva::WindowManager& lookup) {
            lookupProcess = lookup.procedureName();
            // Choosing F1 replaces the F2 typed earlier, so a list that had merely kept the old
            // filter would show OC-02 and OC-04 instead.
            testsupport::chooseRow(lookup, "?Browse:1", 0);  // F1
        })
        .then([&](norva::WindowManager& w) {
            afterLookup = column(w, "?Browse:1", 0);
            testsupport::typeText(w, "?LOC:COMPRADOR", "ZZ");  // unknown: the look-up opens
        })
        .close()  // cancelled
        .then([&](norva::WindowManager& w) {
            // After a cancelled look-up the unknown code is still unresolved, so the cursor has to
            // return to the field for the user to correct it.
            focusBack = w.dialog()->focusWidget() == w.control("?LOC:COMPRADOR");
            afterCancel = column(w, "?Browse:1", 0);
        })
        .close()
        .run(window);
    EXPECT_TRUE(hiddenAtStart);
    EXPECT_TRUE(shownWhenTicked);
    EXPECT_EQ(afterTick.size(), 4) << "ticking the box and typing a buyer filter nothing yet";
    EXPECT_EQ(afterRefresh, (QStringList{"OC-02", "OC-04"}));
    EXPECT_EQ(filterAfterRefresh,
              "COMPANIA = '01' AND BODEGA = '01' AND TRAMITE <= '3' AND COMPRADOR = 'F2'");
    EXPECT_EQ(lookupProcess, "Jolda1:SlcFunCatg");
    EXPECT_EQ(afterLookup, (QStringList{"OC-01", "OC-03"})) << "the buyer chosen filters at once";
    EXPECT_TRUE(focusBack);
    // Cancelling must not apply "ZZ", which would empty the list. The last valid filter, F1, stays
    // in force.
    EXPECT_EQ(afterCancel, afterLookup);
}

TEST_P(OrderBrowseTest, WithoutASelectedOrderOnlyTheOrderButtonsShow) {
    GLO.BODEGA = "05";  // no order there
    OrderBrowse window;
    std::map<QString, bool> shown;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // The buttons are set again when an event is handled. Posting one and letting it run
            // makes sure the snapshot shows the result for an empty list and not the window's
            // first state.
            w.post(norva::EventKind::User, "?Browse:1");
            QApplication::processEvents();
            shown = visibility(w);
        })
        .close()
        .run(window);
    for (const QString& name : kOrderButtons) EXPECT_TRUE(shown[name]) << name.toStdString();
    for (const QString& name : kLineButtons) EXPECT_FALSE(shown[name]) << name.toStdString();
    // Generating orders from requisitions needs no selected order, so this button stays available
    // in an empty warehouse.
    EXPECT_TRUE(shown["?Button13"]);
}

TEST_P(OrderBrowseTest, EachListsButtonsStandInAFrameThatNamesWhatTheyActOnForEyesAndEars) {
    // Must come before the window is created. It makes the expected name of "?Change:2"
    // "Complementar orden" rather than "Cambiar orden", so the accessible name has to follow the
    // changed text.
    exec("UPDATE VCO SET COMPLEMENTA = '1'");  // the change button's text changes at the start
    OrderBrowse window;
    std::map<QString, std::pair<QString, QString>> seen;  // name: accessible name, frame title
    QStringList internalNames;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::pickRow(w, "?Browse:1", 0);
            for (const QString& name : kOrderButtons + kLineButtons) {
                QWidget* b = testsupport::findControl(w, name);
                ASSERT_NE(b, nullptr) << name.toStdString();
                // A button outside a group box gives an empty title, which then fails the
                // comparison with its expected frame.
                auto* frame = qobject_cast<QGroupBox*>(b->parentWidget());
                seen[name] = {b->accessibleName(), frame ? frame->title() : QString()};
            }
            // Control names begin with '?', and a screen reader would read such a name aloud. All
            // widgets of the dialog are searched, not just the nine buttons.
            for (QWidget* child : w.dialog()->findChildren<QWidget*>())
                if (child->accessibleName().startsWith('?'))
                    internalNames << child->accessibleName();
        })
        .close()
        .run(window);
    const std::map<QString, std::pair<QString, QString>> expected = {
        {"?Insert:2", {"Insertar orden", "Orden"}}, {"?Change:2", {"Complementar orden", "Orden"}},
        {"?Delete:2", {"Borrar orden", "Orden"}},   {"?Insert", {"Insertar item", "Item"}},
        {"?Change", {"Cambiar item", "Item"}},      {"?Delete", {"Borrar item", "Item"}},
        {"?Insert:3", {"Insertar costo", "Costo"}}, {"?Change:3", {"Cambiar costo", "Costo"}},
        {"?Delete:3", {"Borrar costo", "Costo"}}};
    // Comparing whole maps also checks that all nine buttons were reached: if a control was not
    // found, the step returned early and entries are lacking.
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(internalNames.isEmpty()) << internalNames.join(", ").toStdString();
}

TEST_P(OrderBrowseTest, OnA1440By900ScreenEachListShowsEightRowsAndColumnsFitTheirValues) {
    OrderBrowse window;
    std::map<QString, int> rowsShown;
    QStringList cut;
    QSize size;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            size = w.dialog()->size();
            for (const char* list : {"?Browse:1", "?List", "?List:2"}) {
                QTableView* v = testsupport::browseOf(w, list)->view();
                // Whole-number division counts full rows: with rows 30 high, a viewport of 239
                // gives 7 and one of 240 gives 8.
                rowsShown[list] =
                    v->viewport()->height() / v->verticalHeader()->defaultSectionSize();
                for (int r = 0; r < v->model()->rowCount(); ++r)
                    for (int c = 0; c < v->model()->columnCount(); ++c) {
                        const QString shown = v->model()->index(r, c).data().toString();
                        // Measures the text alone in the view's own font. A text exactly as wide
                        // as its column still counts as fitting.
                        if (v->fontMetrics().horizontalAdvance(shown) > v->columnWidth(c))
                            cut << shown;
                    }
            }
        })
        .close()
        .run(window);
    EXPECT_LE(size.width(), 1440);
    // Leaves 860 pixels of height for the window itself.
    EXPECT_LE(size.height(), 900 - 40) << "room for a title bar and a panel";
    for (const auto& [list, rows] : rowsShown) EXPECT_GE(rows, 8) << list.toStdString();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
}

TEST_P(OrderBrowseTest, AStrayEscapeLeavesTheBrowseOpenAndSalirClosesIt) {
    OrderBrowse window;
    bool openAfterEscape = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::pressKey(w, "?Browse:1", "Escape");
            // Lets a close that Escape might have queued take effect before the window's
            // visibility is read.
            QApplication::processEvents();
            openAfterEscape = w.dialog()->isVisible();
            // The button ends the window, so no close() step follows in this chain.
            testsupport::click(w, "?Close");
        })
        .run(window);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(messages_.texts(), QStringList{}) << "nothing is asked";
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCancelled);
}

TEST_P(OrderBrowseTest, ButtonsTheRightsTookAwayShowAgainWithoutEffectAndRuledOnesStayAsRuled) {
    // This replaces the default user with one whose rights add up to one. A sum of zero is a
    // different case with its own result: there the forms do open, to view.
    user("VERA", {0, 0, 0, 1});  // view only: the rights sum is one
    // Rules are stored for the group before the window is created. With an empty last argument the
    // control is hidden; with "d", as for "?Refrescar" below, it is disabled.
    ASSERT_TRUE(pelmo::setControlRule("ADM", "?Button13", kProcess, kApp, "1", ""));
    ASSERT_TRUE(pelmo::setControlRule("ADM", "?Refrescar", kProcess, kApp, "1", "d"));
    OrderBrowse window;
    StandInForms forms;
    forms.install(window);
    std::map<QString, bool> later;
    bool enabledLater = true, refreshEnabled = true, offered = true;
    QStringList queue;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // Selecting a row makes the window decide again which buttons to show. This brings
            // back those the rights had hidden, but must not bring back "?Button13", which a rule
            // hid.
            testsupport::pickRow(w, "?Browse:1", 1);  // an event
            later = visibility(w);
            // Goes through all three lists, since a button's effect comes from the action its list
            // offers. One action that is not offered turns the flag false.
            for (norva::Browse* list : w.browses())
                for (auto action : {norva::BrowseAction::Insert, norva::BrowseAction::Change,
                                    norva::BrowseAction::Delete})
                    offered = offered && list->offers(action);
            for (const QString& name : kOrderButtons + kLineButtons)
                enabledLater = enabledLater && w.isEnabled(name);
            refreshEnabled = w.isEnabled("?Refrescar");
            for (const QString& name : kOrderButtons + kLineButtons) testsupport::click(w, name);
            // The key reaches the list without going through a button, so it must be without
            // effect too.
            testsupport::pressKey(w, "?List", "Delete");
            const norva::shell::AccessGate* gate = norva::shell::gateOf(w);
            // Without a gate the queue stays empty and the comparison below fails.
            if (gate) queue = QStringList(gate->controlQueue().begin(), gate->controlQueue().end());
        })
        .close()
        .run(window);
    for (const QString& name : kOrderButtons + kLineButtons)
        EXPECT_TRUE(later[name]) << name.toStdString() << " after an event";
    EXPECT_FALSE(offered) << "the lists lost their update actions when the window started";
    EXPECT_FALSE(enabledLater) << "shown again, but the lists' actions are gone";
    EXPECT_TRUE(forms.calls.empty()) << "no form opened";
    EXPECT_FALSE(later["?Button13"]) << "a control the rules hid stays hidden";
    EXPECT_FALSE(refreshEnabled) << "a control the rules disabled stays disabled";
    // The comparison covers order as well as content. The queue also holds controls that are no
    // buttons, such as the locators.
    EXPECT_EQ(queue,
              (QStringList{"?Button13",      "?Select:2",   "?Close",         "?Help",
                           "?Insert:2",      "?Change:2",   "?Delete:2",      "?Button16",
                           "?Insert",        "?Change",     "?Delete",        "?Refrescar",
                           "?Insert:3",      "?Change:3",   "?Delete:3",      "?OCP:NRO_OC",
                           "?LOC:COMPRADOR", "?CallLookup", "?OCP:IDTERCERO", "?OCP:COMPRADOR"}));
}

TEST_P(OrderBrowseTest, ADisabledBorrarDeletesThroughNeitherTheDeleteKeyNorThePopupMenu) {
    user("DORA", {1, 1, 1, 0});
    // A disabled button must also take away the list's delete action. Otherwise the Delete key and
    // the popup menu would still reach the form.
    ASSERT_TRUE(pelmo::setControlRule("ADM", "?Delete:2", kProcess, kApp, "1", "D"));
    OrderBrowse window;
    StandInForms forms;
    forms.install(window);
    bool deleteEnabled = true;
    QStringList popup;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::pickRow(w, "?Browse:1", 0);
            deleteEnabled = w.isEnabled("?Delete:2");
            // Row 0 is OC-01, an order that exists, so there would be something to delete if the
            // key still worked.
            testsupport::pressKey(w, "?Browse:1", "Delete");
            if (norva::Browse* list = testsupport::browseOf(w, "?Browse:1")) {
                // The menu is built without being shown, so it does not wait for a choice, and the
                // pointer frees it at the end of the block.
                if (std::unique_ptr<QMenu> menu = list->buildPopupMenu()) {
                    for (QAction* a : menu->actions()) {
                        popup << a->text();
                        // Should the entry be there after all, it is triggered, so the list of
                        // opened forms would show the deletion as well.
                        if (a->text() == "&Borrar") a->trigger();
                    }
                }
            }
            // The other actions of the list go on as before.
            testsupport::pressKey(w, "?Browse:1", "Return");
        })
        .close()
        .run(window);
    EXPECT_FALSE(deleteEnabled);
    EXPECT_FALSE(popup.contains("&Borrar")) << popup.join(", ").toStdString();
    EXPECT_TRUE(popup.contains("&Cambiar")) << popup.join(", ").toStdString();
    // The assertion stops the test here if the count is wrong, because the next lines read the
    // first call.
    ASSERT_EQ(forms.calls.size(), 1u) << "only the change opened a form";
    EXPECT_EQ(forms.calls[0].number, 2);
    EXPECT_EQ(forms.calls[0].request, norva::ChangeRecord);
}

TEST_P(OrderBrowseTest, WithTheRightsSumZeroEveryFormOpensToViewAndNothingCascades) {
    user("CERO", {0, 0, 0, 0});
    OrderBrowse window;
    StandInForms forms;
    forms.install(window);
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // With one item left, a real deletion of it would cascade to the order and to R1. That
            // makes this the case where an unwanted step would do the most harm.
            exec("DELETE FROM OCPI WHERE CNSOCP = 'O1' AND ITEM_OC = '0002'");
            testsupport::click(w, "?Refrescar");  // O1 has one item left
            // The first order is selected, and it has an item and an imputation, so each of the
            // nine buttons has a row to open its form with.
            for (const QString& name : kOrderButtons + kLineButtons) testsupport::click(w, name);
        })
        .close()
        .run(window);
    ASSERT_EQ(forms.calls.size(), 9u);
    // Three buttons for each form, in the order of the two button lists.
    const int numbers[] = {2, 2, 2, 3, 3, 3, 4, 4, 4};
    for (size_t i = 0; i < forms.calls.size(); ++i) {
        EXPECT_EQ(forms.calls[i].number, numbers[i]);
        EXPECT_EQ(forms.calls[i].request, norva::ViewRecord) << i;
        // Even the delete buttons open their form to view, so no deletion step may be set for
        // them.
        EXPECT_FALSE(forms.calls[i].step) << i;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP = 'O1'"), 1);
    EXPECT_EQ(scalar("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R1'").toString(), "3");
}

TEST_P(OrderBrowseTest, AWindowOpenedToViewOpensNoFormAndItsButtonsDoNothing) {
    // The window takes its request while it is constructed, so the global is set just before and
    // reset right after. It still behaves as a view window when it runs later.
    norva::GlobalRequest = norva::ViewRecord;
    OrderBrowse window;
    norva::GlobalRequest = 0;
    StandInForms forms;
    forms.install(window);
    Long response = 0;
    bool enabled = true;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            for (const QString& name : kOrderButtons + kLineButtons) {
                enabled = enabled && w.isEnabled(name);
                testsupport::click(w, name);
            }
            // Calls the form directly, past the buttons: the window itself has to refuse, not just
            // its disabled controls.
            response = w.Run(OrderBrowse::kItemForm, norva::ChangeRecord);
        })
        .close()
        .run(window);
    EXPECT_TRUE(forms.calls.empty());
    EXPECT_FALSE(enabled);
    EXPECT_EQ(response, norva::RequestCancelled);
}

TEST_P(OrderBrowseTest, ComplementModeRetitlesTheWindowAndTheChangeButtonAndHidesTheGeneration) {
    exec("UPDATE VCO SET COMPLEMENTA = '1'");
    OrderBrowse window;
    QString title, change;
    bool generationShown = true, generationLater = true;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            title = w.title();
            change = w.text("?Change:2");
            generationShown = w.isVisible("?Button13");
            // Selecting a row makes the window set its buttons again. The generation button has to
            // stay hidden through that as well.
            testsupport::pickRow(w, "?Browse:1", 2);
            generationLater = w.isVisible("?Button13");
        })
        .close()
        .run(window);
    EXPECT_TRUE(window.complementMode());
    EXPECT_EQ(title, "Complementa Ordenes de Compra");
    EXPECT_EQ(change, "Complementar");
    EXPECT_FALSE(generationShown);
    EXPECT_FALSE(generationLater);
}

TEST_P(OrderBrowseTest, AFormOpensWithTheSelectedItemSavedAndTheOrdersSupplierInPRO) {
    OrderBrowse window;
    StandInForms forms;
    forms.install(window);
    QString supplier, supplierName, saved;
    // The values are read inside the form because that is when they must be right. Returning false
    // cancels the form, so nothing is written.
    forms.edit = [&](int, Long) {
        supplier = PRO.IDTERCERO.str();
        supplierName = PRO.RAZONSOCIAL.str();
        // The item is saved before the form can change the buffer, which is what later lets the
        // window compare old and new values.
        saved = window.savedItem().ITEM_OC.str() + ' ' + window.savedItem().CNSOCP.str();
        return false;
    };
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            pickOrder(w, "OC-02");
            // The second item is chosen so that a saved copy of the first one, "0001", would be
            // noticed.
            testsupport::pickRow(w, "?List", 1);
            testsupport::click(w, "?Change");
        })
        .close()
        .run(window);
    ASSERT_EQ(forms.calls.size(), 1u);
    EXPECT_EQ(forms.calls[0].request, norva::ChangeRecord);
    EXPECT_FALSE(forms.calls[0].step) << "only a deletion has a step";
    EXPECT_EQ(supplier, "P2");
    // The list shows other suppliers too, so PRO has to be read for the order that is selected.
    EXPECT_EQ(supplierName, "Proveedor Dos");
    EXPECT_EQ(saved, "0002 O2");
}

TEST_P(OrderBrowseTest, DeletingTheLastItemGivesTheRequisitionBackAndTheTotalFollowsTheItems) {
    OrderBrowse window;
    StandInForms forms;
    forms.install(window);
    double totalAfterFirst = 0;
    QStringList listedAfterFirst, listedAfterLast;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            pickOrder(w, "OC-01");
            // Removes the first item, 5 of the 10 ordered, so the header's total must come down to
            // 5.
            testsupport::click(w, "?Delete");  // not the last: the total follows
            // Read between the two deletions, as the order no longer exists after the second.
            totalAfterFirst = scalar("SELECT QT_OC FROM OCP WHERE CNSOCP = 'O1'").toDouble();
            listedAfterFirst = column(w, "?Browse:1", 0);
            testsupport::click(w, "?Delete");  // the last: the order goes
            listedAfterLast = column(w, "?Browse:1", 0);
        })
        .close()
        .run(window);
    ASSERT_EQ(forms.calls.size(), 2u);
    // The step is set for both deletions, including the first, which leaves an item behind and
    // must not cascade.
    EXPECT_TRUE(forms.calls[0].step && forms.calls[1].step) << "the cascade ran in the form";
    EXPECT_DOUBLE_EQ(totalAfterFirst, 5);
    EXPECT_EQ(listedAfterFirst.size(), 4);
    EXPECT_EQ(listedAfterLast, (QStringList{"OC-02", "OC-03", "OC-04"}));
    // The total is written after an item form completes, and here the order has gone by then:
    // writing it must not bring the row back.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP = 'O1'"), 0) << "no total written";
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'O1'"), 0);
    EXPECT_EQ(scalar("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R1'").toString(), "1");
    // Both of R1's items are open again, although the order's items were deleted in two separate
    // operations.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI WHERE CNSRQU = 'R1' AND TRAMITE = ''"), 2);
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('|').toStdString();
}

// The longer way back: the items of O2 name quotation Q1, and Q1 names the requisitions R2 and R3.
TEST_P(OrderBrowseTest, DeletingTheLastItemOfAQuotationsOrderGivesBackEveryRequisition) {
    OrderBrowse window;
    StandInForms forms;
    forms.install(window);
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            pickOrder(w, "OC-02");
            testsupport::click(w, "?Delete");
            // The order is picked again because the list was refreshed after the first deletion.
            pickOrder(w, "OC-02");
            testsupport::click(w, "?Delete");
        })
        .close()
        .run(window);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP = 'O2'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE CNSRQU IN ('R2', 'R3') AND ESTADO = '1'"), 2);
    // Q1 is the one quotation in the fixture, so an empty table means that it was deleted along
    // with its links in RQUZ.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CTZ"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUZ"), 0);
}

TEST_P(OrderBrowseTest, ACascadeThatFailsLeavesTheItemAndTheOrderAndShowsTheStop) {
    // Leaves O1 with one item, so the very first deletion has to cascade.
    exec("DELETE FROM OCPI WHERE CNSOCP = 'O1' AND ITEM_OC = '0002'");
    OrderBrowse window;
    StandInForms forms;
    forms.install(window);
    QStringList items;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // With the table renamed, the cascade's update of RQU fails while the item's own
            // removal succeeds. This is the case where the transaction has to undo work already
            // done.
            exec("ALTER TABLE RQU RENAME TO RQU_AWAY");
            pickOrder(w, "OC-01");
            testsupport::click(w, "?Delete");
            // The name is restored before the list and the tables are read, as the expectations
            // and the later clean-up need the table.
            exec("ALTER TABLE RQU_AWAY RENAME TO RQU");
            items = column(w, "?List", 1);
        })
        .close()
        .run(window);
    EXPECT_EQ(items, QStringList{"ART-1"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = 'O1'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE CNSOCP = 'O1'"), 1);
    // The requisition's items are unchanged as well, so no part of the cascade was kept.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI WHERE CNSRQU = 'R1' AND TRAMITE = '3'"), 2);
    const QStringList shown = messages_.texts();
    ASSERT_EQ(shown.size(), 1);
    // The stop shows the statement as it was sent, and the double spaces in it are part of the
    // text compared.
    EXPECT_TRUE(shown[0].contains("UPDATE RQU SET ESTADO = '1' WHERE  RQU.CNSRQU =  'R1'"))
        << shown[0].toStdString();
}

TEST_P(OrderBrowseTest, AfterACompletedItemFormTheStockIsCheckedForTheArticlesConcerned) {
    QStringList checks;
    // Takes the place of the stock service and writes down its arguments as one line of twelve
    // words. The values are copied into a string at once, because the pointers are given for this
    // call.
    OrderBrowse::setExistenceCheck([&](const char* warehouse, const char* article, const char* year,
                                       const char* month, const RuskafiPlaces* p) -> Long {
        checks << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12")
                      .arg(warehouse, article, year, month, p->UBICACION, p->CCOSTO, p->AREA,
                           p->DPTO, p->GRUPO)
                      .arg(p->SUBGRUPO, p->SECCION, p->SUCURSAL);
        return 1;
    });
    // One item form and what should follow from it. The expected articles are a list because their
    // order and repeats count.
    struct Case {
        const char* name;
        const char* order;
        const char* button;
        const char* article;  // written by the form (empty: as it was)
        double quantity;      // written by the form (0: as it was)
        bool completed;
        QStringList articles;  // checked, in order
    };
    // A changed article is checked as old and then new, and a changed quantity is checked for the
    // article as it now stands. With both changed from ART-1 to ART-9 the result is ART-1, ART-9,
    // ART-9. The last case shows that an order with charge '1' is not checked at all.
    const Case cases[] = {
        {"article changed", "OC-02", "?Change", "ART-9", 0, true, {"ART-1", "ART-9"}},
        {"quantity changed", "OC-02", "?Change", "", 8, true, {"ART-1"}},
        {"both", "OC-02", "?Change", "ART-9", 8, true, {"ART-1", "ART-9", "ART-9"}},
        {"neither", "OC-02", "?Change", "", 0, true, {}},
        {"cancelled", "OC-02", "?Change", "ART-9", 8, false, {}},
        {"insert", "OC-02", "?Insert", "ART-7", 2, true, {"ART-7"}},
        {"delete", "OC-02", "?Delete", "", 0, true, {"ART-1"}},
        {"an order from a requisition", "OC-01", "?Change", "ART-9", 8, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        checks.clear();
        // A new window for each case, so no saved item or selection carries over.
        OrderBrowse window;
        StandInForms forms;
        forms.install(window);
        forms.edit = [&](int, Long request) {
            // A new item needs a number of its own within the order, and "0009" is used by no
            // other item.
            if (request == norva::InsertRecord) OCPI.ITEM_OC = "0009";
            if (*c.article) OCPI.ARTICULO = c.article;
            if (c.quantity > 0) OCPI.Q_OC = c.quantity;
            // The buffer has been changed but the table has not. A cancelled form must therefore
            // lead to no check, even though the buffer differs from the saved item.
            if (!c.completed) return false;
            return (request == norva::InsertRecord ? OCPI.tryAdd() : OCPI.tryChange()) ==
                   norva::errc::NoError;
        };
        double total = 0;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                pickOrder(w, c.order);
                testsupport::click(w, c.button);
                // Read right after the click, while the window is still open, so the total must
                // already have been written by then. For the insert it is 4 + 6 + 2 = 12.
                total = scalar(QStringLiteral("SELECT QT_OC FROM OCP WHERE NRO_OC = '%1'")
                                   .arg(QLatin1String(c.order)))
                            .toDouble();
            })
            .close()
            .run(window);
        QStringList articles;
        // The article is the second word of the recorded line.
        for (const QString& check : checks) articles << check.section(' ', 1, 1);
        EXPECT_EQ(articles, c.articles);
        // The warehouse, the year and month of issue, then the item's places in their order
        // (an inserted item has none here).
        if (!checks.isEmpty() && QLatin1String(c.button) != QLatin1String("?Insert")) {
            // Leaves out the article, which was compared above, and joins the warehouse to the
            // rest: year, month and the eight places that line() writes.
            EXPECT_EQ(checks.front().section(' ', 0, 0) + ' ' + checks.front().section(' ', 2),
                      "01 2025 03 U CC AR DP GR SG SE SU");
        }
        // The total is the sum of the items as they stand.
        EXPECT_DOUBLE_EQ(total, scalar(QStringLiteral("SELECT SUM(Q_OC) FROM OCPI WHERE CNSOCP "
                                                      "= (SELECT CNSOCP FROM OCP WHERE NRO_OC = "
                                                      "'%1')")
                                           .arg(QLatin1String(c.order)))
                                    .toDouble());
        // Back as it was for the next case.
        exec("DELETE FROM OCPI WHERE CNSOCP IN ('O1', 'O2')");
        // These rows must match the ones in SetUp, since each case starts from ART-1 with a
        // quantity of 4 or 5.
        line("O1", "0001", "ART-1", "R1", 5);
        line("O1", "0002", "ART-2", "R1", 5);
        line("O2", "0001", "ART-1", "Q1", 4);
        line("O2", "0002", "ART-3", "Q1", 6);
        // The fixture gives all orders this total, so one statement without a condition restores
        // them.
        exec("UPDATE OCP SET QT_OC = 10");
    }
}

TEST_P(OrderBrowseTest, CalcularIvaRebuildsTheSelectedOrdersImputationsAndShowsThem) {
    // The tax is found in two steps: the article gives an imputation group, and the group gives a
    // code and a rate in IPF. The two articles of O2 are put in different groups to obtain two
    // imputations.
    exec(
        "INSERT INTO ART (COMPANIA, BODEGA, ARTICULO, IMPUTACION) VALUES ('01', '01', 'ART-1', "
        "'G19'), ('01', '01', 'ART-3', 'G05')");
    exec(
        "INSERT INTO IPF (COMPANIA, IMPUTACION, CODIGO, TASA) VALUES ('01', 'G19', 'IVA19', "
        "19), ('01', 'G05', 'IVA05', 5)");
    OrderBrowse window;
    QStringList codes, amounts;
    bool enabled = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            pickOrder(w, "OC-02");
            testsupport::click(w, "?Button16");
            // The list is read without a refresh by hand, so the calculation itself has to reload
            // it.
            codes = column(w, "?List:2", 1);
            amounts = column(w, "?List:2", 2);
            enabled = w.dialog()->isEnabled();
        })
        .close()
        .run(window);
    // Sorted by code and not by item: IVA05 comes from the second item, ART-3, and is still listed
    // first.
    EXPECT_EQ(codes, (QStringList{"IVA05", "IVA19"}));
    EXPECT_EQ(amounts, (QStringList{"30.00", "76.00"}));  // 5% of 600, 19% of 400
    // The window must accept input again once the calculation has ended.
    EXPECT_TRUE(enabled);
}

TEST_P(OrderBrowseTest, CalcularIvaPastWhatFourDigitsNumberSaysSoAndChangesNothing) {
    exec(
        "INSERT INTO ART (COMPANIA, BODEGA, ARTICULO, IMPUTACION) VALUES ('01', '01', 'ART-1', "
        "'G19'), ('01', '01', 'ART-3', 'G05')");
    exec(
        "INSERT INTO IPF (COMPANIA, IMPUTACION, CODIGO, TASA) VALUES ('01', 'G19', 'IVA19', "
        "19), ('01', 'G05', 'IVA05', 5)");
    // Makes the number of rows exact, since the case depends on a count just below the limit.
    exec("DELETE FROM OCPC WHERE CNSOCP = 'O2'");
    // Adds 9998 imputations under other codes, which the rebuild has to keep. The two taxes would
    // bring the order to 10000, one more than the 9999 that can be numbered.
    exec(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 9998) "
        "INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO, NATURALEZA, IDTERCERO) "
        "SELECT 'O2', CAST(x AS VARCHAR(5)), 'OTRA' || CAST(x AS VARCHAR(5)), 1, 'DB', 'P2' "
        "FROM n");
    OrderBrowse window;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            pickOrder(w, "OC-02");
            testsupport::click(w, "?Button16");
        })
        .close()
        .run(window);
    // The full records are read, and not just the texts, because their kind tells a plain message
    // from a stop.
    const auto records = messages_.service().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, norva::ScriptedInteraction::Record::Kind::Message)
        << "a refusal, not a failed statement's stop";
    EXPECT_EQ(records[0].caption, "Calcular Iva");
    EXPECT_EQ(records[0].text,
              "La orden tendría más de 9999 imputaciones, más de las que numera su número de "
              "cuatro cifras: no se cambió ninguna");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'O2'"), 9998);
    // A tax row here would mean that the rebuild had begun to write before it found the limit.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = 'O2' AND IMPUTACION LIKE 'IVA%'"), 0);
}

TEST_P(OrderBrowseTest, DeCargoRequisicionOpensTheRequisitionSelectionAndListsWhatItGenerated) {
    // The series from which new orders are numbered. Orders cannot be generated here without a row
    // for the prefix 'OCP'.
    exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 0, 99999)");
    // State '1' is an open requisition, the state that a cascade gives back. Those of the fixture
    // are in state '3' and so already ordered.
    exec(
        "INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, CARGOD, ESTADO) VALUES ('R7', "
        "'01', '01', 'RQ-7', '1', '1')");
    exec(
        "INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA, COMPRADOR) VALUES ('R7', "
        "'0001', 'ART-7', 3, 'F1')");
    OrderBrowse window;
    QString opened;
    int before = 0, after = 0;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            before = testsupport::listRowCount(w, "?Browse:1");
            // Opens the selection window, which the next step drives. The step after that finds
            // the browse again once the selection has closed.
            testsupport::click(w, "?Button13");
        })
        .then([&](norva::WindowManager& selection) {
            opened = selection.procedureName();
            testsupport::click(selection, "?Button6");  // all: generates, then closes
        })
        .then([&](norva::WindowManager& w) { after = testsupport::listRowCount(w, "?Browse:1"); })
        .close()
        .run(window);
    EXPECT_EQ(opened, "Norva:SlcRQUOCP");
    // R7 has one item with one buyer, so it gives one order. The count also shows that the list
    // was reloaded on return.
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(scalar("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R7'").toString(), "3");
}

TEST_P(OrderBrowseTest, AnOrdersLifeFromItsRequisitionToItsLastItemsDeletion) {
    // A requisition is ordered, the order is complemented, gets a second item and its
    // imputations, and once its last item is deleted the requisition is open again.
    exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 500, 99999)");
    exec(
        "INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, TIPO_REQ, CARGOD, ESTADO) VALUES "
        "('R8', '01', '01', 'RQ-8', 'S', '1', '1')");
    exec(
        "INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, Q_SOLICITADA, COMPRADOR) VALUES ('R8', "
        "'0001', 'ART-1', 4, 'F2')");
    exec(
        "INSERT INTO ART (COMPANIA, BODEGA, ARTICULO, IMPUTACION) VALUES ('01', '01', 'ART-1', "
        "'G19'), ('01', '01', 'ART-3', 'G19')");
    exec("INSERT INTO IPF (COMPANIA, IMPUTACION, CODIGO, TASA) VALUES ('01', 'G19', 'IVA19', 19)");
    OrderBrowse window;
    StandInForms forms;
    forms.install(window);
    // Handles the two requests that write something, and any other insert or change is cancelled.
    // Deletions do not come through here, as open() carries them out itself.
    forms.edit = [&](int number, Long request) {
        if (number == 2 && request == norva::ChangeRecord) {  // the header complemented
            OCP.IDTERCERO = "P1";
            return OCP.tryChange() == norva::errc::NoError;
        }
        if (number == 3 && request == norva::InsertRecord) {  // a second item, priced
            OCPI.ITEM_OC = "0002";
            OCPI.ARTICULO = "ART-3";
            OCPI.Q_OC = 2;
            // The generated item has no price, so this is the one that bears tax: 2 x 50 = 100,
            // and 19% of that is 19.00.
            OCPI.PCIO_UNT = 50;
            return OCPI.tryAdd() == norva::errc::NoError;
        }
        return false;
    };
    QString number, supplier, costs;
    double total = 0;
    QStringList listedAtTheEnd;
    WindowDriver()
        .then([&](norva::WindowManager& w) { testsupport::click(w, "?Button13"); })
        .then([&](norva::WindowManager& selection) { testsupport::click(selection, "?Button6"); })
        .then([&](norva::WindowManager& w) {
            // An item made from a requisition holds the requisition's key in CNSCTZ, which is how
            // the new order is found without assuming its number.
            number = scalar(
                         "SELECT NRO_OC FROM OCP WHERE CNSOCP IN (SELECT CNSOCP FROM OCPI "
                         "WHERE CNSCTZ = 'R8')")
                         .toString();
            pickOrder(w, number);
            testsupport::click(w, "?Change:2");
            // Changing the header reloads the list, so the order is selected again before its
            // supplier is read and an item is added.
            pickOrder(w, number);
            supplier = testsupport::cellText(
                w, "?Browse:1", testsupport::browseOf(w, "?Browse:1")->currentRow(), 2);
            testsupport::click(w, "?Insert");
            total = scalar(QStringLiteral("SELECT QT_OC FROM OCP WHERE NRO_OC = '%1'").arg(number))
                        .toDouble();
            testsupport::click(w, "?Button16");
            // Joins codes and amounts into one text, so a second imputation would change it as
            // well.
            costs = column(w, "?List:2", 1).join(' ') + ' ' + column(w, "?List:2", 2).join(' ');
            // The item added by hand first; the requisition's own item is the last one.
            testsupport::pickRow(w, "?List", 1);
            testsupport::click(w, "?Delete");
            // The order must still be listed at this point, as its own item is left. The next
            // deletion takes that one and starts the cascade.
            pickOrder(w, number);
            testsupport::click(w, "?Delete");
            listedAtTheEnd = column(w, "?Browse:1", 0);
        })
        .close()
        .run(window);
    // One more than the 500 stored as the last number used.
    EXPECT_EQ(number, "501") << "numbered from the series";
    EXPECT_EQ(supplier, "Proveedor Uno");
    // The 4 from the requisition plus the 2 added by hand.
    EXPECT_DOUBLE_EQ(total, 6);
    EXPECT_EQ(costs, "IVA19 19.00") << "19% of the priced item; the first has no price yet";
    EXPECT_FALSE(listedAtTheEnd.contains(number));
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE NRO_OC = '501'"), 0);
    // Searches the whole table for imputations without an order, so it does not need the key of
    // the deleted one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP NOT IN (SELECT CNSOCP FROM OCP)"), 0)
        << "its imputations went with it";
    EXPECT_EQ(scalar("SELECT ESTADO FROM RQU WHERE CNSRQU = 'R8'").toString(), "1");
    // Blank again, as it was before the requisition was ordered, so the item could be ordered once
    // more.
    EXPECT_EQ(scalar("SELECT TRAMITE FROM RQUI WHERE CNSRQU = 'R8'").toString(), "");
    // Keeps the texts that contain this phrase and expects exactly one; other messages do not
    // affect the result.
    EXPECT_TRUE(messages_.texts().filter("Proceso Terminado").size() == 1)
        << messages_.texts().join('|').toStdString();
}

// Tests written with TEST_P run just for the parameters they are given. This line supplies the
// database engines, and without it none of the tests above would be run.
NORVA_ON_ENGINES(OrderBrowseTest);

}  // namespace
