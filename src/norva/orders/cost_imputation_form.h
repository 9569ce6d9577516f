// FRMOCPC: the update form of one cost imputation of an order, "Costos e Impuestos".
#pragma once

#include "norva/orders/order_form.h"

namespace norva::orders {

/// The cost form's window as data.
WindowDescription costImputationWindow();

class CostImputationForm : public OrderForm {
    Q_OBJECT
public:
    CostImputationForm();

protected:
    /// A new imputation of the order in OCP, numbered after the order's imputations.
    void PrimeFields() override;
    /// The imputation, numbered again inside its insert, while its order exists.
    int AddRecord() override;
    /// Reads the description of the imputation code the row has.
    void Ask() override;
    /// The description follows the code shown: the one a check found or a look-up chose, blank
    /// for a code no imputation has.
    void AfterCheck(const QString& entry, bool found) override;
    void AfterLookup(const QString& entry, Long response) override;

private:
    void showDescription();
    QString primedNumber_;
};

/// The window procedure NORVA:FRMOCPC.
void FRMOCPC();

}  // namespace norva::orders
