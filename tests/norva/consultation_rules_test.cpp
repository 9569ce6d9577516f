// The consultation family's rules: every member's admission of orders and items, tested on the
// buffer and as the server-side condition over the same row, which must agree; the state names
// and the titles they give.
#include "norva/consultation/consultation_rules.h"

#include <gtest/gtest.h>

#include "norva/shell/module.h"
#include "platform/core/file_manager.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

using namespace suite;
using norva::consultation::Member;

namespace {

// Checks each admission rule in its two forms: the C++ test on the record buffer and the SQL
// condition counted on the server. For every case a single row is written and read back into the
// buffer, and both answers are compared with the expected one, so a rule changed on one side alone
// fails. The order rules also read the shared norva::module::GLO, which must be set before they
// are asked and is cleared after each database test. The last test needs no database and covers
// how a state name gives the title and the status code.
const char* memberName(Member m) {
    switch (m) {
        case Member::SLCOCP:
            return "SLCOCP";
        case Member::SLCOCPASG:
            return "SLCOCPASG";
        case Member::SLCOCPIMPR:
            return "SLCOCPIMPR";
        case Member::SLCOCPARMR:
            return "SLCOCPARMR";
        case Member::SLCOCPREIM:
            return "SLCOCPREIM";
        case Member::SLCOCPRMR:
            return "SLCOCPRMR";
    }
    // Reached only for a value outside the enumeration. The switch has no default, so compilers
    // can warn when a new member lacks a name.
    return "?";
}

// Runs on the database of the engine under test; the state to undo lies in the module's globals as
// well as in the tables.
class ConsultationRulesTest : public testsupport::DbTest {
protected:
    // These globals outlive the test object, so a state name or the reprint flag left here would
    // change what the next test admits. They are reset before the base class takes the database
    // down.
    void TearDown() override {
        norva::module::GLO.TRAMITEOCP.clear();
        norva::module::GLO.STATUS.clear();
        norva::module::GLO.TIPIMPR = 0;
        DbTest::TearDown();
    }
    /// Whether the server admits the one row under the condition (an empty one admits all).
    bool serverAdmits(const QString& table, const QString& condition) {
        // An empty condition means no restriction, but WHERE needs an expression, so a condition
        // that holds for every row stands in.
        const QString where = condition.isEmpty() ? QStringLiteral("1 = 1") : condition;
        // Comparing the count with 1 answers yes or no only while the table holds exactly one row,
        // which is why the callers empty it before each insert.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where))
                   .toInt() == 1;
    }
};

TEST_P(ConsultationRulesTest, EachMemberAdmitsOrdersAsItsTableSaysOnTheClientAndOnTheServer) {
    struct Case {
        Member member;
        const char* stateName;  // GLO:TRAMITEOCP
        const char* status;     // GLO:STATUS
        // 0 asks for orders to print, 1 for orders to reprint.
        int reprint;            // GLO:TIPIMPR
        const char* tramite;    // OCP:TRAMITE
        // Totals of the order, QT_OC and QT_RECIBIDA; whether something is still to receive
        // follows from comparing them.
        double ordered, received;
        bool admitted;
    };
    // Many neighbouring rows differ in one input, so a failure points at the part of the rule that
    // broke. SLCOCPIMPR with reprint 1 and state "2" is admitted with 0 received and refused with
    // 3, which isolates the quantity. A blank state is a value of its own: "Generadas" admits it
    // and refuses "1".
    const std::vector<Case> cases = {
        // The chosen state's code, or every order for "General" and names of no state.
        {Member::SLCOCP, "", "2", 0, "1", 10, 0, true},
        {Member::SLCOCP, "General", "2", 0, "1", 10, 0, true},
        {Member::SLCOCP, "Otra Cosa", "2", 0, "1", 10, 0, true},
        {Member::SLCOCP, "Generadas", "", 0, "", 10, 0, true},
        {Member::SLCOCP, "Generadas", "", 0, "1", 10, 0, false},
        {Member::SLCOCP, "A Impresion", "1", 0, "1", 10, 0, true},
        {Member::SLCOCP, "Impresas", "2", 0, "2", 10, 10, true},
        {Member::SLCOCP, "Impresas", "2", 0, "3", 10, 0, false},
        {Member::SLCOCP, "recibidas   ", "3", 0, "3", 10, 10, true},
        {Member::SLCOCP, "RECIBIDAS", "3", 0, "2", 10, 0, false},
        // The name's own code decides, never GLO:STATUS (the print request writes it too).
        {Member::SLCOCP, "Impresas", "1", 0, "1", 10, 0, false},
        {Member::SLCOCP, "Impresas", "1", 0, "2", 10, 0, true},
        {Member::SLCOCP, "Generadas", "2", 0, "", 10, 0, true},
        {Member::SLCOCP, "Generadas", "2", 0, "2", 10, 0, false},
        {Member::SLCOCPASG, "Impresas", "2", 1, "9", 10, 10, true},
        // Orders to print (or reprint) with nothing received.
        {Member::SLCOCPIMPR, "", "", 0, "1", 10, 0, true},
        {Member::SLCOCPIMPR, "", "", 0, "", 10, 0, false},
        {Member::SLCOCPIMPR, "", "", 0, "2", 10, 0, false},
        {Member::SLCOCPIMPR, "", "", 0, "1", 10, 0.5, false},
        {Member::SLCOCPIMPR, "", "", 1, "2", 10, 0, true},
        {Member::SLCOCPIMPR, "", "", 1, "1", 10, 0, false},
        {Member::SLCOCPIMPR, "", "", 1, "2", 10, 3, false},
        // Printed orders with quantity still to receive, never code 9.
        {Member::SLCOCPARMR, "", "", 0, "2", 10, 5, true},
        {Member::SLCOCPARMR, "", "", 0, "3", 10, 5, true},
        {Member::SLCOCPARMR, "", "", 0, "4", 10, 0, true},
        {Member::SLCOCPARMR, "", "", 0, "9", 10, 5, false},
        {Member::SLCOCPARMR, "", "", 0, "2", 10, 10, false},
        {Member::SLCOCPARMR, "", "", 0, "1", 10, 0, false},
        {Member::SLCOCPARMR, "", "", 0, "", 10, 0, false},
        // To print: blank and 1; to reprint: anything above 1.
        {Member::SLCOCPREIM, "", "", 0, "", 10, 0, true},
        {Member::SLCOCPREIM, "", "", 0, "1", 10, 10, true},
        {Member::SLCOCPREIM, "", "", 0, "2", 10, 0, false},
        {Member::SLCOCPREIM, "", "", 1, "2", 10, 0, true},
        {Member::SLCOCPREIM, "", "", 1, "3", 10, 0, true},
        {Member::SLCOCPREIM, "", "", 1, "9", 10, 0, true},
        {Member::SLCOCPREIM, "", "", 1, "1", 10, 0, false},
        {Member::SLCOCPREIM, "", "", 1, "", 10, 0, false},
        // Some quantity received.
        {Member::SLCOCPRMR, "", "", 0, "3", 10, 0.01, true},
        {Member::SLCOCPRMR, "", "", 0, "3", 10, 0, false},
    };
    for (const Case& c : cases) {
        // Names the inputs of the case in a failure message, since all cases share the same check
        // lines.
        SCOPED_TRACE(::testing::Message()
                     << memberName(c.member) << " name '" << c.stateName << "' status '" << c.status
                     << "' reprint " << c.reprint << " state '" << c.tramite << "' " << c.ordered
                     << "/" << c.received);
        // The key "C" is used for every case, so the previous row has to go first; it also keeps
        // the count in serverAdmits at 0 or 1.
        exec("DELETE FROM OCP");
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, TRAMITE, QT_OC, QT_RECIBIDA) VALUES ('C', "
                            "'%1', %2, %3)")
                 .arg(QLatin1String(c.tramite))
                 .arg(c.ordered)
                 .arg(c.received));
        // Set before either form of the rule is asked, as the SQL condition is built from these
        // values at the moment of the call.
        norva::module::GLO.TRAMITEOCP = QLatin1String(c.stateName);
        norva::module::GLO.STATUS = QLatin1String(c.status);
        norva::module::GLO.TIPIMPR = static_cast<norva::Byte>(c.reprint);
        // The key field goes in first and the fetch by that key fills the rest of the buffer, so
        // the client rule sees the values as the database returned them.
        OCP.CNSOCP = "C";
        // Stops the test when the row isn't found; the buffer would otherwise not hold this case
        // and the checks below would mean nothing.
        ASSERT_EQ(OCP.fetch(OCPTable::OCPLLAVE0), norva::errc::NoError);
        EXPECT_EQ(norva::consultation::admitsOrder(c.member), c.admitted) << "on the client";
        // The condition is printed on failure because its text depends on the globals as well as
        // on the member.
        EXPECT_EQ(serverAdmits("OCP", norva::consultation::orderCondition(c.member)), c.admitted)
            << "on the server: " << norva::consultation::orderCondition(c.member).toStdString();
    }
}

TEST_P(ConsultationRulesTest, TheMembersThatReceiveListOnlyTheItemsStillToReceive) {
    struct Case {
        Member member;
        double ordered, received;
        bool admitted;
    };
    // Receiving 4.5 of 5 leaves something to receive and admits the item; exactly 5 doesn't, and
    // neither does 6, so an item received in excess counts as complete. The other four members get
    // a complete item to show that they don't look at the quantities.
    const std::vector<Case> cases = {
        {Member::SLCOCPARMR, 5, 4.5, true}, {Member::SLCOCPARMR, 5, 5, false},
        {Member::SLCOCPREIM, 5, 0, true},   {Member::SLCOCPREIM, 5, 6, false},
        {Member::SLCOCP, 5, 5, true},       {Member::SLCOCPASG, 5, 5, true},
        {Member::SLCOCPIMPR, 5, 5, true},   {Member::SLCOCPRMR, 5, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << memberName(c.member) << " " << c.ordered << "/" << c.received);
        exec("DELETE FROM OCPI");
        exec(QStringLiteral("INSERT INTO OCPI (CNSOCP, ITEM_OC, Q_OC, Q_RECIBIDA) VALUES ('C', "
                            "'0001', %1, %2)")
                 .arg(c.ordered)
                 .arg(c.received));
        // The item key has two parts, order and item number, and both must be in the buffer before
        // the fetch.
        OCPI.CNSOCP = "C";
        OCPI.ITEM_OC = "0001";
        ASSERT_EQ(OCPI.fetch(OCPITable::OCPILLAVE), norva::errc::NoError);
        EXPECT_EQ(norva::consultation::admitsItem(c.member), c.admitted);
        // For members without an item rule the condition may be empty, which serverAdmits takes as
        // admitting the row.
        EXPECT_EQ(serverAdmits("OCPI", norva::consultation::itemCondition(c.member)), c.admitted);
    }
}

NORVA_ON_ENGINES(ConsultationRulesTest);

// A plain TEST without the fixture: it touches only the module's globals and runs once, not per
// engine.
TEST(ConsultationStates, NamesIgnoreCaseAndTrailingBlanksAndGeneralKeepsTheCode) {
    struct Case {
        const char* name;
        const char* title;
        const char* statusAfter;  // GLO:STATUS was "7" before
    };
    const std::vector<Case> cases = {
        {"", "Consulta General de Ordenes de Compra", "7"},
        {"General", "Consulta General de Ordenes de Compra", "7"},
        {"Ninguno", "Consulta General de Ordenes de Compra", "7"},
        {"Generadas", "Ordenes de Compra Generadas", ""},
        {"a impresion", "Ordenes de Compra A Impresion", "1"},
        {"IMPRESAS   ", "Ordenes de Compra Impresas", "2"},
        {"recibidas", "Ordenes de Compra Recibidas", "3"},
        {" Recibidas", "Consulta General de Ordenes de Compra", "7"},  // a leading blank counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        norva::module::GLO.TRAMITEOCP = QLatin1String(c.name);
        // "7" is the code of none of the states, so it tells apart a status left alone from one
        // that was written. "Generadas" needs this: it writes a blank, which would look untouched
        // had the status started empty.
        norva::module::GLO.STATUS = "7";
        // A recognised name replaces the status with its code; "General", an empty name and
        // unknown names leave it as it was.
        norva::consultation::deriveStatusFromStateName();
        EXPECT_EQ(norva::consultation::stateConsultationTitle(), QString::fromUtf8(c.title));
        // clip() drops trailing blanks, so a blank code compares equal to the empty text expected
        // for "Generadas".
        EXPECT_EQ(norva::module::GLO.STATUS.clip(), QLatin1String(c.statusAfter));
    }
    // There is no fixture to tidy up here, so the test clears the shared fields itself.
    norva::module::GLO.TRAMITEOCP.clear();
    norva::module::GLO.STATUS.clear();
    // The order is checked too: "General" first, then the states by rising code: blank, 1, 2, 3.
    EXPECT_EQ(norva::consultation::orderStateChoices(),
              (QStringList{"General", "Generadas", "A Impresion", "Impresas", "Recibidas"}));
}

}  // namespace
