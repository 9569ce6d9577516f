// The host program: batch commands without a display, or the main window from which the user
// opens the module's procedures.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "host/commands.h"
#include "host/first_run.h"
#include "host/login_dialog.h"
#include "host/main_window.h"
#include "host/module_library.h"
#include "platform/core/context.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/install_layout.h"
#include "platform/core/interaction.h"
#include "platform/ui/qt_interaction.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/lifecycle.h"

namespace {

/// The offscreen platform warns of window features it lacks whenever a window shows; a batch run
/// shows its windows nowhere, so the warning tells its user nothing.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
        return;
    std::fputs(
        (qFormatLogMessage(type, context, text) + QLatin1Char('\n')).toLocal8Bit().constData(),
        stderr);
}

void printError(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

int runWindow(const host::Options& options) {
    norva::ErrorManager errors;
    errors.init(&norva::ErrorStatus::current());
    norva::IniManager ini;
    ini.init(QStringLiteral("Norva.INI"));
    host::setSessionGlobals(options, ini);

    const norva::DatabaseConfig config = host::databaseConfig(options);
    QString message;
    QString loginUser = options.login.isEmpty() ? options.user : options.login;
    // The first run, on the user's own database that does not exist yet: the user chooses the
    // demo or an empty database with its first user. A database named by an option is never
    // made here.
    if (options.dbPath.isEmpty() && options.pgConninfo.isEmpty() &&
        !QFileInfo::exists(config.path)) {
        const pelmo::DemoPasswords demo = host::demoPasswords();
        host::FirstRunDialog first(config.path, demo);
        host::FirstRunChoice choice;
        for (;;) {
            if (first.exec() != QDialog::Accepted) return 0;
            choice = first.choice();
            if (host::createFirstDatabase(config, choice, demo, &message)) break;
            // Nothing was left behind: the user may choose again.
            QMessageBox::warning(nullptr, QStringLiteral("NORVA"), message);
        }
        loginUser = choice.demo ? QStringLiteral("ADMIN") : choice.user;
    }
    if (!host::openExistingDatabase(config, &message)) {
        printError(message);
        return 1;
    }
    host::setCompanyGlobals();
    // A database with users asks who is working; the user named at login is the session's.
    if (pelmo::hasUsers()) {
        host::LoginDialog login(loginUser);
        switch (login.exec()) {
            case QDialog::Accepted:
                suite::GLO.USUARIO = suite::PELMO.USUARIO;
                break;
            case host::LoginDialog::kRefused:
                printError(QStringLiteral("norva: usuario o contraseña incorrectos"));
                return 1;
            default:
                return 0;
        }
    } else {
        // Without users the rights service lets no window open: say how to add the first one.
        printError(QStringLiteral("norva: la base de datos no tiene usuarios; cree el primero "
                                  "con: ") +
                   host::addUserCommandFor(config));
    }

    host::ModuleLibrary module;
    QString error;
    if (!module.open(host::modulePath(), &error)) {
        printError(QStringLiteral("No se pudo cargar el módulo NORVA: ") + error);
        return 1;
    }
    auto init = reinterpret_cast<suite::InitEntry>(module.symbol("NORVA:INIT"));
    auto kill = reinterpret_cast<suite::KillEntry>(module.symbol("NORVA:KILL"));
    if (!init || !kill) {
        printError(
            QStringLiteral("No se pudo cargar el módulo NORVA: faltan NORVA:INIT o NORVA:KILL"));
        return 1;
    }

    norva::QtInteraction dialogs;
    norva::Interaction::install(&dialogs);
    init(&errors, &ini);
    int exitCode;
    {
        host::MainWindow window(
            [&module](const char* name) {
                return reinterpret_cast<host::Procedure>(module.symbol(name));
            },
            host::sessionText(suite::GLO.CIAUSR, suite::GLO.BODEGA, suite::GLO.USUARIO,
                              host::databaseLabel(config)));
        window.show();
        // The module's main window opens first when the user may open it.
        QTimer::singleShot(0, &window, [&window] {
            window.openMainProcedure([](const QString& process) {
                return pelmo::O_VERIFI(process, suite::PELMO.APLICACION, suite::PELMO.USUARIO);
            });
        });
        exitCode = QApplication::exec();
        if (window.exitCode() != 0) exitCode = window.exitCode();
        // A context still waiting (its window closed by no one) is unwound before the module
        // shuts down.
        norva::Context::unwindAll();
    }
    kill();
    module.close();
    norva::Interaction::install(nullptr);
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("norva"));
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    host::Options options;
    QString message;
    switch (host::parseOptions(arguments, &options, &message)) {
        case host::ParseResult::Help:
            std::fputs(message.toUtf8().constData(), stdout);
            return 0;
        case host::ParseResult::Error:
            printError(QStringLiteral("norva: ") + message);
            return 1;
        case host::ParseResult::Ok:
            break;
    }

    if (options.command == QLatin1String("print")) {
        // The report draws its pages without a display and without a printer.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietOffscreen);
        QApplication app(argc, argv);
        norva::ScriptedInteraction echo(true);
        norva::Interaction::install(&echo);
        const int exitCode = host::runCommand(options);
        norva::Interaction::install(nullptr);
        return exitCode;
    }
    if (!options.command.isEmpty()) {
        QCoreApplication app(argc, argv);
        norva::ScriptedInteraction echo(true);
        norva::Interaction::install(&echo);
        const int exitCode = host::runCommand(options);
        norva::Interaction::install(nullptr);
        return exitCode;
    }

    if (!host::hasDisplay()) {
        printError(
            QStringLiteral("norva: no hay pantalla disponible; ejecute con una pantalla "
                           "virtual: xvfb-run scripts/run.sh"));
        return 2;
    }
    QApplication app(argc, argv);
    // The icon of the desktop entry, from the installed icon theme.
    QApplication::setDesktopFileName(QStringLiteral("norva"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        if (QFileInfo::exists(norva::layout::iconFile(size)))
            icon.addFile(norva::layout::iconFile(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    return runWindow(options);
}
