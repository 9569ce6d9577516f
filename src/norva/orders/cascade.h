// What deleting an order's line entails when it was the last one: the order and its imputations
// go, and the requisition or the quotation the order came from is given back. The whole cascade
// is one transaction with the line's deletion: it holds together or nothing of it happens.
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
        Quotation,    ///< the order came from a quotation
    };
    /// The cascade of an order by its OCP:CARGOD: only '1' means a direct-charge requisition.
    static Kind kindOf(const QString& cargod);

    DeletionCascade(Kind kind, DeletedLine line);

    /// Runs once the line is deleted, in one transaction (it joins the caller's, the form's
    /// deletion). Nothing happens while the order has lines left. False, with the stop's message
    /// in `error` (the statement is on the clipboard), when a statement failed: the transaction
    /// then rolls back whole. Shows no dialog.
    bool run(QString* error);

    Kind kind() const { return kind_; }
    /// Whether the order had no line left and was deleted with its imputations.
    bool orderDeleted() const { return orderDeleted_; }
    /// The requisitions set back to open, in the order they were given back (repeats dropped).
    const QStringList& requisitionsGivenBack() const { return requisitions_; }

private:
    bool linesLeft(int* count, QString* error);
    bool giveBack(const QString& requisition, QString* error);
    bool deleteOrder(QString* error);
    bool runRequisition(QString* error);
    bool runQuotation(QString* error);

    Kind kind_;
    DeletedLine line_;
    bool orderDeleted_ = false;
    QStringList requisitions_;
};

}  // namespace norva::orders
