// Marking collected orders as printed, and who may print for the first time.
#include "norva/printing/printed_orders.h"

#include <QSqlError>
#include <QVariantList>
#include <set>

#include "norva/orders/bound_statement.h"
#include "norva/shell/module.h"
#include "platform/core/bound_names.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "suite/tables.h"

namespace norva::printing {

using namespace suite;

namespace {

/// How long a PostgreSQL session without a lock timeout of its own waits for an order another
/// session holds, as long as SQLite's connections wait for the write lock.
const QString kLockWait = QStringLiteral("30s");

bool lockedOut(const QString& nativeCode, const QString& text) {
    return Database::dialect().isBusy(
        QSqlError(QString(), text, QSqlError::StatementError, nativeCode));
}

MarkedOrders notMarked(bool locked, const QString& reason) {
    MarkedOrders result;
    result.ok = false;
    result.locked = locked;
    const QString why =
        locked ? QStringLiteral("otro usuario tiene bloqueada la base de datos o una de ellas")
               : reason.trimmed();
    result.message = QStringLiteral(
                         "Las órdenes se imprimieron, pero no se marcaron como "
                         "impresas (%1): siguen A Impresion")
                         .arg(why);
    return result;
}

}  // namespace

QString firstPrintRefused() {
    return QStringLiteral(
        "La primera impresión pasa las órdenes a Impresas y requiere el derecho de modificar en "
        "la impresión de órdenes: puede reimprimir, o ver la primera impresión en pantalla sin "
        "marcar ninguna orden");
}

MarkedOrders markCollectedAsPrinted(std::vector<QtxEntry>& queue) {
    std::vector<QString> orders;
    std::set<QString> seen;
    for (const QtxEntry& entry : queue) {
        const QString order = clip(entry.TEXT);
        if (!order.isEmpty() && seen.insert(order).second) orders.push_back(order);
    }
    queue.clear();
    if (orders.empty()) return {};

    // SQLite waits here for the write lock (the connection's busy timeout), once for all.
    Transaction transaction;
    if (!transaction.ok())
        return notMarked(lockedOut(QString(), transaction.error()), transaction.error());
    if (Database::dialect().engine() == Engine::PostgreSQL) {
        // A session without a lock timeout would wait for a held order without end.
        WDUM.access().sql(QStringLiteral("SELECT set_config('lock_timeout', ?, true) WHERE "
                                         "current_setting('lock_timeout') = '0'"),
                          QVariantList{kLockWait});
        WDUM.access().close();
    }
    for (const QString& order : orders) {
        QString error;
        const orders::BoundStatement mark{
            QStringLiteral("UPDATE OCP SET TRAMITE = '2' WHERE CNSOCP = ? AND TRAMITE <= '1'"),
            {order}};
        if (!orders::send(OCP, mark, &error)) {
            const FileManager& fm = OCP.access();
            return notMarked(lockedOut(ErrorStatus::current().fileErrorCode, fm.fileError()),
                             fm.fileError());
        }
    }
    if (!transaction.commit())
        return notMarked(lockedOut(QString(), transaction.error()), transaction.error());
    return {};
}

void bindPrintNames() {
    // The values are read when the name is evaluated, not when it is bound.
    bindName(QStringLiteral("GLO:BODEGA"), [] { return clip(GLO.BODEGA); });
    bindName(QStringLiteral("GLO:CIAUSR"), [] { return clip(GLO.CIAUSR); });
    bindName(QStringLiteral("glo:status"), [] { return clip(module::GLO.STATUS); });
}

}  // namespace norva::printing
