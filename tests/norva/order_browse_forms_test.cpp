// The order browse with the order forms on the demo data: the header form's refusal of an order
// that still has items, an order without items deleted with its imputations, the last items of
// the quotation order deleted through the item form with both requisitions given back, and a
// cascade that fails inside the form's transaction.
#include <gtest/gtest.h>

#include <QDir>

#include "norva/orders/order_browse.h"
#include "order_form_support.h"

using namespace suite;
using norva::orders::OrderBrowse;
using testsupport::WindowDriver;

namespace {

class OrderBrowseFormsTest : public testsupport::OrderFormTest {
protected:
    // Turns the order number shown to users into the key that items and imputations carry. Tests
    // that delete the order must call it first, since the row it reads is gone afterwards. The
    // number is pasted into the SQL, so pass plain literals.
    QString orderKey(const char* number) {
        return scalar(QStringLiteral("SELECT CNSOCP FROM OCP WHERE NRO_OC = '%1'")
                          .arg(QLatin1String(number)))
            .toString();
    }
};

TEST_P(OrderBrowseFormsTest, TheHeaderFormRefusesToDeleteAnOrderThatStillHasItems) {
    OrderBrowse window;
    QString formProcess;
    norva::Long formRequest = 0;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            pickOrder(w, "OC-1001");
            // "?Delete:2" deletes the order and opens the header form, while plain "?Delete" acts
            // on the item list and opens the item form.
            testsupport::click(w, "?Delete:2");
        })
        .then([&](norva::WindowManager& form) {
            formProcess = form.procedureName();
            formRequest = form.request();
            testsupport::click(form, "?OK");
        })
        .close()
        .run(window);
    EXPECT_EQ(formProcess, "Norva:FrmOCP");
    EXPECT_EQ(formRequest, norva::DeleteRecord);
    // The refusal is the only message: the form stops before asking for confirmation, which is why
    // no answer was queued.
    EXPECT_EQ(messages_.texts(), QStringList{"La orden tiene items: borre primero sus items"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE NRO_OC = 'OC-1001'"), 1);
}

TEST_P(OrderBrowseFormsTest, AnOrderWithoutItemsGoesWithItsImputations) {
    const QString key = orderKey("OC-1002");
    // The items are removed directly in the database, so the header form no longer has a reason to
    // refuse, while the imputations stay for the cascade to delete.
    exec(QStringLiteral("DELETE FROM OCPI WHERE CNSOCP = '%1'").arg(key));
    // Without imputations at the start, the final count of zero would prove nothing.
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'").arg(key)), 0);
    // The question comes up while the driver is running, so its answer has to be queued
    // beforehand.
    messages_.service().answerNext(norva::button::Yes);
    OrderBrowse window;
    QStringList listed;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            pickOrder(w, "OC-1002");
            testsupport::click(w, "?Delete:2");
        })
        .then([](norva::WindowManager& form) { testsupport::click(form, "?OK"); })
        .then([&](norva::WindowManager& w) { listed = numbers(w); })
        .close()
        .run(window);
    EXPECT_EQ(messages_.texts(), QStringList{"¿Borra este registro?"});
    EXPECT_FALSE(listed.contains("OC-1002"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1'").arg(key)), 0)
        << "no total written for the order deleted";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'").arg(key)), 0);
}

TEST_P(OrderBrowseFormsTest, TheLastItemsOfTheQuotationOrderGiveBothRequisitionsBack) {
    const QString key = orderKey("OC-1007");
    const int items =
        count(QStringLiteral("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = '%1'").arg(key));
    ASSERT_EQ(items, 3);
    // One Yes for each item; the order that goes with the last item asks no question of its own.
    for (int i = 0; i < items; ++i) messages_.service().answerNext(norva::button::Yes);
    OrderBrowse window;
    QStringList listed;
    QString process;
    WindowDriver driver;
    // Each pass queues two steps, one for the browse and one for the form it opens. Three items
    // give six steps, and the step added after the loop sees the browse once the last form has
    // closed.
    for (int i = 0; i < items; ++i) {
        driver
            .then([&](norva::WindowManager& w) {
                pickOrder(w, "OC-1007");
                testsupport::click(w, "?Delete");
            })
            .then([&](norva::WindowManager& form) {
                process = form.procedureName();
                testsupport::click(form, "?OK");
            });
    }
    driver
        .then([&](norva::WindowManager& w) {
            listed = numbers(w);
            testsupport::saveScreenshot(
                w, QDir::temp().filePath(
                       QStringLiteral("norva_ordenes_sin_1007_%1.png")
                           .arg(isPostgres() ? QStringLiteral("pg") : QStringLiteral("sqlite"))));
        })
        .close()
        .run(window);
    EXPECT_EQ(process, "Norva:FrmOCPI");
    EXPECT_EQ(messages_.texts().size(), items) << messages_.texts().join('|').toStdString();
    EXPECT_FALSE(listed.contains("OC-1007"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1'").arg(key)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'").arg(key)), 0);
    // Both requisitions must be back in state '1', and none of their items may keep a TRAMITE.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE NRO_RQU IN ('RQ-000517', 'RQ-000518') AND "
                    "ESTADO = '1'"),
              2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI WHERE CNSRQU IN (SELECT CNSRQU FROM RQU WHERE "
                    "NRO_RQU IN ('RQ-000517', 'RQ-000518')) AND TRAMITE <> ''"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CTZ WHERE NRO_CTZ = 'CT-000204'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CTZ"), 3) << "the other quotations stay";
}

TEST_P(OrderBrowseFormsTest, ALineAddedByHandDeletedLastTakesTheOrderAndTheRequisitionIsBack) {
    const QString key = orderKey("OC-1001");
    // An order line's CNSCTZ can hold a requisition's key, as the comparison with RQU.CNSRQU below
    // relies on. The first line by item number supplies it.
    const QString requisition = text(
        QStringLiteral("SELECT CNSCTZ FROM OCPI WHERE CNSOCP = '%1' ORDER BY ITEM_OC").arg(key));
    // Starting from state "3" makes the "1" expected later a real change.
    ASSERT_EQ(text(QStringLiteral("SELECT ESTADO FROM RQU WHERE CNSRQU = '%1'").arg(requisition)),
              "3");
    // The line added by hand names no requisition, and its number 9001 puts it after the demo
    // lines, so it is the last one deleted.
    exec(QStringLiteral("INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, Q_OC, CNSCTZ) VALUES "
                        "('%1', '9001', 'A MANO', 1, '')")
             .arg(key));
    // Counted after the insert, so the line added by hand gets its own pass and its own Yes.
    const int items =
        count(QStringLiteral("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = '%1'").arg(key));
    for (int i = 0; i < items; ++i) messages_.service().answerNext(norva::button::Yes);
    OrderBrowse window;
    QString stateBeforeTheLast;
    WindowDriver driver;
    for (int i = 0; i < items; ++i) {
        // The steps run only in run(), after the loop has ended, so i is captured by value; a
        // reference would outlive it.
        driver
            .then([&, i](norva::WindowManager& w) {
                // Read on the last pass, before its deletion. With four lines that is i == 3, when
                // three are gone and only the one added by hand remains.
                if (i == items - 1)
                    stateBeforeTheLast =
                        text(QStringLiteral("SELECT ESTADO FROM RQU WHERE CNSRQU = '%1'")
                                 .arg(requisition));
                pickOrder(w, "OC-1001");
                testsupport::click(w, "?Delete");  // the list's first item
            })
            .then([](norva::WindowManager& form) { testsupport::click(form, "?OK"); });
    }
    driver.close().run(window);
    EXPECT_EQ(messages_.texts().size(), items) << messages_.texts().join('|').toStdString();
    // The requisition is released as soon as no line names it, without waiting for the order
    // itself to go.
    EXPECT_EQ(stateBeforeTheLast, "1") << "given back with the last line that named it";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1'").arg(key)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '%1'").arg(key)), 0);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM RQUI WHERE CNSRQU = '%1' AND TRAMITE <> ''")
                  .arg(requisition)),
        0);
}

TEST_P(OrderBrowseFormsTest, ACascadeThatFailsInTheFormsTransactionLeavesTheItemAndSaysWhy) {
    const QString key = orderKey("OC-1001");
    // Only item 0001 is left, so its deletion would also take the order. That makes both the item
    // and the order evidence of the rollback.
    exec(QStringLiteral("DELETE FROM OCPI WHERE CNSOCP = '%1' AND ITEM_OC <> '0001'").arg(key));
    messages_.service().answerNext(norva::button::Yes);
    OrderBrowse window;
    QStringList items;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // Renamed once the browse is open, so that the window starts normally and the first
            // statement to miss the table is the cascade's UPDATE.
            exec("ALTER TABLE RQU RENAME TO RQU_AWAY");
            pickOrder(w, "OC-1001");
            testsupport::click(w, "?Delete");
        })
        .then([](norva::WindowManager& form) { testsupport::click(form, "?OK"); })
        .then([&](norva::WindowManager& w) {
            // The table gets its name back before the list is read, so what follows works on the
            // complete schema.
            exec("ALTER TABLE RQU_AWAY RENAME TO RQU");
            for (int r = 0; r < testsupport::listRowCount(w, "?List"); ++r)
                items << testsupport::cellText(w, "?List", r, 0).trimmed();
        })
        .close()
        .run(window);
    EXPECT_EQ(items, QStringList{"0001"});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1'").arg(key)), 1);
    const QStringList shown = messages_.texts();
    // An ASSERT, because the lines below index the second message.
    ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
    EXPECT_EQ(shown[0], "¿Borra este registro?");
    // Only the start is compared, since the requisition's key follows. The double spaces belong to
    // the expected text.
    EXPECT_TRUE(
        shown[1].startsWith("File System Error UPDATE RQU SET ESTADO = '1' WHERE  "
                            "RQU.CNSRQU =  "))
        << shown[1].toStdString();
    EXPECT_EQ(messages_.service().records()[1].kind, norva::ScriptedInteraction::Record::Kind::Stop)
        << "the statement's standard stop, after the rollback";
    // The clipboard holds the statement itself, without the "File System Error" words that precede
    // it in the message.
    EXPECT_TRUE(messages_.service().clipboard().startsWith("UPDATE RQU SET ESTADO = '1'"));
}

// The fixture is parameterised by engine, so each test above needs this line to run at all.
NORVA_ON_ENGINES(OrderBrowseFormsTest);

}  // namespace
