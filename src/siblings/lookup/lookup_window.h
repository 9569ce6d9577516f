// The look-up window every sibling library opens over one of its tables: a sorted, located list
// that, opened to select, hands the chosen row back in the table's record buffer.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/table.h"
#include "platform/ui/browse.h"
#include "platform/ui/window_manager.h"

#define NORVA_LOOKUP_API __attribute__((visibility("default")))

class QLineEdit;

namespace siblings {

/// One column of a look-up list: a column of the table ("CODIGO") or a row field
/// ("RLP:PRECIO") that the look-up's row filling sets.
struct LookupColumn {
    QString header;
    QString column;
    QString picture;
    int width = 60;  ///< dialog units
    Qt::Alignment alignment = Qt::AlignLeft;
};

/// A column fixed to a value when the list reads (the value is asked for on each reading).
struct LookupRange {
    QString column;
    std::function<QVariant()> value;
};

/// What a look-up shows: its table, title, columns, orders and limits.
struct LookupSpec {
    QString procedure;  ///< the window's process name ("Jolda1:SlcFunCatg")
    QString title;
    norva::Table* buffer = nullptr;  ///< the table's record buffer on this thread
    std::vector<LookupColumn> columns;
    /// Sort orders by key index, with their tab texts when there is more than one.
    std::vector<std::pair<int, QString>> orders;
    std::vector<LookupRange> ranges;  ///< applied under every order
    QString filter;                   ///< server-side condition (literals already formatted)
    /// Sets the row fields of a row read (the row is in the buffer).
    std::function<void(norva::BrowseRow&)> fillRow;
    /// Called after a row was chosen, with it in the buffer (to leave related rows too).
    std::function<void()> chosen;
};

/// The look-up window over one table. Opened with GlobalRequest = SelectRecord it starts on the
/// row primed in the buffer (the leading key column the ranges leave free) and shows
/// "Seleccionar"; choosing a row leaves it in the buffer and answers RequestCompleted, closing the
/// window answers RequestCancelled and gives the buffer back as it was primed. Opened otherwise
/// it just browses the table.
class NORVA_LOOKUP_API LookupWindow : public norva::WindowManager {
    Q_OBJECT
public:
    explicit LookupWindow(LookupSpec spec);
    ~LookupWindow() override;

    norva::Browse& list();
    const LookupSpec& spec() const { return spec_; }
    /// The value the list was positioned on when it opened to select (null when none).
    QVariant primedValue() const { return primed_; }

    bool Init() override;
    void Kill() override;
    norva::EventResult TakeEvent(const norva::WindowEvent& event) override;

private:
    class List;
    LookupSpec spec_;
    std::unique_ptr<List> list_;
    QLineEdit* locator_ = nullptr;
    std::vector<QVariant> savedBuffer_;
    QVariant primed_;
};

/// Builds and runs a look-up; returns GlobalResponse as the window left it.
NORVA_LOOKUP_API norva::Long runLookup(LookupSpec spec);

/// The companies' and warehouses' ranges of the working session (GLO:CIAUSR, GLO:BODEGA).
NORVA_LOOKUP_API LookupRange companyRange(const QString& column = QStringLiteral("COMPANIA"));
NORVA_LOOKUP_API LookupRange warehouseRange(const QString& column = QStringLiteral("BODEGA"));

}  // namespace siblings
