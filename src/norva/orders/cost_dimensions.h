// The ten cost dimensions of an order line and their rules: which dimensions the purchasing
// transaction requires, the description of a dimension's value, and the values that follow from
// a value chosen higher in the suite's dimension hierarchy. No widgets: the item form shows what
// these rules decide through DimensionView.
#pragma once

#include <QString>
#include <vector>

#include "platform/core/values.h"
#include "suite/tables.h"

namespace norva::orders {

/// One dimension as the item form knows it.
struct DimensionDef {
    const char* name;  ///< the dimension name ("Area"), compared in capitals
    CString<21> suite::OCPITable::*member;
    const char* entry;   ///< "?OCPI:AREA"
    const char* prompt;  ///< "Area :"
    const char* picture;
    const char* button;       ///< "?Button7"
    const char* description;  ///< the window value shown beside the entry ("LOC:DSCAREA")
    const char* hint;
};

/// The ten dimensions in the order the rules test them.
const std::vector<DimensionDef>& costDimensions();

/// One entry of the required dimensions (QTRR): the first four columns of a TRR row.
struct RequiredDimension {
    CString<21> COMPANIA;
    CString<3> BODEGA;
    CString<3> TRANS;
    CString<21> INDICE;
};

/// What the rules do to the window.
class DimensionView {
public:
    virtual ~DimensionView() = default;
    /// Enables or disables the dimension's prompt, entry and look-up button.
    virtual void setDimensionEnabled(const DimensionDef& dimension, bool enabled) = 0;
    virtual void setDimensionRequired(const DimensionDef& dimension, bool required) = 0;
    /// The description shown beside the entry.
    virtual void setDimensionDescription(const DimensionDef& dimension, const QString& text) = 0;
};

/// The dimensions of the order line in the OCPI buffer, for one opening of the item form.
class CostDimensions {
public:
    explicit CostDimensions(DimensionView& view);

    /// The setup when the form opens: the required dimensions of the purchasing transaction are
    /// active, the others off; without any, all ten stay as the window has them (enabled,
    /// optional, inactive).
    void setUp();
    /// Activates the dimension named in GLO:INDICE (none when the name is no dimension's):
    /// enabled, required, its name and company-values flag (from DTR) kept, its value's
    /// description shown.
    void activate();
    /// A value of the dimension was accepted: its definition read again, the dimension
    /// activated again and its children in the hierarchy filled.
    void accepted(const DimensionDef& dimension);
    /// Fills, one level down, the required children of the value `parent` of the dimension
    /// named in GLO:INDICE.
    void fillFromHierarchy(const QString& parent);

    /// The dimension of an entry ("?OCPI:AREA"), or null.
    const DimensionDef* ofEntry(const QString& entry) const;
    /// The name the dimension is active under; blank while it is inactive.
    QString activeName(const DimensionDef& dimension) const;
    /// Whether the dimension's values are kept per company (DTX) rather than shared (DTS).
    bool valuesPerCompany(const DimensionDef& dimension) const;
    /// QTRR.
    const std::vector<RequiredDimension>& required() const { return required_; }

private:
    struct State {
        CString<21> name;
        Byte perCompany = 0;
    };
    int indexOfName(const QString& name) const;
    bool isRequired(const QString& transaction, const QString& name) const;
    QString transactionStatement() const;

    DimensionView& view_;
    std::vector<State> states_;
    std::vector<RequiredDimension> required_;
};

}  // namespace norva::orders
