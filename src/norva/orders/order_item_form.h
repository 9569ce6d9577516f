// FRMOCPI: the update form of one order line, "Items de Ordenes de Compra".
#pragma once

#include <functional>

#include "norva/orders/cost_dimensions.h"
#include "norva/orders/order_form.h"

namespace norva::orders {

/// The item form's window as data; `activeName` gives the name a dimension entry
/// ("?OCPI:AREA") is active under, which its value checks look up.
WindowDescription orderItemWindow(std::function<QString(const QString& entry)> activeName);

class OrderItemForm : public OrderForm, private DimensionView {
    Q_OBJECT
public:
    OrderItemForm();

    const CostDimensions& dimensions() const { return dimensions_; }

protected:
    /// A new line of the order in OCP, numbered after the order's lines.
    void PrimeFields() override;
    /// The line, numbered again inside its insert, while its order exists.
    int AddRecord() override;
    /// The dimension setup.
    void Ask() override;
    /// The article is checked against the assets of an asset order ('A'), else against the
    /// warehouse's articles; a dimension's value against its shared or per-company values, or
    /// not at all while the dimension is inactive.
    int CheckOf(const QString& entry) override;
    void BeforeLookup(const QString& entry) override;
    void AfterCheck(const QString& entry, bool found) override;
    void AfterLookupButton(const QString& entry, Long response) override;

private:
    void setDimensionEnabled(const DimensionDef& dimension, bool enabled) override;
    void setDimensionRequired(const DimensionDef& dimension, bool required) override;
    void setDimensionDescription(const DimensionDef& dimension, const QString& text) override;
    /// The unit and description of the article (or asset) accepted.
    void applyArticleDefaults();

    CostDimensions dimensions_;
    QString primedNumber_;
};

/// Whether the order in OCP is an asset order (type 'A').
bool assetOrder();

/// The window procedure NORVA:FRMOCPI.
void FRMOCPI();

}  // namespace norva::orders
