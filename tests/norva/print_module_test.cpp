// Printing as the host does it, through the module's library: from the host's menu the print
// request prints the orders to print to the preview and they move to "Impresas"; with the format
// on, a reprint goes through the demo's format library OCPSTD and changes no state. And the
// order-number look-up of the classification, the consultation's SLCOCPREIM.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/main_window.h"
#include "platform/core/request.h"
#include "platform/ui/browse.h"
#include "platform/ui/queue_list.h"
#include "platform/ui/report/report_preview.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/lifecycle.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

using namespace suite;
using testsupport::click;
using testsupport::WindowDriver;

namespace {

bool progressWindow(norva::WindowManager& w) { return w.procedureName() == "norva:rptOCP"; }

QStringList orderNumbers(const norva::report::ReportDocument& doc) {
    QStringList numbers;
    for (int page = 0; page < doc.pageCount(); ++page)
        for (const QString& t : doc.texts(page))
            if (t.startsWith("OC-")) numbers << t;
    return numbers;
}

class PrintThroughTheModule : public testsupport::DbTest {
protected:
    void SetUp() override {
        testsupport::ensureApplication();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        loadDemo();
        // The module's and the rights service's configuration files go to a folder of the test.
        qputenv("XDG_CONFIG_HOME", config_dir_.path().toUtf8());
        module_ = dlopen(NORVA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        auto init = reinterpret_cast<suite::InitEntry>(dlsym(module_, "NORVA:INIT"));
        ASSERT_NE(init, nullptr);
        init(nullptr, nullptr);
        GLO.CIAUSR = "01";
        GLO.BODEGA = "01";
        GLO.EMPRESA = "Distribuidora Andina S.A.S.";
        GLO.NIT = "900123456-7";
        GLO.QCL.clear();
        PELMO.APLICACION = "NORVA";
        PELMO.USUARIO = "ADMIN";
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));
    }
    void TearDown() override {
        if (module_) {
            if (auto kill = reinterpret_cast<suite::KillEntry>(dlsym(module_, "NORVA:KILL")))
                kill();
            dlclose(module_);
        }
        GLO.QCL.clear();
        qunsetenv("XDG_CONFIG_HOME");
        DbTest::TearDown();
    }
    QString state(const QString& number) {
        return scalar("SELECT TRAMITE FROM OCP WHERE NRO_OC = '" + number + "'").toString();
    }

    QTemporaryDir config_dir_;
    void* module_ = nullptr;
    testsupport::ScriptedMessages messages_;
};

TEST_P(PrintThroughTheModule,
       TheOrdersToPrintGoToThePreviewAndMoveToPrintedThenAReprintGoesThroughOcpstd) {
    host::MainWindow main(
        [this](const char* name) {
            return reinterpret_cast<host::Procedure>(dlsym(module_, name));
        },
        QStringLiteral("prueba"));
    QAction* action = main.findChild<QAction*>("NORVA:WINRPTOCP");
    ASSERT_NE(action, nullptr) << "the host's menu offers the print request";
    const QString pdf = config_dir_.filePath("ordenes.pdf");
    QString title, afterFirst, previewTitle;
    QStringList firstNumbers, formatNumbers;
    WindowDriver()
        .skip(progressWindow)
        .then([&](norva::WindowManager& w) {
            title = w.title();
            // The reprint switch shows GLO:TIPIMPR as an earlier print request left it.
            if (auto* reprint = qobject_cast<QAbstractButton*>(w.control("?GLO:TIPIMPR"));
                reprint && reprint->isChecked())
                click(w, "?GLO:TIPIMPR");
            click(w, "?LOC:RPRFORMATO");  // "Imprime con Formato ?" off: the report
            click(w, "?Button4");
        })
        .then([&](norva::WindowManager& w) {  // the output device
            testsupport::typeText(w, "?Destino", "Disco");
            testsupport::typeText(w, "?Archivo", pdf);
            click(w, "?OK");
        })
        .then([&](norva::WindowManager& w) {  // the preview
            firstNumbers = orderNumbers(static_cast<norva::report::ReportPreview&>(w).document());
            click(w, "?Print");
        })
        .then([&](norva::WindowManager& w) {
            afterFirst = state("OC-1002");
            click(w, "?LOC:RPRFORMATO");  // the format on
            click(w, "?GLO:TIPIMPR");     // a reprint
            click(w, "?Button4");
        })
        .then([&](norva::WindowManager& w) {  // OCPSTD's own preview
            previewTitle = w.title();
            formatNumbers = orderNumbers(static_cast<norva::report::ReportPreview&>(w).document());
            click(w, "?Close");
        })
        .close()
        .run([action] { action->trigger(); });
    EXPECT_EQ(title, "Impresión Ordenes de Compra");
    EXPECT_EQ(firstNumbers, QStringList{"OC-1002"});
    EXPECT_EQ(afterFirst, "2") << "printed: from A Impresion to Impresas";
    EXPECT_GT(QFile(pdf).size(), 1000);
    EXPECT_EQ(previewTitle, "Orden de Compra - OCPSTD");
    // The orders now printed, in the sort order handed to the format, ties by the order's key.
    EXPECT_EQ(formatNumbers, (QStringList{"OC-1006", "OC-1003", "OC-1002"}));
    EXPECT_EQ(state("OC-1002"), "2");
    EXPECT_EQ(state("OC-1003"), "2");
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('|').toStdString();
}

TEST_P(PrintThroughTheModule, AnUnknownOrderNumberIsLookedUpAmongTheOrdersToReprint) {
    auto classification = reinterpret_cast<void (*)()>(dlsym(module_, "NORVA:WINCLAOCP"));
    ASSERT_NE(classification, nullptr);
    auto chooseOrderNumber = [](norva::WindowManager& w) {
        w.findChildren<norva::QueueList*>().front()->setCurrentRow(0);  // NroOrdenCompra
        click(w, "?Button2");
    };
    // A number that names an order of the company and warehouse is kept without a look-up.
    WindowDriver()
        .then(chooseOrderNumber)
        .then([](norva::WindowManager& w) {
            testsupport::typeText(w, "?QCL:DESDE", "OC-1003");
            click(w, "?Button2");
        })
        .then([](norva::WindowManager& w) { click(w, "?Button3"); })
        .run(classification);
    ASSERT_FALSE(GLO.QCL.empty());
    EXPECT_EQ(GLO.QCL.front().DESDE.str(), "OC-1003");

    if (!dlsym(module_, "NORVA:SLCOCPREIM"))
        GTEST_SKIP() << "NORVA:SLCOCPREIM, the consultation of the orders to reprint, is not in "
                        "this build: an unknown order number has no look-up to open yet";
    GLO.QCL.clear();
    QString chosen;
    bool lookedUp = false;
    WindowDriver()
        .then(chooseOrderNumber)
        .then([](norva::WindowManager& w) { testsupport::typeText(w, "?QCL:DESDE", "no existe"); })
        .then([&](norva::WindowManager& w) {
            lookedUp = w.procedureName() == "Norva:SlcOCPReim";
            ASSERT_FALSE(w.browses().empty());
            norva::Browse* list = w.browses().front();
            list->setCurrentRow(0);
            chosen = OCP.NRO_OC.str();
            list->perform(norva::BrowseAction::Select);
        })
        .then([](norva::WindowManager& w) { click(w, "?Button2"); })
        .then([](norva::WindowManager& w) { click(w, "?Button3"); })
        .run(classification);
    EXPECT_TRUE(lookedUp);
    EXPECT_FALSE(chosen.isEmpty());
    ASSERT_FALSE(GLO.QCL.empty());
    EXPECT_EQ(GLO.QCL.front().DESDE.str(), chosen);
}

NORVA_ON_ENGINES(PrintThroughTheModule);

}  // namespace
