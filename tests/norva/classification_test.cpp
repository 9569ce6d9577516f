// The print classification: the list of the five fields, the entry of priorities and bounds by
// field (look-ups, the calendar for dates), the queue kept sorted on the priority, and what the
// criteria become in the report's statement and in the filter for external formats.
#include "norva/printing/classification.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include "norva/printing/classification_window.h"
#include "norva/shell/access_gate.h"
#include "platform/core/database.h"
#include "platform/ui/queue_list.h"
#include "printing_support.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/ui_harness.h"

using namespace suite;
using norva::printing::ClassificationRange;
using testsupport::click;
using testsupport::typeText;
using testsupport::WindowDriver;

namespace {

// Drives the classification list and its entry window with scripted steps, then checks what they
// leave in the shared queue GLO.QCL. Steps are queued on a WindowDriver first and play in order
// when run(window) is called, so results are captured by reference and checked after the run.
// Confirming an entry with a priority re-sorts the queue, so a row number in a later step depends
// on the earlier ones. The same queue then feeds rangesInUse, whose ranges reportConditions turns
// into SQL and appendFormatCriteria into a sort order and filter text.
norva::QueueList* queueOf(norva::WindowManager& w) {
    const auto lists = w.findChildren<norva::QueueList*>();
    return lists.isEmpty() ? nullptr : lists.front();
}

/// The list's rows as "priority|label|from|to|column".
QStringList rowsOf(norva::WindowManager& w) {
    QStringList rows;
    norva::QueueList* list = queueOf(w);
    // Without a list the result is empty, so a step run on the wrong window fails in the
    // comparison instead of crashing here.
    if (!list) return rows;
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c) cells << list->cellText(r, c);
        // Empty bounds still give a cell, so an untouched row reads "0|Via||".
        rows << cells.join('|');
    }
    return rows;
}

// Reads the queue and not the window, so it still works after the list has closed.
QStringList labels() {
    QStringList out;
    for (const QclEntry& e : GLO.QCL) out << e.CLASIFICA.str();
    return out;
}

// Parameterised by database engine; the instantiation at the end of the file supplies the engines.
class ClassificationTest : public testsupport::DemoSessionTest {
protected:
    /// Steps that give the list's row `row` a priority through the entry window.
    void prioritise(WindowDriver& driver, int row, int priority) {
        // ?Button2 is a different control in each step: in the list it opens the entry window, in
        // the entry window it confirms. Both lambdas capture by value because they run later, in
        // driver.run, when the parameters of this method are gone.
        driver
            .then([row](norva::WindowManager& w) {
                queueOf(w)->setCurrentRow(row);
                click(w, "?Button2");
            })
            .then([priority](norva::WindowManager& w) {
                typeText(w, "?QCL:CNS", QString::number(priority));
                click(w, "?Button2");
            });
    }

    // Keeps the messages raised while the windows run, so that a test can demand none at all or
    // exactly one with a given text.
    testsupport::ScriptedMessages messages_;
};

TEST_P(ClassificationTest, TheListOpensWithTheFiveFieldsAtPriorityZeroAndTheScreenshotShowsIt) {
    QStringList rows, headers, cut;
    QString title;
    norva::printing::ClassificationList window;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            rows = rowsOf(w);
            for (int c = 0; c < queueOf(w)->columnCount(); ++c) {
                headers << queueOf(w)->header(c);
                // A heading wider than its column is cut ("Priorid").
                const QHeaderView* h = queueOf(w)->view()->horizontalHeader();
                // The heading must already be in the list, as back() is the one measured. A text
                // exactly as wide as its section still fits.
                if (h->fontMetrics().horizontalAdvance(headers.back()) > h->sectionSize(c))
                    cut << headers.back();
            }
            title = w.title();
            // The engine is part of the file name, so the run on one engine doesn't overwrite the
            // picture of the other.
            testsupport::saveScreenshot(
                w, QDir::temp().filePath(QStringLiteral("norva_clasificacion_%1.png")
                                             .arg(isPostgres() ? "pg" : "sqlite")));
        })
        .close()
        .run(window);
    EXPECT_EQ(title, "Seleccion de Campos de Clasificacion para Impresion de Ordenes de Compra");
    // Labels only: the column each criterion limits is no text for the user.
    EXPECT_EQ(headers, (QStringList{"Prioridad", "Clasificacion", "Desde", "Hasta"}));
    // This opening order is what the row numbers in the other tests rest on: 0 NroOrdenCompra, 1
    // Via, 2 Fecha de Emision, 3 Comprador, 4 Proveedor.
    EXPECT_EQ(rows, (QStringList{"0|NroOrdenCompra||", "0|Via||", "0|Fecha de Emision||",
                                 "0|Comprador||", "0|Proveedor||"}));
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
}

TEST_P(ClassificationTest,
       PrioritisedEntriesMoveAfterTheOthersInPriorityOrderAndBecomeTheSortOrder) {
    QStringList rows;
    WindowDriver driver;
    // Proveedor is already last, so giving it 1 moves nothing and NroOrdenCompra is still row 0
    // for the next call. With 2 it goes behind Proveedor, and the three entries at 0 keep their
    // relative order in front.
    prioritise(driver, 4, 1);  // Proveedor
    prioritise(driver, 0, 2);  // NroOrdenCompra
    driver.then([&](norva::WindowManager& w) {
        rows = rowsOf(w);
        // Filled just before confirming, so that finding it empty afterwards proves the
        // confirmation cleared it.
        GLO.ORDEN = "left over";
        click(w, "?Button3");
    });
    norva::printing::ClassificationList window;
    EXPECT_EQ(driver.run(window), norva::RequestCompleted);
    EXPECT_EQ(labels(),
              (QStringList{"Via", "Fecha de Emision", "Comprador", "Proveedor", "NroOrdenCompra"}));
    // Skips the three rows still at priority 0. The rows were read while the list was open, so the
    // visible list is checked as well as the queue.
    EXPECT_EQ(rows.mid(3), (QStringList{"1|Proveedor||", "2|NroOrdenCompra||"}));
    EXPECT_TRUE(GLO.ORDEN.str().isEmpty()) << "confirming empties the sort order and the filter";
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('|').toStdString();
    // Index 3 is Proveedor after the moves. The entry window has to fill the sort fields too, not
    // just the priority and the label.
    EXPECT_EQ(GLO.QCL[3].SORTCNS, 1);
    EXPECT_EQ(GLO.QCL[3].SORTLABEL.clip(), "Proveedor");

    std::vector<ClassificationRange> ranges;
    QString error;
    ASSERT_TRUE(norva::printing::rangesInUse(GLO.QCL, &ranges, &error)) << error.toStdString();
    // Starts with text to show that the criteria are appended to an existing order, each behind a
    // comma. Entries at priority 0 add no column, so just Proveedor's IDTERCERO (1) and then
    // NroOrdenCompra's NRO_OC (2) follow.
    QString orden = "OCP:COMPANIA,OCP:bODEGA";
    QString filtrado;
    norva::printing::appendFormatCriteria(ranges, &orden, &filtrado);
    EXPECT_EQ(orden, "OCP:COMPANIA,OCP:bODEGA,OCP.IDTERCERO,OCP.NRO_OC");
}

TEST_P(ClassificationTest, ConfirmingWithoutAnyPrioritySaysSoAndClosesAsConfirmedCancelDoesNot) {
    norva::printing::ClassificationList window;
    EXPECT_EQ(
        WindowDriver().then([](norva::WindowManager& w) { click(w, "?Button3"); }).run(window),
        norva::RequestCompleted);
    // The message informs and doesn't hold the user back: the window has already returned
    // RequestCompleted at this point.
    const auto records = messages_.service().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "No Indico Clasificacion");
    EXPECT_EQ(records[0].caption, "");
    EXPECT_EQ(records[0].icon, norva::Icon::Information);
    EXPECT_EQ(GLO.QCL.size(), 5u) << "the entries stay, all at priority 0";

    // A second window object shows the other way out, so the caller can tell a confirmed list
    // without priorities from a cancelled one.
    norva::printing::ClassificationList again;
    EXPECT_EQ(WindowDriver().then([](norva::WindowManager& w) { click(w, "?Cancel"); }).run(again),
              norva::RequestCancelled);
}

TEST_P(ClassificationTest, DatesAreChosenOnlyThroughTheCalendarAndHoldDayNumbers) {
    const norva::Date chosen = norva::dateToDay(QDate(2025, 2, 20));
    // The calendar is set through a static function and so outlives this test. The previous one is
    // kept here and put back right after the run, before any check, because the replacement refers
    // to local variables.
    const auto calendar = norva::WindowManager::calendar();
    std::vector<norva::Date> asked;
    norva::WindowManager::setCalendar([&](norva::Date given) {
        asked.push_back(given);
        // The first call returns the chosen day and the second the day after, so swapped bounds or
        // a single call serving both would show in the results.
        return chosen + static_cast<int>(asked.size()) - 1;
    });
    // Starts at the opposite of what is expected, so the checks can't pass if the step that reads
    // the controls doesn't run.
    bool lowerEnabled = true, upperEnabled = true;
    QString buttonText;
    WindowDriver driver;
    driver
        .then([](norva::WindowManager& w) {
            queueOf(w)->setCurrentRow(2);  // Fecha de Emision
            click(w, "?Button2");
        })
        .then([&](norva::WindowManager& w) {
            lowerEnabled = w.control("?QCL:DESDE")->isEnabled();
            upperEnabled = w.control("?QCL:HASTA")->isEnabled();
            buttonText = w.text("?Button3") + w.text("?Button4");
            typeText(w, "?QCL:CNS", "1");
            // ?Button3 belongs to the lower bound and ?Button4 to the upper one; their order
            // decides which day each receives.
            click(w, "?Button3");
            click(w, "?Button4");
            click(w, "?Button2");
        })
        .then([](norva::WindowManager& w) { click(w, "?Button3"); });
    norva::printing::ClassificationList window;
    driver.run(window);
    norva::WindowManager::setCalendar(calendar);
    EXPECT_FALSE(lowerEnabled);
    EXPECT_FALSE(upperEnabled);
    EXPECT_EQ(buttonText, "CC");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], 0) << "an empty bound opens the calendar on no date";
    // With the one priority above 0 this entry sorts last, whatever row it started on.
    const QclEntry& e = GLO.QCL.back();
    EXPECT_EQ(e.CLASIFICA.str(), "Fecha de Emision");
    // The bound is a text field, but for a date it holds the day number in digits, which is the
    // form rangesInUse accepts.
    EXPECT_EQ(e.DESDE.str(), QString::number(chosen));
    EXPECT_EQ(e.HASTA.str(), QString::number(chosen + 1));
}

TEST_P(ClassificationTest, ABoundNamingARowIsKeptAndAnUnknownOneOpensItsLookUp) {
    // Via: a known way stays as typed; an unknown one opens MOSKE2:BRWVIA, whose choice becomes
    // the bound. Proveedor the same through JOLDA1:SLCPROCATG; Comprador sets GLO:STRING first.
    QString lookupTitle, buyerTitle;
    WindowDriver driver;
    driver
        .then([](norva::WindowManager& w) {
            queueOf(w)->setCurrentRow(1);  // Via
            click(w, "?Button2");
        })
        .then([](norva::WindowManager& w) {
            typeText(w, "?QCL:CNS", "1");
            typeText(w, "?QCL:DESDE", "AER");
            // Has to be the last action of this step: leaving the unknown value opens the look-up,
            // and the next step then acts on that window. "AER" before it opens nothing, so typing
            // could go on in the same window.
            typeText(w, "?QCL:HASTA", "XYZ");
        })
        .then([&](norva::WindowManager& w) {
            lookupTitle = w.title();
            norva::Browse* list = testsupport::browseOf(w, "?Browse:1");
            // An ASSERT inside a step leaves just that lambda; the driver goes on with the
            // following steps.
            ASSERT_NE(list, nullptr);
            for (int r = 0; r < list->rowCount(); ++r) {
                // Selecting a row loads its record into the VIA buffer, which is what the next
                // line compares. The loop stops with TER as the current row, ready for ?Select.
                list->setCurrentRow(r);
                if (VIATable::current().VIA == "TER") break;
            }
            click(w, "?Select");
        })
        .then([](norva::WindowManager& w) { click(w, "?Button2"); })
        .then([](norva::WindowManager& w) {
            // Via went to the end with priority 1, so the order is now NroOrdenCompra, Fecha de
            // Emision, Comprador, Proveedor, Via.
            queueOf(w)->setCurrentRow(2);  // Comprador, after the move of Via
            click(w, "?Button2");
        })
        .then([](norva::WindowManager& w) {
            // Emptied first, so that the "Comprador" found after the run can only have been set on
            // the way to the look-up.
            GLO.STRING = "";
            typeText(w, "?QCL:DESDE", "no existe");
        })
        .then([&](norva::WindowManager& w) {
            buyerTitle = w.title();
            click(w, "?Close");
        })
        .then([](norva::WindowManager& w) { click(w, "?Cancel"); })
        .then([](norva::WindowManager& w) { click(w, "?Button3"); });
    norva::printing::ClassificationList window;
    driver.run(window);
    EXPECT_EQ(lookupTitle, "Medios de Transporte");
    EXPECT_EQ(buyerTitle, "Compradores");
    EXPECT_EQ(GLO.STRING.str(), "Comprador");
    const QclEntry& via = GLO.QCL.back();
    EXPECT_EQ(via.CLASIFICA.str(), "Via");
    EXPECT_EQ(via.DESDE.str(), "AER");
    EXPECT_EQ(via.HASTA.str(), "TER");
    for (const QclEntry& e : GLO.QCL)
        if (e.CLASIFICA == "Comprador") {
            EXPECT_TRUE(e.DESDE.str().isEmpty()) << "a cancelled entry window stores nothing";
        }
}

TEST_P(ClassificationTest, ABoundsButtonOpensItsLookUpWhoseChoiceBecomesTheBound) {
    // Proveedor: "..." opens JOLDA1:SLCPROCATG; a choice becomes the bound, a cancelled look-up
    // leaves the bound as it was and the focus on its entry.
    QString lookupTitle, chosen, shownUpper, focusAfterCancel;
    WindowDriver driver;
    driver
        .then([](norva::WindowManager& w) {
            queueOf(w)->setCurrentRow(4);  // Proveedor
            click(w, "?Button2");
        })
        .then([](norva::WindowManager& w) {
            typeText(w, "?QCL:CNS", "1");
            click(w, "?Button4");
        })
        .then([&](norva::WindowManager& w) {
            lookupTitle = w.title();
            norva::Browse* list = testsupport::browseOf(w, "?Browse:1");
            ASSERT_NE(list, nullptr);
            // The next line picks row 1, so the look-up has to offer at least two providers.
            ASSERT_GT(list->rowCount(), 1);
            list->setCurrentRow(1);
            // Taken from the record buffer that the selection filled, so the test depends on no
            // particular provider code.
            chosen = PRO.IDTERCERO.str();
            click(w, "?Select");
        })
        .then([&](norva::WindowManager& w) {
            shownUpper = w.text("?QCL:HASTA");
            // The upper bound is now filled and the lower one still empty, so cancelling this
            // look-up can be checked without touching the earlier choice.
            click(w, "?Button3");
        })
        .then([](norva::WindowManager& w) { click(w, "?Close"); })
        .then([&](norva::WindowManager& w) {
            // Read in the step after the look-up closed, when the entry window is in front again;
            // the object name is the control's name.
            if (QWidget* focus = w.dialog()->focusWidget()) focusAfterCancel = focus->objectName();
            click(w, "?Button2");
        })
        .then([](norva::WindowManager& w) { click(w, "?Button3"); });
    norva::printing::ClassificationList window;
    driver.run(window);
    EXPECT_EQ(lookupTitle, "Proveedores");
    // Guards the comparisons that follow: with an empty code, an empty bound would equal it and
    // prove nothing.
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_EQ(shownUpper, chosen);
    EXPECT_EQ(focusAfterCancel, "?QCL:DESDE");
    const QclEntry& provider = GLO.QCL.back();
    EXPECT_EQ(provider.CLASIFICA.str(), "Proveedor");
    EXPECT_TRUE(provider.DESDE.str().isEmpty());
    EXPECT_EQ(provider.HASTA.str(), chosen);
}

TEST_P(ClassificationTest, ABoundClearedAndLeftStaysOpenWithoutALookUpAndTheGateRulesTheBounds) {
    // An empty bound leaves its side open: clearing one that named a row asks for nothing.
    QStringList queue;
    QString shownAfterClearing;
    WindowDriver driver;
    driver
        .then([](norva::WindowManager& w) {
            queueOf(w)->setCurrentRow(1);  // Via
            click(w, "?Button2");
        })
        .then([&](norva::WindowManager& w) {
            const norva::shell::AccessGate* gate = norva::shell::gateOf(w);
            ASSERT_NE(gate, nullptr);
            // Copied as plain names while the window is open, since the gate is obtained from that
            // window.
            queue = QStringList(gate->controlQueue().begin(), gate->controlQueue().end());
            typeText(w, "?QCL:CNS", "1");
            // Naming a known row and clearing it happen in one step, so the value being left at
            // the end is the empty one.
            typeText(w, "?QCL:DESDE", "AER");
            typeText(w, "?QCL:DESDE", "");
        })
        .then([&](norva::WindowManager& w) {
            shownAfterClearing = w.title();
            // If a look-up did open, it is closed rather than asked for a button of the entry
            // window, and the failure shows in the title check below.
            click(w, w.title() == "Asignar Clasificacion" ? "?Button2" : "?Close");
        })
        .then([](norva::WindowManager& w) { click(w, "?Button3"); });
    norva::printing::ClassificationList window;
    driver.run(window);
    EXPECT_EQ(shownAfterClearing, "Asignar Clasificacion") << "a look-up opened";
    // Each bound is followed by its own button, then come confirm and cancel. The order is part of
    // the check.
    EXPECT_EQ(queue, (QStringList{"?QCL:DESDE", "?Button3", "?QCL:HASTA", "?Button4", "?Button2",
                                  "?Cancel"}))
        << "the priority takes no rules";
    const QclEntry& via = GLO.QCL.back();
    EXPECT_EQ(via.CLASIFICA.str(), "Via");
    EXPECT_TRUE(via.DESDE.str().isEmpty());
}

TEST_P(ClassificationTest, RangesBecomeConditionsOnTheColumnsAsTheServerStoresThem) {
    norva::printing::addClassificationEntries(GLO.QCL);
    // Fills an entry as the entry window would, without opening it. The priority and its sort copy
    // are set together because the sort has to see the new value, and sorting waits until the loop
    // ends since it reorders the queue being walked.
    auto set = [](const char* label, int priority, const QString& from, const QString& to) {
        for (QclEntry& e : GLO.QCL)
            if (e.CLASIFICA == label) {
                e.CNS = e.SORTCNS = priority;
                e.DESDE = from;
                e.HASTA = to;
            }
        norva::printing::sortClassification(GLO.QCL);
    };
    const norva::Date from = norva::dateToDay(QDate(2025, 2, 1));
    set("Fecha de Emision", 1, QString::number(from), "");
    set("Proveedor", 2, "8", "9'x");
    std::vector<ClassificationRange> ranges;
    QString error;
    ASSERT_TRUE(norva::printing::rangesInUse(GLO.QCL, &ranges, &error)) << error.toStdString();
    // The engines write date literals differently, so the expected text takes the literal from the
    // active dialect.
    const QString date = norva::Database::dialect().dateLiteral(from);
    // The text is compared exactly, so the order of the conditions counts: the report puts the
    // upper bound of Proveedor before the lower one. The quote inside 9'x is doubled to stay
    // within the SQL string.
    EXPECT_EQ(
        norva::printing::reportConditions(ranges),
        " AND OCP.F_EMISION >= " + date + " AND OCP.IDTERCERO <= '9''x' AND OCP.IDTERCERO >= '8'")
        << "an empty date bound leaves its side open";
    // Both start empty, which shows that the leading comma and " And " are written even when
    // nothing precedes them.
    QString orden, filtrado;
    norva::printing::appendFormatCriteria(ranges, &orden, &filtrado);
    EXPECT_EQ(orden, ",OCP.F_EMISION,OCP.IDTERCERO");
    // The external formats get the date as its quoted day number, not as the dialect's literal,
    // and the lower bound first.
    EXPECT_EQ(filtrado, " And OCP.F_EMISION >= '" + QString::number(from) +
                            "' And OCP.IDTERCERO >= '8' AND OCP.IDTERCERO <= '9''x'");

    // The statement the report sends finds the orders of those ranges on the server.
    const QString count = "SELECT COUNT(*) FROM OCP WHERE OCP.COMPANIA = '01'" +
                          norva::printing::reportConditions(ranges);
    EXPECT_EQ(scalar(count).toInt(), 4)
        << count.toStdString();  // 1002 1003 1004 1007 (not 1001/1005)

    // A column that is not the order's, or a date bound that is no day number, is refused.
    GLO.QCL.back().CAMPO = "OCP.NRO_OC; DROP TABLE OCP";
    EXPECT_FALSE(norva::printing::rangesInUse(GLO.QCL, &ranges, &error));
    EXPECT_TRUE(error.contains("no nombra un campo")) << error.toStdString();
    // Restored first, so the second refusal can only come from the date text.
    GLO.QCL.back().CAMPO = "OCP.IDTERCERO";
    set("Fecha de Emision", 1, "20.02.2025", "");
    EXPECT_FALSE(norva::printing::rangesInUse(GLO.QCL, &ranges, &error));
}

TEST_P(ClassificationTest, TheEntryWindowKnowsTheLabelsTheListDoesNotOfferToo) {
    // "Tipo Requisicion" has no look-up; "Fecha de Cierre" is a date: the calendar only.
    struct Case {
        const char* label;
        bool buttonsShown;
        // Text of the lower bound's button; it is compared even where the button is hidden.
        const char* buttonText;
        bool entriesEnabled;
    };
    // The lower case and the trailing blank of "fecha de cierre " are deliberate: the label must
    // still be recognised as a date.
    for (const Case& c :
         {Case{"Tipo Requisicion", false, "...", true}, Case{"fecha de cierre ", true, "C", false},
          Case{"Proveedor", true, "...", true}}) {
        SCOPED_TRACE(c.label);
        GLO.QCL.clear();
        QclEntry e;
        e.CLASIFICA = c.label;
        GLO.QCL.push_back(e);
        // Makes the single entry the current one, which the list does when a row is opened through
        // it. It has to follow push_back, as position 0 doesn't exist before.
        norva::printing::fetchQcl(0);
        // Set to the opposite of the expectation, so a step that didn't run fails the case.
        bool shown = !c.buttonsShown, enabled = !c.entriesEnabled;
        QString text;
        norva::printing::ClassificationEntry window;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                shown = w.isVisible("?Button3") && w.isVisible("?Button4");
                text = w.text("?Button3");
                enabled =
                    w.control("?QCL:DESDE")->isEnabled() && w.control("?QCL:HASTA")->isEnabled();
                // True for Proveedor alone among the three cases, so each engine saves one
                // picture.
                if (c.buttonsShown && c.entriesEnabled)
                    testsupport::saveScreenshot(
                        w,
                        QDir::temp().filePath(QStringLiteral("norva_asignar_clasificacion_%1.png")
                                                  .arg(isPostgres() ? "pg" : "sqlite")));
            })
            .then([](norva::WindowManager& w) { click(w, "?Cancel"); })
            .run(window);
        EXPECT_EQ(shown, c.buttonsShown);
        EXPECT_EQ(text, c.buttonText);
        EXPECT_EQ(enabled, c.entriesEnabled);
    }
}

// Value-parameterised tests run only when instantiated; this line runs each one above once per
// engine.
NORVA_ON_ENGINES(ClassificationTest);

}  // namespace
