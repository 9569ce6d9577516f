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
#include "platform/ui/window_description.h"
#include "platform/ui/window_manager.h"

#define NORVA_LOOKUP_API __attribute__((visibility("default")))

class QLineEdit;

namespace siblings {

/// One column of a look-up list: a typed column of the look-up's table
/// (`norva::column(&FUNTable::CODIGO)`), or a row field by name ("RLP:PRECIO") that the look-up's
/// row filling sets (rowField()).
struct NORVA_LOOKUP_API LookupColumn {
    QString header;
    norva::ColumnRef column;
    QString picture;
    int width = 60;  ///< dialog units
    Qt::Alignment alignment = Qt::AlignLeft;
    QString field{};  ///< the row field's name when column is null
    /// What the list shows: "TABLE:COLUMN" of the column, or the row field.
    QString source() const;
};

/// A column showing a row field the look-up's row filling sets.
NORVA_LOOKUP_API LookupColumn rowField(const QString& header, const QString& field,
                                       const QString& picture, int width,
                                       Qt::Alignment alignment = Qt::AlignLeft);

/// A column fixed to a value when the list reads (the value is asked for on each reading).
struct LookupRange {
    norva::ColumnRef column;
    std::function<QVariant()> value;
};

/// A sort order: a key of the look-up's table (`FUNTable::FUNLLAVE`), and its tab text when the
/// look-up has more than one order.
struct LookupOrder {
    norva::Key key{-1};
    QString tab{};
};

/// What a look-up shows: its table, title, columns, orders and limits.
struct LookupSpec {
    QString procedure;  ///< the window's process name ("Jolda1:SlcFunCatg")
    QString title;
    /// Any column of the look-up's table: it names the table, whose record buffer is the one of
    /// the thread that builds the window.
    norva::ColumnRef table;
    std::vector<LookupColumn> columns;
    std::vector<LookupOrder> orders;  ///< none: the table's primary key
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

/// The working session's company (GLO:CIAUSR) and warehouse (GLO:BODEGA) as ranges on a column
/// of the look-up's table (`column(&UNCTable::COMPANIA)`).
NORVA_LOOKUP_API LookupRange companyRange(norva::ColumnRef column);
NORVA_LOOKUP_API LookupRange warehouseRange(norva::ColumnRef column);

}  // namespace siblings
