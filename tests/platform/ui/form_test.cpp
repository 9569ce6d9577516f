// The update form on both engines: what an insert from a list keeps, what OK writes back, input
// that does not fit its picture, and required fields a rule hid, disabled or renamed.
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "order_list_window.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/request.h"
#include "support/commit_proxy.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

using namespace testsupport;
using uitest::ocp;
using uitest::ocpi;

namespace {

/// A form over a buffer with one entry; `prime` sets the first values of an insert.
class OneEntryForm : public norva::Form {
public:
    // Both uses bind the one entry with the same "@s16" picture; the name and the column must mean
    // the same field of `buffer`. `prime` is moved into the member before build() runs in the
    // body.
    OneEntryForm(norva::Table& buffer, const QString& name, norva::ColumnRef column,
                 std::function<void()> prime)
        : norva::Form(buffer, "Norva:TestFrmOne"), prime_(std::move(prime)) {
        norva::WindowDescription d;
        d.entry(name, "Valor :", std::move(column), "@s16");
        d.button("?OK", "&Aceptar").withRole(norva::ButtonRole::Ok);
        d.button("?Cancel", "&Cancelar").withRole(norva::ButtonRole::Cancel);
        build(d);
    }
    // The guard matters because calling an empty std::function throws std::bad_function_call; a
    // form built without a primer simply adds no first values of its own.
    void PrimeFields() override {
        if (prime_) prime_();
    }

private:
    std::function<void()> prime_;
};

/// Orders of company 07 / warehouse 03 and the items of the selected one, each list with an
/// insert button opening a form that primes only the row's own key.
class RangedOrders : public norva::WindowManager {
public:
    // The items list refers to the orders list as its parent, so orders is declared and built
    // first. Each form procedure number ties a list to a lambda: 1 opens the order form and 2 the
    // item form.
    RangedOrders()
        : norva::WindowManager("Norva:TestRanged"),
          orders(*this, "?Browse:1", suite::OCP),
          items(*this, "?Browse:2", suite::OCPI) {
        auto* layout = new QVBoxLayout(dialog());
        const int byNumber = orders.addSortOrder(suite::OCPTable::OCPLLAVE);
        // These two limits are what the "ranged list" case looks for in the saved row. The form
        // opened by the insert button never sets COMPANIA or BODEGA, so a saved "07/03" can have
        // come from nowhere but this range.
        orders.addRange(byNumber, ocp("COMPANIA"), QStringLiteral("07"));
        orders.addRange(byNumber, ocp("BODEGA"), QStringLiteral("03"));
        orders.addColumn("Número", "@s16", 60, "OCP:NRO_OC");
        add(orders);
        layout->addWidget(orders.view());
        orders.setButton(norva::BrowseAction::Insert, "?Insert:1", new QPushButton("Insertar"));
        orders.setFormProcedure(1);
        // The form is a temporary that lives until run() returns. It primes CNSOCP with NEW1, the
        // key the test later searches for, and deliberately leaves the range columns alone.
        setProcedure(1, [] {
            OneEntryForm(suite::OCP, "?OCP:NRO_OC", norva::column(&suite::OCPTable::NRO_OC), [] {
                suite::OCP.CNSOCP = QStringLiteral("NEW1");
            }).run();
        });

        items.addSortOrder(suite::OCPITable::OCPILLAVE);
        // The pair links the item's CNSOCP to the order's CNSOCP. With G1 as the selected order, a
        // new item has to be saved with CNSOCP = G1 although its form does not fill that column.
        items.setParent(orders, {{ocpi("CNSOCP"), ocp("CNSOCP")}});
        items.addColumn("Articulo", "@s16", 60, "OCPI:ARTICULO");
        add(items);
        layout->addWidget(items.view());
        items.setButton(norva::BrowseAction::Insert, "?Insert:2", new QPushButton("Insertar"));
        items.setFormProcedure(2);
        setProcedure(2, [] {
            // ITEM_OC 0009 is the value the test uses to find the new item. CNSOCP is left out on
            // purpose, because the test is about whether the parent link supplies it.
            OneEntryForm(suite::OCPI, "?OCPI:ARTICULO", norva::column(&suite::OCPITable::ARTICULO),
                         [] { suite::OCPI.ITEM_OC = QStringLiteral("0009"); })
                .run();
        });
    }
    norva::Browse orders;
    norva::Browse items;
};

class FormTest : public DbTest {
protected:
    // The base set-up can skip or fail, and then there is no database to write to, hence the early
    // return. G1 is chosen with care: company 07 and warehouse 03 put it inside the range of
    // RangedOrders, 1.2345 has more decimals than the form shows, and state 9 is not among the
    // codes of its drop list.
    void SetUp() override {
        ensureApplication();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        norva::GlobalRequest = 0;
        exec(
            "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, QT_OC, TRAMITE) "
            "VALUES ('G1', '07', '03', 'N1', 'P1', 1.2345, '9')");
    }
    // The request is a global that the next form reads, so it is put back to 0 here and cannot
    // reach the following test.
    void TearDown() override {
        norva::GlobalRequest = 0;
        DbTest::TearDown();
    }
    /// Opens the test order form on order G1 to change it.
    void loadG1() {
        // The buffer is cleared first so that nothing but the key carries over, then the row is
        // read by OCPLLAVE0. The request is set last, and the form under test must be opened after
        // this call to work as a change.
        suite::OCP.clear();
        suite::OCP.CNSOCP = QStringLiteral("G1");
        ASSERT_EQ(suite::OCP.fetch(suite::OCP.OCPLLAVE0), norva::errc::NoError);
        norva::GlobalRequest = norva::ChangeRecord;
    }
};

// Each case inserts through a form that fills just its own key, then reads the other key columns
// back from the database. The two list cases must keep what the list supplied; the form opened
// alone must not keep what an earlier read left in the buffer.
TEST_P(FormTest, AnInsertFromAListKeepsTheRangeAndParentColumnsItPrimed) {
    const struct {
        const char* what;
        const char* button;  // empty: the form opens by itself, over a stale buffer
        const char* field;
        const char* check;
        const char* expected;
    } cases[] = {
        {"ranged list", "?Insert:1", "?OCP:NRO_OC",
         "SELECT COMPANIA || '/' || BODEGA FROM OCP WHERE CNSOCP = 'NEW1'", "07/03"},
        {"child list", "?Insert:2", "?OCPI:ARTICULO",
         "SELECT CNSOCP FROM OCPI WHERE ITEM_OC = '0009'", "G1"},
        {"form alone", "", "?OCP:NRO_OC",
         "SELECT COMPANIA || '/' || BODEGA FROM OCP WHERE CNSOCP = 'NEW1'", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the keys NEW1 and 0009, so both are removed first. Otherwise the third
        // case could collide with, or read, the row saved by the first.
        exec("DELETE FROM OCP WHERE CNSOCP = 'NEW1'");
        exec("DELETE FROM OCPI");
        // The same step serves the three cases. Checking the request here shows that the list's
        // insert button, and not the test, asked for an insert in the first two.
        const auto fillForm = [&](norva::WindowManager& form) {
            EXPECT_EQ(form.request(), norva::InsertRecord);
            typeText(form, c.field, "X9");
            click(form, "?OK");
        };
        if (*c.button) {
            RangedOrders w;
            // The click opens the form over the list, so the second step receives the form and not
            // the list. Once OK has ended the form, close() ends the list that is still open.
            WindowDriver()
                .then([&](norva::WindowManager& win) { click(win, c.button); })
                .then(fillForm)
                .close()
                .run(w);
        } else {
            // 99 is a value no list here uses. If the form started from the buffer as it stands,
            // the saved row would read 99/99 and the check would fail.
            suite::OCP.COMPANIA = QStringLiteral("99");  // left by an earlier read
            suite::OCP.BODEGA = QStringLiteral("99");
            norva::GlobalRequest = norva::InsertRecord;
            OneEntryForm form(suite::OCP, "?OCP:NRO_OC", norva::column(&suite::OCPTable::NRO_OC),
                              [] { suite::OCP.CNSOCP = QStringLiteral("NEW1"); });
            // There is no close() step here because OK ends the form, which is the only window.
            WindowDriver().then(fillForm).run(form);
        }
        EXPECT_EQ(scalar(c.check).toString(), c.expected);
    }
}

// The danger is a form that saves what it displays: a quantity of 1.2345 shown as 1.23 would be
// stored as 1.23, and state 9, shown as nothing, would be lost. The cases leave both alone, then
// change one at a time, by typing or by setText, and expect the other to stay exactly as stored.
TEST_P(FormTest, OkWritesBackOnlyTheFieldsTheUserOrTheFormChanged) {
    const struct {
        const char* what;
        std::function<void(norva::WindowManager&)> edit;
        double qty;
        const char* tramite;
    } cases[] = {
        // 1.2345 shows as 1.23 and a stored code the drop list does not offer shows as nothing.
        {"nothing touched", [](norva::WindowManager&) {}, 1.2345, "9"},
        {"quantity typed", [](norva::WindowManager& f) { typeText(f, "?OCP:QT_OC", "2.5"); }, 2.5,
         "9"},
        {"quantity set by the form",
         [](norva::WindowManager& f) { f.setText("?OCP:QT_OC", "7.00"); }, 7, "9"},
        {"state chosen", [](norva::WindowManager& f) { typeText(f, "?OCP:TRAMITE", "Impresa"); },
         1.2345, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case changes this row, so its three columns are put back before loadG1 reads it.
        exec("UPDATE OCP SET QT_OC = 1.2345, TRAMITE = '9', IDTERCERO = 'P1' WHERE CNSOCP = 'G1'");
        loadG1();
        uitest::OrderForm form;
        const norva::Long response = WindowDriver()
                                         .then([&](norva::WindowManager& f) {
                                             EXPECT_EQ(f.text("?OCP:QT_OC"), "1.23");
                                             // The supplier is changed in all cases, including
                                             // "nothing touched". This gives OK something to save,
                                             // so the untouched columns are tested against a real
                                             // update and the P2 check below proves that it took
                                             // place.
                                             typeText(f, "?OCP:IDTERCERO", "P2");
                                             c.edit(f);
                                             click(f, "?OK");
                                         })
                                         .run(form);
        EXPECT_EQ(response, norva::RequestCompleted);
        EXPECT_DOUBLE_EQ(scalar("SELECT QT_OC FROM OCP WHERE CNSOCP = 'G1'").toDouble(), c.qty);
        EXPECT_EQ(scalar("SELECT TRAMITE FROM OCP WHERE CNSOCP = 'G1'").toString(), c.tramite);
        EXPECT_EQ(scalar("SELECT IDTERCERO FROM OCP WHERE CNSOCP = 'G1'").toString(), "P2");
    }
}

TEST_P(FormTest, AChangeFormShowsTheRowAsItStandsAndWritesOnlyWhatItsUserChanged) {
    // The buffer was read before another host changed the supplier (as a list's page can be).
    loadG1();
    // This writes straight to the table and leaves the buffer with P1. A form that trusted the
    // buffer would show P1, and might also store it over the other host's P9.
    exec("UPDATE OCP SET IDTERCERO = 'P9' WHERE CNSOCP = 'G1'");
    uitest::OrderForm form;
    QString shown;
    const norva::Long response = WindowDriver()
                                     .then([&](norva::WindowManager& f) {
                                         shown = f.text("?OCP:IDTERCERO");
                                         typeText(f, "?OCP:QT_OC", "3");
                                         click(f, "?OK");
                                     })
                                     .run(form);
    EXPECT_EQ(shown, "P9");
    EXPECT_EQ(response, norva::RequestCompleted);
    EXPECT_EQ(scalar("SELECT IDTERCERO FROM OCP WHERE CNSOCP = 'G1'").toString(), "P9");
    EXPECT_DOUBLE_EQ(scalar("SELECT QT_OC FROM OCP WHERE CNSOCP = 'G1'").toDouble(), 3);
}

TEST_P(FormTest, AChangeWhoseCommitAnswerWasLostSaysWhetherTheServerReachedAgainHasIt) {
    if (!isPostgres()) GTEST_SKIP() << "a connection lost at the commit: PostgreSQL only";
    // The relay needs the real server's port to pass the traffic on, so it is taken from the
    // connection string before that is changed.
    norva::PgConnInfo info;
    ASSERT_TRUE(info.parse(config_.conninfo, nullptr));
    CommitProxy proxy;
    ASSERT_TRUE(proxy.start(info.value("port").toInt()));
    norva::DatabaseConfig relayed = config_;
    // The relay's address goes after the original settings to take the place of the host and port
    // given there, while the rest stays as it was. config_ itself is not modified, as it is needed
    // to restore the connection at the end.
    relayed.conninfo =
        config_.conninfo + QStringLiteral(" host=127.0.0.1 port=%1").arg(proxy.port());
    norva::Database::configure(relayed);
    ASSERT_TRUE(norva::Database::open());
    const QString reconnected =
        QStringLiteral("Se perdió la conexión con el servidor; se reconectó con 127.0.0.1:%1")
            .arg(proxy.port());
    // Failed writes are told through the error manager, as in the host's windows.
    norva::ErrorManager errors;
    // The table's definition outlives this local error manager, so the binding has to be removed
    // before the test returns.
    errors.init(&norva::ErrorStatus::current());
    norva::FileManager::bindErrors(suite::OCPTable::definition(), &errors);
    struct Case {
        const char* name;
        CommitProxy::Drop drop;
        bool saved;
        const char* told;
    };
    // The two cases lose the connection on either side of the commit. In the first the server
    // already has the 3 and one OK is enough; in the second it still has the 1 and the user must
    // press OK again.
    for (const Case& c :
         {Case{"CommittedAndItsAnswerLost", CommitProxy::Drop::AfterCommit, true,
               "Se perdió la conexión al grabar; el servidor tiene el registro grabado"},
          Case{"LostBeforeTheCommitArrived", CommitProxy::Drop::BeforeCommit, false,
               "Se perdió la conexión al grabar; el registro no quedó grabado: puede grabarlo de "
               "nuevo"}}) {
        SCOPED_TRACE(c.name);
        exec("UPDATE OCP SET QT_OC = 1 WHERE CNSOCP = 'G1'");
        loadG1();
        ScriptedMessages messages;
        uitest::OrderForm form;
        QStringList afterFirstOk;
        // -1 is neither of the values expected later, 3 or 1, so a step that never ran cannot pass
        // for a good result.
        double storedAfterFirstOk = -1;
        WindowDriver driver;
        driver.then([&](norva::WindowManager& f) {
            typeText(f, "?OCP:QT_OC", "3");
            // The drop is armed just before OK, after the set-up statements and the typing, so
            // that the commit it hits is the one that saves the form.
            proxy.dropAtNextCommit(c.drop);
            click(f, "?OK");
            // Messages and stored quantity are copied inside this step because a second OK may
            // follow before run() returns, and by then the first outcome could no longer be told
            // apart.
            afterFirstOk = messages.texts();
            storedAfterFirstOk = scalar("SELECT QT_OC FROM OCP WHERE CNSOCP = 'G1'").toDouble();
        });
        // Not saved: the form stays open with the input, and OK saves it now.
        if (!c.saved)
            driver.then([&](norva::WindowManager& f) {
                EXPECT_EQ(f.text("?OCP:QT_OC"), "3");
                click(f, "?OK");
            });
        const norva::Long response = driver.run(form);
        // Without this check the saved case could pass with no connection lost at all.
        EXPECT_TRUE(proxy.dropped());
        EXPECT_EQ(response, norva::RequestCompleted);
        EXPECT_DOUBLE_EQ(storedAfterFirstOk, c.saved ? 3 : 1);
        EXPECT_DOUBLE_EQ(scalar("SELECT QT_OC FROM OCP WHERE CNSOCP = 'G1'").toDouble(), 3);
        // The reconnection, then what the server reached again holds: the failed write's own
        // report is not told, the outcome being known only now.
        EXPECT_EQ(afterFirstOk, (QStringList{reconnected, c.told}));
        EXPECT_EQ(messages.texts(), afterFirstOk) << "the second OK saves without a message";
    }
    // The error manager is unbound while it still exists, and the direct connection settings come
    // back so that later work does not go through the relay, which ends with this test.
    norva::FileManager::bindErrors(suite::OCPTable::definition(), nullptr);
    norva::Database::configure(config_);
}

TEST_P(FormTest, AnAcceptedFieldKeepsItsValueWhenTheFormShowsItsRecordAgain) {
    // A look-up of another field fills the record and shows it again: the quantity typed and
    // accepted before stays what the user typed.
    loadG1();
    uitest::OrderForm form;
    QString shown;
    WindowDriver()
        .then([&](norva::WindowManager& f) {
            typeText(f, "?OCP:QT_OC", "2.5");
            // The assignment goes to the record and bypasses the entry, so the form learns of P7
            // through redisplay(). The typed 2.5 must survive that call: it shows as 2.50 under
            // the two-decimal picture and is saved as 2.5.
            suite::OCP.IDTERCERO = "P7";  // what a look-up would fill
            f.redisplay();
            shown = f.text("?OCP:QT_OC");
            click(f, "?OK");
        })
        .run(form);
    EXPECT_EQ(shown, "2.50");
    EXPECT_DOUBLE_EQ(scalar("SELECT QT_OC FROM OCP WHERE CNSOCP = 'G1'").toDouble(), 2.5);
    EXPECT_EQ(scalar("SELECT IDTERCERO FROM OCP WHERE CNSOCP = 'G1'").toString(), "P7");
}

// Both inputs look plausible but do not fit: 12,5x ends in a letter and 31.13.2024 has month 13.
// The message names the prompt without its colon, "Cantidad" for "Cantidad :". The upper limit
// follows from the picture "@n14.2", since 999,999,999.99 is exactly 14 characters long.
TEST_P(FormTest, InputThatDoesNotFitThePictureIsRefusedNamingThePromptAndKept) {
    const struct {
        const char* field;
        const char* typed;
        const char* prompt;
        const char* fixed;
        const char* saved;     // counts the row once the mended text was saved
        const char* admitted;  // what the message says the field admits
    } cases[] = {
        {"?OCP:QT_OC", "12,5x", "Cantidad", "12.5", "SELECT COUNT(*) FROM OCP WHERE QT_OC = 12.5",
         "|Cantidad admite de 0 a 999,999,999.99"},
        {"?OCP:F_EMISION", "31.13.2024", "Emisión", "31.12.2024",
         "SELECT COUNT(*) FROM OCP WHERE F_EMISION IS NOT NULL", "|Emisión se escribe dd.mm.aaaa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The row needs no reset between cases, because each one tests a different column and G1
        // starts with neither a quantity of 12.5 nor an issue date.
        loadG1();
        ScriptedMessages messages;
        uitest::OrderForm form;
        const norva::Long response =
            WindowDriver()
                .then([&](norva::WindowManager& f) {
                    typeText(f, c.field, c.typed);
                    click(f, "?OK");
                    EXPECT_EQ(messages.texts(),
                              QStringList({QStringLiteral(
                                               "El valor ingresado no es válido para el campo ") +
                                           c.prompt + c.admitted}));
                    EXPECT_TRUE(f.isOpen());
                    EXPECT_EQ(f.text(c.field), c.typed) << "the input stays for the user to mend";
                    EXPECT_EQ(scalar(c.saved).toInt(), 0);
                    typeText(f, c.field, c.fixed);
                    click(f, "?OK");
                })
                .run(form);
        EXPECT_EQ(response, norva::RequestCompleted);
        // The count is still one after the second OK, so the mended value was accepted without
        // another message.
        EXPECT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(scalar(c.saved).toInt(), 1);
    }
}

// OrderForm makes the order number required and no case fills it in. Hidden or disabled, it must
// not stop the save; renamed, it still does, and the message has to say "Número OC" instead of the
// "Nro." the form was built with.
TEST_P(FormTest, ARequiredFieldARuleHidOrDisabledIsNotAskedForAndTheMessageUsesTheRulesPrompt) {
    const struct {
        const char* what;
        std::function<void(norva::WindowManager&)> rule;
        QStringList messages;
        norva::Long response;
    } cases[] = {
        {"hidden",
         [](norva::WindowManager& f) { f.hide("?OCP:NRO_OC"); },
         {},
         norva::RequestCompleted},
        {"disabled",
         [](norva::WindowManager& f) { f.disable("?OCP:NRO_OC"); },
         {},
         norva::RequestCompleted},
        {"renamed",
         [](norva::WindowManager& f) { f.setPromptText("?OCP:NRO_OC", "Número OC"); },
         {"Debe ingresar un valor en el campo Número OC"},
         norva::RequestCancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows are found by supplier because PrimeFields gives each insert a new CNSOCP, which
        // the test does not know.
        exec("DELETE FROM OCP WHERE IDTERCERO = 'P5'");
        norva::GlobalRequest = norva::InsertRecord;
        ScriptedMessages messages;
        uitest::OrderForm form;
        // The rule runs after the constructor has marked the field as required and before the form
        // opens.
        c.rule(form);
        const norva::Long response = WindowDriver()
                                         .then([&](norva::WindowManager& f) {
                                             typeText(f, "?OCP:IDTERCERO", "P5");
                                             click(f, "?OK");
                                             // A refused OK leaves the form open and run() would
                                             // keep waiting, so the form is closed here; that is
                                             // where RequestCancelled comes from in the "renamed"
                                             // case.
                                             if (f.isOpen()) f.post(norva::EventKind::CloseWindow);
                                         })
                                         .run(form);
        EXPECT_EQ(messages.texts(), c.messages);
        EXPECT_EQ(response, c.response);
        EXPECT_EQ(form.isVisible("?OCP:NRO_OC:PROMPT"), form.isVisible("?OCP:NRO_OC"))
            << "a field and its prompt show or hide together";
        // The response alone does not prove a save, so the table is counted too: one row for a
        // completed request, none for a cancelled one.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM OCP WHERE IDTERCERO = 'P5'").toInt(),
                  c.response == norva::RequestCompleted ? 1 : 0);
    }
}

// The TEST_P bodies above do not run until the suite is instantiated with its parameters, which
// this line does.
NORVA_ON_ENGINES(FormTest);

// No database is needed, so this is a plain TEST. The same widget is added twice under ?A, with ?B
// between: the order goes from A, B to B, A. Running it with the flag on and off shows that the
// second add neither clears the flag nor sets it.
TEST(WindowManager, RegisteringANameAgainMovesItAndKeepsItsRequiredFlag) {
    ensureApplication();
    for (const bool required : {true, false}) {
        norva::WindowManager w;
        auto* a = new QLineEdit(w.dialog());
        w.add("?A", a);
        w.add("?B", new QLineEdit(w.dialog()));
        w.setRequired("?A", required);
        w.add("?A", a);
        EXPECT_EQ(w.controlNames(), QStringList({"?B", "?A"}));
        EXPECT_EQ(w.isRequired("?A"), required);
        EXPECT_FALSE(w.isRequired("?B"));
    }
}

}  // namespace
