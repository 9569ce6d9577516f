// The batch command `generate`: the module's window-less generation over a requisition statement
// given on the command line, with a line of output per order made or requisition left open.
#include <cstdio>

#include "host/commands.h"
#include "host/module_library.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "suite/generation_events.h"
#include "suite/globals.h"
#include "suite/lifecycle.h"

namespace host {

namespace {

void print(FILE* stream, const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}

using Procedure = void (*)();

}  // namespace

int generateOrders(const Options& options) {
    norva::ErrorManager errors;
    errors.init(&norva::ErrorStatus::current());
    norva::IniManager ini;
    ini.init(QStringLiteral("Norva.INI"));
    setSessionGlobals(options, ini);

    // GLO:FILTRADO holds what a CSTRING(10040) holds; a longer statement is refused, never cut.
    constexpr int capacity = decltype(suite::GLO.FILTRADO)::size - 1;
    if (norva::characterCount(options.statement) > capacity) {
        print(stderr, QStringLiteral("norva: la instrucción tiene %1 caracteres; caben %2")
                          .arg(norva::characterCount(options.statement))
                          .arg(capacity));
        return 1;
    }
    QString message;
    if (!openExistingDatabase(databaseConfig(options), &message)) {
        print(stderr, message);
        return 1;
    }
    ModuleLibrary module;
    QString error;
    if (!module.open(modulePath(), &error)) {
        print(stderr, QStringLiteral("No se pudo cargar el módulo NORVA: ") + error);
        return 1;
    }
    auto init = reinterpret_cast<suite::InitEntry>(module.symbol("NORVA:INIT"));
    auto kill = reinterpret_cast<suite::KillEntry>(module.symbol("NORVA:KILL"));
    auto generate = reinterpret_cast<Procedure>(module.symbol("NORVA:SRCRQU"));
    if (!init || !kill || !generate) {
        print(stderr, QStringLiteral("No se pudo cargar el módulo NORVA: falta NORVA:SRCRQU"));
        return 1;
    }

    // Messages go to standard error; a stop (a refused statement, a failing database) ends the
    // run with exit 1.
    norva::ScriptedInteraction batch(true);
    batch.stopAnswer(false);
    norva::Interaction::install(&batch);
    int failures = 0;
    suite::setGenerationListener([&failures](const suite::GenerationEvent& e) {
        if (e.generated) {
            print(stdout, QStringLiteral("orden %1 consecutivo %2 líneas %3")
                              .arg(e.nroOc, e.cnsOcp)
                              .arg(e.items));
        } else if (e.summary) {
            // The keys themselves are never shown: the statement may have named any column so.
            if (e.unknownKeys == 0) return;
            failures += e.unknownKeys;
            print(stdout, QStringLiteral("%1 claves de la instrucción no son de ninguna "
                                         "requisición")
                              .arg(e.unknownKeys));
        } else {
            ++failures;
            print(stdout, QStringLiteral("requisición %1 (%2) no generada: %3")
                              .arg(e.nroRqu, e.cnsRqu, e.reason));
        }
    });
    init(&errors, &ini);
    suite::GLO.FILTRADO = options.statement;
    generate();
    kill();
    suite::setGenerationListener({});
    norva::Interaction::install(nullptr);
    return failures == 0 ? 0 : 3;
}

}  // namespace host
