// What deleting an order's line, or an order without lines, entails. A source (the requisition
// or the quotation that OCPI:CNSCTZ names) is given back once no line of the order names it any
// more, and the order goes with its imputations once it has no line left. Everything runs in the
// deletion's own transaction, with the order locked: it holds together or nothing of it happens.
#pragma once

#include <QString>
#include <QStringList>

namespace norva::orders {

/// The deleted line and its order, as they stood before the deletion.
struct DeletedLine {
    QString order;   ///< OCP:CNSOCP of the selected order
    QString cnsOcp;  ///< the line's OCPI:CNSOCP
    QString source;  ///< the line's OCPI:CNSCTZ: the requisition or quotation behind it
};

class DeletionCascade {
public:
    enum class Kind {
        Requisition,  ///< the order came from a direct-charge requisition
        Quotation,    ///< the order came from a quotation (or was typed in)
    };
    /// The cascade of an order by its OCP:CARGOD: only '1' means a direct-charge requisition.
    static Kind kindOf(const QString& cargod);

    DeletionCascade(Kind kind, DeletedLine line);

    /// Runs inside the deletion's transaction before the row goes: locks the order (FOR UPDATE
    /// on PostgreSQL) and reads the source every line of it names. False, with the stop's
    /// message in `error`, when a statement failed.
    bool prepare(QString* error);
    /// Runs once the row is deleted, in the same transaction (it joins the caller's). The
    /// sources the order's lines named before and name no longer are given back: a requisition
    /// set open again with its lines unmarked; a quotation deleted with its items, costs and
    /// links, and every requisition its items or its links name given back. An order without
    /// lines is deleted with its imputations. Without prepare(), the lines read before are the
    /// remaining ones and the deleted line. False, with the stop's message in `error` (the
    /// statement is on the clipboard), when a statement failed: the transaction then rolls back
    /// whole. Shows no dialog.
    bool run(QString* error);

    Kind kind() const { return kind_; }
    /// Whether the order had no line left and was deleted with its imputations.
    bool orderDeleted() const { return orderDeleted_; }
    /// The requisitions set back to open, in the order they were given back (repeats dropped).
    const QStringList& requisitionsGivenBack() const { return requisitions_; }
    /// The quotations deleted.
    const QStringList& quotationsGivenBack() const { return quotations_; }

private:
    bool lockOrder(QString* error);
    bool readSources(QStringList* sources, int* lines, QString* error);
    bool giveBack(const QString& requisition, QString* error);
    bool giveBackQuotation(const QString& quotation, QString* error);
    bool deleteOrder(QString* error);
    bool cascade(QString* error);

    Kind kind_;
    DeletedLine line_;
    bool prepared_ = false;
    QStringList before_;
    bool orderDeleted_ = false;
    QStringList requisitions_;
    QStringList quotations_;
};

}  // namespace norva::orders
