// The access gate on a small order window and an order form, on both engines: rights check,
// update buttons and list actions by rights, control and field rules, and the two keys.
#include "norva/shell/access_gate.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <memory>

#include "platform/core/file_manager.h"
#include "platform/core/request.h"
#include "platform/ui/browse.h"
#include "platform/ui/form.h"
#include "platform/ui/window_description.h"
#include "platform/ui/window_manager.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/rights_rows.h"
#include "support/ui_harness.h"

using namespace testsupport;
using norva::BrowseAction;
using norva::shell::AccessGate;

namespace {

// Both the login in SetUp and the rows written by addRights and controlRule use this name, so the
// gate finds the rows a test adds.
const QString kApp = QStringLiteral("NORVA");
const QString kProcess = QStringLiteral("Norva:TestBrwOCP");
// The tests add no rights row under this process; the form opens on ANA's row for "*".
const QString kFormProcess = QStringLiteral("Norva:TestFrmOCP");

/// An order list with insert, change and delete buttons and a few named buttons of its own.
class GateWindow : public norva::WindowManager {
public:
    // The constructor only builds and registers controls. Rights and rules come in at Init, so a
    // test can still call setControls on the gate between the two.
    explicit GateWindow(const QString& process = kProcess)
        : norva::WindowManager(process),
          orders(*this, "?Browse:2", suite::OCP),
          gate(*this, process) {
        auto* layout = new QVBoxLayout(dialog());
        auto* prompt = new QLabel("Nro. :", dialog());
        auto* locator = new QLineEdit(dialog());
        // Registration order matters: the gate gathers its control queue in this order, and the
        // tests compare the whole list. The locator comes first, then the three update buttons,
        // then the named buttons. The list "?Browse:2" itself does not appear in that queue.
        add("?OCP:NRO_OC", locator, prompt);
        orders.addSortOrder(suite::OCPTable::OCPLLAVE);
        orders.addColumn("Orden de Compra", "@s16", 60, "OCP:NRO_OC");
        add(orders);
        layout->addWidget(orders.view());
        const std::pair<BrowseAction, const char*> buttons[] = {
            {BrowseAction::Insert, "?Insert:2"},
            {BrowseAction::Change, "?Change:2"},
            {BrowseAction::Delete, "?Delete:2"}};
        for (const auto& [action, name] : buttons) {
            auto* b = new QPushButton(name, dialog());
            // setButton ties the widget to the list's action as well as to its name. That tie lets
            // a right or a rule on "?Delete:2" also withdraw the Delete action from the keys and
            // the popup.
            orders.setButton(action, name, b);
            layout->addWidget(b);
        }
        for (const char* name : {"?Button13", "?Refrescar", "?Button16", "?Close"}) {
            auto* b = new QPushButton(name, dialog());
            add(name, b);
            layout->addWidget(b);
        }
        setCancelControl("?Close");
        // The number has to match the one given to setProcedure below. The list's update actions
        // then go through Run with 2 and end in that procedure.
        orders.setFormProcedure(2);
        // Stands in for the update form. It notes the request it was opened with and answers as
        // cancelled, so a test can perform an action without changing the table.
        setProcedure(2, [this] {
            formRequests.push_back(norva::GlobalRequest);
            norva::GlobalResponse = norva::RequestCancelled;
        });
    }
    bool Init() override {
        // The base Init runs first, then the process check. When the check refuses, the function
        // returns before applyRules, which is why a refused window has an empty control queue.
        if (!norva::WindowManager::Init() || !gate.checkProcess()) return false;
        return gate.applyRules(browses(), true);
    }
    norva::EventResult TakeEvent(const norva::WindowEvent& event) override {
        // Noted before the gate or the base class sees the event, so the flag tells whether the
        // window got as far as opening, whoever handles the event.
        if (event.kind == norva::EventKind::OpenWindow) opened = true;
        // The gate is asked before the base class, so a key that it takes ends here and is not
        // processed a second time.
        if (gate.takeEvent(event)) return norva::EventResult::Handled;
        return norva::WindowManager::TakeEvent(event);
    }
    norva::Long Run(int number, norva::Long request) override {
        // Each form request passes through the gate on its way to the procedure. With rights {0,
        // 0, 0, 0} an InsertRecord from the list arrives there as ViewRecord; with at least one
        // right it arrives unchanged.
        return norva::WindowManager::Run(number, gate.formRequest(request));
    }

    norva::Browse orders;
    AccessGate gate;
    bool opened = false;
    // One entry for each opening of the form, in order. Empty means that no action reached the
    // form.
    std::vector<norva::Long> formRequests;
};

/// An order form: four entries, a drop list (no field rules) and the OK and cancel buttons.
class GateForm : public norva::Form {
public:
    GateForm() : norva::Form(suite::OCP, kFormProcess), gate(*this, kFormProcess) {
        using norva::column;
        using suite::OCPTable;
        norva::WindowDescription d;
        d.entry("?OCP:NRO_OC", "Nro. :", column(&OCPTable::NRO_OC), "@s16");
        d.entry("?OCP:IDTERCERO", "Proveedor :", column(&OCPTable::IDTERCERO), "@s20");
        d.entry("?OCP:F_EMISION", "Emisión :", column(&OCPTable::F_EMISION), "@d6.");
        d.entry("?OCP:QT_OC", "Cantidad :", column(&OCPTable::QT_OC), "@n14.2");
        d.dropList("?OCP:TRAMITE", "Tramite :", column(&OCPTable::TRAMITE), {"Generada", "Impresa"},
                   {"", "2"});
        d.button("?OK", "&Aceptar").withRole(norva::ButtonRole::Ok);
        d.button("?Cancel", "&Cancelar").withRole(norva::ButtonRole::Cancel);
        build(d);
        // Required by the form's own definition, so that the "optional" field rule has something
        // to lift.
        setRequired("?OCP:F_EMISION");
    }
    bool Init() override {
        // Unlike the window above, the form checks the process before its base Init, so a refusal
        // ends the opening before the form's own initialisation starts.
        if (!gate.checkProcess() || !norva::Form::Init()) return false;
        // "OCP" is the table name under which the fieldRule helper stores its rules. Another name
        // here would leave the form without them.
        return gate.applyRules(browses(), false, this, "OCP");
    }
    norva::EventResult TakeEvent(const norva::WindowEvent& event) override {
        if (event.kind == norva::EventKind::OpenWindow) opened = true;
        return norva::Form::TakeEvent(event);
    }

    AccessGate gate;
    bool opened = false;
};

// Each test starts with ANA of group ADM logged in, holding insert, change and delete on all
// processes through the "*" row. Tests that need other rights add a user of their own and log in
// as that user.
class AccessGateTest : public DbTest {
protected:
    void SetUp() override {
        ensureApplication();
        DbTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function. Without
        // this check the rows below would be written with no database ready.
        if (IsSkipped() || HasFatalFailure()) return;
        norva::GlobalRequest = 0;
        // These globals outlive a test, so they are replaced as a whole; otherwise the user, group
        // or process of the previous test would still be set.
        suite::PELMO = suite::PelmoGlobals{};
        suite::PELMO.APLICACION = kApp;
        // The blanks on both sides are deliberate: the version key's test expects the caption
        // "NORVA VERSION 5.5.2", without them.
        suite::PELMO.CNFOPCION = "  5.5.2 ";
        addUser("ANA", "ADM");
        addRights("ANA", "*", {1, 1, 1, 0});
        login("ANA", "ADM");
    }
    void TearDown() override {
        // The request is global too. Left at ChangeRecord, it would switch on the rules of kind 2
        // for whatever opens next.
        norva::GlobalRequest = 0;
        DbTest::TearDown();
    }

    void addUser(const char* user, const char* group) { testsupport::addUserRow(user, group); }
    // The flags are insert, change, delete and view, in that order. A nonzero `refused` denies the
    // process whatever the flags say.
    void addRights(const char* user, const QString& process, std::array<norva::Byte, 4> flags,
                   norva::Byte refused = 0) {
        testsupport::addRightsRow(user, kApp, process, flags, refused);
    }
    void login(const char* user, const char* group) {
        suite::PELMO.USUARIO = user;
        suite::PELMO.GRUPO = group;
    }
    // An empty group makes the rule hold for all groups. The rule must be stored before the
    // window's Init, which is when rules are read. A failed ASSERT leaves only this helper; the
    // calling test goes on, though it is marked as failed.
    void controlRule(const char* group, const char* control, const char* kind, const char* letter,
                     const QString& process = kProcess) {
        ASSERT_TRUE(pelmo::setControlRule(group, control, process, kApp, kind, letter));
    }
    void fieldRule(const char* group, const char* field, const pelmo::FieldRule& rule) {
        ASSERT_TRUE(pelmo::setFieldRule(group, field, "OCP", rule));
    }
};

TEST_P(AccessGateTest, RefusedProcessNeverOpensAndSaysNothing) {
    addUser("LUIS", "CONS");
    // All three update rights are granted next to the refusal, so the test shows that the refusal
    // wins over the flags.
    addRights("LUIS", kProcess, {1, 1, 1, 0}, /*refused=*/1);
    login("LUIS", "CONS");
    ScriptedMessages messages;
    GateWindow w;
    // run() is used rather than Init() because it would go on to send the open event, which is
    // what `opened` watches for.
    EXPECT_EQ(w.run(), norva::RequestCancelled);
    EXPECT_FALSE(w.opened);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_TRUE(w.gate.controlQueue().empty()) << "rules were applied to a refused window";
    // The process name is recorded even when the window is refused.
    EXPECT_EQ(suite::PELMO.PROCESO.clip(), kProcess);
}

TEST_P(AccessGateTest, UpdateButtonsActionsAndFormRequestFollowTheRights) {
    struct Case {
        const char* name;
        std::array<norva::Byte, 4> rights;
        std::array<bool, 3> visible;  // insert, change, delete buttons
        std::array<bool, 3> offered;  // the list's actions
        // The popup menu needs all three update rights. Insert and delete without change lose it,
        // and so does a user with no right at all, although the three actions are still offered
        // there.
        bool popup;
        norva::Long insertOpensWith;  // request the form gets from the insert action, 0: none
    };
    const Case cases[] = {
        {"all", {1, 1, 1, 0}, {true, true, true}, {true, true, true}, true, norva::InsertRecord},
        {"view only", {0, 0, 0, 1}, {false, false, false}, {false, false, false}, false, 0},
        {"insert and delete",
         {1, 0, 1, 0},
         {true, false, true},
         {true, false, true},
         false,
         norva::InsertRecord},
        // No right at all: the buttons stay as defined, but forms open to view.
        {"none", {0, 0, 0, 0}, {true, true, true}, {true, true, true}, false, norva::ViewRecord},
    };
    const char* buttons[] = {"?Insert:2", "?Change:2", "?Delete:2"};
    const BrowseAction actions[] = {BrowseAction::Insert, BrowseAction::Change,
                                    BrowseAction::Delete};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new user for each case, U1 to U4, keeps the rights row of one case from being read in
        // the next.
        const QByteArray user = QByteArray("U") + QByteArray::number(++n);
        addUser(user.constData(), "ADM");
        addRights(user.constData(), kProcess, c.rights);
        login(user.constData(), "ADM");
        GateWindow w;
        ASSERT_TRUE(w.Init());
        // The sums for the four cases are 3, 1, 2 and 0. Zero is the special value: it turns form
        // requests into views.
        EXPECT_EQ(w.gate.rightsSum(), c.rights[0] + c.rights[1] + c.rights[2] + c.rights[3]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(w.isVisible(buttons[i]), c.visible[i]) << buttons[i];
            EXPECT_EQ(w.orders.offers(actions[i]), c.offered[i]) << buttons[i];
        }
        EXPECT_EQ(w.orders.hasPopupMenu(), c.popup);
        // The gate rewrites a request only when the sum is 0. The view-only user has sum 1, so
        // DeleteRecord passes unchanged; that user is held back by the missing buttons and actions
        // instead.
        EXPECT_EQ(w.gate.formRequest(norva::DeleteRecord),
                  w.gate.rightsSum() == 0 ? norva::ViewRecord : norva::DeleteRecord);
        // Takes the whole path: the list's action, Run, the gate's formRequest, then procedure 2.
        // For the view-only user the action is not offered, so the path ends before the form.
        w.orders.perform(BrowseAction::Insert);
        if (c.insertOpensWith == 0)
            EXPECT_TRUE(w.formRequests.empty());
        else
            EXPECT_EQ(w.formRequests, std::vector<norva::Long>{c.insertOpensWith});
    }
}

TEST_P(AccessGateTest, ControlRulesHideOrDisableAndKindTwoOnlyWhileChanging) {
    controlRule("ADM", "?Button13", "1", "");    // blank letter hides
    controlRule("ADM", "?Refrescar", "1", "d");  // small d disables
    controlRule("", "?Button16", "2", "o");      // all groups; disables while changing
    controlRule("ADM", "?Close", "2", "");       // kind 2 without a letter: nothing
    controlRule("ADM", "?Insert:2", "3", "D");   // unknown kind: nothing
    // Controls with and without a rule are both queued, so hiding "?Button13" does not drop it
    // from the list.
    const QStringList queue = {"?OCP:NRO_OC", "?Insert:2",  "?Change:2", "?Delete:2",
                               "?Button13",   "?Refrescar", "?Button16", "?Close"};
    struct Case {
        norva::Long request;
        bool button16Enabled;
    };
    // Only the middle case changes a record, so only there does the kind 2 rule on "?Button16"
    // disable it. Inserting does not count as changing.
    for (const Case& c :
         {Case{0, true}, Case{norva::ChangeRecord, false}, Case{norva::InsertRecord, true}}) {
        SCOPED_TRACE(c.request);
        // Set before the window is initialised, because the kind 2 rules are judged by the request
        // in force at that time.
        norva::GlobalRequest = c.request;
        GateWindow w;
        ASSERT_TRUE(w.Init());
        EXPECT_FALSE(w.isVisible("?Button13"));
        EXPECT_TRUE(w.isVisible("?Refrescar"));
        EXPECT_FALSE(w.isEnabled("?Refrescar"));
        EXPECT_TRUE(w.isVisible("?Button16"));
        EXPECT_EQ(w.isEnabled("?Button16"), c.button16Enabled);
        EXPECT_TRUE(w.isVisible("?Close") && w.isEnabled("?Close"));
        EXPECT_TRUE(w.isVisible("?Insert:2") && w.isEnabled("?Insert:2"));
        EXPECT_EQ(QStringList(w.gate.controlQueue().begin(), w.gate.controlQueue().end()), queue);
    }

    // Without the process's rules switch no rule is read, yet the queue is gathered.
    QSqlQuery q(norva::Database::connection());
    ASSERT_TRUE(q.exec("UPDATE SPRC SET REGLAS = 0"));
    // With ChangeRecord all three rules would take effect, the kind 2 one included, so the enabled
    // buttons below can only come from the switch.
    norva::GlobalRequest = norva::ChangeRecord;
    GateWindow w;
    ASSERT_TRUE(w.Init());
    for (const char* name : {"?Button13", "?Refrescar", "?Button16"})
        EXPECT_TRUE(w.isVisible(name) && w.isEnabled(name)) << name;
    EXPECT_EQ(QStringList(w.gate.controlQueue().begin(), w.gate.controlQueue().end()), queue);

    // An explicit list takes the place of the window's controls.
    GateWindow listed;
    // Must come before Init, which gathers the queue. The trailing blank in "?Close " is clipped,
    // and the order given is kept instead of the registration order.
    listed.gate.setControls({"?Close ", "?Button13"});
    ASSERT_TRUE(listed.Init());
    EXPECT_EQ(QStringList(listed.gate.controlQueue().begin(), listed.gate.controlQueue().end()),
              QStringList({"?Close", "?Button13"}));
}

// A rule that disables or hides a list's button holds on every way to its action: the list's
// keys, its double-click, its popup entry and the button's own event.
TEST_P(AccessGateTest, ARuleOnAListButtonHoldsOnEveryPathToItsAction) {
    // Change and Delete need a record to work on; on an empty list those paths would open no form
    // even without a rule.
    exec("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC) VALUES ('C1', '01', '01', 'OC-1')");
    // Does nothing when there is no menu or no entry with that text, so an action missing from the
    // popup shows up as an empty request list, just like one that was refused.
    const auto popupEntry = [](GateWindow& w, const QString& text) {
        std::unique_ptr<QMenu> menu = w.orders.buildPopupMenu();
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (a->text() == text) a->trigger();
    };
    struct Path {
        const char* name;
        std::function<void(GateWindow&)> take;
        norva::Long request;  // what the form is opened with when the action is there
    };
    const Path paths[] = {
        {"Insert key", [](GateWindow& w) { pressKey(w, "?Browse:2", "Insert"); },
         norva::InsertRecord},
        {"Delete key", [](GateWindow& w) { pressKey(w, "?Browse:2", "Delete"); },
         norva::DeleteRecord},
        {"Enter key", [](GateWindow& w) { pressKey(w, "?Browse:2", "Return"); },
         norva::ChangeRecord},
        {"double-click", [](GateWindow& w) { chooseRow(w, "?Browse:2", 0); }, norva::ChangeRecord},
        {"popup Insertar", [&](GateWindow& w) { popupEntry(w, "&Insertar"); }, norva::InsertRecord},
        {"popup Cambiar", [&](GateWindow& w) { popupEntry(w, "&Cambiar"); }, norva::ChangeRecord},
        {"popup Borrar", [&](GateWindow& w) { popupEntry(w, "&Borrar"); }, norva::DeleteRecord},
        {"button event",
         [](GateWindow& w) {
             // The event is handed straight to the window without a click. A disabled widget
             // cannot swallow it, so the rule has to hold in the event handling itself.
             w.TakeEvent({norva::EventKind::Accepted, "?Delete:2", 0});
         },
         norva::DeleteRecord},
    };
    struct Rule {
        const char* group;
        const char* letter;  // nullptr: no rule
    };
    // The first pass, without a rule, proves that each path does open the form. Otherwise the
    // empty results of the other two passes would mean nothing.
    for (const Rule& rule : {Rule{"ADM", nullptr}, Rule{"DIS", "D"}, Rule{"OCU", ""}}) {
        SCOPED_TRACE(rule.group);
        // Each pass has its own user and group, so the rules stored for DIS do not reach OCU.
        const QByteArray user = QByteArray("R") + rule.group;
        addUser(user.constData(), rule.group);
        addRights(user.constData(), kProcess, {1, 1, 1, 0});
        login(user.constData(), rule.group);
        if (rule.letter)
            for (const char* button : {"?Insert:2", "?Change:2", "?Delete:2"})
                controlRule(rule.group, button, "1", rule.letter);
        GateWindow w;
        std::vector<std::pair<std::string, std::vector<norva::Long>>> seen;
        WindowDriver d;
        for (const Path& path : paths) {
            // This only queues the step. The steps run one after the other inside run(w) below,
            // once the window is open.
            d.then([&, path](norva::WindowManager&) {
                // Cleared for each path, so that what is noted in `seen` belongs to this path
                // alone.
                w.formRequests.clear();
                pickRow(w, "?Browse:2", 0);
                path.take(w);
                seen.emplace_back(path.name, w.formRequests);
            });
        }
        d.close().run(w);
        // Checked before the loop because results and paths are paired by position; a step that
        // did not run would shift or shorten the pairs.
        ASSERT_EQ(seen.size(), std::size(paths));
        for (size_t i = 0; i < seen.size(); ++i) {
            const std::vector<norva::Long> expected =
                rule.letter ? std::vector<norva::Long>{}
                            : std::vector<norva::Long>{paths[i].request};
            EXPECT_EQ(seen[i].second, expected) << seen[i].first;
        }
    }
}

// Registering a ruled control again (the same widget, or another one under its name) keeps the
// rule: the control stays hidden or disabled whatever the window does after.
TEST_P(AccessGateTest, ARuleOnAControlRegisteredAgainKeepsItsFlags) {
    controlRule("ADM", "?Button13", "1", "");    // hides
    controlRule("ADM", "?Refrescar", "1", "D");  // disables
    controlRule("ADM", "?Delete:2", "1", "D");   // the list's delete button
    GateWindow w;
    ASSERT_TRUE(w.Init());
    struct Case {
        const char* name;
        bool newWidget;
    };
    for (const Case& c : {Case{"?Button13", false}, Case{"?Refrescar", false},
                          Case{"?Button13", true}, Case{"?Refrescar", true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.newWidget ? " another widget" : " same widget"));
        // A new button has no hidden or disabled state of its own, so the rule must come from what
        // the window remembers for the name and not from the old widget.
        QWidget* widget = c.newWidget ? new QPushButton(c.name, w.dialog()) : w.control(c.name);
        w.add(c.name, widget);
        EXPECT_EQ(w.control(c.name), widget);
        // show and enable are the calls that would normally undo the two flags; the rule must
        // outlast both.
        w.show(c.name);
        w.enable(c.name);
        // Both controls are checked in each round, so registering one again must not release the
        // other either.
        EXPECT_TRUE(w.isRuleHidden("?Button13") && !w.isVisible("?Button13"));
        EXPECT_TRUE(w.isRuleDisabled("?Refrescar") && !w.isEnabled("?Refrescar"));
    }
    auto* again = new QPushButton("?Delete:2", w.dialog());
    // A list button is registered through the list and not through add, so this second way in has
    // to keep the rule as well.
    w.orders.setButton(BrowseAction::Delete, "?Delete:2", again);
    w.enable("?Delete:2");
    // Asks the widget directly, since the window could report the name as disabled while the new
    // button still took clicks.
    EXPECT_FALSE(again->isEnabled());
    EXPECT_FALSE(w.orders.offers(BrowseAction::Delete));
    EXPECT_TRUE(w.orders.offers(BrowseAction::Change));
}

TEST_P(AccessGateTest, FieldRulesOnTheForm) {
    pelmo::FieldRule hideAndDisable;
    // The leading blanks are trimmed: the prompt is expected as "Numero OC". A rule with no prompt
    // text, as for "?OCP:IDTERCERO", leaves the defined one in place.
    hideAndDisable.prompt = "  Numero OC";
    hideAndDisable.hide = true;
    hideAndDisable.disable = true;
    pelmo::FieldRule disableAndRequire;
    disableAndRequire.disable = true;
    disableAndRequire.required = true;
    pelmo::FieldRule optional;
    optional.optional = true;
    // Both flags are set on purpose, to show that optional wins over required.
    optional.required = true;
    pelmo::FieldRule requiredAndLockedWhileChanging;
    requiredAndLockedWhileChanging.required = true;
    requiredAndLockedWhileChanging.disableWhileChanging = true;
    fieldRule("", "?OCP:NRO_OC", hideAndDisable);
    fieldRule("", "?OCP:IDTERCERO", disableAndRequire);
    fieldRule("", "?OCP:F_EMISION", optional);
    fieldRule("", "?OCP:QT_OC", requiredAndLockedWhileChanging);

    for (const norva::Long request : {norva::InsertRecord, norva::ChangeRecord}) {
        SCOPED_TRACE(request);
        norva::GlobalRequest = request;
        GateForm f;
        ASSERT_TRUE(f.Init());
        EXPECT_EQ(f.promptText("?OCP:NRO_OC"), "Numero OC");
        EXPECT_EQ(f.promptText("?OCP:IDTERCERO"), "Proveedor :");
        EXPECT_FALSE(f.isVisible("?OCP:NRO_OC"));
        EXPECT_TRUE(f.isEnabled("?OCP:NRO_OC")) << "a hidden field is not also disabled";
        EXPECT_FALSE(f.isEnabled("?OCP:IDTERCERO"));
        // The rule asks for required and disabled together. Disabled wins, since the user could
        // not fill in the field and the form could not be completed.
        EXPECT_FALSE(f.isRequired("?OCP:IDTERCERO"));
        EXPECT_FALSE(f.isRequired("?OCP:F_EMISION"));
        EXPECT_TRUE(f.isRequired("?OCP:QT_OC"));
        // Enabled while inserting and locked while changing, though it stays required in both.
        EXPECT_EQ(f.isEnabled("?OCP:QT_OC"), request != norva::ChangeRecord);
        const std::vector<std::pair<QString, QString>> fields = {{"?OCP:NRO_OC", "OCP"},
                                                                 {"?OCP:IDTERCERO", "OCP"},
                                                                 {"?OCP:F_EMISION", "OCP"},
                                                                 {"?OCP:QT_OC", "OCP"}};
        // Holds the four entries with their table, in form order. The drop list "?OCP:TRAMITE" is
        // a control of the form but is not among the fields.
        EXPECT_EQ(f.gate.fieldQueue(), fields);
    }

    // Rules kept per group while the table says they are the same for all groups: the blank
    // group's rule is read, not the user's group's.
    pelmo::FieldRule hide;
    hide.hide = true;
    // This rule hides, while the blank group's rule for the same field disables. The two outcomes
    // differ, so the checks below can tell which one was read.
    fieldRule("ADM", "?OCP:IDTERCERO", hide);
    QSqlQuery q(norva::Database::connection());
    ASSERT_TRUE(q.exec("UPDATE SSFL SET PORGRUPO = 0"));
    {
        GateForm f;
        ASSERT_TRUE(f.Init());
        EXPECT_TRUE(f.isVisible("?OCP:IDTERCERO"));
        EXPECT_FALSE(f.isEnabled("?OCP:IDTERCERO"));
    }
    // With rules per group switched on again, the user's own group ADM is read and its hiding rule
    // replaces the blank group's.
    ASSERT_TRUE(q.exec("UPDATE SSFL SET PORGRUPO = 1"));
    {
        GateForm f;
        ASSERT_TRUE(f.Init());
        EXPECT_FALSE(f.isVisible("?OCP:IDTERCERO"));
    }

    // A table whose form may not be opened: the form closes before it shows.
    ASSERT_TRUE(q.exec("UPDATE SSFL SET BLOQUEADO = 1"));
    ScriptedMessages messages;
    GateForm refused;
    EXPECT_EQ(refused.run(), norva::RequestCancelled);
    EXPECT_FALSE(refused.opened);
    EXPECT_TRUE(refused.gate.controlQueue().empty());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_P(AccessGateTest, VersionKeyOpensTheRightsEditorWhoseRulesTheNextOpeningObeys) {
    addUser("LUIS", "ADM");
    addRights("LUIS", "*", {1, 1, 1, 0});
    // LUIS may open everything through "*" except this one process. The row for the process itself
    // prevails over the "*" row.
    addRights("LUIS", "PELMO045", {0, 0, 0, 0}, /*refused=*/1);
    ScriptedMessages messages;
    GateWindow w;
    ASSERT_TRUE(w.Init());
    EXPECT_TRUE(w.isAlerted(AccessGate::versionKey()));
    EXPECT_TRUE(w.isAlerted(AccessGate::documentationKey()));
    EXPECT_TRUE(w.isVisible("?Button13"));

    // Closes the rights editor as soon as it shows, noting what it listed.
    QString editorName;
    QStringList editorControls;
    QTimer watcher;
    // The rights editor is modal, so takeKey does not return until it closes. The timer keeps
    // firing inside the editor's event loop and is what closes it; it must be running before the
    // key is taken.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        editorName = modal->objectName();
        if (auto* table = modal->findChild<QTableWidget*>("?Controles"))
            for (int r = 0; r < table->rowCount(); ++r) editorControls << table->item(r, 0)->text();
        modal->close();
    });
    watcher.start(20);

    struct Case {
        const char* user;
        int answer;
        bool editorOpens;
    };
    for (const Case& c :
         {Case{"ANA", norva::button::Cancel, false}, Case{"LUIS", norva::button::Yes, false},
          Case{"ANA", norva::button::Yes, true}}) {
        SCOPED_TRACE(c.user);
        login(c.user, "ADM");
        editorName.clear();
        editorControls.clear();
        // A wrong value on purpose. After Yes it must be the window's process again, even for
        // LUIS, whose editor is refused; after Cancel it must still be "another".
        suite::PELMO.PROCESO = "another";
        messages.service().clear();
        messages.service().answerNext(c.answer);
        // The key counts as taken in all three cases, whether or not the question was confirmed
        // and the editor opened.
        EXPECT_TRUE(w.gate.takeKey(AccessGate::versionKey()));
        const auto records = messages.service().records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text,
                  "Define Seguridad en Norva| para el Procedimiento :| ? Norva:TestBrwOCP");
        EXPECT_EQ(records[0].caption, "NORVA VERSION 5.5.2");
        EXPECT_EQ(records[0].icon, norva::Icon::Information);
        EXPECT_EQ(records[0].buttons, norva::button::Yes | norva::button::Cancel);
        EXPECT_EQ(suite::PELMO.PROCESO.clip(),
                  c.answer == norva::button::Yes ? kProcess : "another");
        EXPECT_EQ(editorName, c.editorOpens ? "PELMO045" : "");
        if (c.editorOpens) {
            EXPECT_EQ(editorControls,
                      QStringList(w.gate.controlQueue().begin(), w.gate.controlQueue().end()));
        }
    }
    watcher.stop();

    // What the editor stores applies the next time the window opens, not to the open one.
    controlRule("ADM", "?Button13", "1", "O");
    EXPECT_TRUE(w.isVisible("?Button13"));
    GateWindow next;
    ASSERT_TRUE(next.Init());
    EXPECT_FALSE(next.isVisible("?Button13"));
    // A key the gate does not know is left to others: takeKey returns false.
    EXPECT_FALSE(w.gate.takeKey(norva::keycode::of(QKeySequence("Alt+F10"))));
}

TEST_P(AccessGateTest, DocumentationKeyWithoutDocumentSaysSo) {
    ScriptedMessages messages;
    GateWindow w;
    ASSERT_TRUE(w.Init());
    // Sent as a window event, unlike the direct takeKey calls in the test above, so this also
    // covers the way from TakeEvent to the gate.
    norva::WindowEvent key{norva::EventKind::AlertKey, QString(), AccessGate::documentationKey()};
    EXPECT_EQ(w.TakeEvent(key), norva::EventResult::Handled);
    const auto records = messages.service().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "sin documentación");
    EXPECT_EQ(records[0].caption, kProcess);
}

NORVA_ON_ENGINES(AccessGateTest);

}  // namespace
