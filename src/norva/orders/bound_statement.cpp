// Bound pass-through statements and the message of their failure.
#include "norva/orders/bound_statement.h"

#include <QVariantList>

#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "services/ruska/ruska.h"

namespace norva::orders {

// Marks are filled from left to right, each value taking the next '?'. A mark left over once the
// values run out stays in the text: "A = ? AND B = ?" with one value keeps its second '?'.
QString BoundStatement::shown() const {
    QString text;
    int next = 0;
    for (const QChar c : sql) {
        if (c == QLatin1Char('?') && next < values.size())
            text += ruska::FNSQLFMT(values.at(next++));
        else
            text += c;
    }
    return text;
}

bool send(Table& table, const BoundStatement& statement, QString* error) {
    QVariantList values;
    for (const QString& value : statement.values) values << value;
    FileManager& fm = table.access();
    fm.sql(statement.sql, values);
    // Success is judged by the error text alone. `error` is not touched on this path, so a caller
    // may read it only after a false result.
    if (clip(fm.errorText()).isEmpty()) return true;
    const QString shown = clip(statement.shown());
    Interaction::current().setClipboard(shown);
    *error = fm.errorText() + QLatin1Char(' ') + shown + QLatin1Char(' ') + fm.fileError();
    return false;
}

QString rowFailure(Table& table) {
    FileManager& fm = table.access();
    return fm.errorText() + QLatin1Char(' ') + fm.fileError();
}

}  // namespace norva::orders
