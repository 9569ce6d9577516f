// The four reports of a failed pass-through statement.
#include "norva/shell/sql_report.h"

#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"

namespace norva::shell {

namespace {
// Judges by the error text alone: one that clip() leaves empty counts as success. The four reports
// below all start here, so call them right after the statement, while the table's access still
// holds its outcome.
bool failed(Table& table) { return !clip(table.access().errorText()).isEmpty(); }
}  // namespace

bool statementSucceeded(Table& table, const QString& statement) {
    if (!failed(table)) return true;
    FileManager& fm = table.access();
    // Copied before the stop opens, since its text tells the user that the statement is already in
    // the clipboard and lets them end the program there.
    Interaction::current().setClipboard(statement);
    // The report of the failure (error text, statement, server text) is the stop's details.
    stop(withDetails(QStringLiteral("Falló una instrucción de la base de datos.|Puede continuar o "
                                    "terminar el programa; si el problema sigue, informe a "
                                    "soporte con los Detalles (la instrucción quedó copiada en "
                                    "el portapapeles)."),
                     fm.errorText() + ' ' + statement + ' ' + fm.fileError()));
    return false;
}

bool statementSucceededShort(Table& table, const QString& separator) {
    if (!failed(table)) return true;
    FileManager& fm = table.access();
    // With code 90 and separator " - " the stop reads "90 - " followed by the server's message.
    stop(QString::number(fm.errorCode()) + separator + fm.fileError());
    return false;
}

bool statementSucceededNotice(Table& table, const QString& statement) {
    if (!failed(table)) return true;
    FileManager& fm = table.access();
    message(fm.fileError(), QString(), Icon::Information, button::Ok, button::Ok);
    // Replaces the clipboard only once the first box is closed; the second box then shows the same
    // text.
    Interaction::current().setClipboard(statement);
    message(statement, QString(), Icon::Information, button::Ok, button::Ok);
    return false;
}

bool statementSucceededBare(Table& table) {
    if (!failed(table)) return true;
    stop(table.access().fileError());
    return false;
}

}  // namespace norva::shell
