// What every window procedure of the module does, whichever window it opens: the window reports
// through the error manager in use and translates with the module's translator, it starts with
// the global request and response cleared, and its help button shows its own help page.
#include "norva/shell/module_window.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "norva/consultation/order_consultation.h"
#include "norva/consultation/order_state_chooser.h"
#include "norva/orders/cost_imputation_form.h"
#include "norva/orders/order_browse.h"
#include "norva/orders/order_header_form.h"
#include "norva/orders/order_item_form.h"
#include "norva/printing/classification_window.h"
#include "norva/printing/print_request.h"
#include "norva/requisitions/requisition_selection.h"
#include "norva/shell/module.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/request.h"
#include "platform/ui/window_description.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

using namespace suite;

namespace {

namespace nm = norva::module;

struct WindowProcedure {
    const char* name;
    void (*procedure)();
    /// The help page its "?Help" shows; null for a window without a help button.
    const char* help;
};

// The help ids are the pages' own names, not always the process's (SLCRQUOCP, SLCOCPREIM).
const WindowProcedure kProcedures[] = {
    {"BRWOCP", &norva::orders::BRWOCP, "Norva:BrwOCP"},
    {"FRMOCP", &norva::orders::FRMOCP, "Norva:FrmOCP"},
    {"FRMOCPI", &norva::orders::FRMOCPI, "Norva:FrmOCPI"},
    {"FRMOCPC", &norva::orders::FRMOCPC, "Norva:FrmOCPC"},
    {"SLCRQUOCP", &norva::requisitions::SLCRQUOCP, "westo1:TagFCT"},
    {"WINRPTOCP", &norva::printing::WINRPTOCP, nullptr},
    {"WINCLAOCP", &norva::printing::WINCLAOCP, nullptr},
    {"FRMQCLOCP", &norva::printing::FRMQCLOCP, nullptr},
    {"WINSLCOCP", &norva::consultation::WINSLCOCP, nullptr},
    {"SLCOCP", &norva::consultation::SLCOCP, "Norva:SlcOCP"},
    {"SLCOCPASG", &norva::consultation::SLCOCPASG, "Norva:SlcOCPasg"},
    {"SLCOCPIMPR", &norva::consultation::SLCOCPIMPR, "Norva:SlcOCPimpr"},
    {"SLCOCPARMR", &norva::consultation::SLCOCPARMR, "Norva:SlcOCParmr"},
    {"SLCOCPREIM", &norva::consultation::SLCOCPREIM, "Norva:SlcOCParmr"},
    {"SLCOCPRMR", &norva::consultation::SLCOCPRMR, "Norva:SlcOCPrmr"},
};

const QString kUntranslated = QStringLiteral("Texto de prueba de la traducción");
const QString kTranslated = QStringLiteral("Translation test text");
constexpr norva::Long kLeftOver = 4321;  ///< what the globals held before the procedure

class ModuleWindowTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testsupport::ensureApplication();
        loadDemo();
        GLO.CIAUSR = "01";
        GLO.BODEGA = "01";
        PELMO.APLICACION = "NORVA";
        PELMO.USUARIO = "ADMIN";
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));  // the first user: every right
        // A help folder of the case's own, with a page for each help id that names it, set in
        // a configuration folder of its own (cases run side by side).
        ASSERT_TRUE(help_.isValid());
        for (const WindowProcedure& p : kProcedures) {
            if (!p.help) continue;
            QFile page(QDir(help_.path()).filePath(QString(p.help).replace(':', '_') + ".md"));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.write(QStringLiteral("Página %1\n").arg(p.help).toUtf8());
        }
        configBefore_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QDir(help_.path()).filePath("config").toLocal8Bit());
        QSettings(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                      .filePath("Norva.INI"),
                  QSettings::IniFormat)
            .setValue("Ayuda/HelpDir", help_.path());
        errorsBefore_ = nm::errorsInUse();
        errors_.init(&norva::ErrorStatus::current());
        nm::setErrorsInUse(&errors_);
        nm::translator().addTranslation(kUntranslated, kTranslated);
    }
    void TearDown() override {
        if (errorsBefore_) {
            nm::setErrorsInUse(errorsBefore_);
            nm::translator().kill();  // drops the translation
            nm::translator().init();
            if (configBefore_.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", configBefore_);
        }
        DbTest::TearDown();
    }
    QTemporaryDir help_;
    QByteArray configBefore_;
    norva::ErrorManager errors_;
    norva::ErrorManager* errorsBefore_ = nullptr;
    testsupport::ScriptedMessages messages_;
};

TEST_P(ModuleWindowTest, EveryWindowProcedureOpensItsWindowWithTheModulesServicesAndHelp) {
    for (const WindowProcedure& p : kProcedures) {
        SCOPED_TRACE(p.name);
        messages_.service().clear();
        norva::GlobalRequest = 0;
        norva::GlobalResponse = kLeftOver;
        bool opened = false;
        norva::Long requestAtOpen = -1, responseAtOpen = -1;
        QString process, heard, translated, helpTitle, helpPage;
        bool ownErrors = false, hasHelp = false;
        testsupport::WindowDriver()
            .then([&](norva::WindowManager& w) {
                opened = true;
                requestAtOpen = norva::GlobalRequest;
                responseAtOpen = norva::GlobalResponse;
                process = w.procedureName();
                ownErrors = w.errors() == &errors_;
                heard = errors_.procedureName();
                translated = w.translate(kUntranslated);
                hasHelp = w.has("?Help");
                if (!hasHelp || !p.help) return;
                testsupport::whileOpen(
                    "O_TRAERTF",
                    [&](QDialog& page) {
                        helpTitle = page.windowTitle();
                        if (auto* text = page.findChild<QTextBrowser*>("?Documento"))
                            helpPage = text->toPlainText().trimmed();
                        page.reject();
                    },
                    [&] { testsupport::click(w, "?Help"); });
            })
            .close()
            .run(p.procedure);
        ASSERT_TRUE(opened) << "messages: " << messages_.texts().join(" | ").toStdString();
        EXPECT_EQ(requestAtOpen, 0);
        EXPECT_EQ(responseAtOpen, 0);
        EXPECT_TRUE(ownErrors) << "the window does not report through the manager in use";
        EXPECT_EQ(heard, process) << "the manager in use does not hear the window's name";
        EXPECT_EQ(translated, kTranslated);
        EXPECT_EQ(hasHelp, p.help != nullptr);
        if (p.help) {
            EXPECT_EQ(helpTitle, QString(p.help));
            EXPECT_EQ(helpPage, QStringLiteral("Página %1").arg(p.help));
        }
        EXPECT_EQ(errors_.procedureName(), QString()) << "the name stays after the window closed";
    }
}

// A window procedure makes its window from what it is given (here the consultation's member),
// under the caller's request although the globals are cleared at the start, and answers what
// the window answered, also left in GlobalResponse.
TEST_P(ModuleWindowTest, AWindowProcedureAnswersWhatItsWindowAnswered) {
    norva::GlobalRequest = norva::SelectRecord;
    norva::GlobalResponse = kLeftOver;
    norva::Long request = 0, answer = 0;
    QString process;
    testsupport::WindowDriver()
        .then([&](norva::WindowManager& w) {
            request = w.request();
            process = w.procedureName();
            w.setResponse(norva::RequestCompleted);
            w.post(norva::EventKind::CloseWindow);
        })
        .run([&] {
            answer = norva::shell::runProcedure<norva::consultation::OrderConsultation>(
                norva::consultation::Member::SLCOCPIMPR);
        });
    EXPECT_EQ(process, "Norva:SlcOCPimpr");
    EXPECT_EQ(request, norva::SelectRecord) << "the window took the caller's request";
    EXPECT_EQ(answer, norva::RequestCompleted);
    EXPECT_EQ(norva::GlobalResponse, norva::RequestCompleted);
}

NORVA_ON_ENGINES(ModuleWindowTest);

}  // namespace
