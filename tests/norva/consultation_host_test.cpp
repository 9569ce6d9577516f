// The consultations as a user reaches them from the host's menu, over the demo data and the
// module loaded by file name: the printed orders chosen in the state chooser, with their lines,
// costs, quotation references and receipts, sorted by two columns; then the received orders of
// one supplier invoice found by its first characters.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>

#include "host/main_window.h"
#include "platform/core/request.h"
#include "platform/ui/browse.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/lifecycle.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

using namespace suite;
using testsupport::WindowDriver;

namespace {

// The module stays open for the whole of a test, because the host window finds its procedures by
// symbol name through dlsym on module_.
class ConsultationFromTheHost : public testsupport::DbTest {
protected:
    void SetUp() override {
        testsupport::ensureApplication();
        DbTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so without
        // this check the loading below would go on with no database behind it.
        if (IsSkipped() || HasFatalFailure()) return;
        loadDemo();
        // RTLD_NOW resolves the module's undefined symbols at load, so a missing one stops the
        // test here with the dlerror text and not halfway through a window.
        module_ = dlopen(NORVA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        // The exported names contain a colon, which no C++ identifier may, so the entries are
        // looked up as strings and cast to their function types.
        auto init = reinterpret_cast<suite::InitEntry>(dlsym(module_, "NORVA:INIT"));
        ASSERT_NE(init, nullptr);
        init(nullptr, nullptr);
        GLO.CIAUSR = "01";
        GLO.BODEGA = "01";
        // The user and group are the ones passed to addUser below, so the current user is also one
        // that exists in the database.
        PELMO.APLICACION = "NORVA";
        PELMO.USUARIO = "ADMIN";
        PELMO.GRUPO = "ADM";
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));
        // The request is a global that outlives the fixture, and one of the tests below sets it to
        // SelectRecord, so it is put back to zero before each test.
        norva::GlobalRequest = 0;
    }
    // GoogleTest calls TearDown even when SetUp failed or skipped, so module_ may still be null
    // here.
    void TearDown() override {
        if (module_) {
            // The kill entry is code inside the module, so it has to run before dlclose, after
            // which the pointer would be invalid.
            if (auto kill = reinterpret_cast<suite::KillEntry>(dlsym(module_, "NORVA:KILL")))
                kill();
            dlclose(module_);
        }
        DbTest::TearDown();
    }
    // The engine is part of the file name, so the PostgreSQL and SQLite runs of one test do not
    // overwrite each other's picture.
    QString shot(const QString& name) const {
        return QDir::temp().filePath(
            QStringLiteral("norva_%1_%2.png").arg(name, isPostgres() ? "postgresql" : "sqlite"));
    }
    // Cells are read from the top row down as the list shows them, so comparing the result checks
    // the order of the rows as well as their presence.
    static QStringList column(norva::WindowManager& w, const QString& list, int c) {
        QStringList out;
        for (int r = 0; r < testsupport::listRowCount(w, list); ++r)
            out << testsupport::cellText(w, list, r, c);
        return out;
    }
    // The events go to the header's viewport, which is where a QHeaderView receives the mouse. The
    // point is the middle of the section, away from the edges that resize it: a section at 100
    // that is 80 wide is clicked at x = 140.
    static void clickHeader(norva::WindowManager& w, int section, Qt::KeyboardModifiers mods) {
        QHeaderView* h = testsupport::browseOf(w, "?BROWSE:1")->header();
        const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2,
                        h->height() * 3 / 4);
        QTest::mousePress(h->viewport(), Qt::LeftButton, mods, at);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, mods, at);
    }

    // The lambdas given to the host windows read this handle when they are called. Those windows
    // are locals of the test bodies, so they are gone before TearDown closes the module.
    void* module_ = nullptr;
    testsupport::ScriptedMessages messages_;
};

// The first trigger opens the state chooser, whose button opens the consultation on top of it,
// hence two closes. The second trigger opens a consultation directly and needs one.
TEST_P(ConsultationFromTheHost, PrintedOrdersByTwoColumnsAndReceivedOrdersByInvoice) {
    host::MainWindow main(
        [this](const char* name) {
            return reinterpret_cast<host::Procedure>(dlsym(module_, name));
        },
        QString());
    auto* menu = main.menuBar()->findChild<QMenu*>("Procedimientos");
    ASSERT_NE(menu, nullptr);
    std::map<QString, QAction*> actions;
    for (QAction* a : menu->actions()) actions[a->objectName()] = a;
    // This check comes before any use of the map, because operator[] on a missing symbol would
    // insert a null action and the later trigger would dereference it.
    for (const char* symbol :
         {"NORVA:WINSLCOCP", "NORVA:SLCOCP", "NORVA:SLCOCPASG", "NORVA:SLCOCPIMPR",
          "NORVA:SLCOCPREIM", "NORVA:SLCOCPARMR", "NORVA:SLCOCPRMR"})
        ASSERT_TRUE(actions.count(symbol)) << symbol << " is not on the host's menu";

    QString title;
    // The steps only gather values into these lists. They are compared after run returns, where a
    // failed ASSERT ends the test and not just a lambda.
    QStringList printed, states, sorted, marks, items, costs, references, receipts;
    WindowDriver()
        .then([](norva::WindowManager& w) {
            testsupport::typeText(w, "?GLO:TRAMITEOCP", "Impresas");
            testsupport::click(w, "?Button4");
        })
        .then([&](norva::WindowManager& w) {
            title = w.title();
            printed = column(w, "?BROWSE:1", 0);
            states = column(w, "?BROWSE:1", 5);
            // A plain click makes the column the first sort key and a click with Control adds the
            // second, which the header texts then show as [+1] and [+2].
            clickHeader(w, 1, Qt::NoModifier);       // "Proveedor"
            clickHeader(w, 2, Qt::ControlModifier);  // and "Emisión"
            sorted = column(w, "?BROWSE:1", 0);
            marks = testsupport::headerTexts(w, "?BROWSE:1");
            // The row is looked up in the sorted list, since sorting moves OC-1006 from row 1 to
            // row 0. The four lists read next belong to the picked order.
            testsupport::pickRow(w, "?BROWSE:1", static_cast<int>(sorted.indexOf("OC-1006")));
            items = column(w, "?LIST", 1);
            costs = column(w, "?LIST:2", 1);
            references = column(w, "?LIST:3", 0);
            receipts = column(w, "?LIST:4", 0);
            testsupport::saveScreenshot(w, shot("host_impresas"));
        })
        .close()
        .close()
        .run([&] { actions["NORVA:WINSLCOCP"]->trigger(); });
    EXPECT_EQ(title, "Ordenes de Compra Impresas");
    EXPECT_EQ(printed, (QStringList{"OC-1003", "OC-1006"}));
    EXPECT_EQ(states, (QStringList{"2", "2"}));
    EXPECT_EQ(sorted, (QStringList{"OC-1006", "OC-1003"})) << "supplier 860002536 first";
    ASSERT_GE(marks.size(), 3);
    EXPECT_EQ(marks[1], "Proveedor[+1]");
    EXPECT_EQ(marks[2], "Emisión[+2]");
    EXPECT_FALSE(items.isEmpty());
    EXPECT_FALSE(costs.isEmpty());
    EXPECT_FALSE(references.isEmpty()) << "the order comes from quotation 201";
    EXPECT_FALSE(receipts.isEmpty()) << "half of each line was received";

    QStringList byPrefix, byInvoice, invoices;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // Tabs count from zero, so this is the fifth one.
            qobject_cast<QTabWidget*>(w.control("?CURRENTTAB"))->setCurrentIndex(4);
            testsupport::typeText(w, "?LOC:N_FACTURA", "fe-891");
            // The lower-case prefix matches the invoices of two orders, so the search ignores
            // case. The longer text typed next leaves only OC-1006.
            byPrefix = column(w, "?BROWSE:1", 0);
            testsupport::typeText(w, "?LOC:N_FACTURA", "FE-89106");
            byInvoice = column(w, "?BROWSE:1", 0);
            invoices = column(w, "?LIST:4", 1);
            testsupport::saveScreenshot(w, shot("host_recibidas_factura"));
        })
        .close()
        .run([&] { actions["NORVA:SLCOCPRMR"]->trigger(); });
    EXPECT_EQ(byPrefix, (QStringList{"OC-1004", "OC-1006"}));
    EXPECT_EQ(byInvoice, (QStringList{"OC-1006"}));
    // The emptiness test is needed because count and size would also agree, at zero, on a list
    // with no rows.
    EXPECT_TRUE(!invoices.isEmpty() && invoices.count("FE-89106") == invoices.size());
}

// Leaves a select request in the global on purpose, then checks that a window started from the
// menu sees zero and hides its select button.
TEST_P(ConsultationFromTheHost, AWindowStartedFromTheMenuOpensWithNoRequestWhateverWasLeft) {
    host::MainWindow main(
        [this](const char* name) {
            return reinterpret_cast<host::Procedure>(dlsym(module_, name));
        },
        QString());
    QAction* consult = main.menuBar()->findChild<QAction*>("NORVA:SLCOCP");
    ASSERT_NE(consult, nullptr);
    norva::GlobalRequest = norva::SelectRecord;  // as a look-up opened to select leaves it
    // Both variables start at values the checks refuse, so a step that never ran cannot pass for a
    // right answer.
    norva::Long request = -1;
    bool selectShown = true;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            request = w.request();
            selectShown = w.isVisible("?Select:2");
        })
        .close()
        .run([&] { consult->trigger(); });
    EXPECT_EQ(request, 0);
    EXPECT_FALSE(selectShown) << "\"&Seleccionar\" shows only to a caller that selects";
}

NORVA_ON_ENGINES(ConsultationFromTheHost);

}  // namespace
