// The window-less generation: the caller's statement runs where the engine refuses anything but
// reading and gives only requisition keys; each key's stored requisition then becomes an order.
#include "norva/requisitions/window_less_generation.h"

#include <algorithm>
#include <climits>

#include "norva/requisitions/order_generator.h"
#include "norva/shell/module.h"
#include "platform/core/caller_statement.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "suite/globals.h"

namespace norva::requisitions {

using namespace suite;

namespace {

// Gives the fallback when no INI is in use, when the text is not a whole number that fits an int,
// and when the number is zero or negative. A setting of "0" or "abc" therefore leaves the default
// limit standing; it can't switch a limit off.
int positiveSetting(const char* name, int fallback) {
    const IniManager* ini = module::iniInUse();
    if (!ini) return fallback;
    bool number = false;
    const int value = ini->fetch(QStringLiteral("Generacion"), QLatin1String(name)).toInt(&number);
    return number && value > 0 ? value : fallback;
}

CallerStatementLimits callerStatementLimits() {
    CallerStatementLimits limits;
    // The setting is in seconds and the limit in milliseconds, so the default is divided by 1000
    // to serve as fallback and multiplied back below.
    const qint64 seconds = positiveSetting("TiempoMaximo", limits.timeoutMs / 1000);
    // The product is taken in 64 bits and then capped: 3,000,000 seconds make 3,000,000,000 ms,
    // past the int maximum of 2,147,483,647.
    limits.timeoutMs = static_cast<int>(std::min<qint64>(seconds * 1000, INT_MAX));
    limits.rowCap = positiveSetting("FilasMaximas", limits.rowCap);
    return limits;
}

/// Why the caller's statement was refused, for the stop message.
QString refusalText(const CallerStatementResult& result, const CallerStatementLimits& limits) {
    // Carries its own leading blank and parentheses, or is empty, so a case can append it without
    // a test.
    const QString server = result.serverMessage.isEmpty()
                               ? QString()
                               : QStringLiteral(" (%1)").arg(result.serverMessage);
    // Failed is the one case that leaves the switch; its text is built after it from the error
    // code and the server's message.
    switch (result.refusal) {
        case CallerRefusal::None:
            return {};
        case CallerRefusal::Empty:
            return QStringLiteral(
                "la instrucción de requisiciones no tiene ninguna sentencia, "
                "solo blancos o comentarios");
        case CallerRefusal::NotASelect:
            return QStringLiteral(
                "la instrucción de requisiciones debe empezar por SELECT o "
                "WITH");
        case CallerRefusal::SeveralStatements:
            return QStringLiteral("la instrucción de requisiciones tiene más de una sentencia");
        case CallerRefusal::NoKeyColumn:
            return QStringLiteral(
                "la instrucción de requisiciones debe devolver la columna "
                "CNSRQU");
        case CallerRefusal::Writes:
            return QStringLiteral(
                       "la instrucción de requisiciones intenta modificar datos o "
                       "hacer algo más que leer") +
                   server;
        case CallerRefusal::Timeout:
            // The milliseconds go back to seconds for the user, so 60000 reads "60 s".
            return QStringLiteral("la instrucción de requisiciones pasó del tiempo máximo de %1 s")
                .arg(limits.timeoutMs / 1000);
        case CallerRefusal::TooManyRows:
            return QStringLiteral("la instrucción de requisiciones devuelve más de %1 filas")
                .arg(limits.rowCap);
        case CallerRefusal::CannotConnect:
            return QStringLiteral(
                       "no se pudo abrir la conexión de la instrucción de "
                       "requisiciones") +
                   server;
        case CallerRefusal::Failed:
            break;
    }
    // The server refused the statement itself: the runtime's short stop, code and message.
    return QString::number(errc::FileSystemError) + ' ' + result.serverMessage;
}

}  // namespace

void SRCRQU() {
    module::enterThread();
    // One copy of the limits serves both the run and the refusal text, so the message names the
    // figures the statement really ran under.
    const CallerStatementLimits limits = callerStatementLimits();
    const CallerStatementResult read =
        runCallerStatement(clip(GLO.FILTRADO), QStringLiteral("CNSRQU"), limits);
    // A refusal ends the run before a generator exists, so no order is made from the keys of a
    // refused statement.
    if (read.refusal != CallerRefusal::None) {
        const QString text = refusalText(read, limits);
        // A Failed text stands alone, code first; the others are sentence fragments that need the
        // opening words and the final period.
        stop(read.refusal == CallerRefusal::Failed
                 ? text
                 : QStringLiteral("No se generaron órdenes: ") + text + '.');
        return;
    }
    OrderGenerator generator(GenerationStyle::windowLess());
    generator.startRun();
    generator.processKeys(read.keys);
}

}  // namespace norva::requisitions
