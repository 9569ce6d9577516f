// The runtime's filter expressions as the print request hands them to external formats
// ("(Upper(clip(OCP:COMPANIA)) = Upper(clip(glo:ciausr)) AND OCP:tramite = glo:status And
// OCP.NRO_OC >= 'A' AND OCP.NRO_OC <= 'B')"), read into a server condition on the order table:
// columns checked against the table model, bound names and literals as bound values.
#pragma once

#include <QString>
#include <QVariantList>

namespace ocpstd {

struct Condition {
    QString sql;          ///< with '?' marks
    QVariantList values;  ///< for the marks, in order
    QString error;        ///< why the expression was refused; empty when read
    bool ok() const { return error.isEmpty(); }
};

/// Reads a filter over the columns of OCP ("OCP:COLUMN" or "OCP.COLUMN"), names bound with
/// norva::bindName ("glo:status"), 'texts' and numbers, = <> < > <= >=, AND, OR, NOT,
/// parentheses and the functions Upper and Clip. A date column compared with a day number (as
/// text or number) compares as a date.
Condition translateFilter(const QString& filter);

/// Reads a sort order ("OCP:COMPANIA,OCP:bODEGA,OCP.IDTERCERO") into an ORDER BY list, the
/// order's key last; an empty text gives the key alone.
Condition translateOrder(const QString& order);

}  // namespace ocpstd
