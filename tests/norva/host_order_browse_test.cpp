// The order browse from the host's menu, through the module loaded as the host loads it, on the
// demo data: an order generated from a requisition is complemented through the three forms and
// its imputations rebuilt; the last items of another order and of the quotation order are
// deleted, and their requisitions are open again.

#include <QAction>
#include <QDate>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSqlQuery>
#include <map>

#include "host/main_window.h"
#include "order_form_support.h"
#include "suite/lifecycle.h"
#include "support/loaded_module.h"

using namespace suite;
using testsupport::WindowDriver;

namespace {

class HostOrderBrowseTest : public testsupport::OrderFormTest {
protected:
    void SetUp() override {
        OrderFormTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        QString error;
        ASSERT_TRUE(module_.load(NORVA_MODULE_PATH, &error)) << error.toStdString();
    }
    void TearDown() override {
        module_.unload();
        OrderFormTest::TearDown();
    }
    std::unique_ptr<host::MainWindow> mainWindow() {
        return std::make_unique<host::MainWindow>(
            [this](const char* name) { return module_.procedure<host::Procedure>(name); },
            QString());
    }
    /// Deletes every item of an order through the item form, answering its question.
    void deleteItems(WindowDriver& driver, const QString& number, int items) {
        for (int i = 0; i < items; ++i) {
            messages_.service().answerNext(norva::button::Yes);
            driver
                .then([number](norva::WindowManager& w) {
                    pickOrder(w, number);
                    testsupport::click(w, "?Delete");
                })
                .then([](norva::WindowManager& form) { testsupport::click(form, "?OK"); });
        }
    }
    QString screenshot(const char* name) const {
        return QDir::temp().filePath(QStringLiteral("%1_%2.png")
                                         .arg(QLatin1String(name))
                                         .arg(isPostgres() ? "pg" : "sqlite"));
    }

    testsupport::LoadedModule module_;
};

TEST_P(HostOrderBrowseTest, OrdenesDeCompraIsTheMenusFirstEntryAndOpensTheBrowse) {
    auto window = mainWindow();
    auto* procedures = window->menuBar()->findChild<QMenu*>("Procedimientos");
    ASSERT_NE(procedures, nullptr);
    QAction* first = procedures->actions().front();
    EXPECT_EQ(first->text(), "Ordenes de Compra");
    QString title;
    QStringList listed;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            title = w.title();
            listed = numbers(w);
        })
        .close()
        .run([&] { first->trigger(); });
    EXPECT_EQ(title, "Ordenes de Compra") << "the demo's purchasing parameters: normal mode";
    // Something received (1004, 1006) or in state 9 (1005) is not listed.
    EXPECT_EQ(listed, (QStringList{"OC-1001", "OC-1002", "OC-1003", "OC-1007"}));
    // Without the right to its process the main window does not open first.
    workAs("NADIE", "Norva:SlcRQUOCP", {1, 1, 1, 0});
    EXPECT_FALSE(window->openMainProcedure([](const QString& process) {
        return pelmo::O_VERIFI(process, PELMO.APLICACION, PELMO.USUARIO);
    }));
}

// The order's life from the host: the browse opens first after the login; a generated order is
// complemented (supplier typed and looked up, buyer, payment, annex, calendar, print
// authorisation), given a line with the price list's price and its dimensions and a cost, and
// its imputations are rebuilt; then the last items of another order and of the quotation order
// are deleted.
TEST_P(HostOrderBrowseTest, AnOrderIsComplementedRebuiltAndOtherOrdersDeletedFromTheHost) {
    const auto calendar = norva::WindowManager::calendar();
    norva::WindowManager::setCalendar(
        [](norva::Date) { return norva::dateToDay(QDate(2025, 3, 20)); });
    const QString key = "01010120250312001001";  // OC-1001, generated from RQ-000506
    auto window = mainWindow();
    QString item, rebuilt;
    QStringList listedAtTheEnd;
    WindowDriver driver;
    driver
        .then([&](norva::WindowManager& w) {
            testsupport::saveScreenshot(w, screenshot("norva_host_ordenes_de_compra"));
            pickOrder(w, "OC-1001");
            testsupport::click(w, "?Change:2");
        })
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
        .then([](norva::WindowManager& w) {
            pickOrder(w, "OC-1001");
            testsupport::click(w, "?Insert");
        })
        .then([&](norva::WindowManager& w) {
            item = w.text("?OCPI:ITEM_OC");
            testsupport::click(w, "?Button6");
        })
        .then([](norva::WindowManager& lookup) { testsupport::chooseRow(lookup, "?Browse:1", 0); })
        .then([](norva::WindowManager& w) {
            // The quantity first: the cost centre's look-up then fills the record and shows it
            // again, the quantity typed included.
            testsupport::typeText(w, "?OCPI:Q_OC", "5");
            testsupport::typeText(w, "?OCPI:MONEDA", "COP");
            testsupport::typeText(w, "?OCPI:CCOSTO", "2102");
            testsupport::click(w, "?OK");
        })
        .then([](norva::WindowManager& w) {
            pickOrder(w, "OC-1001");
            testsupport::click(w, "?Insert:3");
        })
        .then([](norva::WindowManager& w) {
            testsupport::typeText(w, "?OCPC:IMPUTACION", "IVA19");
            testsupport::typeText(w, "?OCPC:COSTO", "1,000.00");
            testsupport::click(w, "?OK");
        })
        .then([&](norva::WindowManager& w) {
            pickOrder(w, "OC-1001");
            testsupport::click(w, "?Button16");  // Calcular Iva
            QStringList rows;
            for (int r = 0; r < testsupport::listRowCount(w, "?List:2"); ++r)
                rows << testsupport::cellText(w, "?List:2", r, 1).trimmed();
            rebuilt = rows.join(' ');
            testsupport::saveScreenshot(w, screenshot("norva_host_calcular_iva"));
        });
    deleteItems(driver, "OC-1003", 2);
    deleteItems(driver, "OC-1007", 3);
    driver
        .then([&](norva::WindowManager& w) {
            listedAtTheEnd = numbers(w);
            testsupport::saveScreenshot(w, screenshot("norva_host_ordenes_borradas"));
        })
        .close()
        .run([&] {
            window->openMainProcedure([](const QString& process) {
                return pelmo::O_VERIFI(process, PELMO.APLICACION, PELMO.USUARIO);
            });
        });
    norva::WindowManager::setCalendar(calendar);

    // Complemented, authorised for printing, and given a line and a cost.
    EXPECT_EQ(text("SELECT TRAMITE || '/' || FORMAPAGO || '/' || ANX1 || ANX2 FROM OCP WHERE "
                   "CNSOCP = '" +
                   key + "'"),
              "1/30DIAS/0102");
    EXPECT_FALSE(text("SELECT IDTERCERO FROM OCP WHERE CNSOCP = '" + key + "'").isEmpty());
    EXPECT_EQ(item, "0003");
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
    EXPECT_DOUBLE_EQ(
        scalar("SELECT Q_OC FROM OCPI WHERE CNSOCP = '" + key + "' AND ITEM_OC = '0003'")
            .toDouble(),
        5);
    EXPECT_DOUBLE_EQ(scalar("SELECT QT_OC FROM OCP WHERE CNSOCP = '" + key + "'").toDouble(),
                     scalar("SELECT SUM(Q_OC) FROM OCPI WHERE CNSOCP = '" + key + "'").toDouble())
        << "the total follows the items";
    // The rebuilt imputations: one row per code of the lines' articles, with the company's rates
    // applied to each line's value; the cost typed in the form is replaced.
    QSqlQuery expected(norva::Database::connection());
    ASSERT_TRUE(expected.exec(
        "SELECT IPF.CODIGO, SUM(IPF.TASA / 100 * OCPI.PCIO_UNT * OCPI.Q_OC) FROM OCPI JOIN OCP ON "
        "OCP.CNSOCP = OCPI.CNSOCP JOIN ART ON ART.COMPANIA = OCP.COMPANIA AND ART.BODEGA = "
        "OCP.BODEGA AND ART.ARTICULO = OCPI.ARTICULO JOIN IPF ON IPF.IMPUTACION = ART.IMPUTACION "
        "AND IPF.COMPANIA = OCP.COMPANIA WHERE OCPI.CNSOCP = '" +
        key + "' GROUP BY IPF.CODIGO ORDER BY IPF.CODIGO"));
    QStringList codes;
    while (expected.next()) {
        codes << expected.value(0).toString();
        EXPECT_NEAR(scalar("SELECT COSTO FROM OCPC WHERE CNSOCP = '" + key +
                           "' AND IMPUTACION = '" + expected.value(0).toString() + "'")
                        .toDouble(),
                    expected.value(1).toDouble(), 0.005)
            << expected.value(0).toString().toStdString();
    }
    ASSERT_FALSE(codes.isEmpty());
    EXPECT_EQ(rebuilt, codes.join(' '));
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '" + key + "'"), codes.size());

    // The other two orders are gone, their requisitions open again.
    EXPECT_EQ(listedAtTheEnd, (QStringList{"OC-1001", "OC-1002"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP WHERE NRO_OC IN ('OC-1003', 'OC-1007')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQU WHERE NRO_RQU IN ('RQ-000508', 'RQ-000517', "
                    "'RQ-000518') AND ESTADO = '1'"),
              3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RQUI WHERE CNSRQU IN (SELECT CNSRQU FROM RQU WHERE "
                    "NRO_RQU IN ('RQ-000508', 'RQ-000517', 'RQ-000518')) AND TRAMITE <> ''"),
              0);
}

// The demo's view-only user: the order browse opens, but the buttons that write without a form
// of their own (the imputation rebuild, the orders made from requisitions) stay disabled, in the
// browse and in the requisition window, and pressing them writes nothing.
TEST_P(HostOrderBrowseTest, TheDemosViewOnlyUserRebuildsNoImputationsAndMakesNoOrders) {
    exec("DELETE FROM SDER");
    exec("DELETE FROM SUSR");
    QString error;
    ASSERT_TRUE(pelmo::loadDemoUsers({}, &error)) << error.toStdString();
    ASSERT_TRUE(pelmo::checkLogin("CONSULTA", "consulta"));
    exec("DELETE FROM OCPC WHERE CNSOCP = '01010120250301001002'");  // OC-1002, to rebuild
    const int orders = count("SELECT COUNT(*) FROM OCP");
    auto window = mainWindow();
    std::map<QString, bool> enabled;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            pickOrder(w, "OC-1002");
            for (const char* name : {"?Button16", "?Button13", "?Refrescar", "?Close"})
                enabled[name] = testsupport::findControl(w, name)->isEnabled();
            testsupport::click(w, "?Button16");
            testsupport::click(w, "?Button13");
        })
        .close()
        .run([&] {
            window->openMainProcedure([](const QString& process) {
                return pelmo::O_VERIFI(process, PELMO.APLICACION, PELMO.USUARIO);
            });
        });
    const auto requisitions = module_.procedure<host::Procedure>("NORVA:SLCRQUOCP");
    ASSERT_NE(requisitions, nullptr);
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            for (const char* name : {"?Button5", "?Button6"})
                enabled[name] = testsupport::findControl(w, name)->isEnabled();
            testsupport::click(w, "?Button5");  // Procesar Marcados
            testsupport::click(w, "?Button6");  // Todos
        })
        .close()
        .run([&] { requisitions(); });
    EXPECT_EQ(enabled, (std::map<QString, bool>{{"?Button16", false},
                                                {"?Button13", false},
                                                {"?Button5", false},
                                                {"?Button6", false},
                                                {"?Refrescar", true},
                                                {"?Close", true}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCPC WHERE CNSOCP = '01010120250301001002'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OCP"), orders);
}

NORVA_ON_ENGINES(HostOrderBrowseTest);

}  // namespace
