// Descriptions without the module: the family edits a member makes of a shared description, the
// queues the access gate reads from it, and the look-up protocol's state kept per window.
#include "platform/ui/window_description.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "platform/core/request.h"
#include "platform/ui/lookup_protocol.h"
#include "platform/ui/window_manager.h"
#include "suite/tables.h"
#include "support/ui_harness.h"

using norva::column;
using norva::ControlDesc;
using norva::ControlKind;
using norva::local;
using norva::WindowDescription;
using suite::OCPTable;
using suite::VIATable;

namespace {

// An empty procedure to hand to norva::lookup, so a check can name a look-up without any window
// behind it.
void noLookup() {}

norva::CodeCheck viaCheck() {
    return {column(&VIATable::VIA),
            VIATable::VIALLAVE,
            {},
            norva::lookup(0, QStringLiteral("TEST:VIAS"), &noLookup)};
}

/// The shared description of a small family: two entries with their buttons, a check box, a
/// drop list, a text box, a display, a label and the buttons.
WindowDescription shared() {
    // Each call builds a new object, so a test can edit its copy without changing what the next
    // call gives. The order of the calls is the window order that names() reports.
    WindowDescription d;
    d.process = QStringLiteral("Norva:TestFamily");
    // One call gives two names, first the prompt as "?OCP:NRO_OC:PROMPT", then the entry itself.
    d.entry("?OCP:NRO_OC", "Nro. :", column(&OCPTable::NRO_OC), "@s16");
    // The look-up button and the display hang on this entry: removing "?OCP:VIA" takes them and
    // the prompt along, four names in all.
    d.entry("?OCP:VIA", "Via :", column(&OCPTable::VIA), "@s3")
        .withLookup("?CallLookup", viaCheck())
        .withDisplay("?VIA:DESCRIPCION", column(&VIATable::DESCRIPCION), "@s40");
    d.entry("?OCP:F_EMISION", "Emision :", column(&OCPTable::F_EMISION), "@d6.")
        .withCalendar("?Button16", "C");
    d.check("?OCP:IND_IMP", "Autoriza", column(&OCPTable::IND_IMP), "1", "0");
    d.dropList("?OCP:TIPO_REQ", "Tipo :", column(&OCPTable::TIPO_REQ), {"Activo", "Stock"},
               {"A", "S"});
    d.textBox("?OCP:OBSERVACIONES", "Notas :", column(&OCPTable::OBSERVACIONES));
    d.display("?OCP:QT_OC", column(&OCPTable::QT_OC), "@n14.2");
    d.label("?String1", "Texto");
    d.button("?OK", "&Aceptar").withRole(norva::ButtonRole::Ok);
    d.button("?Cancel", "&Cancelar").withRole(norva::ButtonRole::Cancel);
    d.helpButton();
    return d;
}

ControlDesc button(const QString& name, const QString& text) {
    ControlDesc c;
    c.kind = ControlKind::Button;
    c.name = name;
    c.text = text;
    return c;
}

class WindowDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureApplication();
        // GlobalRequest is global to the program, so a request left by an earlier test must not
        // reach the windows built here.
        norva::GlobalRequest = 0;
    }
};

TEST_F(WindowDescriptionTest, FamilyMembersRemoveInsertAndMoveControlsAndTheirWindowsFollow) {
    struct Member {
        const char* what;
        std::function<bool(WindowDescription&)> edit;
        QStringList names;  ///< what the member's window registers, in window order
    };
    const QStringList base = shared().names();
    // Stops the test when the base order is off, because the expectations below are cut from it by
    // position: base.mid(2) drops the prompt and the entry of the first row.
    ASSERT_EQ(base,
              (QStringList{"?OCP:NRO_OC:PROMPT", "?OCP:NRO_OC", "?OCP:VIA:PROMPT", "?OCP:VIA",
                           "?CallLookup", "?VIA:DESCRIPCION", "?OCP:F_EMISION:PROMPT",
                           "?OCP:F_EMISION", "?Button16", "?OCP:IND_IMP", "?OCP:TIPO_REQ:PROMPT",
                           "?OCP:TIPO_REQ", "?OCP:OBSERVACIONES:PROMPT", "?OCP:OBSERVACIONES",
                           "?OCP:QT_OC", "?String1", "?OK", "?Cancel", "?Help"}));
    // removeAll drops only elements equal to the whole string, so "?OCP:VIA" leaves
    // "?OCP:VIA:PROMPT" in place and each of the four names has to be listed.
    QStringList withoutVia = base;
    for (const char* gone : {"?OCP:VIA:PROMPT", "?OCP:VIA", "?CallLookup", "?VIA:DESCRIPCION"})
        withoutVia.removeAll(gone);
    const std::vector<Member> members = {
        {"the shared description", [](WindowDescription&) { return true; }, base},
        {"a row removed, by any case", [](WindowDescription& d) { return d.remove("?ocp:via"); },
         withoutVia},
        {"a button inserted first",
         [](WindowDescription& d) { return d.insertAfter(QString(), button("?Refrescar", "R")); },
         QStringList{"?Refrescar"} + base},
        {"a row moved after the buttons",
         [](WindowDescription& d) { return d.moveAfter("?OCP:NRO_OC", "?Help"); },
         base.mid(2) + QStringList{"?OCP:NRO_OC:PROMPT", "?OCP:NRO_OC"}},
        {"an unknown name changes nothing",
         [](WindowDescription& d) {
             // Each call must return false for the || to reach the next one. If one returned true,
             // the rest would be skipped and the check on `known` would fail.
             return d.remove("?Nada") || d.insertAfter("?Nada", button("?X", "X")) ||
                    d.moveAfter("?OK", "?Nada") || d.moveAfter("?Nada", "?OK");
         },
         base},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.what);
        WindowDescription d = shared();
        const bool known = m.edit(d);
        const QStringList& expected = m.names;
        // The expected result hangs on the wording of the case: only a `what` that starts with "an
        // unknown" is expected to return false, so a reworded case can flip this check.
        EXPECT_EQ(known, !QString(m.what).startsWith("an unknown"));
        EXPECT_EQ(d.names(), expected);
        // The member's window registers what its description names, in that order.
        norva::WindowManager w;
        w.build(d);
        EXPECT_EQ(w.controlNames(), expected);
        EXPECT_EQ(w.has("?CallLookup"), expected.contains("?CallLookup"));
    }
}

TEST_F(WindowDescriptionTest, RemovingAControlTakesItOutOfTheQueuesTheMemberSetItself) {
    WindowDescription d = shared();
    d.controlQueue = {"?OK", "?OCP:VIA", "?Cancel"};
    d.fieldQueue = {"?OCP:VIA", "?OCP:NRO_OC"};
    // The queues were set by hand, yet the removal edits them too: the name goes and the order of
    // the rest stays.
    ASSERT_TRUE(d.remove("?OCP:VIA"));
    EXPECT_EQ(d.ruledControls(), (QStringList{"?OK", "?Cancel"}));
    EXPECT_EQ(d.ruledFields(), (QStringList{"?OCP:NRO_OC"}));
}

TEST_F(WindowDescriptionTest, TheGatesQueuesDeriveFromTheDescription) {
    struct Case {
        const char* what;
        std::function<void(WindowDescription&)> edit;
        QStringList controls;
        QStringList fields;
    };
    // Of the 19 names on the window 11 are left: the five prompts, the two displays and the label
    // are not queued. The fields below are fewer still, since the text box counts as a control but
    // not as a field.
    const QStringList allControls = {
        "?OCP:NRO_OC", "?OCP:VIA",     "?CallLookup",   "?OCP:F_EMISION",
        "?Button16",   "?OCP:IND_IMP", "?OCP:TIPO_REQ", "?OCP:OBSERVACIONES",
        "?OK",         "?Cancel",      "?Help"};
    const QStringList allFields = {"?OCP:NRO_OC", "?OCP:VIA", "?OCP:F_EMISION"};
    // A calendar button follows its entry: skipping "?OCP:F_EMISION" also drops "?Button16",
    // though only the entry is marked. In that case 11 controls less five leave six.
    const std::vector<Case> cases = {
        {"by default: entries with their buttons, check boxes, drop lists, text boxes, buttons",
         [](WindowDescription&) {}, allControls, allFields},
        {"a read-only entry takes no rules",
         [](WindowDescription& d) { d.find("?OCP:NRO_OC")->asReadOnly(); }, allControls.mid(1),
         allFields.mid(1)},
        {"controls the gate skips",
         [](WindowDescription& d) {
             for (const char* name :
                  {"?OCP:IND_IMP", "?OCP:TIPO_REQ", "?OCP:OBSERVACIONES", "?OCP:F_EMISION"})
                 d.find(name)->skippedByGate();
         },
         {"?OCP:NRO_OC", "?OCP:VIA", "?CallLookup", "?OK", "?Cancel", "?Help"},
         {"?OCP:NRO_OC", "?OCP:VIA"}},
        {"a calendar on the look-up button is listed once",
         [](WindowDescription& d) { d.find("?OCP:VIA")->withCalendar("?calllookup", "C"); },
         allControls, allFields},
        {"the window's own lists win",
         [](WindowDescription& d) {
             // Once set, a queue is returned as given, order included, so "?Help" comes before
             // "?OCP:VIA" although the window has them the other way round.
             d.controlQueue = {"?Help", "?OCP:VIA"};
             d.fieldQueue = {"?OCP:VIA"};
         },
         {"?Help", "?OCP:VIA"},
         {"?OCP:VIA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowDescription d = shared();
        c.edit(d);
        EXPECT_EQ(d.ruledControls(), c.controls);
        EXPECT_EQ(d.ruledFields(), c.fields);
        norva::WindowManager w;
        w.build(d);
        for (const QString& name : d.ruledControls())
            EXPECT_TRUE(w.has(name)) << "queued but not on the window: " << name.toStdString();
    }
}

TEST_F(WindowDescriptionTest, AReadOnlyEntryAndACalendarOnTheLookUpButtonAreBuiltSo) {
    WindowDescription d = shared();
    d.find("?OCP:NRO_OC")->asReadOnly();
    d.find("?OCP:VIA")->withCalendar("?CallLookup", "C");
    norva::WindowManager w;
    w.build(d);
    auto* entry = qobject_cast<QLineEdit*>(w.control("?OCP:NRO_OC"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isReadOnly());
    EXPECT_FALSE(qobject_cast<QLineEdit*>(w.control("?OCP:VIA"))->isReadOnly());
    // The look-up and the calendar name the same button, so exactly one widget must carry the
    // name, and it keeps the "..." of the look-up instead of the calendar's "C".
    EXPECT_EQ(w.dialog()->findChildren<QPushButton*>("?CallLookup").size(), 1);
    EXPECT_EQ(w.text("?CallLookup"), "...");
}

/// A window with one entry whose check its CheckOf leaves out: an accepted entry ends in
/// AfterCheck. `inside` runs from the calendar of its date entry.
class CheckingWindow : public norva::WindowManager {
public:
    CheckingWindow() {
        WindowDescription d;
        d.entry("?OCP:VIA", "Via :", norva::local("LOC:VIA"), "@s3")
            .withLookup("?CallLookup", viaCheck());
        d.entry("?OCP:F_EMISION", "Emision :", norva::local("LOC:FECHA"), "@d6.")
            .withCalendar("?Button16", "C");
        build(d);
    }
    int CheckOf(const QString&) override { return -1; }
    void AfterCheck(const QString& entry, bool) override { checked << entry; }
    QStringList checked;
};

// The steps are nested: the outer window takes its calendar button, which calls the substitute
// calendar before that call returns. Inside it a second window checks its entry and the outer one
// is asked to check its own; the outer one is asked again after the calendar has closed.
TEST_F(WindowDescriptionTest, ACheckInProgressInOneWindowLeavesTheChecksOfAnotherWindowToRun) {
    // The calendar of the first window opens a second one, whose entry is checked: the first
    // window's check in progress is its own, not the thread's.
    const auto calendar = norva::WindowManager::calendar();
    CheckingWindow outer;
    CheckingWindow* innerSeen = nullptr;
    QStringList innerChecked;
    bool outerBusy = false;
    norva::WindowManager::setCalendar([&](norva::Date given) {
        CheckingWindow inner;
        // Serves only as proof that the calendar opened: `inner` ends with the lambda, so the
        // pointer is compared with null and not followed.
        innerSeen = &inner;
        EXPECT_TRUE(inner.lookups()->takeAccepted("?OCP:VIA"));
        innerChecked = inner.checked;
        // The first window ignores its own entry while its calendar is open.
        outerBusy = outer.lookups()->takeAccepted("?OCP:VIA") && outer.checked.isEmpty();
        return given;
    });
    EXPECT_TRUE(outer.lookups()->takeAccepted("?Button16"));
    // The calendar is set for the class, not for one window, so the former one goes back before
    // the assertion that could end the test early.
    norva::WindowManager::setCalendar(calendar);
    ASSERT_NE(innerSeen, nullptr) << "the calendar never opened";
    EXPECT_EQ(innerChecked, QStringList{"?OCP:VIA"});
    // True needs both: the outer window took the call, and yet it had recorded no check.
    EXPECT_TRUE(outerBusy);
    // The same call as inside the calendar, but now nothing is open, so it reaches AfterCheck. A
    // single recorded name also shows that the ignored call was not kept to run later.
    EXPECT_TRUE(outer.lookups()->takeAccepted("?OCP:VIA"));
    EXPECT_EQ(outer.checked, QStringList{"?OCP:VIA"}) << "the window checks again once idle";
}

}  // namespace
