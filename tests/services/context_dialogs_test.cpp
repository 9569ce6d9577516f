// The dialogs of the rights service and the file and font choosers opened inside a procedure
// context: the context waits for its dialog without holding up the others (another context runs
// to its end while the dialog is up), the dialog is modal to its owner window only, and the answer
// given on the thread's own stack reaches the context. The same dialogs opened on the thread's own
// stack work as before. The mail send waits in its context while another one runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHostAddress>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/context.h"
#include "platform/ui/modal_wait.h"
#include "platform/ui/window_manager.h"
#include "services/pelmo/page_images.h"
#include "services/pelmo/pelmo.h"
#include "services/pelmo/table_export.h"
#include "suite/globals.h"
#include "support/db_fixture.h"
#include "support/outputs.h"
#include "support/ui_harness.h"

namespace {

using norva::Context;

/// The visible window named `name` (a dialog or a progress window), or null.
template <class W = QDialog>
W* shown(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<W*>(w);
            dialog && dialog->isVisible() && dialog->objectName() == name)
            return dialog;
    return nullptr;
}

/// One dialog a case answers: found by name once it shows (and `when` holds), then answered.
struct Step {
    QString dialog;
    std::function<void(QDialog&)> answer;
    /// The window the dialog is to be modal to; unset: the window of the code that opened it.
    std::function<QWidget*()> owner = {};
    std::function<bool(QDialog&)> when = {};
};

struct Case {
    const char* name;
    /// Opens the dialog and gives what the code that opened it got back.
    std::function<QString()> open;
    std::vector<Step> steps;
    QString expected;
};

class ContextDialogs : public testsupport::DbTest {
protected:
    void SetUp() override {
        testsupport::ensureApplication();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(dir_.isValid());
        saved_ = {qgetenv("XDG_CONFIG_HOME"), qgetenv("DBUS_SESSION_BUS_ADDRESS")};
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");  // no secret store here
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        ASSERT_TRUE(QDir().mkpath(folder));
        ini_ = QDir(folder).filePath("Norva.INI");
        suite::PELMO = suite::PelmoGlobals{};
        suite::PELMO.APLICACION = "NORVA";
        suite::PELMO.PROCESO = "Norva:BrwOCP";
        suite::PELMO.GRUPO = "ADM";
        pelmo::setUnattendedMail(false);
        owner_ = std::make_unique<QWidget>();
        owner_->setWindowTitle("Ventana del procedimiento");
        owner_->resize(400, 300);
        owner_->show();
    }
    void TearDown() override {
        Context::unwindAll();
        owner_.reset();
        auto restore = [](const char* name, const QByteArray& value) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        restore("XDG_CONFIG_HOME", saved_[0]);
        restore("DBUS_SESSION_BUS_ADDRESS", saved_[1]);
        DbTest::TearDown();
    }

    /// Makes the procedure's window the active one: the window of the code that runs now.
    void activateOwner() {
        owner_->activateWindow();
        QApplication::setActiveWindow(owner_.get());
        QCoreApplication::processEvents();
    }

    /// Runs `body` from the opening of a window of the running context (as a procedure's window
    /// opens its dialogs), then closes the window; `window` gets the window the dialogs are to
    /// belong to.
    static void inProcedureWindow(const std::function<void()>& body, QWidget** window) {
        norva::WindowManager procedure(QStringLiteral("Norva:Prueba"));
        procedure.setTitle(QStringLiteral("Ventana del procedimiento"));
        procedure.addEventHook([&](const norva::WindowEvent& e) {
            if (e.kind != norva::EventKind::OpenWindow) return false;
            *window = norva::contextWindow();
            body();
            procedure.post(norva::EventKind::CloseWindow);
            return true;
        });
        procedure.run();
    }

    /// Runs `c.open`, in a new context or on the thread's own stack, and answers each dialog of
    /// its steps from the event loop on the thread's own stack once it shows. In a context, while
    /// each dialog is up, the opening context still waits, another one runs to its end, and the
    /// dialog is modal to its owner window.
    QString run(const Case& c, bool inContext) {
        activateOwner();
        size_t next = 0;
        Context::Id asking = 0;
        QWidget* windowSeen = nullptr;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (next >= c.steps.size()) return;
            const Step& step = c.steps[next];
            QDialog* dialog = shown(step.dialog);
            if (!dialog || (step.when && !step.when(*dialog))) return;
            ++next;
            if (inContext) {
                EXPECT_TRUE(Context::alive(asking))
                    << "the context waits for " << step.dialog.toStdString();
                bool otherRan = false;
                Context::start([&] { otherRan = true; });
                EXPECT_TRUE(otherRan) << "no other context ran while " << step.dialog.toStdString();
                EXPECT_TRUE(Context::alive(asking));
                QWidget* owner = step.owner ? step.owner() : windowSeen;
                EXPECT_NE(owner, nullptr);
                EXPECT_EQ(dialog->parentWidget(), owner) << step.dialog.toStdString();
                EXPECT_EQ(dialog->windowModality(), Qt::WindowModal) << step.dialog.toStdString();
            }
            // Answered from a turn of its own: an answer that opens another dialog waits there.
            QTimer::singleShot(0, dialog, [&step, dialog] { step.answer(*dialog); });
        });
        poll.start();
        QString answer;
        if (inContext) {
            asking =
                Context::start([&] { inProcedureWindow([&] { answer = c.open(); }, &windowSeen); });
            Context::waitUntil([&] { return !Context::alive(asking); });
        } else {
            answer = c.open();
        }
        EXPECT_EQ(next, c.steps.size()) << "dialogs that never showed";
        return answer;
    }

    void mailSettings(int port, const QString& wait = QString()) {
        QSettings ini(ini_, QSettings::IniFormat);
        ini.clear();
        ini.setValue("Correo/Servidor", "127.0.0.1");
        ini.setValue("Correo/Puerto", port);
        ini.setValue("Correo/Remitente", "compras@norva.test");
        ini.setValue("Correo/Seguridad", "ninguna");
        if (!wait.isEmpty()) ini.setValue("Correo/Espera", wait);
        ini.sync();
    }
    /// The page list of a report of one page, as the report leaves it for the mail.
    QString pageList() {
        const QString page = dir_.filePath("page1");
        QFile f(page);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xD7\xCD\xC6\x9A page");
        f.close();
        const pelmo::PageImages images = pelmo::copyPageImages({page}, dir_.filePath("rptOCP"));
        EXPECT_TRUE(images.ok());
        return images.listFile;
    }
    bool mail(const QString& list) {
        return pelmo::O_ENVIARMAIL("Compañía Demo S.A.", list, "norva:rptOCP",
                                   "proveedor@ejemplo.test", "Orden de Compra 0001", {});
    }

    QTemporaryDir dir_;
    std::unique_ptr<QWidget> owner_;
    QString ini_;
    std::array<QByteArray, 2> saved_;
};

pelmo::QHLQUEUE headings() {
    pelmo::QHLQUEUE q(2);
    q[0].ID = 1, q[0].NOMBRE = "CODIGO", q[0].LONGITUD = 10, q[0].PICT = "@s10";
    q[1].ID = 2, q[1].NOMBRE = "NOMBRE", q[1].LONGITUD = 20, q[1].PICT = "@s20";
    return q;
}

pelmo::QDATQUEUE rows() {
    pelmo::QDATQUEUE q(1);
    q[0].C[0] = "A1";
    q[0].C[1] = "Papel";
    return q;
}

bool exportTo(const QString& stem) {
    pelmo::QQUEUE parameters;
    for (const char* p : {"HTML", ";", "", "", "1", "", "", "HTML|ASCII|", "REPORT"})
        parameters.push_back({p});
    return pelmo::WINEXPEXCEL(headings(), rows(), parameters, stem, "Prueba");
}

void click(QDialog& dialog, const char* button) {
    auto* b = dialog.findChild<QPushButton*>(button);
    ASSERT_TRUE(b) << button;
    b->click();
}

TEST_P(ContextDialogs, EachDialogWaitsInItsContextAndGivesTheAnswerBack) {
    testsupport::ScriptedMessages messages;
    // The documentation of a window, in the folder the settings name.
    const QString help = dir_.filePath("ayuda");
    ASSERT_TRUE(QDir().mkpath(help));
    {
        QFile page(QDir(help).filePath("Norva_Prueba.md"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("# Ordenes de compra\n\nLista de las ordenes abiertas.\n");
        QSettings ini(ini_, QSettings::IniFormat);
        ini.setValue("Ayuda/HelpDir", help);
    }
    const QString logo = dir_.filePath("logo.png");
    {
        QFile f(logo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    testsupport::SmtpSink sink;
    QString shownHelp;
    int round = 0;  // each run of a case writes files of its own
    auto stem = [&] { return dir_.filePath(QStringLiteral("export%1").arg(round)); };

    const std::vector<Case> cases = {
        {"the rights editor stores each change from its context",
         [] {
             EXPECT_TRUE(
                 pelmo::setControlRule("ADM", "?Insert:2", "Norva:BrwOCP", "NORVA", "", ""));
             // The editor edits the process of the window it is opened from.
             suite::PELMO.PROCESO = "Norva:BrwOCP";
             pelmo::PELMO045({{"?Insert:2"}}, {{"?OCP:NRO_OC", "OCP"}});
             return pelmo::LEERSCC("ADM", "?Insert:2", "Norva:BrwOCP", "NORVA");
         },
         {{"PELMO045",
           [](QDialog& d) {
               auto* kind = static_cast<QComboBox*>(
                   d.findChild<QTableWidget*>("?Controles")->cellWidget(0, 1));
               kind->setCurrentIndex(kind->findData("1"));
               click(d, "?Close");
           }}},
         "1 "},
        {"the documentation window",
         [&] {
             pelmo::O_TRAERTF("Norva", "Norva:Prueba", "NORVA", "Norva_Prueba");
             return shownHelp;
         },
         {{"O_TRAERTF",
           [&](QDialog& d) {
               shownHelp =
                   d.findChild<QTextBrowser*>("?Documento")->toPlainText().section('\n', 0, 0);
               d.reject();
           }}},
         "Ordenes de compra"},
        {"the calendar",
         [] { return QString::number(pelmo::O_CALENDAR(norva::dateToDay(QDate(2024, 3, 15)))); },
         {{"O_CALENDAR",
           [](QDialog& d) {
               d.findChild<QCalendarWidget*>("?Calendario")->setSelectedDate(QDate(2024, 4, 2));
               d.accept();
           }}},
         QString::number(norva::dateToDay(QDate(2024, 4, 2)))},
        {"the export dialog writes from its context",
         [&] {
             const bool written = exportTo(stem());
             return QStringLiteral("%1 %2").arg(written).arg(QFileInfo::exists(stem() + ".html"));
         },
         {{"WINEXPEXCEL", [](QDialog& d) { click(d, "?Exportar"); }}},
         "1 1"},
        {"the export dialog's file chooser",
         [&] {
             const bool written = exportTo(stem());
             return QStringLiteral("%1 %2").arg(written).arg(
                 QFileInfo::exists(stem() + "-elegido.html"));
         },
         {{"WINEXPEXCEL", [](QDialog& d) { click(d, "?Examinar"); }},
          {"?Archivo:Guardar",
           [&](QDialog& d) {
               auto& chooser = static_cast<QFileDialog&>(d);
               EXPECT_EQ(chooser.selectedFiles().value(0), stem() + ".html");
               // Typed, as the user does (selectFile leaves a focused name as it is).
               auto* name = chooser.findChild<QLineEdit*>("fileNameEdit");
               ASSERT_TRUE(name);
               name->setText(QFileInfo(stem() + "-elegido.html").fileName());
               d.accept();
           },
           [] { return shown("WINEXPEXCEL"); }},
          {"WINEXPEXCEL",
           [](QDialog& d) { click(d, "?Exportar"); },
           {},
           [&](QDialog& d) {
               return !shown("?Archivo:Guardar") &&
                      d.findChild<QLineEdit*>("?Archivo")->text() == stem() + "-elegido.html";
           }}},
         "1 1"},
        {"the chooser of a file to write",
         [&] {
             return norva::chooseSaveFile(owner_.get(), "Archivo", dir_.filePath("informe.pdf"));
         },
         {{"?Archivo:Guardar",
           [&](QDialog& d) {
               EXPECT_EQ(static_cast<QFileDialog&>(d).selectedFiles().value(0),
                         dir_.filePath("informe.pdf"));
               d.accept();
           },
           [&] { return owner_.get(); }}},
         dir_.filePath("informe.pdf")},
        {"the chooser of a file to read",
         [&] {
             return norva::chooseOpenFile(owner_.get(), "Logo", logo,
                                          "Imágenes (*.png *.jpg *.bmp)");
         },
         {{"?Archivo:Abrir", [](QDialog& d) { d.accept(); }, [&] { return owner_.get(); }}},
         logo},
        {"the font chooser",
         [&] {
             QFont font(QApplication::font().family(), 8);
             const bool chosen = norva::chooseFont(owner_.get(), &font);
             return QStringLiteral("%1 %2").arg(chosen).arg(font.pointSize());
         },
         {{"?Fuente:Elegir",
           [](QDialog& d) {
               auto& chooser = static_cast<QFontDialog&>(d);
               QFont bigger = chooser.currentFont();
               bigger.setPointSize(14);
               chooser.setCurrentFont(bigger);
               d.accept();
           },
           [&] { return owner_.get(); }}},
         "1 14"},
        {"the mail dialog and its send",
         [&] {
             mailSettings(sink.port());
             const size_t before = sink.messages().size();
             const bool sent = mail(pageList());
             return QStringLiteral("%1 %2").arg(sent).arg(sink.messages().size() - before);
         },
         {{"O_ENVIARMAIL",
           [](QDialog& d) {
               d.findChild<QLineEdit*>("?Para")->setText("ventas@otro.test");
               click(d, "?Enviar");
           }}},
         "1 1"},
    };
    for (const Case& c : cases) {
        for (bool inContext : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (inContext ? ", in a context" : ", on the stack"));
            ++round;
            EXPECT_EQ(run(c, inContext), c.expected);
        }
    }
    const QStringList said = messages.texts();
    EXPECT_EQ(said.filter("Se exportaron 1 filas").size(), 4) << said.join(" | ").toStdString();
    EXPECT_EQ(said.filter("Se envió el correo a ventas@otro.test").size(), 2)
        << said.join(" | ").toStdString();
}

// The send waits for its worker in the context that asked for it: other contexts run to their
// end meanwhile, until the send ends by the server's silence or by the progress window's cancel.
TEST_P(ContextDialogs, TheMailSendWaitsInItsContextWhileOthersRun) {
    struct Ending {
        const char* name;
        bool cancel;
        QString said;
    };
    const Ending endings[] = {
        {"a server that takes the message and never confirms it", false,
         "El servidor de correo no confirmó el envío: 127.0.0.1:%1 recibió el mensaje y no "
         "respondió en 2 segundos; puede que el correo no llegue."},
        {"a server that never greets, the send cancelled", true,
         "Envío cancelado: el correo no se envió."},
    };
    const QString list = pageList();
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        testsupport::ScriptedMessages messages;
        std::unique_ptr<testsupport::SmtpSink> sink;
        QTcpServer mute;  // takes the connection and says nothing
        int port = 0;
        if (e.cancel) {
            ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
            port = mute.serverPort();
        } else {
            sink = std::make_unique<testsupport::SmtpSink>(QStringList{"--silent"});
            port = sink->port();
        }
        mailSettings(port, e.cancel ? "60" : "2");
        activateOwner();

        bool sent = true, ended = false;
        QWidget* window = nullptr;
        const Context::Id asking = Context::start([&] {
            inProcedureWindow(
                [&] {
                    sent = mail(list);
                    ended = true;
                },
                &window);
        });
        ASSERT_TRUE(Context::alive(asking));
        // The procedure's window opens the mail dialog once it has shown.
        QPointer<QDialog> dialog;
        Context::waitUntil([&] { return (dialog = shown("O_ENVIARMAIL")) != nullptr; });
        ASSERT_TRUE(dialog);
        click(*dialog, "?Enviar");

        // The send is under way: its progress window is there, and the context waits for it.
        QProgressDialog* progress = nullptr;
        Context::waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (w->objectName() == "?Progreso:Correo")
                    progress = qobject_cast<QProgressDialog*>(w);
            return progress != nullptr;
        });
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(progress->parentWidget(), window);
        EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
        for (int i = 0; i < 3; ++i) {
            bool otherRan = false;
            Context::start([&] { otherRan = true; });
            EXPECT_TRUE(otherRan);
            EXPECT_TRUE(Context::alive(asking));
            EXPECT_FALSE(ended) << "the send ended without its server's answer";
            QTimer pause;  // a few turns of the event loop, the send still waiting
            pause.setSingleShot(true);
            pause.start(20);
            Context::waitUntil([&] { return !pause.isActive(); });
        }
        if (e.cancel) {
            auto* cancel = progress->findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            EXPECT_EQ(cancel->text(), "Cancelar");
            cancel->click();
        }
        Context::waitUntil([&] { return !Context::alive(asking); });
        EXPECT_TRUE(ended);
        EXPECT_FALSE(sent);
        const QString said = e.said.contains("%1") ? e.said.arg(port) : e.said;
        EXPECT_EQ(messages.texts(), QStringList({said}));
    }
}

NORVA_ON_ENGINES(ContextDialogs);

}  // namespace
