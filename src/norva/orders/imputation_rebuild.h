// "Calcular Iva": an order's cost imputations rebuilt from its lines. Each line's value (price by
// quantity) is spread over the imputation lines of its article's imputation group; the totals
// per imputation code replace the order's earlier rows of those codes.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace norva::orders {

class ImputationRebuild {
public:
    /// The order whose imputations are rebuilt.
    struct Order {
        QString consecutive;  ///< OCP:CNSOCP
        QString company;      ///< OCP:COMPANIA: the articles and imputation lines read are its
        QString warehouse;    ///< OCP:BODEGA
        QString supplier;     ///< OCP:IDTERCERO, written on every row
    };

    explicit ImputationRebuild(Order order);

    /// Called between reads, with no result set open, once 100 rows or more were read since the
    /// last call: the running context gives the thread back meanwhile (Context::yield), so that
    /// the other windows answer during a long rebuild.
    void setYield(std::function<void()> yield) { yield_ = std::move(yield); }

    /// Reads the order's lines and their imputation lines into the totals (through the thread's
    /// OCPI, ART and IPF buffers). False, with the
    /// stop's message in `error`, when a read failed (the totals are then incomplete).
    bool computeTotals(QString* error);
    /// The totals per imputation code, in ascending code order.
    const std::map<QString, double>& totals() const { return totals_; }

    /// Writes the totals in one transaction: the order's earlier rows of each code are deleted,
    /// then one row per code is added, numbered 1, 2, ... in code order, a number held by a row
    /// of another code ("2" or "0002") giving way to the next free one. Nothing is written when
    /// there are no totals. False, with the stop's message in `error`, when a write failed:
    /// nothing stays. False with refused() and a message for the user when a number would pass
    /// what the line number holds (9999): nothing is written.
    bool write(QString* error);
    /// Whether the last write was refused before anything was written (not a failure).
    bool refused() const { return refused_; }

    /// Both steps.
    bool run(QString* error) { return computeTotals(error) && write(error); }

private:
    void countRow() { ++rows_; }
    void yieldIfDue();

    Order order_;
    std::function<void()> yield_;
    std::map<QString, double> totals_;
    int rows_ = 0;
    bool refused_ = false;
};

}  // namespace norva::orders
