// A form with the order header's shape built from a description: the entry check, the look-up
// button, view mode, the rights-zero rule, rules on whole rows, the calendar, the values of check
// boxes and drop lists, hints and names; and two family members built from one description.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <array>
#include <map>

#include "norva/shell/access_gate.h"
#include "platform/core/request.h"
#include "platform/core/statement_runner.h"
#include "platform/ui/browse.h"
#include "platform/ui/form.h"
#include "platform/ui/sort_header.h"
#include "platform/ui/window_description.h"
#include "services/pelmo/pelmo.h"
#include "siblings/jolda1/jolda1.h"
#include "siblings/joldac/joldac.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/rights_rows.h"
#include "support/ui_harness.h"

using namespace suite;
using norva::column;
using testsupport::WindowDriver;

namespace {

const QString kApp = QStringLiteral("NORVA");
// The form is built under this name and user() writes the rights row under it, so both must go on
// using the same constant.
const QString kProcess = QStringLiteral("Norva:TestFrmOCP");

// Shared by the supplier and carrier entries and by checkShape(): the code is looked for in the
// suppliers' table, and the look-up to open on a miss comes with it.
norva::CodeCheck supplier() {
    return {column(&PROTable::IDTERCERO),
            PROTable::PROLLAVE,
            {},
            norva::lookup(1, "JOLDA1:SLCPROCATG", &JOLDA1_SLCPROCATG)};
}

/// The header form's shape: a sheet with one tab, code entries with look-ups and display fields,
/// a date with its calendar button, a drop list, a check box, a text box and three buttons.
norva::WindowDescription headerShape() {
    // Controls declared between sheet() and endSheet() belong to the tab opened last; the three
    // buttons come after it and stand outside. Declaration order is also the order that the access
    // queues and names() follow, so moving a line here changes what the tests expect. A new
    // description is returned per call, which lets the family test alter its copies freely.
    norva::WindowDescription d;
    d.process = kProcess;
    d.title = "Complementar Ordenes de Compra";
    d.helpId = kProcess;
    d.table = column(&OCPTable::CNSOCP);
    d.sheet("?CurrentTab");
    d.tab("?Tab:1", "General");
    d.entry("?OCP:BODEGA", "Bodega :", column(&OCPTable::BODEGA), "@s2")
        .withHint("Código de la Bodega");
    // The chained calls add to the entry just declared. Entry, prompt, look-up button and display
    // then form one row, which a rule or a hide() on the entry's name takes as a whole.
    d.entry("?OCP:IDTERCERO", "Proveedor :", column(&OCPTable::IDTERCERO), "@s20")
        .withHint("Código del Proveedor")
        .withLookup("?CallLookup:12", supplier())
        .withDisplay("?PRO:RAZONSOCIAL", column(&PROTable::RAZONSOCIAL), "@s60");
    d.entry("?OCP:COMPRADOR", "Comprador :", column(&OCPTable::COMPRADOR), "@s20")
        .withHint("Comprador Autorizado")
        .withLookup("?CallLookup:10", {column(&FUNTable::CODIGO),
                                       FUNTable::FUNLLAVE,
                                       {},
                                       norva::lookup(2, "JOLDA1:SLCFUNCATG", &JOLDA1_SLCFUNCATG)})
        .withDisplay("?FUN:NOMBRE", column(&FUNTable::NOMBRE), "@s30");
    d.entry("?OCP:F_EMISION", "Fecha de Emision :", column(&OCPTable::F_EMISION), "@d6.")
        .withHint("Fecha de la Orden de Compra")
        .withCalendar("?Button16", "C");
    // No display here: the code stands alone. The argument P given to the look-up is also the TIPO
    // of the fixture's payment row, the one the button test picks.
    d.entry("?OCP:FORMAPAGO", "Forma de Pago :", column(&OCPTable::FORMAPAGO), "@s16")
        .withHint("Forma de Pago")
        .withLookup("?CallLookup", {column(&FPFTable::CODIGO),
                                    FPFTable::FPFLLAVE,
                                    {},
                                    norva::lookup(3, "JOLDAC:SLCFPF", &JOLDAC_SLCFPF, "P")});
    // The carrier reads its own row of the suppliers' buffer.
    d.entry("?OCP:TRANSPORTA", "Transportador :", column(&OCPTable::TRANSPORTA), "@s20")
        .withHint("Código del Transportador")
        .withLookup("?CallLookup:3", supplier())
        .withDisplay("?TRANSPORTADOR", column(&PROTable::RAZONSOCIAL), "@s60");
    // Captions and stored values pair up by position: Activo stores A, Stock stores S. Both lists
    // have to keep the same length and order.
    d.dropList("?OCP:TIPO_REQ", "Tipo :", column(&OCPTable::TIPO_REQ), {"Activo", "Stock"},
               {"A", "S"})
        .withHint("Tipo de Re");
    // The last two arguments are the values stored when ticked and when not. The fixture's order
    // begins with 0, so one click leaves 1.
    d.check("?OCP:IND_IMP", "Autoriza Impresion", column(&OCPTable::IND_IMP), "1", "0")
        .withHint("Indicador de Impresión");
    d.label("?String11", "Observaciones :");
    // The text box has no prompt of its own, so a message about it names it by its hint, while an
    // entry is named by its prompt without the colon.
    d.textBox("?OCP:OBSERVACIONES", "", column(&OCPTable::OBSERVACIONES))
        .withHint("NOTAS ACLARATORIAS");
    d.endSheet();
    d.button("?OK", "&Aceptar").withIcon("Aceptar.ICO").withRole(norva::ButtonRole::Ok);
    d.button("?Cancel", "&Cancelar").withIcon("cancelar.ico").withRole(norva::ButtonRole::Cancel);
    d.button("?Help", "A&yuda").withIcon("Ayuda.ico");
    return d;
}

/// The form: its description plus what its rules add, as hooks.
class HeaderShapeForm : public norva::Form {
public:
    // build() runs in the constructor, so names, prompts and title can be asked for before the
    // window is run, as the family test does. The default argument gives the plain header; other
    // descriptions can be passed in.
    explicit HeaderShapeForm(const norva::WindowDescription& d = headerShape())
        : norva::Form(OCP, kProcess) {
        build(d);
    }
    // The base goes first, and its refusal is passed on before anything else is touched. The
    // status text is set afterwards, so that it is this form's wording that shows.
    bool Init() override {
        if (!norva::Form::Init()) return false;
        setStatusText(request() == norva::ViewRecord ? "View Record"
                                                     : "Complementando Orden de Compra");
        return true;
    }
    // The three hooks write to one list, so the tests can check the order between them as well as
    // the calls. Look-up responses are recorded as numbers: 1 after a row was chosen, 2 after a
    // cancel.
    void BeforeLookup(const QString& entry) override { events << "before " + entry; }
    void AfterLookup(const QString& entry, norva::Long response) override {
        events << QStringLiteral("after %1 %2").arg(entry).arg(response);
    }
    void AfterCheck(const QString& entry, bool found) override {
        events << QStringLiteral("checked %1 %2").arg(entry, found ? "found" : "missing");
    }
    QStringList events;
};

class DescribedFormTest : public testsupport::DbTest {
protected:
    // The application is created before the database part starts. A skip or fatal failure in the
    // base SetUp() does not stop this one, so it is tested for here; otherwise the inserts would
    // run without a usable database.
    void SetUp() override {
        testsupport::ensureApplication();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        norva::GlobalRequest = 0;
        // Assigning a new value also clears the user and the other session fields, so it has to
        // come before the lines that set the application and before user().
        PELMO = PelmoGlobals{};
        PELMO.APLICACION = kApp;
        GLO.CIAUSR = "01";
        GLO.BODEGA = "01";
        user("ANA", {1, 1, 1, 0});
        // P1 is the order's supplier and P2 its carrier, both in one table. No row has the bare
        // code P, so typing it fails the check and still has something to start a search with.
        exec("INSERT INTO PRO (IDTERCERO, RAZONSOCIAL) VALUES ('P1', 'Proveedor Uno')");
        exec("INSERT INTO PRO (IDTERCERO, RAZONSOCIAL) VALUES ('P2', 'Transportes Dos')");
        exec("INSERT INTO FUN (CODIGO, NOMBRE) VALUES ('F1', 'Ana Compradora')");
        exec("INSERT INTO FPF (CODIGO, DESCRIPCION, TIPO) VALUES ('CO', 'Contado', 'P')");
        // TIPO_REQ starts as S and IND_IMP as 0, the opposite of what the calendar and drop list
        // test stores, and FORMAPAGO is left out so that a chosen code is visible as a change.
        exec(
            "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, TRANSPORTA, "
            "COMPRADOR, TIPO_REQ, IND_IMP) VALUES ('C1', '01', '01', '0001', 'P1', 'P2', 'F1', "
            "'S', '0')");
    }
    // The request is global, so it is set back to 0 here and a later test does not open its window
    // with this one's.
    void TearDown() override {
        norva::GlobalRequest = 0;
        DbTest::TearDown();
    }
    // Writes the user with its rights row and makes it the current one. Tests call it again with a
    // new name to work under other rights, before the form is opened.
    void user(const char* name, std::array<norva::Byte, 4> rights) {
        testsupport::addUserRow(name, "ADM");
        testsupport::addRightsRow(name, kApp, kProcess, rights);
        PELMO.USUARIO = name;
        PELMO.GRUPO = "ADM";
    }
    /// Loads the order into the buffer and sets the request the form opens with.
    void openOrder(norva::Long request) {
        OCP.clear();
        OCP.CNSOCP = "C1";
        ASSERT_EQ(OCP.fetch(OCPTable::OCPLLAVE0), norva::errc::NoError);
        norva::GlobalRequest = request;
    }
    // Answers message boxes in a user's place and keeps their texts. An answer has to be queued
    // with answerNext() before the click that raises the question.
    testsupport::ScriptedMessages messages_;
};

QString text(norva::WindowManager& w, const QString& name) { return w.text(name).trimmed(); }

// Three codes are typed. P2 is found, so its name shows at once. P is not, so the look-up opens
// and its first row puts P1 back. ZZ is not found either, its look-up is cancelled, and the typed
// code stays in both the field and the buffer.
TEST_P(DescribedFormTest, EntryCheckFillsTheDisplayOrOpensTheLookUpPrimedWithTheTypedCode) {
    openOrder(norva::ChangeRecord);
    HeaderShapeForm form;
    QStringList shown;
    QString primedLocator, lookupProcess;
    norva::Long lookupRequest = 0;
    bool focusBack = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // Supplier and carrier share the suppliers' buffer; each display reads its own row.
            shown << text(w, "?PRO:RAZONSOCIAL") << text(w, "?TRANSPORTADOR");
            testsupport::typeText(w, "?OCP:IDTERCERO", "P2");  // found: no look-up
            shown << text(w, "?PRO:RAZONSOCIAL");
            testsupport::typeText(w, "?OCP:IDTERCERO", "P");  // not found: the look-up opens
        })
        .then([&](norva::WindowManager& lookup) {
            lookupProcess = lookup.procedureName();
            lookupRequest = lookup.request();
            primedLocator = text(lookup, "?Locator");
            testsupport::chooseRow(lookup, "?Browse:1", 0);
        })
        .then([&](norva::WindowManager& w) {
            shown << text(w, "?OCP:IDTERCERO") << text(w, "?PRO:RAZONSOCIAL");
            testsupport::typeText(w, "?OCP:IDTERCERO", "ZZ");
        })
        .close()  // the look-up, cancelled
        .then([&](norva::WindowManager& w) {
            shown << text(w, "?OCP:IDTERCERO") << OCP.IDTERCERO.str();
            focusBack = w.dialog()->focusWidget() == w.control("?OCP:IDTERCERO");
        })
        .close()
        .run(form);
    EXPECT_EQ(lookupProcess, "Jolda1:SlcProCatg");
    EXPECT_EQ(lookupRequest, norva::SelectRecord);
    EXPECT_EQ(primedLocator, "P") << "the look-up starts on the typed code";
    EXPECT_EQ(shown, (QStringList{"Proveedor Uno", "Transportes Dos", "Transportes Dos", "P1",
                                  "Proveedor Uno", "ZZ", "ZZ"}));
    EXPECT_TRUE(focusBack) << "a cancelled look-up puts the cursor back in the entry";
    // A found code reports its check directly. After a miss, the look-up's before and after come
    // first, and the check is reported only once a row was chosen: the cancelled look-up for ZZ
    // ends with response 2 and no check.
    EXPECT_EQ(form.events, (QStringList{"checked ?OCP:IDTERCERO found", "before ?OCP:IDTERCERO",
                                        "after ?OCP:IDTERCERO 1", "checked ?OCP:IDTERCERO found",
                                        "before ?OCP:IDTERCERO", "after ?OCP:IDTERCERO 2"}));
}

// One button under three conditions. With rights it opens to select, and the chosen row brings CO
// into the order; with a rights sum of zero it opens to view, and in view mode it stays shut, so
// in both the payment code stays blank.
TEST_P(DescribedFormTest, LookUpButtonSelectsViewsWithoutRightsAndOpensNothingInViewMode) {
    struct Case {
        const char* name;
        std::array<norva::Byte, 4> rights;
        norva::Long request;      // the form's
        norva::Long lookupOpens;  // 0: no look-up opens
        QString payment;          // OCP:FORMAPAGO afterwards
    };
    const Case cases[] = {
        {"select", {1, 1, 1, 0}, norva::ChangeRecord, norva::SelectRecord, "CO"},
        {"rights sum zero", {0, 0, 0, 0}, norva::ChangeRecord, norva::ViewRecord, ""},
        {"view mode", {1, 1, 1, 0}, norva::ViewRecord, 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary QByteArray lives until the whole call has ended, so the pointer from
        // constData() is valid inside user().
        user(QByteArray("U").append(QByteArray::number(++n)).constData(), c.rights);
        openOrder(c.request);
        HeaderShapeForm form;
        norva::Long opened = 0;
        // Starts as a text the buffer does not hold, which tells a last step that was not reached
        // from a payment code that is really blank.
        QString payment = "unread";
        WindowDriver()
            .then([](norva::WindowManager& w) { testsupport::click(w, "?CallLookup"); })
            .then([&](norva::WindowManager& w) {
                // Without a look-up this step gets the form itself. Testing the procedure name
                // leaves the form open for the next step, which reads the payment code and closes
                // it.
                if (w.procedureName() == "Joldac:SlcFPF") {
                    opened = w.request();
                    if (opened == norva::SelectRecord)
                        testsupport::chooseRow(w, "?Browse:1", 0);
                    else
                        w.post(norva::EventKind::CloseWindow);
                }
            })
            .then([&](norva::WindowManager& w) {
                payment = OCP.FORMAPAGO.str();
                w.post(norva::EventKind::CloseWindow);
            })
            .run(form);
        EXPECT_EQ(opened, c.lookupOpens);
        EXPECT_EQ(payment, c.payment);
    }
}

// Two kinds of rule are set up. The field rule names the supplier entry and hides its whole row;
// the control rule names the buyer's look-up button and disables that alone, so the buyer entry
// itself stays usable.
TEST_P(DescribedFormTest, RulesActOnWholeRowsOrOneControlAndWhatTheyHidStaysHidden) {
    pelmo::FieldRule hide;
    hide.hide = true;
    ASSERT_TRUE(pelmo::setFieldRule("", "?OCP:IDTERCERO", "OCP", hide));
    ASSERT_TRUE(pelmo::setControlRule("ADM", "?CallLookup:10", kProcess, kApp, "1", "D"));
    openOrder(norva::ChangeRecord);
    HeaderShapeForm form;
    std::map<QString, bool> visible, enabled;
    QStringList controlQueue;
    std::vector<std::pair<QString, QString>> fieldQueue;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // The window shows and enables what the rules took away: they stay so.
            w.show("?OCP:IDTERCERO");
            w.enable("?OCP:COMPRADOR");
            for (const char* name :
                 {"?OCP:IDTERCERO:PROMPT", "?OCP:IDTERCERO", "?CallLookup:12", "?PRO:RAZONSOCIAL"})
                visible[name] = w.isVisible(name);
            enabled["?OCP:COMPRADOR"] = w.isEnabled("?OCP:COMPRADOR");
            enabled["?CallLookup:10"] = w.isEnabled("?CallLookup:10");
            // The window's own group calls act on the row, and undo what they did.
            w.disable("?OCP:F_EMISION");
            // The suffixes keep the states of one control apart in the map: the calendar button is
            // recorded once while its row is off and once after it is on again.
            for (const char* name : {"?OCP:F_EMISION:PROMPT", "?OCP:F_EMISION", "?Button16"})
                enabled[QString(name) + " off"] = w.isEnabled(name);
            w.enable("?OCP:F_EMISION");
            enabled["?Button16 on"] = w.isEnabled("?Button16");
            w.hide("?OCP:TIPO_REQ");
            visible["?OCP:TIPO_REQ:PROMPT hidden"] = w.isVisible("?OCP:TIPO_REQ:PROMPT");
            const norva::shell::AccessGate* gate = norva::shell::gateOf(w);
            ASSERT_NE(gate, nullptr);
            controlQueue = QStringList(gate->controlQueue().begin(), gate->controlQueue().end());
            fieldQueue = gate->fieldQueue();
        })
        .close()
        .run(form);
    for (const auto& [name, shown] : visible) EXPECT_FALSE(shown) << name.toStdString();
    EXPECT_TRUE(enabled["?OCP:COMPRADOR"]);
    EXPECT_FALSE(enabled["?CallLookup:10"]) << "a control rule acts on the control it names";
    EXPECT_FALSE(enabled["?OCP:F_EMISION:PROMPT off"]);
    EXPECT_FALSE(enabled["?OCP:F_EMISION off"]);
    EXPECT_FALSE(enabled["?Button16 off"]);
    EXPECT_TRUE(enabled["?Button16 on"]);
    // Entries, drop lists, check boxes, text boxes and buttons are queued; prompts, displays,
    // labels, the sheet and its tabs are not. The hidden supplier row keeps its place in the
    // queue.
    EXPECT_EQ(controlQueue,
              (QStringList{"?OCP:BODEGA", "?OCP:IDTERCERO", "?CallLookup:12", "?OCP:COMPRADOR",
                           "?CallLookup:10", "?OCP:F_EMISION", "?Button16", "?OCP:FORMAPAGO",
                           "?CallLookup", "?OCP:TRANSPORTA", "?CallLookup:3", "?OCP:TIPO_REQ",
                           "?OCP:IND_IMP", "?OCP:OBSERVACIONES", "?OK", "?Cancel", "?Help"}));
    const std::vector<std::pair<QString, QString>> fields = {
        {"?OCP:BODEGA", "OCP"},    {"?OCP:IDTERCERO", "OCP"}, {"?OCP:COMPRADOR", "OCP"},
        {"?OCP:F_EMISION", "OCP"}, {"?OCP:FORMAPAGO", "OCP"}, {"?OCP:TRANSPORTA", "OCP"}};
    EXPECT_EQ(fieldQueue, fields) << "only entries take field rules";
}

TEST_P(DescribedFormTest, CalendarCheckBoxAndDropListStoreTheirValuesAndTheScreenshotShowsIt) {
    // The shell gives the calendar buttons the services' calendar; a test answers in its place.
    auto* installed = norva::WindowManager::calendar().target<norva::Date (*)(norva::Date)>();
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(*installed, &pelmo::O_CALENDAR);
    // The calendar is shared by the windows of the process, so the installed one is kept here and
    // put back once the form has run. The substitute answers a fixed date, 80000, which is looked
    // for in the stored row at the end.
    const auto calendar = norva::WindowManager::calendar();
    norva::WindowManager::setCalendar([](norva::Date) { return norva::Date(80000); });
    openOrder(norva::ChangeRecord);
    HeaderShapeForm form;
    QString status, hint, accessibleName, accessibleHint;
    bool icons = true;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            testsupport::click(w, "?Button16");
            testsupport::click(w, "?OCP:IND_IMP");
            auto* type = qobject_cast<QComboBox*>(w.control("?OCP:TIPO_REQ"));
            // Index 0 is Activo, so the order goes from S to A, and the check box click above
            // takes it from 0 to 1.
            type->setCurrentIndex(0);
            status = w.statusText();
            w.control("?OCP:COMPRADOR")->setFocus();
            // The hint reaches the status bar when the entry receives focus, so the pending events
            // are run before the message is read.
            QApplication::processEvents();
            hint = w.statusBar()->currentMessage();
            accessibleName = w.control("?OCP:COMPRADOR")->accessibleName();
            accessibleHint = w.control("?OCP:COMPRADOR")->accessibleDescription();
            // `icons` begins as true and is combined with each button in turn, so a single missing
            // icon leaves it false.
            for (const char* name : {"?OK", "?Cancel", "?Help"})
                icons = icons && !qobject_cast<QPushButton*>(w.control(name))->icon().isNull();
            testsupport::saveScreenshot(w, QDir::temp().filePath("norva_described_form.png"));
            testsupport::click(w, "?OK");
        })
        .run(form);
    norva::WindowManager::setCalendar(calendar);
    EXPECT_EQ(form.response(), norva::RequestCompleted);
    EXPECT_EQ(status, "Complementando Orden de Compra");
    EXPECT_EQ(hint, "Comprador Autorizado");
    EXPECT_EQ(accessibleName, "Comprador :");
    EXPECT_EQ(accessibleHint, "Comprador Autorizado");
    EXPECT_TRUE(icons);
    EXPECT_EQ(scalar("SELECT IND_IMP FROM OCP WHERE CNSOCP = 'C1'").toString(), "1");
    EXPECT_EQ(scalar("SELECT TIPO_REQ FROM OCP WHERE CNSOCP = 'C1'").toString(), "A");
    // The order is fetched again so that the date is compared with what the table holds and not
    // with what the form left in the buffer.
    OCP.CNSOCP = "C1";
    ASSERT_EQ(OCP.fetch(OCPTable::OCPLLAVE0), norva::errc::NoError);
    EXPECT_EQ(OCP.F_EMISION, 80000);
}

/// A browse with the consultation windows' shape: a sheet whose tabs choose the list's order and
/// its locator, and a sort header whose ties break on a key of its own.
const QString kBrowseProcess = QStringLiteral("Norva:TestBrwOCP");

// The list is described before the sheet that steers it, so the two are tied by name: `tabs` names
// the sheet, and the locators name entries that are declared further down inside the tabs.
norva::WindowDescription browseShape() {
    using norva::ListColumn;
    using norva::ListOrder;
    norva::WindowDescription d;
    d.process = kBrowseProcess;
    d.title = "Ordenes de Compra";
    // The range limits are functions, so company and warehouse are read from the globals when the
    // functions are called, not when the description is made.
    auto company = [] { return norva::clip(GLO.CIAUSR); };
    auto warehouse = [] { return norva::clip(GLO.BODEGA); };
    norva::ControlDesc& list = d.list("?Browse:1", column(&OCPTable::CNSOCP));
    list.columns = {ListColumn::of("Orden", "@s16", 60, column(&OCPTable::NRO_OC)),
                    ListColumn::of("Proveedor", "@s20", 60, column(&OCPTable::IDTERCERO))};
    // Both orders keep to one company and warehouse and differ in key and locator. The first goes
    // by order number, the second by supplier.
    list.orders = {ListOrder::by(OCPTable::OCPLLAVE)
                       .withRange(column(&OCPTable::COMPANIA), company)
                       .withRange(column(&OCPTable::BODEGA), warehouse)
                       .withEntryLocator("?OCP:NRO_OC"),
                   ListOrder::by(OCPTable::OCPLLAVE4)
                       .withRange(column(&OCPTable::COMPANIA), company)
                       .withRange(column(&OCPTable::BODEGA), warehouse)
                       .withEntryLocator("?OCP:IDTERCERO")};
    list.tabs = "?CurrentTab";
    // Entries follow the tabs, and the values number the orders from 1: the second tab leads to
    // order 2, the supplier one. Changing the order of list.orders means changing this too.
    list.orderOfTab = {1, 2};
    list.withSortKey(OCPTable::OCPLLAVE0);
    d.sheet("?CurrentTab");
    d.tab("?Tab:1", "Por Orden");
    d.entry("?OCP:NRO_OC", "Orden :", column(&OCPTable::NRO_OC), "@s16");
    d.tab("?Tab:2", "Por Proveedor");
    d.entry("?OCP:IDTERCERO", "Proveedor :", column(&OCPTable::IDTERCERO), "@s20");
    d.endSheet();
    d.button("?Close", "&Cerrar").withRole(norva::ButtonRole::Cancel);
    return d;
}

class BrowseShapeWindow : public norva::WindowManager {
public:
    // The browse is constructed with the list's name before build() has made that control, so the
    // name here and the one in browseShape() must agree.
    BrowseShapeWindow() : WindowManager(kBrowseProcess), orders(*this, "?Browse:1", OCP) {
        build(browseShape());
    }
    norva::Browse orders;
};

// With the fixture's C1 there are three orders. By number they run C1, C2, C3 and by supplier C1,
// C3, C2, so each locator has a row of its own to land on: 0002 is C2 and supplier P2 is C3.
TEST_P(DescribedFormTest, TabsChooseTheListsOrderAndLocatorAndTheSortHeaderBreaksTiesOnItsKey) {
    testsupport::addRightsRow("ANA", kApp, kBrowseProcess, {1, 1, 1, 0});
    exec(
        "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO) VALUES "
        "('C2', '01', '01', '0002', 'P3'), ('C3', '01', '01', '0003', 'P2')");
    BrowseShapeWindow window;
    int firstOrder = 0, secondOrder = 0;
    QString byNumber, bySupplier, sorted, afterTab;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            firstOrder = window.orders.order();
            testsupport::typeText(w, "?OCP:NRO_OC", "0002");
            byNumber = OCP.CNSOCP.str();
            auto* sheet = qobject_cast<QTabWidget*>(w.control("?CurrentTab"));
            sheet->setCurrentIndex(1);
            secondOrder = window.orders.order();
            testsupport::typeText(w, "?OCP:IDTERCERO", "P2");
            bySupplier = OCP.CNSOCP.str();
            QHeaderView* h = window.orders.header();
            // The middle of the first column's header is well away from the edges, where a press
            // would resize the column instead of sorting by it.
            const QPoint at(h->sectionViewportPosition(0) + h->sectionSize(0) / 2, h->height() / 2);
            QTest::mousePress(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseRelease(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            // The clicked column leads the order text and the list's sort key follows it, so
            // orders with equal numbers still come in a fixed sequence.
            sorted = window.orders.orderText();
            sheet->setCurrentIndex(0);
            afterTab = window.orders.orderText();
        })
        .close()
        .run(window);
    EXPECT_EQ(firstOrder, 1);
    EXPECT_EQ(secondOrder, 2) << "the second tab chooses the second order";
    EXPECT_EQ(byNumber, "C2");
    EXPECT_EQ(bySupplier, "C3") << "the second tab's locator searches by supplier";
    EXPECT_EQ(sorted, "+UPPER(NRO_OC),+CNSOCP") << "ties break on the list's own sort key";
    EXPECT_EQ(afterTab, "") << "a tab change resets the sort header";
}

/// Display fields of their own, an entry with a further check, a drop list with a default entry
/// and a tip apart from the hint.
norva::WindowDescription checkShape() {
    norva::WindowDescription d;
    d.process = kProcess;
    d.title = "Formas";
    d.table = column(&OCPTable::CNSOCP);
    d.display("?OCP:NRO_OC", column(&OCPTable::NRO_OC), "@s16");
    d.display("?LOC:NOTA", norva::local("LOC:NOTA"), "@s20");
    // Two checks hang on one entry, suppliers at index 0 and buyers at index 1, and CheckOf()
    // picks between them. The display shows a value of the window instead of a column, since the
    // name could come from either table.
    d.entry("?OCP:IDTERCERO", "Tercero :", column(&OCPTable::IDTERCERO), "@s20")
        .withHint("Código del Tercero")
        .withTip("Proveedor o comprador")
        .withLookup("?CallLookup:12", supplier())
        .orCheck({column(&FUNTable::CODIGO),
                  FUNTable::FUNLLAVE,
                  {},
                  norva::lookup(2, "JOLDA1:SLCFUNCATG", &JOLDA1_SLCFUNCATG)})
        .withDisplay("?LOC:ELEGIDO", norva::local("LOC:ELEGIDO"), "@s20");
    // The default item is counted from 0, so 1 is Stock. It is shown when the column holds a value
    // that matches neither A nor S.
    d.dropList("?OCP:TIPO_REQ", "Tipo :", column(&OCPTable::TIPO_REQ), {"Activo", "Stock"},
               {"A", "S"})
        .withDefaultItem(1);
    d.button("?OK", "&Aceptar").withRole(norva::ButtonRole::Ok);
    d.button("?Cancel", "&Cancelar").withRole(norva::ButtonRole::Cancel);
    return d;
}

class CheckShapeForm : public norva::Form {
public:
    CheckShapeForm() : norva::Form(OCP, kProcess) { build(checkShape()); }
    // Returns the index of the check to use: 0 for the suppliers, 1 for the buyers, -1 for none.
    // With -1 the code is taken as typed and the button opens nothing. The test changes `choice`
    // while the window is open.
    int CheckOf(const QString& entry) override {
        events << "which " + entry;
        return choice;
    }
    // Adds the code held in the buffer, which shows that the chosen row's code is already there
    // when this hook is called.
    void AfterLookup(const QString& entry, norva::Long response) override {
        events << QStringLiteral("after %1 %2 holding %3")
                      .arg(entry)
                      .arg(response)
                      .arg(OCP.IDTERCERO.str());
    }
    // Called for a look-up opened by its button, after AfterLookup(). It fills the window value
    // behind ?LOC:ELEGIDO, which would otherwise stay blank.
    void AfterLookupButton(const QString& entry, norva::Long response) override {
        events << QStringLiteral("button %1 %2").arg(entry).arg(response);
        setLocal("LOC:ELEGIDO", OCP.IDTERCERO.str());
    }
    void AfterCheck(const QString& entry, bool found) override {
        events << QStringLiteral("checked %1 %2").arg(entry, found ? "found" : "missing");
    }
    // The deletion of the buyer is carried out before the result is returned, so on failure there
    // is something to undo. The text in `error` is shown when the result is false; on success it
    // is set too, but no message appears.
    bool DeleteRelated(QString* error) override {
        // A related write, undone with the row when the step fails.
        exec("DELETE FROM FUN WHERE CODIGO = 'F1'");
        *error = "No se pudo";
        return !failRelated;
    }
    static void exec(const char* sql) { norva::runBoundStatement(QString::fromUtf8(sql), {}); }
    int choice = 0;
    bool failRelated = false;
    QStringList events;
};

// The column is first set to a lower-case a, which still shows as Activo: the match with the
// stored values ignores case. The steps then go through the three results of CheckOf() in one
// window, so a choice has to take effect at once and cannot be fixed when the window opens.
TEST_P(DescribedFormTest, TheWindowChoosesAnEntrysCheckAndDisplaysShowColumnsAndWindowValues) {
    exec("UPDATE OCP SET TIPO_REQ = 'a' WHERE CNSOCP = 'C1'");
    openOrder(norva::ChangeRecord);
    CheckShapeForm form;
    form.setLocal("LOC:NOTA", "primera");
    QStringList shown;
    QString tip, hint;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            shown << text(w, "?OCP:NRO_OC") << text(w, "?LOC:NOTA") << text(w, "?OCP:TIPO_REQ");
            tip = w.control("?OCP:IDTERCERO")->toolTip();
            // With a tip of its own the entry's tooltip no longer carries the hint, so the hint is
            // read from the property that keeps it.
            hint = w.control("?OCP:IDTERCERO")->property("norvaHint").toString();
            form.choice = 1;  // the buyers: found there, no look-up
            testsupport::typeText(w, "?OCP:IDTERCERO", "F1");
            form.choice = -1;  // none: taken as typed, and the button opens nothing
            testsupport::typeText(w, "?OCP:IDTERCERO", "LIBRE");
            testsupport::click(w, "?CallLookup:12");
            form.choice = 0;
            testsupport::click(w, "?CallLookup:12");
        })
        .then([](norva::WindowManager& lookup) { testsupport::chooseRow(lookup, "?Browse:1", 1); })
        .then([&](norva::WindowManager& w) {
            shown << text(w, "?LOC:ELEGIDO");
            w.setLocal("LOC:NOTA", "segunda");
            // Setting the window value is followed by a reset before the display is read; the new
            // text is expected on screen after that.
            w.Reset();
            shown << text(w, "?LOC:NOTA");
            exec("UPDATE OCP SET TIPO_REQ = 'Q' WHERE CNSOCP = 'C1'");
            // Q belongs to neither item, so after the redisplay the list falls back on its
            // default, Stock.
            OCP.TIPO_REQ = "Q";
            w.redisplay();
            shown << text(w, "?OCP:TIPO_REQ");
        })
        .close()
        .run(form);
    EXPECT_EQ(shown, (QStringList{"0001", "primera", "Activo", "P2", "segunda", "Stock"}));
    EXPECT_EQ(tip, "Proveedor o comprador");
    EXPECT_EQ(hint, "Código del Tercero");
    // CheckOf() is asked four times: for F1, for LIBRE and for the two button clicks. LIBRE is
    // reported as missing although no table was searched, and the first click leaves nothing but
    // its question, because -1 opens no look-up.
    EXPECT_EQ(form.events,
              (QStringList{"which ?OCP:IDTERCERO", "checked ?OCP:IDTERCERO found",
                           "which ?OCP:IDTERCERO", "checked ?OCP:IDTERCERO missing",
                           "which ?OCP:IDTERCERO", "which ?OCP:IDTERCERO",
                           "after ?OCP:IDTERCERO 1 holding P2", "button ?OCP:IDTERCERO 1"}));
}

TEST_P(DescribedFormTest,
       OkRefusesACodeNoRowHoldsAndATextLongerThanItsColumnButKeepsWhatTheRowHad) {
    // The limit is tried from both sides: 255 characters are saved, 256 are refused with a
    // message. The code P9 meets two obstacles, first its look-up on leaving the field and, once
    // that is cancelled, the refusal on OK.
    const struct {
        const char* name;
        const char* field;
        QString typed;
        bool lookup;  // the code's look-up opens and is cancelled
        QStringList messages;
    } cases[] = {
        {"a code the row had stays", "?OCP:FORMAPAGO", "CO", false, {}},
        {"a code typed that no row holds",
         "?OCP:IDTERCERO",
         "P9",
         true,
         {"El código P9 del campo Proveedor no existe"}},
        {"a text that fits its column", "?OCP:OBSERVACIONES", QString(255, 'x'), false, {}},
        {"a text longer than its column",
         "?OCP:OBSERVACIONES",
         QString(256, 'x'),
         false,
         {"El texto del campo NOTAS ACLARATORIAS tiene más de 255 caracteres"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A carrier that is no longer a third party: the row keeps it.
        exec(
            "UPDATE OCP SET TRANSPORTA = 'GONE', FORMAPAGO = '', OBSERVACIONES = '', "
            "IDTERCERO = 'P1' WHERE CNSOCP = 'C1'");
        // The row is loaded after the update, so the form takes the carrier GONE as the value the
        // row already had. OK must not refuse it, although no supplier has that code.
        openOrder(norva::ChangeRecord);
        messages_.service().clear();
        HeaderShapeForm form;
        QString supplierName;
        WindowDriver driver;
        driver.then([&](norva::WindowManager& w) {
            w.control(c.field)->setFocus();
            testsupport::typeText(w, c.field, c.typed);
        });
        // The extra step is added only where a look-up opens; otherwise it would be handed the
        // form and close it.
        if (c.lookup)
            driver.then(
                [](norva::WindowManager& lookup) { lookup.post(norva::EventKind::CloseWindow); });
        driver
            .then([&](norva::WindowManager& w) {
                // Puts a marker in the suppliers' buffer just before OK. The check on OK searches
                // the same table, so the marker would be lost if it read through this buffer
                // without restoring it.
                PRO.clear();
                PRO.RAZONSOCIAL = "kept";
                testsupport::click(w, "?OK");
                supplierName = PRO.RAZONSOCIAL.str();
                // An expected message means OK left the window open, so the test has to leave it
                // through Cancel and agree to drop the changes.
                if (!c.messages.isEmpty()) {
                    messages_.service().answerNext(norva::button::Yes);
                    testsupport::click(w, "?Cancel");
                }
            })
            .run(form);
        EXPECT_EQ(messages_.texts(),
                  c.messages + (c.messages.isEmpty() ? QStringList()
                                                     : QStringList{"¿Descarta los cambios?"}));
        EXPECT_EQ(supplierName, "kept") << "the check leaves the look-up's buffer as it was";
        const bool saved = c.messages.isEmpty();
        EXPECT_EQ(form.response(), saved ? norva::RequestCompleted : norva::RequestCancelled);
        EXPECT_EQ(scalar("SELECT TRANSPORTA FROM OCP WHERE CNSOCP = 'C1'").toString(), "GONE");
        // Cuts the five characters of the ?OCP: prefix to get the column name, so FORMAPAGO comes
        // from ?OCP:FORMAPAGO. Inside this loop the local name hides norva::column.
        const QString column = QString(c.field).mid(5);
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT %1 FROM OCP WHERE CNSOCP = 'C1'").arg(column)).toString(),
            saved ? c.typed : (column == "IDTERCERO" ? QString("P1") : QString()));
    }
}

// Nothing is deleted until the question is answered with Yes, and the order and the related buyer
// then go together or not at all. The four cases are a refusal, a related step that fails, a full
// deletion, and an order already gone when OK is clicked.
TEST_P(DescribedFormTest, ADeletionAsksFirstThenRemovesTheRowAndWhatItEntailsInOneTransaction) {
    struct Case {
        const char* name;
        int answer;
        bool failRelated;
        norva::Long response;
        int rowsLeft;  // the order and the buyer the related step deletes
        QStringList messages;
    };
    // The rows left add up the order and the buyer. A refusal or a failed step leaves 2, as the
    // buyer's deletion is undone; a full deletion leaves 0; with the order already gone the buyer
    // must survive, which leaves 1.
    const Case cases[] = {
        {"no", norva::button::No, false, norva::RequestCancelled, 2, {"¿Borra?"}},
        {"failed step",
         norva::button::Yes,
         true,
         norva::RequestCancelled,
         2,
         {"¿Borra?", "No se pudo"}},
        {"yes", norva::button::Yes, false, norva::RequestCompleted, 0, {"¿Borra?"}},
        // Deleted by someone else after it was shown: nothing more is done, and it is told.
        {"row gone",
         norva::button::Yes,
         false,
         norva::RequestCancelled,
         1,
         {"¿Borra?",
          "El registro ya no existe: otro usuario pudo haberlo borrado.|Refresque la lista y "
          "vuelva a intentarlo."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.service().clear();
        messages_.service().answerNext(c.answer);
        // The order and the buyer as the fixture made them.
        exec("DELETE FROM OCP WHERE CNSOCP = 'C1'");
        // Both rows are made anew for each case, because earlier cases may have removed them and
        // the inserts would clash with those that remain.
        exec("DELETE FROM FUN WHERE CODIGO = 'F1'");
        exec("INSERT INTO FUN (CODIGO, NOMBRE) VALUES ('F1', 'Ana Compradora')");
        exec(
            "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC) VALUES ('C1', '01', '01', '0001')");
        openOrder(norva::DeleteRecord);
        CheckShapeForm form;
        form.setDeleteQuestion("¿Borra?");
        form.failRelated = c.failRelated;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                // The order is removed while the window is already open, so the form has it loaded
                // and learns of the loss only when it deletes.
                if (QString(c.name) == "row gone") exec("DELETE FROM OCP WHERE CNSOCP = 'C1'");
                testsupport::click(w, "?OK");
            })
            .run(form);
        EXPECT_EQ(form.response(), c.response);
        EXPECT_EQ(messages_.texts(), c.messages);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP WHERE CNSOCP = 'C1'").toInt() +
                      scalar("SELECT COUNT(*) FROM FUN WHERE CODIGO = 'F1'").toInt(),
                  c.rowsLeft);
        const auto records = messages_.service().records();
        // Stops the test before the first record is read if no message was raised. That record is
        // the question, which must offer both Yes and No.
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].buttons, norva::button::Yes | norva::button::No);
    }
}

NORVA_ON_ENGINES(DescribedFormTest);

// ---- Family members

/// The shared description of a family, and two members that add, drop and reorder controls.
TEST(DescribedWindowFamily, MembersAreTheSharedDescriptionPlusTheirOwnChanges) {
    // The windows are built but not run, so an application is enough and no database is needed.
    testsupport::ensureApplication();
    norva::WindowDescription first = headerShape();
    first.title = "Primer Miembro";
    // Removing the entry takes its row along: the look-up button is expected to be gone too, as
    // checked on the built form.
    ASSERT_TRUE(first.remove("?OCP:COMPRADOR"));
    norva::WindowDescription second = headerShape();
    // A control can also be made by filling in the description's fields, which is the form
    // insertAfter() takes. Its prompt text is enough for build() to give it a prompt.
    norva::ControlDesc annex;
    annex.kind = norva::ControlKind::Entry;
    annex.name = "?OCP:ANX1";
    annex.text = "Shiping Mark :";
    annex.binding = column(&OCPTable::ANX1);
    annex.picture = "@s2";
    ASSERT_TRUE(second.insertAfter("?OCP:BODEGA", annex));
    // Placed right after the tab, the date row becomes the first one on the sheet and so comes
    // before the warehouse.
    ASSERT_TRUE(second.moveAfter("?OCP:F_EMISION", "?Tab:1"));
    // An unknown name is answered with false, so a member that drops a control the family no
    // longer has can notice it.
    EXPECT_FALSE(second.remove("?NoSuchControl"));

    HeaderShapeForm a(first), b(second);
    // Taken from a new description, since the two members were changed in their own copies.
    const QStringList base = headerShape().names();
    EXPECT_EQ(a.controlNames(), first.names());
    EXPECT_EQ(b.controlNames(), second.names());
    EXPECT_FALSE(a.has("?OCP:COMPRADOR"));
    EXPECT_FALSE(a.has("?CallLookup:10"));
    EXPECT_EQ(a.title(), "Primer Miembro");
    EXPECT_EQ(b.title(), "Complementar Ordenes de Compra");
    const QStringList order = b.controlNames();
    EXPECT_LT(order.indexOf("?OCP:F_EMISION"), order.indexOf("?OCP:BODEGA"));
    // The distance is 2 because the new entry's prompt sits between the warehouse entry and the
    // new entry.
    EXPECT_EQ(order.indexOf("?OCP:ANX1"), order.indexOf("?OCP:BODEGA") + 2);
    EXPECT_EQ(base.size() + 2, order.size()) << "the member added a prompt and an entry";
    EXPECT_EQ(b.promptText("?OCP:ANX1"), "Shiping Mark :");
}

}  // namespace
