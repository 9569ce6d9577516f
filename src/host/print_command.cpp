// The batch command `print`: the module's order report without a display, to the export file, a
// PDF file, the page images or the mail, with the criteria and the reprint switch of the
// command line.
#include <QFileInfo>
#include <cstdio>

#include "host/commands.h"
#include "host/module_library.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/lifecycle.h"

namespace host {

namespace {

void print(FILE* stream, const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}

using PrintProcedure = norva::Long (*)();

/// The output file of the destination that is the SQLite database or one of its companion
/// files (the PDF would be written over the database the orders are marked in); empty when
/// none is.
QString outputOverDatabase(const Options& options, const norva::DatabaseConfig& config) {
    if (config.engine != norva::Engine::SQLite) return {};
    const QString database = QFileInfo(config.path).canonicalFilePath();
    if (database.isEmpty()) return {};
    QStringList outputs;
    if (options.destination == QLatin1String("Disco"))
        outputs << options.out;
    else if (options.destination == QLatin1String("Archivo"))
        outputs << options.out + QStringLiteral(".syt");
    else
        outputs << options.out + QStringLiteral(".wsy") << options.out + QStringLiteral(".pdf");
    for (const QString& output : outputs) {
        const QString file = QFileInfo(output).canonicalFilePath();
        if (file.isEmpty()) continue;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            if (file == database + QLatin1String(suffix)) return output;
    }
    return {};
}

}  // namespace

int printOrders(const Options& options) {
    norva::ErrorManager errors;
    errors.init(&norva::ErrorStatus::current());
    norva::IniManager ini;
    ini.init(QStringLiteral("Norva.INI"));
    setSessionGlobals(options, ini);
    const QString overDatabase = outputOverDatabase(options, databaseConfig(options));
    if (!overDatabase.isEmpty()) {
        print(stderr,
              QStringLiteral("norva: no se imprimió: %1 es la base de datos").arg(overDatabase));
        return 1;
    }
    QString message;
    if (!openExistingDatabase(databaseConfig(options), &message)) {
        print(stderr, message);
        return 1;
    }
    setCompanyGlobals();
    ModuleLibrary module;
    QString error;
    if (!module.open(modulePath(), &error)) {
        print(stderr, QStringLiteral("No se pudo cargar el módulo NORVA: ") + error);
        return 1;
    }
    auto init = reinterpret_cast<suite::InitEntry>(module.symbol("NORVA:INIT"));
    auto kill = reinterpret_cast<suite::KillEntry>(module.symbol("NORVA:KILL"));
    auto printProcedure = reinterpret_cast<PrintProcedure>(module.symbol("NORVA:SRCOCP"));
    if (!init || !kill || !printProcedure) {
        print(stderr, QStringLiteral("No se pudo cargar el módulo NORVA: falta NORVA:SRCOCP"));
        return 1;
    }

    // The criteria as the classification window would hold them: label and bounds as typed,
    // their priority the order given.
    suite::GLO.QCL.clear();
    for (int i = 0; i < options.ranges.size(); ++i) {
        const QString& r = options.ranges[i];
        suite::QclEntry e;
        e.CNS = i + 1;
        e.CLASIFICA = r.section(QLatin1Char(':'), 0, 0).trimmed();
        e.DESDE = r.section(QLatin1Char(':'), 1, 1);
        e.HASTA = r.section(QLatin1Char(':'), 2);
        suite::GLO.QCL.push_back(e);
    }
    suite::GLO.PRCIMP = options.reprint ? 1 : 0;
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{options.destination, options.out});
    // The mail goes without a dialog: to --to, or to the supplier of every order printed.
    pelmo::setUnattendedMail(true, options.to);

    // Messages go to standard error; a stop ends the run with exit 1.
    norva::ScriptedInteraction batch(true);
    batch.stopAnswer(false);
    norva::Interaction::install(&batch);
    init(&errors, &ini);
    const norva::Long printed = printProcedure();
    const pelmo::PageCount pages = pelmo::countedPages(QStringLiteral("norva:rptOCP"));
    kill();
    norva::Interaction::install(nullptr);
    pelmo::setUnattendedDevice(std::nullopt);
    pelmo::setUnattendedMail(false);
    if (printed < 0) {
        print(stderr,
              QStringLiteral("norva: no se imprimió: el reporte fue rechazado o se detuvo"));
        return 1;
    }
    if (printed == 0) return 2;
    const QString file = options.destination == QLatin1String("Archivo")
                             ? options.out + QStringLiteral(".syt")
                         : options.destination == QLatin1String("Disco")
                             ? options.out
                             : options.out + QStringLiteral(".wsy");
    print(stdout, QStringLiteral("órdenes impresas: %1").arg(printed));
    print(stdout, QStringLiteral("páginas: %1").arg(pages.counted));
    print(stdout, QStringLiteral("archivo: %1").arg(file));
    return 0;
}

}  // namespace host
