// FRMOCP: the update form of one purchase-order header, "Complementar Ordenes de Compra".
#pragma once

#include "norva/orders/order_form.h"
#include "norva/shell/consecutive.h"
#include "norva/shell/order_numbering.h"

namespace norva::orders {

/// The header form's window as data.
WindowDescription orderHeaderWindow();

class OrderHeaderForm : public OrderForm {
    Q_OBJECT
public:
    OrderHeaderForm();

protected:
    /// A new order: type 'S', today, the user's company, warehouse and user, and its consecutive.
    void PrimeFields() override;
    /// The purchasing parameters: the annex switch and complement mode.
    void Ask() override;
    /// The print authorisation check box.
    EventResult TakeAccepted(const QString& control) override;
    /// The order number from the series "OCP" and the row, in one transaction; a consecutive
    /// another order holds meanwhile gets a count.
    int AddRecord() override;
    /// The change, refused when the order's company, warehouse and number would be another
    /// order's too (asked inside the write's transaction).
    int PutRecord() override;
    /// An order with lines is refused before anything is asked.
    EventResult TakeCompleted() override;
    /// Refuses an order that still has lines; deletes its imputations with it.
    bool DeleteRelated(QString* error) override;

private:
    void applyParameters();
    /// Inserts the order under its consecutive or, when another order holds it, the first
    /// consecutive with a count that is free.
    int insertUnderFreeConsecutive();
    bool hasLines();
    /// Whether another order holds the company, warehouse and number of the one in OCP; false
    /// with `error` filled when the question failed.
    bool numberTaken(QString* error);

    shell::ConsecutiveParts consecutive_;
    shell::OrderNumbering numbering_{shell::ConsecutiveStyle::Separated};
};

/// The window procedure NORVA:FRMOCP.
void FRMOCP();

}  // namespace norva::orders
