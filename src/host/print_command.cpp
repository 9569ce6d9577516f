// The batch command `print`: the module's order report without a display, to the export file, a
// PDF file, the page images or the mail, with the criteria and the reprint switch of the
// command line.
#include "host/batch_command.h"
#include "host/commands.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"

namespace host {

namespace {

using PrintProcedure = norva::Long (*)();

}  // namespace

int printOrders(const Options& options) {
    BatchModule module;
    setSessionGlobals(options, module.ini());
    QString message;
    if (!openExistingDatabase(databaseConfig(options), &message)) {
        printLine(stderr, message);
        return 1;
    }
    setCompanyGlobals();
    if (!module.load("NORVA:SRCOCP")) return 1;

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
    suite::GLO.SALTORPMTO = options.pageBreak ? 1 : 0;
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{options.destination, options.out});
    // The mail goes without a dialog: to --to, or to the supplier of every order printed.
    pelmo::setUnattendedMail(true, options.to);

    // Messages go to standard error; a stop ends the run with exit 1.
    module.start();
    const norva::Long printed = module.procedure<PrintProcedure>()();
    const pelmo::PageCount pages = pelmo::countedPages(QStringLiteral("norva:rptOCP"));
    module.stop();
    pelmo::setUnattendedDevice(std::nullopt);
    pelmo::setUnattendedMail(false);
    if (printed < 0) {
        // A run that said why says nothing more.
        if (!module.toldSomething())
            printLine(stderr, QStringLiteral(
                                  "norva: no se imprimió: el reporte fue rechazado o se detuvo"));
        return 1;
    }
    if (printed == 0) return 2;
    const QString file =
        options.destination == QLatin1String("Archivo") ? options.out + QStringLiteral(".syt")
        : options.destination == QLatin1String("Disco") ? options.out
                                                        : options.out + QStringLiteral(".wsy");
    printLine(stdout, QStringLiteral("órdenes impresas: %1").arg(printed));
    printLine(stdout, QStringLiteral("páginas: %1").arg(pages.counted));
    printLine(stdout, QStringLiteral("archivo: %1").arg(file));
    return 0;
}

}  // namespace host
