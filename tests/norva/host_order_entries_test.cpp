// The host's entries into the order forms, through the module loaded as the host loads it: the
// order and item chosen by number, the request the order browse's rights allow, and the refusals.
#include <dlfcn.h>

#include <QMenu>
#include <QMenuBar>

#include "host/main_window.h"
#include "host/order_entries.h"
#include "order_form_support.h"
#include "suite/lifecycle.h"

using namespace suite;
using host::OrderChoice;
using host::OrderFormKind;
using testsupport::WindowDriver;

namespace {

class HostOrderEntriesTest : public testsupport::OrderFormTest {
protected:
    void SetUp() override {
        OrderFormTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        module_ = dlopen(NORVA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        auto init = reinterpret_cast<suite::InitEntry>(dlsym(module_, "NORVA:INIT"));
        ASSERT_NE(init, nullptr);
        init(nullptr, nullptr);
    }
    void TearDown() override {
        if (module_) {
            if (auto kill = reinterpret_cast<suite::KillEntry>(dlsym(module_, "NORVA:KILL")))
                kill();
            dlclose(module_);
        }
        OrderFormTest::TearDown();
    }
    void (*procedure(const char* name))() {
        return reinterpret_cast<void (*)()>(dlsym(module_, name));
    }
    /// A user with every right on every process but the browse's own, which are `browse`.
    void browseRights(const QString& user, std::array<norva::Byte, 4> browse) {
        testsupport::addUserRow(user, "ADM");
        testsupport::addRightsRow(user, "NORVA", "*", {1, 1, 1, 0});
        testsupport::addRightsRow(user, "NORVA", "Norva:BrwOCP", browse);
        PELMO.USUARIO = user;
    }

    /// Opens an entry and reports the form's title, request and the first text field's content.
    struct Opened {
        bool ran = false;
        QString title;
        norva::Long request = 0;
        QString item;
    };
    Opened open(OrderFormKind kind, const OrderChoice& choice, const char* symbol,
                const char* itemField, QString* message) {
        Opened o;
        bool result = false;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                o.ran = true;
                o.title = w.title();
                o.request = w.request();
                if (itemField) o.item = w.text(itemField);
            })
            .close()
            .run([&] { result = host::openOrderForm(kind, choice, procedure(symbol), message); });
        EXPECT_EQ(result, o.ran);
        return o;
    }

    void* module_ = nullptr;
};

TEST_P(HostOrderEntriesTest, EachEntryOpensItsFormOnTheChosenOrderByTheBrowsesRights) {
    struct Case {
        const char* name;
        std::array<norva::Byte, 4> browse;
        OrderFormKind kind;
        OrderChoice choice;
        const char* symbol;
        const char* itemField;
        norva::Long request;
        const char* item;
    };
    const Case cases[] = {
        {"header, change",
         {1, 1, 1, 0},
         OrderFormKind::Header,
         {"OC-1001", ""},
         "NORVA:FRMOCP",
         "?OCP:NRO_OC",
         norva::ChangeRecord,
         "OC-1001"},
        {"header, view only",
         {0, 0, 0, 1},
         OrderFormKind::Header,
         {"OC-1001", ""},
         "NORVA:FRMOCP",
         "?OCP:NRO_OC",
         norva::ViewRecord,
         "OC-1001"},
        {"line by its number",
         {1, 1, 1, 0},
         OrderFormKind::Line,
         {"OC-1002", "2"},
         "NORVA:FRMOCPI",
         "?OCPI:ITEM_OC",
         norva::ChangeRecord,
         "0002"},
        {"new line",
         {1, 0, 0, 0},
         OrderFormKind::Line,
         {"OC-1002", ""},
         "NORVA:FRMOCPI",
         "?OCPI:ITEM_OC",
         norva::InsertRecord,
         "0004"},
        {"line without the change right",
         {1, 0, 0, 0},
         OrderFormKind::Line,
         {"OC-1002", "0001"},
         "NORVA:FRMOCPI",
         "?OCPI:ITEM_OC",
         norva::ViewRecord,
         "0001"},
        {"cost",
         {1, 1, 1, 0},
         OrderFormKind::Cost,
         {"OC-1003", "1"},
         "NORVA:FRMOCPC",
         "?OCPC:ITEM_OCPC",
         norva::ChangeRecord,
         "1"},
        {"new cost",
         {1, 1, 1, 0},
         OrderFormKind::Cost,
         {"OC-1003", ""},
         "NORVA:FRMOCPC",
         "?OCPC:ITEM_OCPC",
         norva::InsertRecord,
         "0002"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browseRights(QStringLiteral("U%1").arg(++n), c.browse);
        QString message;
        const Opened o = open(c.kind, c.choice, c.symbol, c.itemField, &message);
        EXPECT_TRUE(o.ran) << message.toStdString();
        EXPECT_EQ(o.request, c.request);
        EXPECT_EQ(o.item, c.item);
    }
}

TEST_P(HostOrderEntriesTest, AnUnknownOrderOrItemOrANewItemWithoutTheRightIsRefused) {
    struct Case {
        const char* name;
        std::array<norva::Byte, 4> browse;
        OrderFormKind kind;
        OrderChoice choice;
        QString message;
    };
    exec("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC) VALUES ('B2', '01', '02', 'OC-2001')");
    const Case cases[] = {
        {"unknown order",
         {1, 1, 1, 0},
         OrderFormKind::Header,
         {"OC-9999", ""},
         "No existe la orden de compra OC-9999 en la bodega 01"},
        {"another warehouse's order",
         {1, 1, 1, 0},
         OrderFormKind::Header,
         {"OC-2001", ""},
         "No existe la orden de compra OC-2001 en la bodega 01"},
        {"unknown line",
         {1, 1, 1, 0},
         OrderFormKind::Line,
         {"OC-1002", "9"},
         "La orden de compra OC-1002 no tiene el item 9"},
        {"new line without the insert right",
         {0, 1, 1, 0},
         OrderFormKind::Line,
         {"OC-1002", ""},
         "No tiene derecho a agregar en Norva:BrwOCP"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browseRights(QStringLiteral("R%1").arg(++n), c.browse);
        QString message;
        bool called = false;
        static bool* calledFlag = nullptr;
        calledFlag = &called;
        const bool opened = host::openOrderForm(
            c.kind, c.choice, [] { *calledFlag = true; }, &message);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(called);
        EXPECT_EQ(message, c.message);
    }
}

TEST_P(HostOrderEntriesTest, TheProceduresMenuOffersTheThreeEntries) {
    host::MainWindow window(
        [this](const char* name) {
            return reinterpret_cast<host::Procedure>(dlsym(module_, name));
        },
        QString());
    auto* procedures = window.menuBar()->findChild<QMenu*>("Procedimientos");
    ASSERT_NE(procedures, nullptr);
    QStringList labels;
    for (QAction* a : procedures->actions())
        if (a->objectName().endsWith(":Entrada")) labels << a->text();
    EXPECT_EQ(labels, (QStringList{"Complementar Orden…", "Líneas de Orden…", "Costos de Orden…"}));
}

NORVA_ON_ENGINES(HostOrderEntriesTest);

}  // namespace
