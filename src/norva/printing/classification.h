// The print classification: the five order fields the printing may be limited and sorted by, the
// criteria queue GLO:QCL kept sorted on its priority, its current entry, and the two forms the
// criteria take: range conditions of the report's statement and the sort order and filter
// handed to external print formats.
#pragma once

#include <QString>
#include <vector>

#include "suite/globals.h"

namespace norva::printing {

/// How a classification field's bounds are entered and looked up.
enum class ClassificationKind { OrderNumber, Via, IssueDate, Buyer, Provider };

struct ClassificationField {
    QString label;   ///< QCL:CLASIFICA, as the list shows it ("NroOrdenCompra")
    QString column;  ///< QCL:CAMPO ("OCP.NRO_OC")
    ClassificationKind kind;
};

/// The five fields of purchase orders, in the order they are offered.
const std::vector<ClassificationField>& classificationFields();
/// The field of a label (compared in capitals without trailing blanks), or null.
const ClassificationField* classificationField(const QString& label);

/// Adds the five entries (priority 0, empty bounds) when the queue is empty.
void addClassificationEntries(std::vector<suite::QclEntry>& queue);
/// Sorts the queue on the sort priority; entries of equal priority keep their order.
void sortClassification(std::vector<suite::QclEntry>& queue);

/// The queue's current entry (its buffer) and where it stands in GLO:QCL (-1: nowhere).
struct QclCursor {
    suite::QclEntry entry;
    int position = -1;
};
QclCursor& qclCursor();
/// Makes entry `row` of GLO:QCL the current one.
void fetchQcl(int row);
/// Stores the current entry back into GLO:QCL at its place and sorts the queue; false when the
/// current entry stands nowhere in it.
bool putQcl();

/// One entry in use (priority above 0) with its column as the table model names it.
struct ClassificationRange {
    QString column;  ///< "OCP.NRO_OC"
    bool date = false;
    QString lower, upper;  ///< the bounds without trailing blanks; day numbers for a date
};
/// The entries in use, in queue order. False with `error` filled when an entry names no column
/// of the order table, or a date bound is no day number.
bool rangesInUse(const std::vector<suite::QclEntry>& queue, std::vector<ClassificationRange>* out,
                 QString* error);

/// The report's range conditions for its order selection: " AND column <= upper AND column >=
/// lower" per range, text bounds as literals, date bounds as dates (an empty date bound leaves
/// that side open).
QString reportConditions(const std::vector<ClassificationRange>& ranges);

/// Appends the sort order and the filter of the ranges for external formats: "," and the column
/// to `orden`; " And column >= 'lower' AND column <= 'upper'" to `filtrado`, an apostrophe in a
/// bound doubled (an empty date bound leaves that side open).
void appendFormatCriteria(const std::vector<ClassificationRange>& ranges, QString* orden,
                          QString* filtrado);

}  // namespace norva::printing
