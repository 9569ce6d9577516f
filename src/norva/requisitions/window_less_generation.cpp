// The window-less generation: the caller's statement is read in a read-only transaction, then
// every requisition it returns becomes an order.
#include "norva/requisitions/window_less_generation.h"

#include <QSqlQuery>

#include "norva/requisitions/order_generator.h"
#include "norva/shell/module.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::requisitions {

using namespace suite;

QString checkCallerStatement(const QString& statement) {
    enum { Plain, Literal, Quoted, LineComment, BlockComment } state = Plain;
    const int n = statement.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = statement[i];
        const QChar next = i + 1 < n ? statement[i + 1] : QChar();
        switch (state) {
            case Plain:
                if (c == '\'') state = Literal;
                else if (c == '"') state = Quoted;
                else if (c == '-' && next == '-') state = LineComment, ++i;
                else if (c == '/' && next == '*') state = BlockComment, ++i;
                else if (c == ';') {
                    for (int j = i + 1; j < n; ++j)
                        if (!statement[j].isSpace())
                            return QStringLiteral("la instrucción de requisiciones tiene más de "
                                                  "una sentencia");
                    return {};
                }
                break;
            case Literal:
                if (c == '\'') state = Plain;  // a doubled '' re-enters at once
                break;
            case Quoted:
                if (c == '"') state = Plain;
                break;
            case LineComment:
                if (c == '\n') state = Plain;
                break;
            case BlockComment:
                if (c == '*' && next == '/') state = Plain, ++i;
                break;
        }
    }
    return {};
}

namespace {

/// Reads every requisition the caller's statement returns, with the engine refusing any write.
bool readRequisitions(const QString& statement, std::vector<RawRow>* rows) {
    const bool postgres = Database::dialect().engine() == Engine::PostgreSQL;
    QSqlQuery q(Database::connection());
    q.exec(postgres ? QStringLiteral("BEGIN READ ONLY") : QStringLiteral("PRAGMA query_only = ON"));
    RQU.sql(statement);
    const bool refused = !clip(RQU.access().errorText()).isEmpty();
    if (!refused)
        while (RQU.next() == 0) {
            RawRow row(RQU.columnCount());
            for (int i = 0; i < RQU.columnCount(); ++i) row[i] = RQU.value(i);
            rows->push_back(std::move(row));
        }
    RQU.access().close();  // ends the result set before the read-only mode is lifted
    q.exec(postgres ? (refused ? QStringLiteral("ROLLBACK") : QStringLiteral("COMMIT"))
                    : QStringLiteral("PRAGMA query_only = OFF"));
    return !refused;
}

}  // namespace

void SRCRQU() {
    module::enterThread();
    const QString statement = clip(GLO.FILTRADO);
    const QString problem = checkCallerStatement(statement);
    if (!problem.isEmpty()) {
        stop(QStringLiteral("No se generaron órdenes: ") + problem + '.');
        return;
    }
    std::vector<RawRow> rows;
    if (!readRequisitions(statement, &rows)) {
        // The runtime's short stop: error code, a blank, the server's message.
        const QString failure =
            QString::number(RQU.access().errorCode()) + ' ' + RQU.access().fileError();
        stop(failure);
        return;
    }
    OrderGenerator generator(GenerationStyle::windowLess());
    generator.startRun();
    generator.processRequisitions(rows);
}

}  // namespace norva::requisitions
