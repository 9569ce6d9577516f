// The cost imputation form on the demo database, on both engines: the number of a new
// imputation, negative amounts, the code's check and description, the field rules kept under an
// empty table name, view mode, the rights-zero rule and the deletion.
#include "norva/orders/cost_imputation_form.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>

#include "norva/shell/access_gate.h"
#include "norva/shell/deletion_step.h"
#include "order_form_support.h"

using namespace suite;
using testsupport::WindowDriver;

namespace {

using norva::orders::CostImputationForm;

const QString kPrinted = QStringLiteral("OC-1003");  // one imputation, numbered "1"

// Both helpers take the order's key from the OCP buffer, so openOrder() has to run before them.
class CostImputationFormTest : public testsupport::OrderFormTest {
protected:
    /// The imputation of the order in OCP numbered `item`, loaded as the browse leaves it.
    void openImputation(const QString& item, norva::Long request) {
        // The buffer is cleared first so that nothing of an earlier imputation stays beside the
        // two key fields. The request is set last, once the row is in the buffer and just before
        // the caller builds its form.
        OCPC.clear();
        OCPC.CNSOCP = OCP.CNSOCP;
        OCPC.ITEM_OCPC = item;
        ASSERT_EQ(OCPC.fetch(OCPCTable::OCPCLLAVE), norva::errc::NoError);
        norva::GlobalRequest = request;
    }
    // Writes straight to the table, past the form and its numbering. The default code IVA05
    // differs from the IVA19 that the tests type, so a count by code tells a prepared row from a
    // saved one.
    void addImputation(const QString& item, const QString& code = "IVA05") {
        exec(QStringLiteral("INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, COSTO) VALUES "
                            "('%1', '%2', '%3', 10)")
                 .arg(OCP.CNSOCP.str(), item, code));
    }
};

// The form proposes the number of existing imputations plus one, padded to four digits, and moves
// on if that number is taken. With 0001 and 0003 the count gives 0003, which is held, so 0004 is
// shown; with 0007 and 0009 the same count gives 0003, which is free.
TEST_P(CostImputationFormTest, ANewImputationTakesTheCountPlusOneOrTheNextFreeNumber) {
    struct Case {
        const char* name;
        QStringList existing;  // besides none: replaces the order's imputations
        const char* number;
    };
    // The second case holds unpadded numbers, as the demo row does, and still leads to the padded
    // 0006: it is the rows that are counted.
    const Case cases[] = {
        {"the first", {}, "0001"},
        {"after five", {"1", "2", "3", "4", "5"}, "0006"},
        {"after a deleted one", {"0001", "0003"}, "0004"},
        {"numbered apart", {"0007", "0009"}, "0003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openOrder(kPrinted, norva::InsertRecord);
        // Removes the demo imputation and whatever the previous case saved, so the count starts
        // from this case's list alone.
        exec(QStringLiteral("DELETE FROM OCPC WHERE CNSOCP = '%1'").arg(OCP.CNSOCP.str()));
        for (const QString& item : c.existing) addImputation(item);
        norva::GlobalRequest = norva::InsertRecord;
        CostImputationForm form;
        QString shown, status, description;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                // What the window shows is read before anything is typed and kept in variables
                // outside the step, because the checks run after OK has closed the window.
                shown = w.text("?OCPC:ITEM_OCPC");
                status = w.statusText();
                description = w.text("?LOC:DSCIPT");
                testsupport::typeText(w, "?OCPC:IMPUTACION", "IVA19");
                testsupport::typeText(w, "?OCPC:COSTO", "100");
                testsupport::click(w, "?OK");
            })
            .run(form);
        EXPECT_EQ(shown, c.number);
        EXPECT_EQ(status, "Adding a OCI Record");
        EXPECT_EQ(description, "") << "a new row has no code when the window opens";
        EXPECT_EQ(form.response(), norva::RequestCompleted);
        // Ties the number shown to the row stored. The prepared rows carry IVA05, so a match on
        // IVA19 can come from this save alone.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1' AND "
                                       "ITEM_OCPC = '%2' AND IMPUTACION = 'IVA19'")
                            .arg(OCP.CNSOCP.str(), c.number)),
                  1);
    }
}

// The amount is typed with a sign, a grouping comma and two decimals, and has to arrive in the
// table as -1234.5: neither the comma nor the minus may be lost on the way through the field.
TEST_P(CostImputationFormTest, ANegativeAmountIsSavedAsTyped) {
    openOrder(kPrinted, norva::ChangeRecord);
    openImputation("1", norva::ChangeRecord);
    CostImputationForm form;
    QString status;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            status = w.statusText();
            testsupport::typeText(w, "?OCPC:COSTO", "-1,234.50");
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(status, "Changing a OCI Record");
    EXPECT_EQ(form.response(), norva::RequestCompleted);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT COSTO FROM OCPC WHERE CNSOCP = '%1' AND "
                                           "ITEM_OCPC = '1'")
                                .arg(OCP.CNSOCP.str()))
                         .toDouble(),
                     -1234.5);
}

// The steps follow the windows as they take turns: the form, the look-up its button opens, then
// the form again. The description is read when the window opens, after a known code is typed, and
// after a row is chosen; it has to change each time without a save.
TEST_P(CostImputationFormTest, TheDescriptionFollowsTheCodeShown) {
    openOrder(kPrinted, norva::ChangeRecord);
    openImputation("1", norva::ChangeRecord);
    CostImputationForm form;
    QString first, afterTyping, afterLookup, lookupProcess;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            first = w.text("?LOC:DSCIPT");
            testsupport::typeText(w, "?OCPC:IMPUTACION", "IVA05");
            afterTyping = w.text("?LOC:DSCIPT");
            testsupport::click(w, "?CallLookup");
        })
        .then([&](norva::WindowManager& lookup) {
            lookupProcess = lookup.procedureName();
            // Rows count from 0, so this is the third one. The queries below find the same row
            // with OFFSET 2 in code order, which holds as long as the look-up lists the company's
            // codes in that order.
            testsupport::chooseRow(lookup, "?Browse:1", 2);
        })
        .then([&](norva::WindowManager& w) {
            afterLookup = w.text("?LOC:DSCIPT");
            // The engine is part of the file name, so the run on the second engine does not
            // overwrite the picture from the first.
            testsupport::saveScreenshot(
                w, QDir::temp().filePath(QStringLiteral("norva_frmocpc_%1.png")
                                             .arg(isPostgres() ? "PostgreSQL" : "SQLite")));
            testsupport::click(w, "?OK");
        })
        .run(form);
    EXPECT_EQ(first, "IVA descontable 19%");
    EXPECT_EQ(afterTyping, text("SELECT DESCRIPCION FROM IPF WHERE COMPANIA = '01' AND CODIGO = "
                                "'IVA05'"));
    // Guards the check above: if both codes had the same description, a display that did not
    // change would pass unnoticed.
    EXPECT_NE(afterTyping, first);
    EXPECT_EQ(afterLookup, text("SELECT DESCRIPCION FROM IPF WHERE COMPANIA = '01' ORDER BY "
                                "CODIGO LIMIT 1 OFFSET 2"));
    EXPECT_EQ(lookupProcess, "Joldac:SlcIPFCt");
    EXPECT_EQ(text(QStringLiteral("SELECT IMPUTACION FROM OCPC WHERE CNSOCP = '%1' AND "
                                  "ITEM_OCPC = '1'")
                       .arg(OCP.CNSOCP.str())),
              text("SELECT CODIGO FROM IPF WHERE COMPANIA = '01' ORDER BY CODIGO LIMIT 1 "
                   "OFFSET 2"));
}

// The typed code holds a quote and two dashes, which would break a statement built by pasting it
// in. It has to pass through the check, the look-up and the message as plain text, and the stored
// code must be the same at the end.
TEST_P(CostImputationFormTest, AnUnknownCodeWhoseLookUpIsCancelledStaysTypedAndIsRefusedOnOK) {
    openOrder(kPrinted, norva::ChangeRecord);
    openImputation("1", norva::ChangeRecord);
    const QString before =
        text(QStringLiteral("SELECT IMPUTACION FROM OCPC WHERE CNSOCP = '%1' AND ITEM_OCPC = '1'")
                 .arg(OCP.CNSOCP.str()));
    CostImputationForm form;
    norva::Long lookupRequest = 0;
    bool focusBack = false, openAfterOk = false;
    QString shown, description;
    WindowDriver()
        .then([](norva::WindowManager& w) { testsupport::typeText(w, "?OCPC:IMPUTACION", "x'--"); })
        .then([&](norva::WindowManager& lookup) {
            lookupRequest = lookup.request();
            lookup.post(norva::EventKind::CloseWindow);
        })
        .then([&](norva::WindowManager& w) {
            // Closing the look-up without a choice returns the cursor to the entry and leaves the
            // description blank, since no row matches what is typed.
            focusBack = w.dialog()->focusWidget() == w.control("?OCPC:IMPUTACION");
            description = w.text("?LOC:DSCIPT");
            testsupport::click(w, "?OK");
            QCoreApplication::processEvents();  // a close the OK would post
            openAfterOk = w.dialog()->isVisible();
            shown = w.text("?OCPC:IMPUTACION");
            // The answer is queued before the click because Cancel asks about the changes during
            // it. The typed code counts as a change, hence the second message expected below.
            messages_.service().answerNext(norva::button::Yes);
            testsupport::click(w, "?Cancel");
        })
        .run(form);
    EXPECT_EQ(lookupRequest, norva::SelectRecord);
    EXPECT_TRUE(focusBack);
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(shown, "x'--") << "the input stays for the user to mend";
    EXPECT_EQ(description, "") << "no imputation has the code shown";
    EXPECT_EQ(messages_.texts(), (QStringList{"El código x'-- del campo Imputacion no existe",
                                              "¿Descarta los cambios?"}));
    EXPECT_EQ(form.response(), norva::RequestCancelled);
    EXPECT_EQ(text(QStringLiteral("SELECT IMPUTACION FROM OCPC WHERE CNSOCP = '%1' AND "
                                  "ITEM_OCPC = '1'")
                       .arg(OCP.CNSOCP.str())),
              before);
}

// The third argument of setFieldRule is the table name a rule is kept under, and this form looks
// its rules up under an empty one. The amount's rule therefore hides it, while the same rule for
// the code, kept under OCPC, has no effect.
TEST_P(CostImputationFormTest, FieldRulesAreReadUnderAnEmptyTableName) {
    pelmo::FieldRule hide;
    hide.hide = true;
    ASSERT_TRUE(pelmo::setFieldRule("", "?OCPC:COSTO", "", hide));
    ASSERT_TRUE(pelmo::setFieldRule("", "?OCPC:IMPUTACION", "OCPC", hide));
    pelmo::FieldRule prompt;
    prompt.prompt = "Partida :";
    ASSERT_TRUE(pelmo::setFieldRule("", "?OCPC:ITEM_OCPC", "", prompt));
    openOrder(kPrinted, norva::ChangeRecord);
    openImputation("1", norva::ChangeRecord);
    CostImputationForm form;
    bool amountShown = true, codeShown = false;
    QString itemPrompt;
    std::vector<std::pair<QString, QString>> fields;
    std::vector<QString> controls;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            amountShown = w.isVisible("?OCPC:COSTO");
            codeShown = w.isVisible("?OCPC:IMPUTACION");
            itemPrompt = w.promptText("?OCPC:ITEM_OCPC");
            // The field queue pairs an entry with the table name its rules are read under, here
            // empty. The control queue also takes the look-up button and the three buttons, in
            // window order, and the hidden amount stays in both.
            fields = norva::shell::gateOf(w)->fieldQueue();
            controls = norva::shell::gateOf(w)->controlQueue();
        })
        .close()
        .run(form);
    EXPECT_FALSE(amountShown);
    EXPECT_TRUE(codeShown) << "a rule kept under OCPC is not this form's";
    EXPECT_EQ(itemPrompt, "Partida :");
    const std::vector<std::pair<QString, QString>> expected = {
        {"?OCPC:ITEM_OCPC", ""}, {"?OCPC:IMPUTACION", ""}, {"?OCPC:COSTO", ""}};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(controls, (std::vector<QString>{"?OCPC:ITEM_OCPC", "?OCPC:IMPUTACION", "?CallLookup",
                                              "?OCPC:COSTO", "?OK", "?Cancel", "?Help"}));
}

// The two cases restrict in different ways. View mode makes the amount read-only and keeps the
// look-up shut; a rights sum of zero leaves the amount editable in a change request but opens the
// look-up in ViewRecord, so no code can be chosen there.
TEST_P(CostImputationFormTest, ViewModeAndTheRightsSumZeroOpenTheLookUpOnlyToView) {
    struct Case {
        const char* name;
        std::array<norva::Byte, 4> rights;
        norva::Long request;
        norva::Long lookupOpens;  // 0: none opens
    };
    const Case cases[] = {
        {"view mode", {1, 1, 1, 0}, norva::ViewRecord, 0},
        {"rights sum zero", {0, 0, 0, 0}, norva::ChangeRecord, norva::ViewRecord}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new user per case (U1, U2) keeps the rights written for one case from applying to the
        // next.
        workAs(QStringLiteral("U%1").arg(++n), "Norva:FrmOCPC", c.rights);
        openOrder(kPrinted, c.request);
        openImputation("1", c.request);
        CostImputationForm form;
        norva::Long opened = 0;
        bool readOnly = false;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                readOnly = qobject_cast<QLineEdit*>(w.control("?OCPC:COSTO"))->isReadOnly();
                testsupport::click(w, "?CallLookup");
            })
            .then([&](norva::WindowManager& w) {
                // In view mode no look-up opens, so this step is handed the form itself. Comparing
                // addresses keeps it from closing the form, and `opened` stays 0 as that case
                // expects.
                if (&w != &form) {
                    opened = w.request();
                    w.post(norva::EventKind::CloseWindow);
                }
            })
            .then([](norva::WindowManager& w) { testsupport::click(w, "?OK"); })
            .run(form);
        EXPECT_EQ(opened, c.lookupOpens);
        EXPECT_EQ(readOnly, c.request == norva::ViewRecord);
        // OK on a view ends as cancelled, because nothing is written; the change request ends as
        // completed even with a rights sum of zero.
        EXPECT_EQ(form.response(), c.request == norva::ViewRecord ? norva::RequestCancelled
                                                                  : norva::RequestCompleted);
    }
}

TEST_P(CostImputationFormTest, DeletingAnImputationRunsTheCallersStepInItsTransaction) {
    openOrder(kPrinted, norva::DeleteRecord);
    addImputation("2");
    openImputation("2", norva::DeleteRecord);
    messages_.service().answerNext(norva::button::Yes);
    int stepRuns = 0;
    // The step is installed while `step` is in scope, so it has to be declared before the form
    // runs and outlive it. The lambda counts its runs and returns true, which lets the deletion go
    // on.
    norva::shell::DeletionStepScope step([&](QString*) { return ++stepRuns > 0; });
    CostImputationForm form;
    WindowDriver().then([](norva::WindowManager& w) { testsupport::click(w, "?OK"); }).run(form);
    EXPECT_EQ(form.response(), norva::RequestCompleted);
    EXPECT_EQ(stepRuns, 1);
    // Two imputations existed, 1 from the demo data and 2 added above; the one left shows that the
    // deletion took a single row and not the whole order's.
    EXPECT_EQ(
        count(
            QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'").arg(OCP.CNSOCP.str())),
        1);
}

// The key of the row to change must come from the row as read, not from the field. Typing 1 could
// otherwise overwrite the neighbouring imputation, and typing 0009 could move the row or miss it;
// both are tried.
TEST_P(CostImputationFormTest, ChangingAnImputationWritesItAloneAndItsNumberStaysAsRead) {
    openOrder(kPrinted, norva::ChangeRecord);
    addImputation("0002");
    const auto cost = [this](const char* item) {
        return scalar(QStringLiteral("SELECT COSTO FROM OCPC WHERE CNSOCP = '%1' AND ITEM_OCPC = "
                                     "'%2'")
                          .arg(OCP.CNSOCP.str(), item))
            .toDouble();
    };
    // Taken before either change, as the value imputation 1 must still have after both.
    const double first = cost("1");
    // Another imputation's number, or a free one, put in the field all the same.
    for (const char* put : {"1", "0009"}) {
        SCOPED_TRACE(put);
        openImputation("0002", norva::ChangeRecord);
        CostImputationForm form;
        bool readOnly = false;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                readOnly = qobject_cast<QLineEdit*>(w.control("?OCPC:ITEM_OCPC"))->isReadOnly();
                testsupport::typeText(w, "?OCPC:ITEM_OCPC", put);
                testsupport::typeText(w, "?OCPC:COSTO", "55");
                testsupport::click(w, "?OK");
            })
            .run(form);
        EXPECT_TRUE(readOnly);
        EXPECT_EQ(form.response(), norva::RequestCompleted);
        EXPECT_DOUBLE_EQ(cost("1"), first);
        EXPECT_DOUBLE_EQ(cost("0002"), 55);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'")
                            .arg(OCP.CNSOCP.str())),
                  2);
        // Puts the amount back to 10, so the second round cannot pass on the 55 that the first one
        // saved.
        exec(QStringLiteral("UPDATE OCPC SET COSTO = 10 WHERE CNSOCP = '%1' AND ITEM_OCPC = "
                            "'0002'")
                 .arg(OCP.CNSOCP.str()));
    }
}

// The number shown when the window opens is a proposal; the one stored is settled when OK saves.
// Another host holds the order meanwhile and either takes the proposed number or deletes the
// order, so the save must number again or refuse.
TEST_P(CostImputationFormTest, ANewImputationWaitsForAnotherHostsAndGoesInOnlyWhileItsOrderExists) {
    struct Case {
        const char* name;
        bool deleteOrder;    // else the other host adds the number this form shows
        const char* primed;  // the number shown
        const char* saved;   // the number this save took, or null
        const char* message;
    };
    // The order of the cases matters. The first starts with one imputation, shows 0002, loses it
    // to the other host and saves 0003; the second finds those three rows and so shows 0004.
    const Case cases[] = {
        {"added at once", false, "0002", "0003", nullptr},
        {"order deleted", true, "0004", nullptr, "La orden de compra fue borrada por otro usuario"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openOrder(kPrinted, norva::InsertRecord);
        // The key is copied because the other host's statements and the later checks need it
        // whatever the form does to the buffer.
        const QString key = OCP.CNSOCP.str();
        messages_.service().clear();
        CostImputationForm form;
        QString primed;
        WindowDriver driver;
        driver.then([&](norva::WindowManager& w) {
            primed = w.text("?OCPC:ITEM_OCPC");
            testsupport::typeText(w, "?OCPC:IMPUTACION", "IVA19");
            testsupport::typeText(w, "?OCPC:COSTO", "100");
            // `other` is created after the number has been read and stays in scope during the
            // click on OK, so the save meets the other host's work.
            testsupport::OtherHost other(
                [&] {
                    testsupport::OtherHost::lockOrder(key);
                    if (c.deleteOrder) {
                        // The imputations go before the order they belong to, so the order has no
                        // rows hanging from it when it is deleted.
                        testsupport::OtherHost::exec(
                            QStringLiteral("DELETE FROM OCPC WHERE CNSOCP = '%1'").arg(key));
                        testsupport::OtherHost::exec(
                            QStringLiteral("DELETE FROM OCP WHERE CNSOCP = '%1'").arg(key));
                    } else {
                        testsupport::OtherHost::exec(
                            QStringLiteral("INSERT INTO OCPC (CNSOCP, ITEM_OCPC, IMPUTACION, "
                                           "COSTO) VALUES ('%1', '%2', 'IVA05', 1)")
                                .arg(key, primed));
                    }
                },
                300);
            testsupport::click(w, "?OK");
        });
        if (!c.saved) driver.close();  // refused: the form stays open
        driver.run(form);
        EXPECT_EQ(primed, c.primed);
        EXPECT_EQ(form.response(), c.saved ? norva::RequestCompleted : norva::RequestCancelled);
        // The other host's row has IVA05 and an amount of 1, so code and amount together pick out
        // what this form saved.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1' AND "
                                       "IMPUTACION = 'IVA19' AND COSTO = 100")
                            .arg(key)),
                  c.saved ? 1 : 0);
        if (c.saved)
            EXPECT_EQ(text(QStringLiteral("SELECT ITEM_OCPC FROM OCPC WHERE CNSOCP = '%1' AND "
                                          "COSTO = 100")
                               .arg(key)),
                      c.saved);
        EXPECT_EQ(messages_.texts(), c.message ? QStringList{c.message} : QStringList{});
    }
}

// The TEST_P bodies above need an instantiation to run at all; this supplies one that covers the
// engines.
NORVA_ON_ENGINES(CostImputationFormTest);

}  // namespace
