// The order consultation family and the state chooser driven offscreen as a user would: what each
// member lists, its title, its child lists following the selected rows, the look-up use under the
// select request, blanks where a look-up finds nothing, the column sort headers, the controls under
// rules, and the received orders' invoice search.
#include "norva/consultation/order_consultation.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QTabWidget>
#include <QTest>

#include "norva/consultation/order_state_chooser.h"
#include "norva/shell/access_gate.h"
#include "norva/shell/module.h"
#include "platform/core/request.h"
#include "platform/ui/sort_header.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/rights_rows.h"
#include "support/ui_harness.h"

using namespace suite;
using norva::consultation::Member;
using norva::consultation::OrderConsultation;
using testsupport::WindowDriver;

namespace {

/// The orders of the fixture, by number: state, ordered and received totals.
///   OC-001 ''  10/0    OC-002 '1' 10/0    OC-003 '2' 10/0   OC-004 '2' 10/4 (supplier unknown)
///   OC-005 '3' 10/10   OC-006 '9' 10/2    OC-007 in warehouse 02
///   OC-008 '1' 5/0 (a receipt of invoice F1 all the same)   OC-009 '3' 10/5   OC-010 '3' 10/3
class OrderConsultationTest : public testsupport::DbTest {
protected:
    // Puts the globals into a known state and inserts the one data set that the tests below
    // measure their expected lists against. Changing a state, total, buyer, payment form or
    // invoice here shifts the expectations of several tests at once.
    void SetUp() override {
        DbTest::SetUp();
        // A skip or a fatal assertion in the base SetUp returns only from that function, so it has
        // to be checked here; otherwise the inserts below would run without a usable database.
        if (IsSkipped() || HasFatalFailure()) return;
        // Qt needs an application object before the first widget is built, and every test here
        // opens a window.
        testsupport::ensureApplication();
        GLO.CIAUSR = "01";
        // The same '01' that order() writes as BODEGA by default. OC-007 is written with '02', so
        // it drops out of the lists although its state and totals would admit it to several of
        // them.
        GLO.BODEGA = "01";
        PELMO.APLICACION = "NORVA";
        PELMO.USUARIO = "ADMIN";
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));  // the first user: every right
        // These globals outlive a single test. A leftover state name would narrow SLCOCP, a
        // leftover TIPIMPR would switch the print lists to reprint, and a leftover request would
        // open a consultation as a look-up.
        norva::module::GLO.TRAMITEOCP.clear();
        norva::module::GLO.STATUS.clear();
        norva::module::GLO.TIPIMPR = 0;
        norva::GlobalRequest = 0;

        // P3, the supplier of OC-004, gets no row here, which is what makes its supplier look-up
        // come back blank.
        exec(
            "INSERT INTO PRO (IDTERCERO, RAZONSOCIAL) VALUES ('P1', 'Aceros del Norte'), "
            "('P2', 'Bodegas Unidas')");
        // Arguments run: key, number, state, supplier, buyer, payment form, ordered, received.
        // Keys rise with the order numbers, so a tie broken on CNSOCP also reads in number order.
        order("C01", "OC-001", "", "P1", "B2", "CONTADO", 10, 0);
        order("C02", "OC-002", "1", "P2", "B1", "30DIAS", 10, 0);
        order("C03", "OC-003", "2", "P1", "B1", "60DIAS", 10, 0);
        order("C04", "OC-004", "2", "P3", "B3", "ANTICIPO", 10, 4);
        order("C05", "OC-005", "3", "P2", "B2", "CONTADO", 10, 10);
        order("C06", "OC-006", "9", "P1", "B1", "30DIAS", 10, 2);
        order("C07", "OC-007", "2", "P1", "B1", "30DIAS", 10, 5, "02");
        // State '1' with nothing received, yet receipt R5 below points at it. It shows that the
        // received orders are picked by the order's own received total and not by the existence of
        // a receipt.
        order("C08", "OC-008", "1", "P2", "B1", "30DIAS", 5, 0);
        order("C09", "OC-009", "3", "P2", "B2", "CONTADO", 10, 5);
        // The reverse of OC-008: a received total of 3 and no receipt row. It belongs to the
        // received orders but drops out as soon as the invoice search applies, even with an empty
        // text.
        order("C10", "OC-010", "3", "P1", "B2", "60DIAS", 10, 3);

        // The lines, costs, quotation and receipts of OC-004.
        exec(
            "INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, DESCRIPCION, Q_OC, Q_RECIBIDA, "
            "CNSCTZ, ITEM_CTZ) VALUES ('C04', '0001', 'ART-1', 'Tornillo de acero', 6, 4, 'Q1', "
            "'0001'), ('C04', '0002', 'ART-2', 'Tuerca', 4, 4, 'Q1', '0002')");
        exec(
            "INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO) VALUES ('C04', '1', 'IVA', "
            "190)");
        // The chain behind the references list of item 0001: the order line names quotation Q1
        // item 0001, whose line names request RQ1 item 0001, whose line holds UPG 'U1'. Item 0002
        // names Q1 item 0002, which has no CTZI row.
        exec("INSERT INTO CTZ (CNSCTZ, NRO_CTZ) VALUES ('Q1', 'CT-001')");
        exec(
            "INSERT INTO CTZI (CNSCTZ, ITEM_CTZ, Q_OFRECIDA, CNSRQU, ITEM_RQU) VALUES ('Q1', "
            "'0001', 6, 'RQ1', '0001')");
        exec("INSERT INTO RQU (CNSRQU, NRO_RQU) VALUES ('RQ1', 'RQ-001')");
        exec("INSERT INTO RQUI (CNSRQU, ITEM_RQU, UPG) VALUES ('RQ1', '0001', 'U1')");
        // Three units here and one on the line of R99 below add up to the 4 received on item 0001
        // of OC-004.
        receipt("R1", "EA-1", "F1", "OC-004", "C04", "0001", 3);
        // A receipt line whose receipt header is missing.
        exec(
            "INSERT INTO RMRI (CNSRMR, ITEM_RMR, Q_RECIBIDA, CNSOCP, ITEM_OC) VALUES ('R99', "
            "'0001', 1, 'C04', '0001')");
        receipt("R2", "EA-2", "F10", "OC-005", "C05", "0001", 10);
        receipt("R3", "EA-3", "F1-7", "OC-006", "C06", "0001", 2);
        receipt("R4", "EA-4", "F1", "OC-007", "C07", "0001", 5);
        receipt("R5", "EA-5", "F1", "OC-008", "C08", "0001", 1);
        // OC-009 has three receipts with the invoices F2, XF1 and F\1, so a search that matches
        // more than one of them must still list the order once.
        receipt("R6", "EA-6", "F2", "OC-009", "C09", "0001", 3);
        receipt("R7", "EA-7", "XF1", "OC-009", "C09", "0002", 2);
        // The C++ literal is the three characters F, backslash and 1. If a search took the
        // backslash as an escape, this invoice could not be told from F1.
        receipt("R8", "EA-8", "F\\1", "OC-009", "C09", "0003", 1);
    }
    // Clears the same globals again before the base class tears down, so that a test which set a
    // state name, a reprint or a request doesn't pass it on to the next one.
    void TearDown() override {
        norva::module::GLO.TRAMITEOCP.clear();
        norva::module::GLO.STATUS.clear();
        norva::module::GLO.TIPIMPR = 0;
        norva::GlobalRequest = 0;
        DbTest::TearDown();
    }

    // Inserts one order of company 01. The emission date is 1 March 2025 plus the number in the
    // key, so "C04" gives 5 March; the key must therefore be one character followed by digits.
    void order(const QString& cns, const QString& number, const QString& state,
               const QString& supplier, const QString& buyer, const QString& payment,
               double ordered, double received, const QString& warehouse = "01") {
        // The first arg call fills %1 to %8 in one pass. The two calls after it each take the
        // lowest marker left, %9 and then %10, which Qt reads as a two-digit marker and not as %1
        // followed by a zero. The date marker %5 stands without quotes because the dialect
        // supplies the whole literal.
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, "
                            "F_EMISION, TRAMITE, COMPRADOR, FORMAPAGO, QT_OC, QT_RECIBIDA, "
                            "TIPO_REQ) VALUES ('%1', '01', '%2', '%3', '%4', %5, '%6', '%7', "
                            "'%8', %9, %10, 'S')")
                 .arg(cns, warehouse, number, supplier,
                      norva::Database::dialect().dateLiteral(
                          norva::dateToDay(QDate(2025, 3, 1).addDays(cns.mid(1).toInt()))),
                      state, buyer, payment)
                 .arg(ordered)
                 .arg(received));
    }
    // Inserts a receipt header and its single line, item 0001. The order is given twice: its
    // number goes to the header's NRO_OC, and its key with the item goes to the line, which is
    // what ties the receipt to an order line.
    void receipt(const QString& cns, const QString& number, const QString& invoice,
                 const QString& orderNumber, const QString& order, const QString& item,
                 double quantity) {
        // A copy, because replace() changes the string in place and the parameter is const.
        // Doubling the single quotes keeps an invoice that contains one inside its SQL literal; a
        // backslash goes through as it is.
        QString literal = invoice;
        exec(QStringLiteral("INSERT INTO RMR (CNSRMR, RMR, F_RMR, NRO_OC, N_FACTURA, COMPANIA, "
                            "BODEGA) VALUES ('%1', '%2', %3, '%4', '%5', '01', '01')")
                 .arg(cns, number,
                      norva::Database::dialect().dateLiteral(norva::dateToDay(QDate(2025, 3, 20))),
                      orderNumber, literal.replace('\'', QStringLiteral("''"))));
        // The numeric arg call sits between two text ones and takes %2, the lowest marker left
        // after the key, so the quantity lands outside quotes. The last call then fills %3 and %4.
        exec(QStringLiteral("INSERT INTO RMRI (CNSRMR, ITEM_RMR, Q_RECIBIDA, CNSOCP, ITEM_OC) "
                            "VALUES ('%1', '0001', %2, '%3', '%4')")
                 .arg(cns)
                 .arg(quantity)
                 .arg(order, item));
    }

    /// The order numbers the main list shows, in order.
    static QStringList listed(norva::WindowManager& w, const QString& list = "?BROWSE:1",
                              int column = 0) {
        QStringList shown;
        for (int r = 0; r < testsupport::listRowCount(w, list); ++r)
            shown << testsupport::cellText(w, list, r, column);
        return shown;
    }
    // The cast is to a reference, so a step that runs while some other window is in front throws
    // std::bad_cast instead of reading through a wrong pointer.
    static OrderConsultation& consultation(norva::WindowManager& w) {
        return dynamic_cast<OrderConsultation&>(w);
    }
    /// Selects the main list's row of an order number.
    static void pickOrder(norva::WindowManager& w, const QString& number) {
        // indexOf gives -1 when the number is not listed, which the assertion below catches before
        // it can be used as a row.
        const int row = static_cast<int>(listed(w).indexOf(number));
        // A failed ASSERT returns from this helper only. The calling step goes on with whatever
        // row was selected before, so its later expectations may fail too.
        ASSERT_GE(row, 0) << number.toStdString() << " is not listed";
        testsupport::pickRow(w, "?BROWSE:1", row);
    }
    static void clickHeader(norva::WindowManager& w, const QString& list, int section,
                            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The browse's header has a row of group headings above the column cells. Half the
        // section's width and three quarters of the header's height put the point in the lower
        // row; the middle of the height could fall on the heading. A scrolling view takes its
        // mouse events on the viewport, hence the target below.
        QHeaderView* h = testsupport::browseOf(w, list)->header();
        // Below the group headings: the column's own header cell.
        const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2,
                        h->height() * 3 / 4);
        QTest::mousePress(h->viewport(), Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, modifiers, at);
    }
    QString shot(const QString& name) const {
        // The engine is part of the file name, so the run on the second engine doesn't overwrite
        // the picture of the first.
        return QDir::temp().filePath(
            QStringLiteral("norva_%1_%2.png").arg(name, isPostgres() ? "postgresql" : "sqlite"));
    }

    testsupport::ScriptedMessages messages_;
};

// Runs the same steps for each procedure and reprint setting and compares whole lists, so an order
// too many fails as well as one missing. For the orders to receive, OC-004 (state 2, 10/4) and
// OC-009 (state 3, 10/5) pass, while OC-005 is complete at 10/10 and OC-006 has state 9.
TEST_P(OrderConsultationTest, EachMemberListsTheOrdersItAdmitsUnderItsTitle) {
    struct Case {
        Member member;
        void (*procedure)();
        // Goes into TIPIMPR before the window opens. For SLCOCPIMPR, 0 lists the orders in state
        // '1' and 1 lists OC-003 but not OC-004: both are in state '2', but OC-004 already has 4
        // received. For SLCOCPREIM, 0 lists the states '' and '1', and 1 lists the rest.
        int reprint;
        const char* title;
        QStringList orders;
    };
    const std::vector<Case> cases = {
        {Member::SLCOCP,
         &norva::consultation::SLCOCP,
         0,
         "Consulta General de Ordenes de Compra",
         {"OC-001", "OC-002", "OC-003", "OC-004", "OC-005", "OC-006", "OC-008", "OC-009",
          "OC-010"}},
        {Member::SLCOCPASG,
         &norva::consultation::SLCOCPASG,
         0,
         "Consulta de Asignaciones de Ordenes de Compra",
         {"OC-001", "OC-002", "OC-003", "OC-004", "OC-005", "OC-006", "OC-008", "OC-009",
          "OC-010"}},
        {Member::SLCOCPIMPR,
         &norva::consultation::SLCOCPIMPR,
         0,
         "Consultar Ordenes de Compra a Imprimir",
         {"OC-002", "OC-008"}},
        {Member::SLCOCPIMPR,
         &norva::consultation::SLCOCPIMPR,
         1,
         "Consultar Ordenes de Compra a Imprimir",
         {"OC-003"}},
        {Member::SLCOCPARMR,
         &norva::consultation::SLCOCPARMR,
         0,
         "Consulta de Ordenes de Compra a Recibir",
         {"OC-003", "OC-004", "OC-009", "OC-010"}},
        {Member::SLCOCPREIM,
         &norva::consultation::SLCOCPREIM,
         0,
         "Consulta de Ordenes de Compra a Imprimir",
         {"OC-001", "OC-002", "OC-008"}},
        {Member::SLCOCPREIM,
         &norva::consultation::SLCOCPREIM,
         1,
         "Consulta de Ordenes de Compra a Imprimir",
         {"OC-003", "OC-004", "OC-005", "OC-006", "OC-009", "OC-010"}},
        {Member::SLCOCPRMR,
         &norva::consultation::SLCOCPRMR,
         0,
         "Consulta de Ordenes de Compra Recibidas",
         {"OC-004", "OC-005", "OC-006", "OC-009", "OC-010"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.title << " reprint " << c.reprint);
        norva::module::GLO.TIPIMPR = static_cast<norva::Byte>(c.reprint);
        QString title;
        QStringList shown;
        Member member{};
        // The steps copy what they need into locals, and the checks run after run() has returned.
        // A failed check then can't cut a step short while the window is open.
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                member = consultation(w).member();
                title = w.title();
                shown = listed(w);
            })
            .close()
            .run(c.procedure);
        EXPECT_EQ(member, c.member);
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_EQ(shown, c.orders);
        // Closing a window without choosing a row answers cancelled, also for the members that can
        // serve as a look-up.
        EXPECT_EQ(norva::GlobalResponse, norva::RequestCancelled);
    }
}

// The state name alone decides the title and the orders. "Impresas" lists OC-003 and OC-004 with
// code 2 and with code 1 alike, and an empty name lists everything although the code says 2.
// Letter case and trailing blanks in the name don't matter, and the title shows the name in its
// own spelling.
TEST_P(OrderConsultationTest, TheConsultationByStateTakesItsTitleAndOrdersFromTheChosenName) {
    struct Case {
        const char* name;
        const char* status;
        const char* title;
        QStringList orders;
    };
    const std::vector<Case> cases = {
        {"",
         "2",
         "Consulta General de Ordenes de Compra",
         {"OC-001", "OC-002", "OC-003", "OC-004", "OC-005", "OC-006", "OC-008", "OC-009",
          "OC-010"}},
        {"Generadas", "", "Ordenes de Compra Generadas", {"OC-001"}},
        {"a impresion", "1", "Ordenes de Compra A Impresion", {"OC-002", "OC-008"}},
        {"Impresas  ", "2", "Ordenes de Compra Impresas", {"OC-003", "OC-004"}},
        // GLO:STATUS as a first print through the print request leaves it.
        {"Impresas", "1", "Ordenes de Compra Impresas", {"OC-003", "OC-004"}},
        {"recibidas", "3", "Ordenes de Compra Recibidas", {"OC-005", "OC-009", "OC-010"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both globals are set before the procedure runs, since this test opens SLCOCP directly
        // and no chooser fills them in.
        norva::module::GLO.TRAMITEOCP = QLatin1String(c.name);
        norva::module::GLO.STATUS = QLatin1String(c.status);
        QString title;
        QStringList shown;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                title = w.title();
                shown = listed(w);
            })
            .close()
            .run(&norva::consultation::SLCOCP);
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_EQ(shown, c.orders);
    }
}

// Follows the selection down two levels: the order drives the items and costs, and the selected
// item drives the description, references and receipts. Both the order and the item are changed
// once, to show that dependent values are replaced and not left over.
TEST_P(OrderConsultationTest, ChildListsFollowTheSelectedOrderAndItemWithBlanksForMissingRows) {
    norva::module::GLO.TRAMITEOCP = "Impresas";
    norva::module::GLO.STATUS = "2";
    QStringList items, costs, references, receipts, missingReceipt, headers, groups;
    QString supplierOfFirst, supplierOfMissing, description, secondDescription;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // OC-003 has a known supplier and comes first, so the blank read for OC-004 proves
            // that the earlier name was cleared and not merely that the field was never filled.
            pickOrder(w, "OC-003");
            supplierOfFirst = w.text("?PRO:RAZONSOCIAL");
            pickOrder(w, "OC-004");
            supplierOfMissing = w.text("?PRO:RAZONSOCIAL");
            headers = testsupport::headerTexts(w, "?BROWSE:1");
            groups = testsupport::groupHeadings(w, "?BROWSE:1");
            // Column 0 for all rows, then column 2 for all rows: the two item numbers followed by
            // the two ordered quantities, 6.00 and 4.00.
            items = listed(w, "?LIST", 0) + listed(w, "?LIST", 2);
            costs = listed(w, "?LIST:2", 1) + listed(w, "?LIST:2", 2);
            description = w.text("?OCPI:DESCRIPCION");
            // Read without picking an item first: selecting the order already puts the items list
            // on its first row, 0001.
            for (int c = 0; c < 6; ++c) references << testsupport::cellText(w, "?LIST:3", 0, c);
            // Sorts the rows by whether the receipt number is blank, so the check doesn't depend
            // on which of the two lines comes first. The conditional yields one of the two lists
            // itself, and the row is assigned to it.
            for (int r = 0; r < testsupport::listRowCount(w, "?LIST:4"); ++r) {
                QStringList row;
                for (int c = 0; c < 4; ++c) row << testsupport::cellText(w, "?LIST:4", r, c);
                (row[0].isEmpty() ? missingReceipt : receipts) = row;
            }
            testsupport::saveScreenshot(w, shot("consulta_impresas"));
            // Comes after the references and receipts have been read, because moving to item 0002
            // changes what depends on the item.
            testsupport::pickRow(w, "?LIST", 1);
            secondDescription = w.text("?OCPI:DESCRIPCION");
        })
        .close()
        .run(&norva::consultation::SLCOCP);
    EXPECT_EQ(supplierOfFirst, "Aceros del Norte");
    EXPECT_EQ(supplierOfMissing, "") << "a supplier missing from PRO shows blank";
    EXPECT_EQ(headers, (QStringList{"", "Proveedor", "Emisión", "Comprador", "Pago", "Tramite",
                                    "Tipo Req", "Ordenada", "Recibida"}));
    EXPECT_EQ(groups, (QStringList{"Orden de Compra", "Fecha", "Cantidades"}));
    EXPECT_EQ(items, (QStringList{"0001", "0002", "6.00", "4.00"}));
    EXPECT_EQ(costs, (QStringList{"IVA", "190.00"}));
    EXPECT_EQ(description, "Tornillo de acero");
    EXPECT_EQ(secondDescription, "Tuerca");
    EXPECT_EQ(references, (QStringList{"CT-001", "0001", "6.00", "RQ-001", "0001", "U1"}));
    EXPECT_EQ(receipts, (QStringList{"EA-1", "20.03.2025", "3.00", "OC-004"}));
    EXPECT_EQ(missingReceipt, (QStringList{"", "", "1.00", ""}))
        << "a receipt line whose receipt is missing shows blank Rmr, Fecha and Nro";
}

// Item 0001 of OC-004 is ordered 6 and received 4, so it stays; item 0002 is 4 of 4 and drops out.
// This member shows the supplier's name as a column of the main list, so it has no separate field
// for it.
TEST_P(OrderConsultationTest, TheOrdersToReceiveShowOnlyTheItemsStillToReceive) {
    QStringList items, headers;
    // Both start as true, the opposite of what is expected, so the checks fail if the step never
    // runs.
    bool supplierField = true, references = true;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            pickOrder(w, "OC-004");
            items = listed(w, "?LIST", 0);
            headers = testsupport::headerTexts(w, "?BROWSE:1");
            supplierField = w.has("?PRO:RAZONSOCIAL");
            references = w.has("?LIST:3") || w.has("?LIST:4");
        })
        .close()
        .run(&norva::consultation::SLCOCPARMR);
    EXPECT_EQ(items, (QStringList{"0001"}));
    EXPECT_EQ(headers, (QStringList{"", "Proveedor", "Razón Social", "Emisión", "Comprador",
                                    "Tramite", "Tipo Req", "Ordenada", "Recibida"}));
    EXPECT_FALSE(supplierField);
    EXPECT_FALSE(references) << "only the items and costs sheets";
}

// Opens the same member twice, first with the select request and then without. The second run
// relies on the first having cleared GlobalRequest; if it were still set, the select button would
// show again.
TEST_P(OrderConsultationTest, AsALookUpTheChosenOrderComesBackInTheBuffer) {
    bool selectShown = false;
    norva::GlobalRequest = norva::SelectRecord;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            selectShown = w.isVisible("?Select:2");
            // Row 1 is the second of OC-001, OC-002 and OC-008, the list for TIPIMPR 0. Choosing a
            // row ends the window, so no close step follows.
            testsupport::chooseRow(w, "?BROWSE:1", 1);
        })
        .run(&norva::consultation::SLCOCPREIM);
    EXPECT_TRUE(selectShown);
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCompleted);
    EXPECT_EQ(norva::GlobalRequest, 0) << "the procedure clears the request it took";
    EXPECT_EQ(OCP.NRO_OC.str(), "OC-002");
    EXPECT_EQ(OCP.CNSOCP.str(), "C02");

    // Opened for consultation: no select button, and "Salir" answers cancelled.
    bool hidden = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            hidden = !w.isVisible("?Select:2");
            testsupport::click(w, "?Close");
        })
        .run(&norva::consultation::SLCOCPREIM);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCancelled);
}

// Compares, for each member, the process name, the help id, the controls handed to the access gate
// and the relative order of some controls. Process and help id are separate fields because
// SLCOCPREIM carries the help id of SLCOCPARMR.
TEST_P(OrderConsultationTest, EachMemberHasItsTabOrderHelpAndRuledControls) {
    struct Case {
        void (*procedure)();
        const char* process;
        const char* helpId;
        QStringList order;  // controls whose relative order the member fixes
        QStringList ruled;
    };
    // Shared by five members. SLCOCPRMR has its own list, which adds the refresh button and the
    // invoice entry. The comparison is on the whole list, so the sequence counts as well as the
    // names.
    const QStringList ruled = {"?Select:2",      "?Close",         "?Help",         "?OCP:NRO_OC",
                               "?OCP:IDTERCERO", "?OCP:COMPRADOR", "?OCP:FORMAPAGO"};
    const std::vector<Case> cases = {
        {&norva::consultation::SLCOCP,
         "Norva:SlcOCP",
         "Norva:SlcOCP",
         {"?LIST", "?OCPI:DESCRIPCION", "?LIST:2", "?LIST:3", "?LIST:4", "?OCP:FORMAPAGO",
          "?PRO:RAZONSOCIAL"},
         ruled},
        {&norva::consultation::SLCOCPASG,
         "Norva:SlcOCPasg",
         "Norva:SlcOCPasg",
         {"?OCPI:DESCRIPCION", "?LIST", "?PRO:RAZONSOCIAL", "?LIST:2"},
         ruled},
        {&norva::consultation::SLCOCPIMPR,
         "Norva:SlcOCPimpr",
         "Norva:SlcOCPimpr",
         {"?OCPI:DESCRIPCION", "?LIST", "?LIST:2"},
         ruled},
        {&norva::consultation::SLCOCPARMR,
         "Norva:SlcOCParmr",
         "Norva:SlcOCParmr",
         {"?LIST", "?OCPI:DESCRIPCION", "?LIST:2"},
         ruled},
        {&norva::consultation::SLCOCPREIM,
         "Norva:SlcOCPReim",
         "Norva:SlcOCParmr",
         {"?LIST", "?OCPI:DESCRIPCION", "?LIST:2"},
         ruled},
        {&norva::consultation::SLCOCPRMR,
         "Norva:SlcOCPrmr",
         "Norva:SlcOCPrmr",
         {"?LIST", "?PRO:RAZONSOCIAL", "?OCPI:DESCRIPCION", "?Button4", "?LIST:2", "?LIST:3",
          "?LIST:4", "?OCP:FORMAPAGO", "?TAB9", "?LOC:N_FACTURA"},
         {"?Select:2", "?Close", "?Help", "?Button4", "?OCP:NRO_OC", "?OCP:IDTERCERO",
          "?OCP:COMPRADOR", "?OCP:FORMAPAGO", "?LOC:N_FACTURA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process);
        QString process, help;
        QStringList names, queue;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                process = w.procedureName();
                help = w.description()->helpId;
                names = w.controlNames();
                const norva::shell::AccessGate* gate = norva::shell::gateOf(w);
                // Leaves only this step when it fails; the queue then stays empty and the
                // comparison after the run fails as well.
                ASSERT_NE(gate, nullptr);
                queue = QStringList(gate->controlQueue().begin(), gate->controlQueue().end());
            })
            .close()
            .run(c.procedure);
        EXPECT_EQ(process, QLatin1String(c.process));
        EXPECT_EQ(help, QLatin1String(c.helpId));
        EXPECT_EQ(queue, c.ruled);
        QStringList inOrder;
        // Walks the window's own control order and keeps the names the case mentions. A control
        // that is missing makes the result shorter, so this checks presence as well as order.
        for (const QString& name : names)
            if (c.order.contains(name)) inOrder << name;
        EXPECT_EQ(inOrder, c.order);
    }
}

// Every member opens at a size that a 1440 x 900 screen shows whole, title bar and panel
// included, and its layout can shrink to it: nothing at its bottom is cut off.
TEST_P(OrderConsultationTest, EachMemberOpensWholeOnAScreenOf1440By900) {
    // size() of a Qt window leaves out its frame, so 70 pixels of the height are set aside for
    // title bar and panel, leaving 830 for the window itself.
    const QSize screen(1440, 900 - 70);
    for (void (*procedure)() :
         {&norva::consultation::SLCOCP, &norva::consultation::SLCOCPASG,
          &norva::consultation::SLCOCPIMPR, &norva::consultation::SLCOCPARMR,
          &norva::consultation::SLCOCPREIM, &norva::consultation::SLCOCPRMR}) {
        QSize opened, smallest;
        QString title;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                title = w.title();
                opened = w.dialog()->size();
                smallest = w.dialog()->minimumSizeHint();
            })
            .close()
            .run(procedure);
        // Placed after the run because the title that names the case is only known once the window
        // has been open.
        SCOPED_TRACE(title.toStdString());
        EXPECT_LE(opened.height(), screen.height());
        EXPECT_LE(opened.width(), screen.width());
        EXPECT_LE(smallest.height(), opened.height());
        EXPECT_LE(smallest.width(), opened.width());
    }
}

// The list shows no payment column, so the order can only be seen from the sequence of the rows
// and from order(). Digits sort before letters, which puts 60DIAS ahead of ANTICIPO and CONTADO.
TEST_P(OrderConsultationTest, TheLookUpsTabByPaymentFormOrdersByItAlthoughNoColumnShowsIt) {
    QStringList byPayment;
    int order = 0;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            qobject_cast<QTabWidget*>(w.control("?CURRENTTAB"))->setCurrentIndex(3);
            order = consultation(w).orders().order();
            byPayment = listed(w);
            // Typed after the list has been read. It moves the selection to the first payment form
            // that starts with C, and the order number is then taken from the OCP buffer; that is
            // the second OC-009 in the expected list.
            testsupport::typeKeys(w, "?OCP:FORMAPAGO", "C");
            byPayment << OCP.NRO_OC.str();
        })
        .close()
        .run(&norva::consultation::SLCOCPARMR);
    EXPECT_EQ(order, 4);
    // 60DIAS OC-003 and OC-010, ANTICIPO OC-004, CONTADO OC-009; "C" locates CONTADO.
    EXPECT_EQ(byPayment, (QStringList{"OC-003", "OC-010", "OC-004", "OC-009", "OC-009"}));
}

// A plain click starts a sort on one column and a click with Control adds a second. The record
// key's fields are appended to break ties, and text columns are compared in upper case while
// Q_RECIBIDA is used as it is.
TEST_P(OrderConsultationTest, HeadersSortTheMainListByTwoColumnsAndTheReceiptsOnTheirOwnKey) {
    QString oneColumn, twoColumns, receiptsOrder, afterTab;
    QStringList marks, sorted;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            clickHeader(w, "?BROWSE:1", 1);  // "Proveedor"
            oneColumn = consultation(w).orders().orderText();
            clickHeader(w, "?BROWSE:1", 3, Qt::ControlModifier);  // "Comprador"
            twoColumns = consultation(w).orders().orderText();
            marks = testsupport::headerTexts(w, "?BROWSE:1");
            sorted = listed(w);
            // Selects an order that has receipts before the header of that list is clicked. The
            // receipts keep a sort text of their own, separate from that of the main list.
            pickOrder(w, "OC-004");
            clickHeader(w, "?LIST:4", 2);  // "Recibida"
            receiptsOrder = consultation(w).receipts()->orderText();
            qobject_cast<QTabWidget*>(w.control("?CURRENTTAB"))->setCurrentIndex(2);
            afterTab = consultation(w).orders().orderText();
        })
        .close()
        .run(&norva::consultation::SLCOCP);
    EXPECT_EQ(oneColumn, "+UPPER(IDTERCERO),+CNSOCP") << "ties break on OCPLLAVE0";
    EXPECT_EQ(twoColumns, "+UPPER(IDTERCERO),+UPPER(COMPRADOR),+CNSOCP");
    // Stops the test here if the count is off, since marks[1] and marks[3] would then read past
    // the end of a shorter list.
    ASSERT_EQ(marks.size(), 9);
    EXPECT_EQ(marks[1], "Proveedor[+1]");
    EXPECT_EQ(marks[3], "Comprador[+2]");
    // P1 gives OC-003 and OC-006 under B1, then OC-001 and OC-010 under B2; P2 gives OC-002 and
    // OC-008, then OC-005 and OC-009; P3 has OC-004 alone. Within a pair, CNSOCP decides.
    EXPECT_EQ(sorted, (QStringList{"OC-003", "OC-006", "OC-001", "OC-010", "OC-002", "OC-008",
                                   "OC-005", "OC-009", "OC-004"}));
    EXPECT_EQ(receiptsOrder, "+Q_RECIBIDA,+CNSRMR,+ITEM_RMR") << "ties break on RMRILLAVE";
    EXPECT_EQ(afterTab, "") << "a tab that changes the order resets the header";
}

// ---- The received orders' invoice search

TEST_P(OrderConsultationTest, TheInvoiceSearchTakesThePrefixTypedAndRefrescarDropsIt) {
    struct Search {
        const char* typed;
        QStringList orders;
    };
    // OC-004 F1, OC-005 F10, OC-006 F1-7, OC-009 F2, XF1 and "F\1", OC-010 none; OC-008 has F1
    // but nothing received, OC-007 is another warehouse's.
    const std::vector<Search> searches = {
        {"F1", {"OC-004", "OC-005", "OC-006"}},
        {"f1", {"OC-004", "OC-005", "OC-006"}},
        {"F1_", {"OC-005", "OC-006"}},
        {"%1", {"OC-004", "OC-005", "OC-006", "OC-009"}},
        {"%-7", {"OC-006"}},
        {"F\\1", {"OC-009"}},  // a backslash is a plain character
        {"", {"OC-004", "OC-005", "OC-006", "OC-009"}},
        {"ZZ", {}},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(s.typed);
        QStringList found, refreshed;
        QString kept;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                // Index 4 is the invoice tab, which holds the entry and the refresh button. Every
                // search opens a new window, so no condition carries over from the one before.
                qobject_cast<QTabWidget*>(w.control("?CURRENTTAB"))->setCurrentIndex(4);
                testsupport::typeText(w, "?LOC:N_FACTURA", QString::fromUtf8(s.typed));
                found = listed(w);
                // The list has to be read before this click, which drops the condition. OC-010,
                // which has no receipt, comes back only then; with the empty text it was still
                // left out.
                testsupport::click(w, "?Button4");
                refreshed = listed(w);
                kept = w.text("?LOC:N_FACTURA");
            })
            .close()
            .run(&norva::consultation::SLCOCPRMR);
        EXPECT_EQ(found, s.orders);
        EXPECT_EQ(refreshed, (QStringList{"OC-004", "OC-005", "OC-006", "OC-009", "OC-010"}));
        EXPECT_EQ(kept, QString::fromUtf8(s.typed)) << "the invoice text stays in its entry";
    }
}

// The condition belongs to the window and not to the tab it was typed on, so the supplier tab
// shows the same three orders in its own order. It also shows that a header sort survives a change
// between two tabs that share one order.
TEST_P(OrderConsultationTest, TheInvoiceConditionStaysAcrossTabsAndTheReceiptsShowTheInvoice) {
    QStringList bySupplier, backOnNumber, receipt, sortedOnInvoiceTab;
    QString sortKept;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            auto* tabs = qobject_cast<QTabWidget*>(w.control("?CURRENTTAB"));
            tabs->setCurrentIndex(4);
            testsupport::typeText(w, "?LOC:N_FACTURA", "F1");
            tabs->setCurrentIndex(1);  // by supplier: P1 OC-006, P2 OC-005, P3 OC-004
            bySupplier = listed(w);
            tabs->setCurrentIndex(0);
            // Buyers B1, B2 and B3 belong to OC-006, OC-005 and OC-004, the reverse of the number
            // order, so a lost sort would be visible in the list.
            clickHeader(w, "?BROWSE:1", 3);  // "Comprador"
            tabs->setCurrentIndex(4);        // the same order as the first tab: the sort stays
            sortKept = consultation(w).orders().orderText();
            sortedOnInvoiceTab = listed(w);
            pickOrder(w, "OC-004");
            // Row 0 is receipt R1, whose key comes before that of the headerless R99. This
            // member's receipts have an invoice column after the number, which the general
            // consultation lacks.
            for (int c = 0; c < 5; ++c) receipt << testsupport::cellText(w, "?LIST:4", 0, c);
            testsupport::saveScreenshot(w, shot("consulta_recibidas_factura"));
        })
        .close()
        .run(&norva::consultation::SLCOCPRMR);
    EXPECT_EQ(bySupplier, (QStringList{"OC-006", "OC-005", "OC-004"}));
    EXPECT_EQ(sortKept, "+UPPER(COMPRADOR),+CNSOCP");
    EXPECT_EQ(sortedOnInvoiceTab, (QStringList{"OC-006", "OC-005", "OC-004"}));
    EXPECT_EQ(receipt, (QStringList{"EA-1", "F1", "20.03.2025", "3.00", "OC-004"}));
}

// ---- The state chooser

TEST_P(OrderConsultationTest, TheChooserOpensOnGeneralKeepingTheCodeAndConsultsStateAfterState) {
    norva::module::GLO.TRAMITEOCP = "Impresas";  // the choice of an earlier opening
    norva::module::GLO.STATUS = "2";
    QString shownFirst, statusFirst, generalTitle, generatedTitle, statusGenerated, statusBack;
    QStringList generalOrders, generatedOrders, choices, texts;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            shownFirst = w.text("?GLO:TRAMITEOCP");
            statusFirst = norva::module::GLO.STATUS.clip();
            auto* list = qobject_cast<QComboBox*>(w.control("?GLO:TRAMITEOCP"));
            // The null check covers a control that is not a combo box: the choices then stay empty
            // and the comparison fails, where a null pointer would have crashed the run.
            for (int i = 0; list && i < list->count(); ++i) choices << list->itemText(i);
            texts = testsupport::windowTexts(w);
            testsupport::saveScreenshot(w, shot("consulta_por_estado"));
            // Opens the consultation on top of the chooser. The next step therefore gets the
            // consultation, and the close step after it leads back to the chooser, still open, for
            // the step that follows.
            testsupport::click(w, "?Button4");
        })
        .then([&](norva::WindowManager& w) {
            generalTitle = w.title();
            generalOrders = listed(w);
        })
        .close()
        .then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?GLO:TRAMITEOCP", "Generadas");
            statusGenerated = norva::module::GLO.STATUS.str();
            testsupport::click(w, "?Button4");
        })
        .then([&](norva::WindowManager& w) {
            generatedTitle = w.title();
            generatedOrders = listed(w);
        })
        .close()
        .then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?GLO:TRAMITEOCP", "Recibidas");
            // Passing through Recibidas sets the code to 3, and General then leaves it alone. The
            // result is 3 and neither the 2 from the start nor the blank that Generadas left.
            testsupport::typeText(w, "?GLO:TRAMITEOCP", "General");
            statusBack = norva::module::GLO.STATUS.clip();
            testsupport::click(w, "?Close");
        })
        .run(&norva::consultation::WINSLCOCP);
    EXPECT_EQ(shownFirst, "General") << "every opening starts on General";
    EXPECT_EQ(statusFirst, "2") << "General leaves the code as it was";
    EXPECT_EQ(choices,
              (QStringList{"General", "Generadas", "A Impresion", "Impresas", "Recibidas"}));
    EXPECT_TRUE(texts.contains("Consultar Ordenes de Compra por Estado"));
    EXPECT_TRUE(texts.contains("Estado :"));
    EXPECT_EQ(generalTitle, "Consulta General de Ordenes de Compra");
    // Nine of the ten orders in the fixture, OC-007 being in the other warehouse. A filter on code
    // 2 would have left two.
    EXPECT_EQ(generalOrders.size(), 9) << "General lists every order although the code is 2";
    EXPECT_TRUE(statusGenerated.trimmed().isEmpty());
    EXPECT_EQ(generatedTitle, "Ordenes de Compra Generadas");
    EXPECT_EQ(generatedOrders, (QStringList{"OC-001"}));
    EXPECT_EQ(statusBack, "3") << "Recibidas then General keeps 3";
    EXPECT_EQ(norva::module::GLO.TRAMITEOCP.clip(), "General");
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCancelled);
}

// The user may open the chooser but is refused the consultation behind its button. The click must
// bring up no new window, so the second step is handed the chooser again.
TEST_P(OrderConsultationTest, AConsultationRefusedByTheGateLeavesTheChooserOpen) {
    testsupport::addUserRow("LUIS", "CONS");
    testsupport::addRightsRow("LUIS", "NORVA", "Norva:WinSlcOCP", {0, 0, 0, 1});
    testsupport::addRightsRow("LUIS", "NORVA", "Norva:SlcOCP", {0, 0, 0, 1}, /*refused=*/1);
    PELMO.USUARIO = "LUIS";
    PELMO.GRUPO = "CONS";
    bool stillOpen = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) { testsupport::click(w, "?Button4"); })
        .then([&](norva::WindowManager& w) {
            // The pointer form of the cast gives null for another kind of window, so a
            // consultation that did open shows up as a failed check and not as an exception.
            stillOpen = dynamic_cast<norva::consultation::OrderStateChooser*>(&w) != nullptr;
        })
        .close()
        .run(&norva::consultation::WINSLCOCP);
    EXPECT_TRUE(stillOpen);
}

// googletest runs the TEST_P bodies only for a suite that has been instantiated, so the fixture
// has to be named here for its tests to run.
NORVA_ON_ENGINES(OrderConsultationTest);

}  // namespace
