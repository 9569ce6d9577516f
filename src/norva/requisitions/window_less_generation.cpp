// The window-less generation: the caller's statement runs where the engine refuses anything but
// reading and gives only requisition keys; each key's stored requisition then becomes an order.
#include "norva/requisitions/window_less_generation.h"

#include <algorithm>
#include <climits>

#include "norva/requisitions/order_generator.h"
#include "norva/shell/module.h"
#include "norva/shell/module_window.h"
#include "platform/core/caller_statement.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "suite/globals.h"
#include "suite/schema.h"
#include "suite/tables.h"

namespace norva::requisitions {

using namespace suite;

namespace {

const QString kSection = QStringLiteral("Generacion");

// Falls back when no settings file is in use, when the text is not a whole number and when the
// number is zero or negative, so a mistyped entry cannot switch a limit off.
int positiveSetting(const char* name, int fallback) {
    const IniManager* ini = module::iniInUse();
    if (!ini) return fallback;
    bool number = false;
    const int value = ini->fetch(kSection, QLatin1String(name)).toInt(&number);
    return number && value > 0 ? value : fallback;
}

CallerStatementLimits callerStatementLimits() {
    CallerStatementLimits limits;
    // The setting is in seconds and the limit in milliseconds, so the default is divided by 1000
    // to serve as the fallback and multiplied back below.
    const qint64 seconds = positiveSetting("TiempoMaximo", limits.timeoutMs / 1000);
    // The product is formed in 64 bits and capped: 3,000,000 seconds would be 3,000,000,000 ms,
    // which does not fit an int, and becomes INT_MAX instead of wrapping to a negative time.
    limits.timeoutMs = static_cast<int>(std::min<qint64>(seconds * 1000, INT_MAX));
    limits.rowCap = positiveSetting("FilasMaximas", limits.rowCap);
    // The longest key accepted is one less than the field's declared size, taken from the type so
    // that it follows a change of the field. A longer key is refused as KeyTooLong.
    limits.keyMaxLength = decltype(RQU.CNSRQU)::size - 1;
    // The users and rights tables are named to the runner as hidden, because the statement's text
    // comes from the caller.
    limits.hiddenTables = usersAndRightsTables();
    // Without a settings file the connection string keeps the default of the limits structure.
    if (const IniManager* ini = module::iniInUse())
        limits.readerConninfo = ini->fetch(kSection, QStringLiteral("ConexionInstruccion"));
    return limits;
}

/// What kind of refusal a PostgreSQL SQLSTATE or a SQLite result code stands for, in words of
/// the program's own; the server's message is never shown, since it may quote the data read.
QString failureKind(const QString& code) {
    if (Database::config().engine == Engine::SQLite) {
        // SQLite's extended codes carry the primary code in their low byte, so masking brings
        // variants together: 261, a busy database during recovery, gives 261 & 255 = 5. A code
        // that is not a number becomes 0 and ends in the default.
        switch (code.toInt() & 0xff) {
            case 1:  // SQLITE_ERROR
                return QStringLiteral("error de sintaxis o nombre desconocido");
            case 5:  // SQLITE_BUSY
            case 6:  // SQLITE_LOCKED
                return QStringLiteral("la base de datos está bloqueada por otro proceso");
            case 7:  // SQLITE_NOMEM
                return QStringLiteral("sin memoria");
            case 11:  // SQLITE_CORRUPT
                return QStringLiteral("la base de datos está dañada");
            case 18:  // SQLITE_TOOBIG
                return QStringLiteral("un texto o dato demasiado grande");
            case 20:  // SQLITE_MISMATCH
            case 25:  // SQLITE_RANGE
                return QStringLiteral("dato no válido");
            default:
                return QStringLiteral("error del motor");
        }
    }
    // The first two characters of a SQLSTATE are its class, and the class is enough to choose the
    // words: 42601 and 42703 both fall under "42". The full code is still shown beside the text by
    // withCode.
    const QString cls = code.left(2);
    if (cls == QLatin1String("42")) return QStringLiteral("error de sintaxis o nombre desconocido");
    if (cls == QLatin1String("22")) return QStringLiteral("dato no válido");
    if (cls == QLatin1String("53")) return QStringLiteral("recursos insuficientes en el servidor");
    if (cls == QLatin1String("54")) return QStringLiteral("límite del servidor excedido");
    if (cls == QLatin1String("55")) return QStringLiteral("objeto no disponible o bloqueado");
    if (cls == QLatin1String("08")) return QStringLiteral("conexión perdida");
    if (cls == QLatin1String("40"))
        return QStringLiteral("transacción interrumpida por el servidor");
    if (cls == QLatin1String("57")) return QStringLiteral("operación cancelada por el servidor");
    // These classes cover PL/pgSQL errors and failures of external or SQL routines, which a
    // statement can raise through a function it calls.
    if (cls == QLatin1String("P0") || cls == QLatin1String("38") || cls == QLatin1String("39") ||
        cls == QLatin1String("2F"))
        return QStringLiteral("error dentro de una función");
    return QStringLiteral("error del servidor");
}

/// The engine's code as shown: "SQLSTATE 42601" or "código SQLite 1".
QString codeText(const QString& code) {
    if (code.isEmpty()) return {};
    return Database::config().engine == Engine::SQLite ? QStringLiteral("código SQLite ") + code
                                                       : QStringLiteral("SQLSTATE ") + code;
}

QString withCode(const QString& text, const QString& code) {
    // Without a code the text stays as it is, so no empty brackets appear.
    return code.isEmpty() ? text : text + QStringLiteral(" (") + codeText(code) + ')';
}

/// Why the caller's statement was refused, for the stop message.
QString refusalText(const CallerStatementResult& result, const CallerStatementLimits& limits) {
    // The texts are fragments, starting in lower case and without a full stop, because
    // generateFromCallerStatement puts its own opening before them and the stop after them. They
    // name the limits that were in force, so the same limits must be passed here as to the run.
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
        case CallerRefusal::KeyTooLong:
            return QStringLiteral(
                       "la instrucción de requisiciones devuelve una clave de más de %1 "
                       "caracteres")
                .arg(limits.keyMaxLength);
        case CallerRefusal::Writes:
            return withCode(QStringLiteral("la instrucción de requisiciones intenta modificar "
                                           "datos o hacer algo más que leer"),
                            result.code);
        case CallerRefusal::Forbidden:
            return withCode(QStringLiteral("la instrucción de requisiciones lee datos o usa "
                                           "funciones que no le están permitidos"),
                            result.code);
        case CallerRefusal::Timeout:
            // Shown in seconds again, the unit of the setting: 60000 ms reads as 60 s.
            return QStringLiteral("la instrucción de requisiciones pasó del tiempo máximo de %1 s")
                .arg(limits.timeoutMs / 1000);
        case CallerRefusal::TooManyRows:
            return QStringLiteral("la instrucción de requisiciones devuelve más de %1 filas")
                .arg(limits.rowCap);
        case CallerRefusal::NoReaderRole:
            return QStringLiteral(
                "en PostgreSQL la instrucción de requisiciones se ejecuta con un rol de "
                "solo lectura propio, que no está configurado. Cree un rol con LOGIN que no "
                "sea miembro del rol de NORVA, dele SELECT sobre las tablas que una "
                "instrucción de requisiciones puede leer y nunca sobre SUSR, SDER, SPRC, "
                "SSCC, SSFL ni SSFC (README, sección \"For administrators\"), y ponga su "
                "cadena de conexión, sin contraseña, en \"Norva.INI\", sección "
                "\"Generacion\", clave \"ConexionInstruccion\"");
        case CallerRefusal::UnsafeReaderRole:
            return QStringLiteral(
                       "el rol de la instrucción de requisiciones (\"Norva.INI\", sección "
                       "\"Generacion\", clave \"ConexionInstruccion\") no es seguro: ") +
                   result.detail;
        // A connection error may spread over several lines; simplified() folds its line breaks and
        // runs of blanks into single blanks so that it fits in the sentence.
        case CallerRefusal::CannotConnect:
            return withCode(
                QStringLiteral("no se pudo abrir la conexión de la instrucción de "
                               "requisiciones") +
                    (result.detail.isEmpty() ? QString()
                                             : QStringLiteral(": ") + result.detail.simplified()),
                result.code);
        // Leaves the switch for the general text below, where the kind of failure is derived from
        // the engine's code.
        case CallerRefusal::Failed:
            break;
    }
    return QStringLiteral("el servidor rechazó la instrucción de requisiciones: ") +
           withCode(failureKind(result.code), result.code);
}

/// Why the working company or warehouse cannot take orders, or an empty text when they can:
/// both must name stored rows (a warehouse of the company, or one for every company).
QString sessionRefusal() {
    // The check goes through the shared EPR and BDG buffers and leaves them changed: after success
    // they hold the company and the warehouse found.
    EPR.clear();
    EPR.COMPANIA = GLO.CIAUSR;
    const int company = EPR.tryFetch(EPRTable::EPRLLAVE);
    // A read that failed is told apart from a missing row, so a database problem is not reported
    // as a company that does not exist.
    if (company != errc::NoError && company != errc::RecordNotFound)
        return QStringLiteral("no se pudo leer la compañía: ") + EPR.access().fileError();
    if (company == errc::RecordNotFound)
        return QStringLiteral("la compañía de trabajo \"%1\" no existe").arg(clip(GLO.CIAUSR));
    // The company's own warehouse is looked for first, then one stored with a blank company, which
    // serves them all. The first hit ends the search.
    for (const QString& owner : {clip(GLO.CIAUSR), QString()}) {
        // Cleared on each pass so that nothing from the previous look-up stays in the key.
        BDG.clear();
        BDG.COMPANIA = owner;
        BDG.BODEGA = GLO.BODEGA;
        const int warehouse = BDG.tryFetch(BDGTable::BDGLLAVE);
        if (warehouse == errc::NoError) return {};
        // Only a missing row lets the search go on; another error ends it at once with the file's
        // message.
        if (warehouse != errc::RecordNotFound)
            return QStringLiteral("no se pudo leer la bodega: ") + BDG.access().fileError();
    }
    return QStringLiteral("la bodega de trabajo \"%1\" no existe en la compañía %2")
        .arg(clip(GLO.BODEGA), clip(GLO.CIAUSR));
}

}  // namespace

namespace {

void generateFromCallerStatement() {
    // The checks come in order of cost and risk: the session first, so that the caller's statement
    // is not run at all when the company or warehouse cannot take orders.
    const QString session = sessionRefusal();
    if (!session.isEmpty()) {
        stop(QStringLiteral("No se generaron órdenes: ") + session + '.');
        return;
    }
    const CallerStatementLimits limits = callerStatementLimits();
    // The statement is run to its end and its keys are collected before the generator exists. A
    // refusal such as too many rows therefore stops the work before the first order, not halfway
    // through.
    const CallerStatementResult read =
        runCallerStatement(clip(GLO.FILTRADO), QStringLiteral("CNSRQU"), limits);
    if (read.refusal != CallerRefusal::None) {
        stop(QStringLiteral("No se generaron órdenes: ") + refusalText(read, limits) + '.');
        return;
    }
    // From here on only the keys count; the caller's statement is not used again. As in the
    // selection window, startRun comes before the first requisition is processed.
    OrderGenerator generator(GenerationStyle::windowLess());
    generator.startRun();
    generator.processKeys(read.keys);
}

}  // namespace

// The work runs inside the module's procedure frame, so the early returns above simply end the
// procedure.
void SRCRQU() { shell::inProcedure(generateFromCallerStatement); }

}  // namespace norva::requisitions
