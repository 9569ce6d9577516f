// The host's entries into the order forms, through the module loaded as the host loads it: the
// order and item chosen by number, the request the order browse's rights allow, and the refusals.
#include <dlfcn.h>

#include <QDate>
#include <QMenu>
#include <QMenuBar>

#include "host/main_window.h"
#include "host/order_entries.h"
#include "order_form_support.h"
#include "suite/lifecycle.h"

using namespace suite;
using host::OrderChoice;
using host::OrderFormKind;
using testsupport::WindowDriver;

namespace {

// Each test loads the module afresh and takes its procedures from it by name. The form-opening
// tests pass such a procedure to host::openOrderForm, and WindowDriver plays the user in the
// windows that come up. The database and its data belong to the base fixture, so its set-up runs
// first and its tear-down last.
class HostOrderEntriesTest : public testsupport::OrderFormTest {
protected:
    void SetUp() override {
        OrderFormTest::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function. Without this
        // check the module would still be loaded and initialised.
        if (IsSkipped() || HasFatalFailure()) return;
        // RTLD_NOW makes an unresolved function fail here, with dlerror's text, instead of at its
        // first call inside some form. RTLD_LOCAL keeps the module's symbols out of the global
        // scope, so they are reached through this handle.
        module_ = dlopen(NORVA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        // The exported name holds a colon and so is no C++ identifier; dlsym with the literal
        // string is the way to reach it.
        auto init = reinterpret_cast<suite::InitEntry>(dlsym(module_, "NORVA:INIT"));
        ASSERT_NE(init, nullptr);
        init(nullptr, nullptr);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after SetUp stopped early, so the handle may still be
        // null.
        if (module_) {
            // The kill entry is code inside the module, so it has to run before dlclose can unmap
            // it.
            if (auto kill = reinterpret_cast<suite::KillEntry>(dlsym(module_, "NORVA:KILL")))
                kill();
            dlclose(module_);
        }
        OrderFormTest::TearDown();
    }
    // Returns a pointer to a function without arguments or result, or null when the module does
    // not export the name.
    void (*procedure(const char* name))() {
        return reinterpret_cast<void (*)()>(dlsym(module_, name));
    }
    /// A user with every right on every process but the browse's own, which are `browse`.
    void browseRights(const QString& user, std::array<norva::Byte, 4> browse) {
        testsupport::addUserRow(user, "ADM");
        // The wildcard row covers the other processes and the second row the browse alone. A form
        // that looked at the wrong process would therefore get {1, 1, 1, 0} and fail the cases
        // with narrower rights.
        testsupport::addRightsRow(user, "NORVA", "*", {1, 1, 1, 0});
        testsupport::addRightsRow(user, "NORVA", "Norva:BrwOCP", browse);
        // Makes this user the current one, so the rows just added are the ones that count. In
        // `browse` the first flag is insert, the second change and the last view only, as the
        // cases below use them.
        PELMO.USUARIO = user;
    }

    /// Opens an entry and reports the form's title, request and the first text field's content.
    struct Opened {
        // Stays false when no window came up, which tells a refusal from a form that opened with
        // empty fields.
        bool ran = false;
        QString title;
        norva::Long request = 0;
        QString item;
    };
    Opened open(OrderFormKind kind, const OrderChoice& choice, const char* symbol,
                const char* itemField, QString* message) {
        Opened o;
        bool result = false;
        // The steps are queued before run() makes the call that opens the form. The values are
        // read in the first step because the window is gone after close().
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                o.ran = true;
                o.title = w.title();
                o.request = w.request();
                if (itemField) o.item = w.text(itemField);
            })
            .close()
            .run([&] { result = host::openOrderForm(kind, choice, procedure(symbol), message); });
        // The host must answer true exactly when the form was shown, so both a false success and a
        // form opened after a refusal fail here.
        EXPECT_EQ(result, o.ran);
        return o;
    }

    void* module_ = nullptr;
};

TEST_P(HostOrderEntriesTest, EachEntryOpensItsFormOnTheChosenOrderByTheBrowsesRights) {
    // `choice` is the order number and the item as the user would give them; `request` and `item`
    // are what the opened form must then show.
    struct Case {
        const char* name;
        std::array<norva::Byte, 4> browse;
        OrderFormKind kind;
        OrderChoice choice;
        const char* symbol;
        const char* itemField;
        norva::Long request;
        const char* item;
    };
    // Items are found by number, not by text: line "2" opens 0002. A new line on the same order
    // shows 0004, and a new cost on OC-1003 shows 0002. With {1, 0, 0, 0} an existing line still
    // opens, but to view, since the change right is missing.
    const Case cases[] = {
        {"header, change",
         {1, 1, 1, 0},
         OrderFormKind::Header,
         {"OC-1001", ""},
         "NORVA:FRMOCP",
         "?OCP:NRO_OC",
         norva::ChangeRecord,
         "OC-1001"},
        {"header, view only",
         {0, 0, 0, 1},
         OrderFormKind::Header,
         {"OC-1001", ""},
         "NORVA:FRMOCP",
         "?OCP:NRO_OC",
         norva::ViewRecord,
         "OC-1001"},
        {"line by its number",
         {1, 1, 1, 0},
         OrderFormKind::Line,
         {"OC-1002", "2"},
         "NORVA:FRMOCPI",
         "?OCPI:ITEM_OC",
         norva::ChangeRecord,
         "0002"},
        {"new line",
         {1, 0, 0, 0},
         OrderFormKind::Line,
         {"OC-1002", ""},
         "NORVA:FRMOCPI",
         "?OCPI:ITEM_OC",
         norva::InsertRecord,
         "0004"},
        {"line without the change right",
         {1, 0, 0, 0},
         OrderFormKind::Line,
         {"OC-1002", "0001"},
         "NORVA:FRMOCPI",
         "?OCPI:ITEM_OC",
         norva::ViewRecord,
         "0001"},
        {"cost",
         {1, 1, 1, 0},
         OrderFormKind::Cost,
         {"OC-1003", "1"},
         "NORVA:FRMOCPC",
         "?OCPC:ITEM_OCPC",
         norva::ChangeRecord,
         "1"},
        {"new cost",
         {1, 1, 1, 0},
         OrderFormKind::Cost,
         {"OC-1003", ""},
         "NORVA:FRMOCPC",
         "?OCPC:ITEM_OCPC",
         norva::InsertRecord,
         "0002"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is raised first, giving U1 to U7. A new user for each case keeps the rights
        // rows of earlier cases from applying.
        browseRights(QStringLiteral("U%1").arg(++n), c.browse);
        QString message;
        const Opened o = open(c.kind, c.choice, c.symbol, c.itemField, &message);
        EXPECT_TRUE(o.ran) << message.toStdString();
        EXPECT_EQ(o.request, c.request);
        EXPECT_EQ(o.item, c.item);
    }
}

TEST_P(HostOrderEntriesTest, AnUnknownOrderOrItemOrANewItemWithoutTheRightIsRefused) {
    struct Case {
        const char* name;
        std::array<norva::Byte, 4> browse;
        OrderFormKind kind;
        OrderChoice choice;
        QString message;
    };
    // This order exists, but in warehouse 02 while the session works in 01. It must be refused
    // with the same words as a number that is nowhere in the table.
    exec("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC) VALUES ('B2', '01', '02', 'OC-2001')");
    const Case cases[] = {
        {"unknown order",
         {1, 1, 1, 0},
         OrderFormKind::Header,
         {"OC-9999", ""},
         "No existe la orden de compra OC-9999 en la bodega 01"},
        {"another warehouse's order",
         {1, 1, 1, 0},
         OrderFormKind::Header,
         {"OC-2001", ""},
         "No existe la orden de compra OC-2001 en la bodega 01"},
        {"unknown line",
         {1, 1, 1, 0},
         OrderFormKind::Line,
         {"OC-1002", "9"},
         "La orden de compra OC-1002 no tiene el item 9"},
        {"new line without the insert right",
         {0, 1, 1, 0},
         OrderFormKind::Line,
         {"OC-1002", ""},
         "No tiene derecho a agregar en Norva:BrwOCP"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browseRights(QStringLiteral("R%1").arg(++n), c.browse);
        QString message;
        bool called = false;
        // The procedure is passed as a plain function pointer, to which a capturing lambda does
        // not convert, so the stub reaches the flag through a static. It is set again in each pass
        // because `called` is a new variable every time and a static's initialiser runs once.
        static bool* calledFlag = nullptr;
        calledFlag = &called;
        const bool opened = host::openOrderForm(
            c.kind, c.choice, [] { *calledFlag = true; }, &message);
        EXPECT_FALSE(opened);
        // A refusal has to come before the procedure is called, not from inside the form.
        EXPECT_FALSE(called);
        EXPECT_EQ(message, c.message);
    }
}

// The order's life through the three entries: a generated order complemented, authorised for
// printing, given a line and a cost.
TEST_P(HostOrderEntriesTest, AGeneratedOrderIsComplementedGivenALineAndACostFromTheHost) {
    // The calendar is shared by all windows, so the current one is kept to be put back after the
    // form closes.
    const auto calendar = norva::WindowManager::calendar();
    // Ignores the date it is given and answers 20 March 2025, so the result does not depend on the
    // day of the run.
    norva::WindowManager::setCalendar(
        [](norva::Date) { return norva::dateToDay(QDate(2025, 3, 20)); });
    QString message;
    bool opened = false;
    // Each step gets the window that is active at that moment: the form, then the lookup it
    // opened, then the form again. The steps must keep this alternation, or a row would be chosen
    // in the wrong window.
    WindowDriver()
        .then([](norva::WindowManager& w) { testsupport::typeText(w, "?OCP:IDTERCERO", "9999"); })
        .then([](norva::WindowManager& lookup) { testsupport::chooseRow(lookup, "?Browse:1", 0); })
        .then([](norva::WindowManager& w) { testsupport::click(w, "?CallLookup:10"); })
        .then([](norva::WindowManager& lookup) { testsupport::chooseRow(lookup, "?Browse:1", 0); })
        .then([](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCP:FORMAPAGO", "30DIAS");
            testsupport::typeText(w, "?OCP:ANX1", "01");
            testsupport::click(w, "?CallLookup:5");
        })
        .then([](norva::WindowManager& lookup) { testsupport::chooseRow(lookup, "?Browse:1", 1); })
        .then([](norva::WindowManager& w) {
            testsupport::click(w, "?Button16");
            testsupport::click(w, "?OCP:IND_IMP");
            testsupport::click(w, "?OK");
        })
        .run([&] {
            opened = host::openOrderForm(OrderFormKind::Header, {"OC-1001", ""},
                                         procedure("NORVA:FRMOCP"), &message);
        });
    // Restored before the assertion below, which would otherwise leave the test with the fixed
    // date still in place for later ones.
    norva::WindowManager::setCalendar(calendar);
    ASSERT_TRUE(opened) << message.toStdString();
    // `opened` is also true for a form closed without saving, as in the cases above; the response
    // is what shows that OK completed the request.
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCompleted);

    QString item;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // Read while the form is up, because the number of a new line is given by the form and
            // not by the caller.
            item = w.text("?OCPI:ITEM_OC");
            testsupport::click(w, "?Button6");
        })
        .then([](norva::WindowManager& lookup) { testsupport::chooseRow(lookup, "?Browse:1", 0); })
        .then([](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCPI:Q_OC", "5");
            testsupport::typeText(w, "?OCPI:CCOSTO", "2102");
            testsupport::click(w, "?OK");
        })
        .run([&] {
            opened = host::openOrderForm(OrderFormKind::Line, {"OC-1001", ""},
                                         procedure("NORVA:FRMOCPI"), &message);
        });
    ASSERT_TRUE(opened) << message.toStdString();
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCompleted);

    WindowDriver()
        .then([](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCPC:IMPUTACION", "IVA19");
            testsupport::typeText(w, "?OCPC:COSTO", "1,000.00");
            testsupport::click(w, "?OK");
        })
        .run([&] {
            opened = host::openOrderForm(OrderFormKind::Cost, {"OC-1001", ""},
                                         procedure("NORVA:FRMOCPC"), &message);
        });
    ASSERT_TRUE(opened) << message.toStdString();

    // The forms were opened by order number, but the rows are checked by the CNSOCP key that the
    // three tables share.
    const QString key = "01010120250312001001";
    // ANX1 was typed as 01 and the second lookup row supplies 02, hence 0102.
    EXPECT_EQ(text("SELECT TRAMITE || '/' || FORMAPAGO || '/' || ANX1 || ANX2 FROM OCP WHERE "
                   "CNSOCP = '" +
                   key + "'"),
              "1/30DIAS/0102");
    EXPECT_FALSE(text("SELECT IDTERCERO FROM OCP WHERE CNSOCP = '" + key + "'").isEmpty());
    EXPECT_FALSE(text("SELECT COMPRADOR FROM OCP WHERE CNSOCP = '" + key + "'").isEmpty());
    EXPECT_EQ(item, "0003");
    // The article is compared with the first one in ARTICULO order, the row picked in the lookup.
    // OPE and LOG were not typed in any step; the form has to fill them in.
    EXPECT_EQ(text("SELECT ARTICULO || '/' || CCOSTO || '/' || AREA || '/' || DPTO FROM OCPI "
                   "WHERE CNSOCP = '" +
                   key + "' AND ITEM_OC = '0003'"),
              text("SELECT ARTICULO FROM ART WHERE COMPANIA = '01' AND BODEGA = '01' ORDER BY "
                   "ARTICULO LIMIT 1") +
                  "/2102/OPE/LOG");
    EXPECT_GT(scalar("SELECT PCIO_UNT FROM OCPI WHERE CNSOCP = '" + key + "' AND ITEM_OC = '0003'")
                  .toDouble(),
              0)
        << "the price list's price";
    // The typed "1,000.00" must be stored as the number 1000, with the comma read as a thousands
    // separator.
    EXPECT_DOUBLE_EQ(scalar("SELECT COSTO FROM OCPC WHERE CNSOCP = '" + key +
                            "' AND ITEM_OCPC = "
                            "'0001' AND IMPUTACION = 'IVA19'")
                         .toDouble(),
                     1000.0);
}

TEST_P(HostOrderEntriesTest, TheProceduresMenuOffersTheThreeEntries) {
    host::MainWindow window(
        [this](const char* name) {
            return reinterpret_cast<host::Procedure>(dlsym(module_, name));
        },
        QString());
    // Found by object name, so the visible title of the menu can change without breaking the test.
    auto* procedures = window.menuBar()->findChild<QMenu*>("Procedimientos");
    ASSERT_NE(procedures, nullptr);
    QStringList labels;
    // The menu may hold other actions; the suffix of the object name picks out the entries. The
    // list comparison below checks their order as well as their texts.
    for (QAction* a : procedures->actions())
        if (a->objectName().endsWith(":Entrada")) labels << a->text();
    EXPECT_EQ(labels, (QStringList{"Complementar Orden…", "Líneas de Orden…", "Costos de Orden…"}));
}

// Parameterised tests need an instantiation to run; this one supplies the database engines.
NORVA_ON_ENGINES(HostOrderEntriesTest);

}  // namespace
