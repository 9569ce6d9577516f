// The batch command `generate`: the module's window-less generation over a requisition statement
// given on the command line, with a line of output per order made or requisition left open.
#include "host/batch_command.h"
#include "host/commands.h"
#include "suite/generation_events.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace host {

namespace {

using Procedure = void (*)();

}  // namespace

int generateOrders(const Options& options) {
    BatchModule module;
    // The orders carry the company and warehouse in their columns and the site in their
    // consecutive: a value longer than its place is refused, never cut.
    const SessionValues session = sessionValues(options, module.ini());
    const struct {
        const char* name;
        const QString& value;
        qsizetype capacity;
    } places[] = {
        {"la compañía", session.company, decltype(suite::OCPTable::COMPANIA)::size - 1},
        {"la bodega", session.warehouse, decltype(suite::OCPTable::BODEGA)::size - 1},
        {"la sede", session.site, decltype(suite::GloSession::IDSEDE)::size - 1},
    };
    for (const auto& place : places) {
        const qsizetype length = norva::characterCount(place.value);
        if (length > place.capacity) {
            printLine(stderr, QStringLiteral("norva: %1 tiene %2 caracteres; caben %3")
                                  .arg(QString::fromUtf8(place.name))
                                  .arg(length)
                                  .arg(place.capacity));
            return 1;
        }
    }
    setSessionGlobals(options, module.ini());

    // GLO:FILTRADO holds what a CSTRING(10040) holds; a longer statement is refused, never cut.
    constexpr int capacity = decltype(suite::GLO.FILTRADO)::size - 1;
    if (norva::characterCount(options.statement) > capacity) {
        printLine(stderr, QStringLiteral("norva: la instrucción tiene %1 caracteres; caben %2")
                              .arg(norva::characterCount(options.statement))
                              .arg(capacity));
        return 1;
    }
    QString message;
    if (!openExistingDatabase(databaseConfig(options), &message)) {
        printLine(stderr, message);
        return 1;
    }
    if (!module.load("NORVA:SRCRQU")) return 1;

    int failures = 0;
    suite::setGenerationListener([&failures](const suite::GenerationEvent& e) {
        if (e.generated) {
            printLine(stdout, QStringLiteral("orden %1 consecutivo %2 líneas %3")
                                  .arg(e.nroOc, e.cnsOcp)
                                  .arg(e.items));
        } else if (e.summary) {
            // The keys themselves are never shown: the statement may have named any column so.
            if (e.unknownKeys == 0) return;
            failures += e.unknownKeys;
            printLine(stdout, QStringLiteral("%1 claves de la instrucción no son de ninguna "
                                             "requisición")
                                  .arg(e.unknownKeys));
        } else {
            ++failures;
            printLine(stdout, QStringLiteral("requisición %1 (%2) no generada: %3")
                                  .arg(e.nroRqu, e.cnsRqu, e.reason));
        }
    });
    // Messages go to standard error; a stop (a refused statement, a failing database) ends the
    // run with exit 1.
    module.start();
    suite::GLO.FILTRADO = options.statement;
    module.procedure<Procedure>()();
    module.stop();
    suite::setGenerationListener({});
    return failures == 0 ? 0 : 3;
}

}  // namespace host
