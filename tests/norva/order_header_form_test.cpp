// The purchase-order header form on the demo database, on both engines, driven offscreen: a new
// order, its number and consecutive, the drop list, the print authorisation on each state, the
// purchasing parameters, view mode and the rights-zero rule, and the deletion of an order.
#include "norva/orders/order_header_form.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>

#include "norva/orders/order_states.h"
#include "norva/shell/access_gate.h"
#include "norva/shell/deletion_step.h"
#include "norva/shell/order_numbering.h"
#include "order_form_support.h"

using namespace suite;
using testsupport::WindowDriver;

namespace {

using norva::orders::OrderHeaderForm;

// The demo's generated order, its printed one and the one in state '3'.
const QString kGenerated = QStringLiteral("OC-1001");
// Row key of kGenerated in OCP, and the row column() reads when a test passes no key. It is
// written without separators, unlike the consecutives the form builds for new orders, which carry
// '#' between their parts.
const QString kGeneratedKey = QStringLiteral("01010120250312001001");
const QString kPrinted = QStringLiteral("OC-1003");

// The tests talk to the form through state shared by the whole process: the global OCP record,
// GlobalRequest and GLO on the way in, and the form's response, the recorded messages and the
// stored rows on the way out. Each WindowDriver step receives the window on top at that moment, so
// an action that opens a look-up has to end its step and the next step works on the look-up.
class OrderHeaderFormTest : public testsupport::OrderFormTest {
protected:
    // The name goes into the SELECT unquoted, so an expression such as "ANX1 || ANX2 || ANX3"
    // works as well as a single column. The key goes between quotes as it stands and must not hold
    // a quote itself. The value is read from the database, not from the form's record, so it shows
    // what was really saved.
    QString column(const QString& name, const QString& key = kGeneratedKey) {
        return text(QStringLiteral("SELECT %1 FROM OCP WHERE CNSOCP = '%2'").arg(name, key));
    }
    // The engine is part of the file name, so the run on the second engine does not overwrite the
    // picture of the first.
    QString screenshot(const char* name) {
        return QDir::temp().filePath(
            QStringLiteral("%1_%2.png").arg(name, isPostgres() ? "PostgreSQL" : "SQLite"));
    }
};

// OK is clicked with nothing typed, so whatever the saved row holds came from the form's own
// priming, and the order number from the series in GCS.
TEST_P(OrderHeaderFormTest, ANewOrderSavedAtOnceIsPrimedAndNumberedFromTheSeries) {
    norva::GlobalRequest = norva::InsertRecord;
    // Emptied first, so that the "P" found after the run can only have been set during it.
    GLO.VARIABLEALFA = "";
    // The last number used, read before the form opens. The save must take exactly one more: from
    // 41 the order gets OC-42 and the series stands at 42.
    const int drawn = count("SELECT ACTUAL FROM GCS WHERE PREFIJO = 'OCP'");
    OrderHeaderForm form;
    QString status, type, consecutive;
    // Starts at a value other than the expected 0, so a step that did not run cannot pass the
    // check.
    norva::Long requestSeen = -1;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            requestSeen = norva::GlobalRequest;
            status = w.statusText();
            type = w.text("?OCP:TIPO_REQ");
            // Taken from the global record while the form is open. The key is built before the
            // save, and the checks below need it to find the new row.
            consecutive = OCP.CNSOCP.str();
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(form.response(), norva::RequestCompleted);
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCompleted);
    EXPECT_EQ(requestSeen, 0) << "the form clears the request while it starts";
    EXPECT_EQ(status, "Adding a OCT Record");
    EXPECT_EQ(type, "Stock");
    EXPECT_EQ(GLO.VARIABLEALFA.str(), "P");
    const QDate today = QDate::currentDate();
    // Month and day are padded to two digits and the last part is a number without leading zeros.
    // On 7 March 2025 the pattern is ^01#1#01##2025#03#07#[1-9][0-9]*$.
    const QRegularExpression shape(QStringLiteral("^01#1#01##%1#%2#%3#[1-9][0-9]*$")
                                       .arg(today.year())
                                       .arg(today.month(), 2, 10, QLatin1Char('0'))
                                       .arg(today.day(), 2, 10, QLatin1Char('0')));
    EXPECT_TRUE(shape.match(consecutive).hasMatch()) << consecutive.toStdString();
    // The demo writes its orders' numbers as "OC-" and the number.
    EXPECT_EQ(column("NRO_OC", consecutive), "OC-" + QString::number(drawn + 1));
    EXPECT_EQ(count("SELECT ACTUAL FROM GCS WHERE PREFIJO = 'OCP'"), drawn + 1);
    EXPECT_EQ(column("TIPO_REQ", consecutive), "S");
    for (const char* name : {"COMPANIA", "BODEGA", "BODEGA2"})
        EXPECT_EQ(column(name, consecutive), "01") << name;
    EXPECT_EQ(column("USUARIO", consecutive), "ADMIN");
    EXPECT_EQ(column("TRAMITE", consecutive), "");
    // The date is checked through the record, which gives it as a norva date comparable with
    // norva::today(), so the check does not depend on how each engine writes a date as text.
    OCP.CNSOCP = consecutive;
    ASSERT_EQ(OCP.fetch(OCPTable::OCPLLAVE0), norva::errc::NoError);
    EXPECT_EQ(OCP.F_EMISION, norva::today());
}

// Covers the ways a value gets into the form: an unknown code that opens its look-up, a look-up
// button, a known code typed directly, and the calendar button.
TEST_P(OrderHeaderFormTest, AGeneratedOrderIsComplementedThroughCodesLookUpsAndTheCalendar) {
    // The calendar is set for the whole process. The current one is kept here and put back after
    // the run, or later tests would go on getting the fixed date.
    const auto calendar = norva::WindowManager::calendar();
    // Stands in for the calendar window: it ignores the date it is given and returns 2 April 2025
    // at once, so the click on ?Button16 opens no window that would need a step of its own.
    norva::WindowManager::setCalendar(
        [](norva::Date) { return norva::dateToDay(QDate(2025, 4, 2)); });
    openOrder(kGenerated, norva::ChangeRecord);
    OrderHeaderForm form;
    QString status, supplierName, buyerName, lookupOpened;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            status = w.statusText();
            testsupport::typeText(w, "?OCP:IDTERCERO", "9999");  // unknown: the look-up opens
        })
        .then([&](norva::WindowManager& lookup) {
            lookupOpened = lookup.procedureName();
            testsupport::chooseRow(lookup, "?Browse:1", 0);
        })
        .then([](norva::WindowManager& w) { testsupport::click(w, "?CallLookup:10"); })
        .then([](norva::WindowManager& lookup) { testsupport::chooseRow(lookup, "?Browse:1", 1); })
        .then([&](norva::WindowManager& w) {
            // Both codes exist, so neither entry opens a look-up and the step can go on to the
            // button of the second annex.
            testsupport::typeText(w, "?OCP:FORMAPAGO", "30DIAS");
            testsupport::typeText(w, "?OCP:ANX1", "01");
            testsupport::click(w, "?CallLookup:5");
        })
        .then([](norva::WindowManager& lookup) { testsupport::chooseRow(lookup, "?Browse:1", 3); })
        .then([&](norva::WindowManager& w) {
            testsupport::click(w, "?Button16");
            testsupport::click(w, "?OCP:IND_IMP");
            supplierName = w.text("?PRO:RAZONSOCIAL");
            buyerName = w.text("?FUN:NOMBRE");
            w.control("?OCP:COMPRADOR")->setFocus();
            testsupport::saveScreenshot(w, screenshot("norva_frmocp"));
            testsupport::click(w, "?OK");
        })
        .run(form);
    norva::WindowManager::setCalendar(calendar);
    EXPECT_EQ(status, "Complementando Orden de Compra");
    EXPECT_EQ(lookupOpened, "Jolda1:SlcProCatg");
    EXPECT_EQ(form.response(), norva::RequestCompleted);
    // The supplier was picked by its row, not by its code. The stored code is therefore read back
    // first, and the name the form displayed is compared with the name PRO holds for that code;
    // the buyer is checked the same way against FUN.
    const QString supplier = column("IDTERCERO");
    EXPECT_FALSE(supplier.isEmpty());
    EXPECT_EQ(
        supplierName,
        text(QStringLiteral("SELECT RAZONSOCIAL FROM PRO WHERE IDTERCERO = '%1'").arg(supplier)));
    EXPECT_EQ(
        buyerName,
        text(
            QStringLiteral("SELECT NOMBRE FROM FUN WHERE CODIGO = '%1'").arg(column("COMPRADOR"))));
    EXPECT_EQ(column("FORMAPAGO"), "30DIAS");
    EXPECT_EQ(column("ANX1") + column("ANX2"), "0104");
    EXPECT_EQ(column("TRAMITE"), "1") << "authorised for printing: \"A Impresion\"";
    OCP.CNSOCP = kGeneratedKey;
    ASSERT_EQ(OCP.fetch(OCPTable::OCPLLAVE0), norva::errc::NoError);
    EXPECT_EQ(OCP.F_EMISION, norva::dateToDay(QDate(2025, 4, 2)));
}

// With no OCP row in GCS the save cannot draw a number. The refusal must leave the same form open
// with its input, and a later OK must draw again instead of repeating the failure.
TEST_P(OrderHeaderFormTest, ABlankSeriesNumberKeepsTheFormOpenWithTheInputAndOkTriesAgain) {
    exec("DELETE FROM GCS WHERE PREFIJO = 'OCP'");
    norva::GlobalRequest = norva::InsertRecord;
    OrderHeaderForm form;
    bool open = false;
    QString supplier;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCP:IDTERCERO", "860002536");
            testsupport::typeText(w, "?OCP:OBSERVACIONES", "Urgente");
            testsupport::click(w, "?OK");
        })
        .then([&](norva::WindowManager& w) {
            // The address is compared too, so a message box or another window on top would not
            // count as the form staying open.
            open = w.isOpen() && &w == &form;
            supplier = w.text("?OCP:IDTERCERO");
            // Restores the series while the form is open. With ACTUAL at 41 the next number is 42,
            // and the order is saved as OC-42.
            exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 41, 99999)");
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_TRUE(open);
    EXPECT_EQ(supplier, "860002536");
    const auto shown = messages_.service().records();
    // One message for two clicks on OK: the first was refused and the second raised nothing.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Revise Consecutivos para Prefijo OCP");
    EXPECT_EQ(shown[0].caption, " Revise GCSP");
    EXPECT_EQ(shown[0].icon, norva::Icon::Exclamation);
    EXPECT_EQ(form.response(), norva::RequestCompleted) << "the second OK saved it";
    // The supplier and the notes were typed before the refused OK, so finding them in the saved
    // row shows that the second attempt wrote the input of the first.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE NRO_OC = 'OC-42' AND IDTERCERO = '860002536' "
                    "AND OBSERVACIONES = 'Urgente'"),
              1);
}

// The key is primed when the form opens but the row is written on OK, so another order can take
// the key in between. The save then adds a count: a primed key K already in use becomes K#1,
// without a message to the user.
TEST_P(OrderHeaderFormTest, AConsecutiveAnotherOrderTookMeanwhileGetsACount) {
    norva::GlobalRequest = norva::InsertRecord;
    OrderHeaderForm form;
    QString primed;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            primed = OCP.CNSOCP.str();
            // Runs inside the step, after the priming and before OK, which is the only moment at
            // which the clash can arise. The number OTRA marks the row as the other order's.
            exec(QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC) VALUES "
                                "('%1', '01', '01', 'OTRA')")
                     .arg(primed));
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(form.response(), norva::RequestCompleted);
    EXPECT_EQ(messages_.texts(), QStringList());
    // The row that came first keeps its number, so the new order was added beside it and did not
    // overwrite it.
    EXPECT_EQ(column("NRO_OC", primed), "OTRA");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1#1' AND "
                                   "USUARIO = 'ADMIN' AND NRO_OC <> 'OTRA'")
                        .arg(primed)),
              1);
}

// The list has two entries but the column can hold other values. The shown entry ignores case and
// trailing blanks: "a" and "A " both show Activo, and whatever is not an A shows Stock. Saving
// must not turn the shown entry back into a code, so an X that shows as Stock is still an X after
// OK.
TEST_P(OrderHeaderFormTest, TheDropListShowsActivoOnlyForTypeAAndWritesOnlyAChoice) {
    struct Case {
        const char* stored;
        const char* shown;
        const char* chosen;  // entry picked, or null
        const char* saved;
    };
    const Case cases[] = {{"a", "Activo", nullptr, "a"},
                          // Nothing chosen: the type is not written again.
                          {"A ", "Activo", nullptr, "A "},
                          {"X", "Stock", nullptr, "X"},
                          {"", "Stock", nullptr, ""},
                          {"S", "Stock", "Activo", "A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each round writes its own starting value, as the last case leaves an A behind.
        exec(QStringLiteral("UPDATE OCP SET TIPO_REQ = '%1' WHERE CNSOCP = '%2'")
                 .arg(c.stored, kGeneratedKey));
        openOrder(kGenerated, norva::ChangeRecord);
        OrderHeaderForm form;
        QString shown;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                shown = w.text("?OCP:TIPO_REQ");
                // Without a choice the list is not touched at all, so OK saves the form with the
                // type as it was loaded.
                if (c.chosen) testsupport::typeText(w, "?OCP:TIPO_REQ", c.chosen);
                testsupport::click(w, "?OK");
            })
            .run(form);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(column("TIPO_REQ"), c.saved);
    }
}

// Setting the box moves the state '' to '1', and clearing it moves '1' back to ''. The states '2'
// and '3' stay whichever way the box goes, and so does a state that already agrees with the box,
// such as '1' when it is set.
TEST_P(OrderHeaderFormTest, PrintAuthorisationMovesOnlyGeneratedAndToPrintOrders) {
    struct Case {
        const char* state;
        const char* stored;  // IND_IMP before
        const char* after;
    };
    // Each click changes the box: '0' becomes set, '1' becomes cleared.
    const Case cases[] = {{"", "0", "1"}, {"1", "0", "1"}, {"2", "0", "2"}, {"3", "0", "3"},
                          {"1", "1", ""}, {"2", "1", "2"}, {"", "1", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("state '") + c.state + "' box " + c.stored);
        // State and box are written separately, so pairs that do not agree, such as state '1' with
        // the box at '0', are tried as well.
        exec(QStringLiteral("UPDATE OCP SET TRAMITE = '%1', IND_IMP = '%2' WHERE CNSOCP = '%3'")
                 .arg(c.state, c.stored, kGeneratedKey));
        openOrder(kGenerated, norva::ChangeRecord);
        OrderHeaderForm form;
        WindowDriver()
            .then([](norva::WindowManager& w) {
                testsupport::click(w, "?OCP:IND_IMP");
                testsupport::click(w, "?OK");
            })
            .run(form);
        EXPECT_EQ(column("TRAMITE"), c.after);
        // The box itself is saved in every case, even where the state does not follow it.
        EXPECT_EQ(column("IND_IMP"), QString(c.stored) == "0" ? "1" : "0");
    }
    // The rule itself, on the states the box never meets in the demo.
    EXPECT_EQ(norva::orders::stateAfterPrintAuthorisation("9", true), "9");
    EXPECT_EQ(norva::orders::stateAfterPrintAuthorisation("9", false), "9");
}

TEST_P(OrderHeaderFormTest, ComplementModeLocksSupplierBuyerDateAndTypeOnly) {
    // The purchasing parameter that turns complement mode on. It is written before the form is
    // opened, so that the form starts with it.
    exec("UPDATE VCO SET COMPLEMENTA = '1'");
    // A known start: from state '' and a cleared box, the click on ?OCP:IND_IMP must end in state
    // '1'.
    exec(QStringLiteral("UPDATE OCP SET TRAMITE = '', IND_IMP = '0' WHERE CNSOCP = '%1'")
             .arg(kGeneratedKey));
    openOrder(kGenerated, norva::ChangeRecord);
    OrderHeaderForm form;
    QStringList locked, open;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // Every control is sorted into one list or the other in window order. The locked list
            // is compared whole, so one control too many, one too few or a different order fails
            // the test.
            for (const QString& name : w.controlNames())
                (w.isEnabled(name) ? open : locked) << name;
            testsupport::typeText(w, "?OCP:VIA", "AER");
            testsupport::typeText(w, "?OCP:DIAS_DSCTO", "15");
            testsupport::click(w, "?OCP:IND_IMP");
            testsupport::click(w, "?OK");
        })
        .run(form);
    // The rows lock whole, their name displays too.
    EXPECT_EQ(locked, (QStringList{"?OCP:IDTERCERO:PROMPT", "?OCP:IDTERCERO", "?CallLookup:12",
                                   "?PRO:RAZONSOCIAL", "?OCP:COMPRADOR:PROMPT", "?OCP:COMPRADOR",
                                   "?CallLookup:10", "?FUN:NOMBRE", "?OCP:F_EMISION:PROMPT",
                                   "?OCP:F_EMISION", "?Button16", "?OCP:TIPO_REQ:PROMPT",
                                   "?OCP:TIPO_REQ"}));
    // A sample from the rest of the form: entries, look-up buttons, the box and the notes must
    // stay usable. Three of them are also changed and saved, to show that the mode does not stop
    // the save.
    for (const char* name :
         {"?OCP:TRANSPORTA", "?CallLookup:3", "?OCP:VIA", "?OCP:PORC_DSCTO", "?OCP:DESPACHAR",
          "?OCP:ANX1", "?CallLookup:9", "?OCP:IND_IMP", "?OCP:OBSERVACIONES"})
        EXPECT_TRUE(open.contains(name)) << name;
    EXPECT_EQ(column("VIA"), "AER");
    EXPECT_EQ(column("DIAS_DSCTO"), "15");
    EXPECT_EQ(column("TRAMITE"), "1");
}

// The lock applies to orders that already exist. A new one has no supplier, buyer, date or type
// yet, so in the same mode these entries must accept input and save it.
TEST_P(OrderHeaderFormTest, InComplementModeANewOrderTakesItsSupplierBuyerDateAndType) {
    exec("UPDATE VCO SET COMPLEMENTA = '1'");
    // The codes are read from the tables, so the test does not rest on particular demo rows. The
    // ASSERTs below stop it if a table is empty, since an empty code would prove nothing.
    const QString supplier = text("SELECT IDTERCERO FROM PRO ORDER BY IDTERCERO");
    const QString buyer = text("SELECT CODIGO FROM FUN ORDER BY CODIGO");
    ASSERT_FALSE(supplier.isEmpty());
    ASSERT_FALSE(buyer.isEmpty());
    norva::GlobalRequest = norva::InsertRecord;
    OrderHeaderForm form;
    QStringList locked;
    QString consecutive;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // Names are gathered instead of checked one by one, so a failure lists all the
            // controls that were wrongly locked.
            for (const char* name :
                 {"?OCP:IDTERCERO", "?CallLookup:12", "?OCP:COMPRADOR", "?CallLookup:10",
                  "?OCP:F_EMISION", "?Button16", "?OCP:TIPO_REQ"})
                if (!w.isEnabled(name)) locked << name;
            testsupport::typeText(w, "?OCP:IDTERCERO", supplier);
            testsupport::typeText(w, "?OCP:COMPRADOR", buyer);
            // Typed as day, month and year, this is 15 January 2027.
            testsupport::typeText(w, "?OCP:F_EMISION", "15.01.2027");
            auto* type = qobject_cast<QComboBox*>(w.control("?OCP:TIPO_REQ"));
            ASSERT_NE(type, nullptr);
            // Entry 0 is Activo, which is stored as A; a new order starts on Stock.
            type->setCurrentIndex(0);
            consecutive = OCP.CNSOCP.str();
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_TRUE(locked.isEmpty()) << locked.join(' ').toStdString();
    EXPECT_EQ(form.response(), norva::RequestCompleted)
        << messages_.texts().join('|').toStdString();
    EXPECT_EQ(column("IDTERCERO", consecutive), supplier);
    EXPECT_EQ(column("COMPRADOR", consecutive), buyer);
    EXPECT_EQ(column("TIPO_REQ", consecutive), "A");
    // Only the first ten characters are compared, the date itself, so a time after it would not
    // matter.
    EXPECT_EQ(column("F_EMISION", consecutive).left(10), "2027-01-15");
}

TEST_P(OrderHeaderFormTest, AnEmptyDateEntryShowsTheFormItIsTypedIn) {
    norva::GlobalRequest = norva::InsertRecord;
    OrderHeaderForm form;
    std::map<QString, QString> placeholders;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // A control that is not a line edit adds nothing to the map, and the comparison of the
            // whole map then fails. The days and the text entry are there to show that the hint
            // belongs to dates alone.
            for (const char* name : {"?OCP:F_EMISION", "?OCP:DIAS_DSCTO", "?OCP:VIA"})
                if (auto* e = qobject_cast<QLineEdit*>(w.control(name)))
                    placeholders[name] = e->placeholderText();
            testsupport::click(w, "?Cancel");
        })
        .run(form);
    EXPECT_EQ(placeholders,
              (std::map<QString, QString>{
                  {"?OCP:F_EMISION", "dd.mm.aaaa"}, {"?OCP:DIAS_DSCTO", ""}, {"?OCP:VIA", ""}}));
}

// Each round goes through the same path: type the value, cancel the look-up if the code is
// unknown, click OK, and find one message, the form still open, the text as typed and the column
// unchanged.
TEST_P(OrderHeaderFormTest, InputThatWouldBeStoredWrongIsRefusedNamingTheFieldAndKept) {
    // 293 characters, above the 255 the notes accept.
    const QString notes(293, QLatin1Char('n'));
    const struct {
        const char* field;
        QString typed;
        // Decides whether the driver needs an extra step: an unknown code opens a second window,
        // which has to be closed before the form can be used again.
        bool lookup;  // an unknown code opens its look-up, which the user cancels
        const char* column;
        QString message;
    } cases[] = {
        {"?OCP:IDTERCERO", "x'; DROP TABLE OCP;-", true, "IDTERCERO",
         "El código x'; DROP TABLE OCP;- del campo Proveedor no existe"},
        {"?OCP:TRANSPORTA", "XXX", true, "TRANSPORTA",
         "El código XXX del campo Transportador no existe"},
        {"?OCP:FORMAPAGO", "NADA", true, "FORMAPAGO",
         "El código NADA del campo Forma de Pago no existe"},
        {"?OCP:PORC_DSCTO", "999.9", false, "PORC_DSCTO",
         "El campo % de Descuento debe estar entre 0 y 100"},
        {"?OCP:PORC_DSCTO", "-5", false, "PORC_DSCTO",
         "El campo % de Descuento no admite valores negativos"},
        {"?OCP:DIAS_DSCTO", "1,5", false, "DIAS_DSCTO",
         "El valor ingresado no es válido para el campo Dias de Descuento|Dias de Descuento "
         "admite de 0 a 9,999"},
        {"?OCP:F_EMISION", "", false, "F_EMISION",
         "Debe ingresar un valor en el campo Fecha de Emision"},
        {"?OCP:OBSERVACIONES", notes, false, "OBSERVACIONES",
         "El texto del campo Observaciones tiene más de 255 caracteres"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        openOrder(kGenerated, norva::ChangeRecord);
        // Read on each round, so the check after Cancel compares with what the order held just
        // before this input.
        const QString before = column(c.column);
        OrderHeaderForm form;
        messages_.service().clear();
        testsupport::ScriptedMessages& messages = messages_;
        QStringList shown;
        bool openAfterOk = false;
        QString kept;
        WindowDriver driver;
        driver.then([&](norva::WindowManager& w) { testsupport::typeText(w, c.field, c.typed); });
        // Closing the look-up without a choice leaves the unknown code in the entry. The refusal
        // then comes from OK.
        if (c.lookup)
            driver.then(
                [](norva::WindowManager& lookup) { lookup.post(norva::EventKind::CloseWindow); });
        driver
            .then([&](norva::WindowManager& w) {
                testsupport::click(w, "?OK");
                QCoreApplication::processEvents();  // a close the OK would post
                openAfterOk = w.dialog()->isVisible();
                // Copied before Cancel, because the form has changed and Cancel adds its own
                // question to the messages.
                shown = messages.texts();
                kept = w.text(c.field);
                // The answer must be queued before the click: Cancel on a changed form asks
                // whether to discard, and Yes lets it close.
                messages.service().answerNext(norva::button::Yes);
                testsupport::click(w, "?Cancel");
            })
            .run(form);
        EXPECT_EQ(shown, QStringList{c.message});
        EXPECT_TRUE(openAfterOk);
        EXPECT_EQ(kept, c.typed) << "the input stays for the user to mend";
        EXPECT_EQ(form.response(), norva::RequestCancelled);
        EXPECT_EQ(column(c.column), before);
    }
    // The supplier typed in the first round held a quote and SQL text. The table is still there
    // with its one OC-1001, so the text was handled as a value.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE NRO_OC = 'OC-1001'"), 1);
}

// Cancel and the title bar's close button must follow the same rule: a question only when
// something changed, Yes closes without saving, No leaves the form as it was.
TEST_P(OrderHeaderFormTest, CancelOnAChangedFormAsksFirstAndNoKeepsTheInput) {
    const struct {
        const char* name;
        bool change;
        bool titleBar;             // closed by the title bar's button instead of Cancel
        std::vector<int> answers;  // to the question, in turn
        QStringList messages;
        bool savedAtTheEnd;
    } cases[] = {
        {"nothing changed: no question", false, false, {}, {}, false},
        {"changed, the user drops it",
         true,
         false,
         {norva::button::Yes},
         {"¿Descarta los cambios?"},
         false},
        {"changed, the user keeps it and saves",
         true,
         false,
         {norva::button::No},
         {"¿Descarta los cambios?"},
         true},
        {"changed, closed by the title bar and kept",
         true,
         true,
         {norva::button::No},
         {"¿Descarta los cambios?"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the cases save 45. Without the reset, typing 45 in the next round would change
        // nothing and no question would come.
        exec(
            QStringLiteral("UPDATE OCP SET DIAS_DSCTO = 0 WHERE CNSOCP = '%1'").arg(kGeneratedKey));
        openOrder(kGenerated, norva::ChangeRecord);
        OrderHeaderForm form;
        messages_.service().clear();
        testsupport::ScriptedMessages& messages = messages_;
        // Queued before the form runs, since the question is asked in the middle of the step. The
        // unchanged case queues none, as no question is expected.
        for (int answer : c.answers) messages.service().answerNext(answer);
        bool openAfterCancel = false;
        QString kept;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                if (c.change) testsupport::typeText(w, "?OCP:DIAS_DSCTO", "45");
                if (c.titleBar)
                    w.dialog()->close();
                else
                    testsupport::click(w, "?Cancel");
                QCoreApplication::processEvents();  // a close the cancel posted
                openAfterCancel = w.dialog()->isVisible();
                kept = w.text("?OCP:DIAS_DSCTO");
                // If No kept the form open, OK ends it by saving. If it has already closed, there
                // is nothing left to click.
                if (openAfterCancel) testsupport::click(w, "?OK");
            })
            .run(form);
        EXPECT_EQ(messages.texts(), c.messages);
        // The form is still open after the cancel exactly in the cases that go on to save, so one
        // flag serves for both checks.
        EXPECT_EQ(openAfterCancel, c.savedAtTheEnd);
        if (c.savedAtTheEnd) EXPECT_EQ(kept, "45");
        EXPECT_EQ(form.response(),
                  c.savedAtTheEnd ? norva::RequestCompleted : norva::RequestCancelled);
        EXPECT_EQ(column("DIAS_DSCTO"), c.savedAtTheEnd ? "45" : "0");
    }
}

// Hiding the annexes must not empty them: a save that changes another field has to leave the three
// stored codes as they were.
TEST_P(OrderHeaderFormTest, WithTheAnnexSwitchOffTheAnnexesAreHiddenAndKeptOnSave) {
    exec("UPDATE VCO SET ANEXOS = '0'");
    openOrder(kPrinted, norva::ChangeRecord);
    // openOrder has loaded the order into the global record, so its key is taken from there and
    // kept for the reads after the run.
    const QString key = OCP.CNSOCP.str();
    const QString before = column("ANX1 || ANX2 || ANX3", key);
    OrderHeaderForm form;
    QStringList hidden;
    bool notesShown = false, boxShown = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            for (const QString& name : w.controlNames())
                if (!w.isVisible(name)) hidden << name;
            notesShown = w.isVisible("?OCP:OBSERVACIONES");
            boxShown = w.isVisible("?OCP:IND_IMP");
            // Changes a field that is still visible, so that OK really writes the row and could
            // lose the hidden values.
            testsupport::typeText(w, "?OCP:DIAS_DSCTO", "30");
            testsupport::click(w, "?OK");
        })
        .run(form);
    QStringList annexes;
    // Each annex row is a prompt, an entry and a look-up button, and the button's number is three
    // above the annex's: ANX1 goes with ?CallLookup:4 and ANX6 with ?CallLookup:9.
    for (int n = 1; n <= 6; ++n) {
        const QString entry = QStringLiteral("?OCP:ANX%1").arg(n);
        annexes << entry + ":PROMPT" << entry << QStringLiteral("?CallLookup:%1").arg(n + 3);
    }
    // Index 3 is the place right after the three controls of the first row. The position matters
    // because the lists are compared in order.
    annexes.insert(3, "?String5");  // the heading stands after the first annex row
    hidden.removeAll("?OK");        // never: the list holds only what the switch hid
    EXPECT_EQ(hidden, annexes);
    EXPECT_TRUE(notesShown);
    EXPECT_TRUE(boxShown);
    // Shows that the order had annexes to lose: without stored codes the comparison on the next
    // line would pass even if the save emptied them.
    EXPECT_EQ(before, "010203");
    EXPECT_EQ(column("ANX1 || ANX2 || ANX3", key), before);
    EXPECT_EQ(column("DIAS_DSCTO", key), "30");
}

// The buttons remain on the window in view mode, so each is clicked to show that it does nothing,
// and OK must still close the form.
TEST_P(OrderHeaderFormTest, ViewModeIsReadOnlyOpensNoLookUpAndItsOkCloses) {
    openOrder(kPrinted, norva::ViewRecord);
    OrderHeaderForm form;
    QString status, title;
    bool readOnly = false, okShown = false;
    int windowsOpened = 0;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            status = w.statusText();
            title = w.title();
            readOnly = qobject_cast<QLineEdit*>(w.control("?OCP:IDTERCERO"))->isReadOnly();
            okShown = w.isVisible("?OK");
            for (const char* button :
                 {"?CallLookup:12", "?CallLookup:10", "?CallLookup", "?CallLookup:3",
                  "?CallLookup:11", "?CallLookup:2", "?CallLookup:4", "?Button16"})
                testsupport::click(w, button);
            // A flag and not a count: 0 when the form is still the active window after all the
            // clicks, 1 when something else is on top.
            windowsOpened = norva::WindowManager::active() == &w ? 0 : 1;
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(status, "View Record");
    EXPECT_EQ(title, "Complementar Ordenes de Compra");
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(okShown);
    EXPECT_EQ(windowsOpened, 0);
    // Nothing is saved in view mode, so OK answers as a cancel and the caller does not take the
    // order for changed.
    EXPECT_EQ(form.response(), norva::RequestCancelled);
    EXPECT_FALSE(form.isOpen());
}

TEST_P(OrderHeaderFormTest, WithoutAnyRightTheLookUpsOpenToView) {
    // All four rights are zero for this user on this form. The look-ups it opens must then come up
    // to view, although the order itself was opened for a change.
    workAs("LECTOR", "Norva:FrmOCP", {0, 0, 0, 0});
    openOrder(kGenerated, norva::ChangeRecord);
    OrderHeaderForm form;
    norva::Long supplierLookup = 0, annexLookup = 0;
    WindowDriver()
        .then([](norva::WindowManager& w) { testsupport::click(w, "?CallLookup:12"); })
        .then([&](norva::WindowManager& w) {
            // The request is read from the look-up while it is open. The first look-up comes from
            // its button, the second from the check of the unknown code ZZ, so both ways in are
            // covered.
            supplierLookup = w.request();
            w.post(norva::EventKind::CloseWindow);
        })
        .then([](norva::WindowManager& w) { testsupport::typeText(w, "?OCP:ANX1", "ZZ"); })
        .then([&](norva::WindowManager& w) {
            annexLookup = w.request();
            w.post(norva::EventKind::CloseWindow);
        })
        .close()
        .run(form);
    EXPECT_EQ(supplierLookup, norva::ViewRecord);
    EXPECT_EQ(annexLookup, norva::ViewRecord) << "the entry check's look-up too";
}

// The gate is handed the form's fields and controls as two ordered queues. The test fixes their
// lengths and certain positions, so adding, removing or moving a control in the window's start
// means changing the numbers here.
TEST_P(OrderHeaderFormTest, TheGateGetsTheFieldsAndControlsOfTheWindowStartInTheirOrder) {
    openOrder(kGenerated, norva::ChangeRecord);
    OrderHeaderForm form;
    std::vector<QString> controls;
    std::vector<std::pair<QString, QString>> fields;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            const norva::shell::AccessGate* gate = norva::shell::gateOf(w);
            ASSERT_NE(gate, nullptr);
            // Both queues are copied out during the step, because the checks run after the window
            // has closed.
            controls = gate->controlQueue();
            fields = gate->fieldQueue();
        })
        .close()
        .run(form);
    // The sizes are asserted before the positions, so a queue that is too short ends the test and
    // is not read past its end.
    ASSERT_EQ(fields.size(), 17u);
    EXPECT_EQ(fields.front(), (std::pair<QString, QString>{"?OCP:BODEGA", "OCP"}));
    EXPECT_EQ(fields[10].first, "?OCP:DESPACHAR");
    EXPECT_EQ(fields.back().first, "?OCP:ANX6");
    ASSERT_EQ(controls.size(), 33u);
    EXPECT_EQ(controls[3], "?CallLookup:12");
    EXPECT_EQ(controls[7], "?Button16");
    EXPECT_EQ(controls[29], "?CallLookup:9");
    EXPECT_EQ(controls.back(), "?Help");
}

// ---- Deleting an order

TEST_P(OrderHeaderFormTest, AnOrderWithLinesIsNotDeletedAndNothingIsAsked) {
    // The lines are looked for before the user is asked. The refusal is therefore the only
    // message, no answer is queued, and the order stays in the table.
    openOrder(kGenerated, norva::DeleteRecord);
    OrderHeaderForm form;
    WindowDriver().then([](norva::WindowManager& w) { testsupport::click(w, "?OK"); }).run(form);
    EXPECT_EQ(form.response(), norva::RequestCancelled);
    EXPECT_EQ(messages_.texts(), QStringList{"La orden tiene items: borre primero sus items"});
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1'").arg(kGeneratedKey)),
        1);
}

// The deletion runs as a chain: no lines left, Yes to the question, the order's row, then the step
// registered by the caller. The order's rows in OCPC go with it.
TEST_P(OrderHeaderFormTest, AnOrderWithoutLinesGoesWithItsImputationsAndTheCallersStep) {
    openOrder(kPrinted, norva::DeleteRecord);
    const QString key = OCP.CNSOCP.str();
    // The lines in OCPI would stop the deletion, so they are removed first.
    exec(QStringLiteral("DELETE FROM OCPI WHERE CNSOCP = '%1'").arg(key));
    // There must be imputations to begin with, or the final count of zero would say nothing about
    // the form deleting them.
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'").arg(key)), 0);
    bool stepSawTheOrderGone = false;
    // The step is registered through a scope object, which has to be alive while the form runs.
    // Its true tells the form to go on with the deletion.
    norva::shell::DeletionStepScope step([&](QString*) {
        stepSawTheOrderGone =
            count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1'").arg(key)) == 0;
        return true;
    });
    // Queued before the run, for the question that OK raises.
    messages_.service().answerNext(norva::button::Yes);
    OrderHeaderForm form;
    QString status;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            status = w.statusText();
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(form.response(), norva::RequestCompleted);
    EXPECT_EQ(status, "Record Will Be Deleted");
    const auto asked = messages_.service().records();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "¿Borra este registro?");
    EXPECT_EQ(asked[0].buttons, norva::button::Yes | norva::button::No);
    EXPECT_TRUE(stepSawTheOrderGone) << "the step runs after the row went, in the transaction";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1'").arg(key)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'").arg(key)), 0);
}

// The two ways a deletion stops: before anything is touched, and after the row is already deleted.
// In the second the failed step has to bring back both the order and its imputations.
TEST_P(OrderHeaderFormTest, ANoOrAFailedStepLeavesTheOrderAndItsImputations) {
    openOrder(kPrinted, norva::DeleteRecord);
    const QString key = OCP.CNSOCP.str();
    exec(QStringLiteral("DELETE FROM OCPI WHERE CNSOCP = '%1'").arg(key));
    // The number of imputations is kept for comparison, so a deletion that was only partly undone
    // shows up too.
    const int imputations =
        count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'").arg(key));
    struct Case {
        const char* name;
        int answer;
        bool stepFails;
        QStringList messages;
    };
    const Case cases[] = {
        {"no", norva::button::No, false, {"¿Borra este registro?"}},
        {"failed step",
         norva::button::Yes,
         true,
         {"¿Borra este registro?", "La cotización no se pudo devolver"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.service().clear();
        messages_.service().answerNext(c.answer);
        bool ran = false;
        norva::shell::DeletionStepScope step([&](QString* error) {
            // Records whether the step was called at all: after a No it must not be.
            ran = true;
            *error = "La cotización no se pudo devolver";
            return !c.stepFails;
        });
        // Opened again on each round, as the form of the round before has used the shared record
        // and request.
        openOrder(kPrinted, norva::DeleteRecord);
        OrderHeaderForm form;
        WindowDriver()
            .then([](norva::WindowManager& w) { testsupport::click(w, "?OK"); })
            .run(form);
        EXPECT_EQ(form.response(), norva::RequestCancelled);
        // The failing case is also the only one answered Yes, so the step must have run exactly
        // there.
        EXPECT_EQ(ran, c.stepFails);
        EXPECT_EQ(messages_.texts(), c.messages);
        // In the failed case the row was already gone when the step ran, so finding it again shows
        // that the transaction was undone.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1'").arg(key)),
                  1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'").arg(key)),
                  imputations);
    }
}

// The form remembers the row as it was read and refuses to save over a row that has changed since,
// even when the two users changed different fields: here days on this side and percent on the
// other.
TEST_P(OrderHeaderFormTest, AChangeSavedOverAnotherHostsChangeIsRefusedAndTheFormKeepsItsInput) {
    const QString key = QStringLiteral("01010120250301001002");  // OC-1002
    // Kept to show later that the refused save wrote nothing.
    const QString days = column("DIAS_DSCTO", key);
    openOrder("OC-1002", norva::ChangeRecord);
    messages_.service().clear();
    OrderHeaderForm form;
    bool open = false;
    QString kept;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCP:DIAS_DSCTO", "45");
            // The other host's form saves its one field first.
            testsupport::OtherHost other([&] {
                // A record of its own and not the global OCP, which belongs to the open form and
                // must go on holding what the form read.
                OCPTable row;
                row.CNSOCP = key;
                ASSERT_EQ(row.fetch(OCPTable::OCPLLAVE0), norva::errc::NoError);
                // The image is taken before the change, because changeAsRead needs the row as it
                // was read to notice a change by somebody else. Taken after the assignment it
                // would describe the new values.
                const norva::RowImage read = row.image();
                row.PORC_DSCTO = 7.5;
                EXPECT_EQ(row.access().changeAsRead(read), norva::errc::NoError);
            });
            // Waits until the other save is finished, so the OK that follows is certain to meet
            // the changed row.
            other.join();
            testsupport::click(w, "?OK");
        })
        .then([&](norva::WindowManager& w) {
            open = w.dialog()->isVisible();
            kept = w.text("?OCP:DIAS_DSCTO");
        })
        .close()
        .run(form);
    EXPECT_TRUE(open);
    EXPECT_EQ(kept, "45");
    EXPECT_EQ(form.response(), norva::RequestCancelled);
    EXPECT_EQ(messages_.texts(),
              QStringList{"El registro fue cambiado por otro usuario: ábralo de nuevo"});
    EXPECT_EQ(column("DIAS_DSCTO", key), days);
    // The 7.5 is still there: the refused save did not put the old percent back.
    EXPECT_EQ(column("PORC_DSCTO", key).toDouble(), 7.5);

    // Opened again, the change goes in beside the other host's.
    openOrder("OC-1002", norva::ChangeRecord);
    // A new form on the order read again starts from the row with 7.5 in it, so the same input is
    // now accepted and both changes stand.
    OrderHeaderForm again;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCP:DIAS_DSCTO", "45");
            testsupport::click(w, "?OK");
        })
        .run(again);
    EXPECT_EQ(again.response(), norva::RequestCompleted);
    EXPECT_EQ(column("DIAS_DSCTO", key), "45");
    EXPECT_EQ(column("PORC_DSCTO", key).toDouble(), 7.5);
}

TEST_P(OrderHeaderFormTest, TwoHostsRenamingOrdersToOneNumberAtOnceLeaveOneOrderWithIt) {
    // The other host renames OC-1003 to OC-2001 and holds its transaction a while; this host's
    // rename of another order to OC-2001 waits for it and then finds the number taken.
    const QString other = QStringLiteral("01010120250224001003");  // OC-1003
    // This host renames OC-1002 while the other renames OC-1003, so there are two different rows
    // competing for one number and not two changes to the same row.
    openOrder(QStringLiteral("OC-1002"), norva::ChangeRecord);
    messages_.service().clear();
    OrderHeaderForm form;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCP:NRO_OC", "OC-2001");
            // No join before OK, unlike in the test above: the two transactions have to overlap,
            // or the wait would not be tried.
            testsupport::OtherHost host(
                [&] {
                    // Holds the number for company 01 and warehouse 01 before the row is changed.
                    // It is the hold that makes the form's save wait for this transaction.
                    ASSERT_TRUE(norva::shell::OrderNumbering::holdNumber("01", "01", "OC-2001"));
                    // Goes through the other host's own exec, not the fixture's, so that the
                    // update belongs to the transaction that holds the number.
                    testsupport::OtherHost::exec(
                        QStringLiteral("UPDATE OCP SET NRO_OC = 'OC-2001' WHERE CNSOCP = '%1'")
                            .arg(other));
                },
                300);
            testsupport::click(w, "?OK");
        })
        .close()
        .run(form);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE NRO_OC = 'OC-2001'"), 1);
    EXPECT_EQ(column("NRO_OC", other), "OC-2001");
    EXPECT_EQ(messages_.texts(),
              QStringList{"Ya existe la orden de compra OC-2001 en la bodega 01"});
}

TEST_P(OrderHeaderFormTest, AnOrderIsNotGivenTheNumberOfAnotherOrderOfItsWarehouse) {
    const QString key = QStringLiteral("01010120250224001003");  // OC-1003
    struct Case {
        const char* number;
        bool saved;
    };
    // OC-1002 belongs to another order and is refused. OC-1003 is the order's own number and must
    // not count as taken, or no order could be saved unchanged. OC-2001 is free.
    const Case cases[] = {{"OC-1002", false}, {"OC-1003", true}, {"OC-2001", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Puts the number back before each round, so a case does not depend on the rename of
        // another.
        exec(QStringLiteral("UPDATE OCP SET NRO_OC = 'OC-1003' WHERE CNSOCP = '%1'").arg(key));
        openOrder(kPrinted, norva::ChangeRecord);
        messages_.service().clear();
        OrderHeaderForm form;
        WindowDriver driver;
        driver.then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCP:NRO_OC", c.number);
            testsupport::click(w, "?OK");
        });
        if (!c.saved) driver.close();  // refused: the form stays open
        driver.run(form);
        EXPECT_EQ(form.response(), c.saved ? norva::RequestCompleted : norva::RequestCancelled);
        EXPECT_EQ(column("NRO_OC", key), c.saved ? c.number : "OC-1003");
        // One order has the number in each case: the renamed order when it was saved, and the
        // order that already had it when the rename was refused.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE COMPANIA = '01' AND "
                                       "BODEGA = '01' AND NRO_OC = '%1'")
                            .arg(c.number)),
                  1);
        EXPECT_EQ(messages_.texts(),
                  c.saved ? QStringList{}
                          : QStringList{"Ya existe la orden de compra OC-1002 en la bodega 01"});
    }
}

// Creates the runs of the tests above, one for each engine. Tests written with TEST_P do not run
// without such an instantiation.
NORVA_ON_ENGINES(OrderHeaderFormTest);

}  // namespace
