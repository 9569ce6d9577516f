// BRWOCP: the maintenance browse of the open purchase orders of the working company and
// warehouse, with the items and the cost imputations of the selected order. From it the user
// opens the order, item and imputation forms, rebuilds the imputations, generates orders from
// requisitions and filters the orders by buyer; deleting an order's last item deletes the order
// and gives its requisition or quotation back.
#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "norva/shell/module_window.h"
#include "platform/ui/browse.h"
#include "siblings/ruskafi/ruskafi.h"
#include "suite/tables.h"

class QLineEdit;

namespace norva::orders {

class OrderBrowse;

/// The orders: only those with nothing received yet; each row shows its supplier's name.
class OrderList : public Browse {
public:
    explicit OrderList(OrderBrowse& window);
    bool ValidateRecord() override;
    QString ValidateOnServer() override;
    void SetQueueRecord(BrowseRow& row) override;
    /// The suppliers' names of a page, read in one statement.
    void SetQueueRecords(std::span<BrowseRow> rows) override;
    void ResetFromAsk(Long request, Long response) override;

private:
    OrderBrowse& owner_;
};

/// The items of the selected order.
class ItemList : public Browse {
public:
    explicit ItemList(OrderBrowse& window);
    void ResetFromAsk(Long request, Long response) override;

private:
    OrderBrowse& owner_;
};

class OrderBrowse : public shell::ModuleWindow {
public:
    /// Procedure numbers of the forms the lists open.
    static constexpr int kBuyerLookup = 1;
    static constexpr int kOrderForm = 2;
    static constexpr int kItemForm = 3;
    static constexpr int kImputationForm = 4;

    OrderBrowse();
    ~OrderBrowse() override;

    OrderList& orders() { return orders_; }
    ItemList& items() { return items_; }
    Browse& imputations() { return imputations_; }

    /// The order-list filter as the window built it last (company, warehouse, state, buyer).
    QString orderFilter() const { return filter_; }
    /// Whether the purchasing parameters put the window in complement mode.
    bool complementMode() const { return complement_; }
    /// The item as it was before the last form opened.
    const suite::OCPITable& savedItem() const { return savedItem_; }

    /// The stock check called after an item form (RUSKAFI:VEREXIST): warehouse, article, year,
    /// month and the line's places. Tests replace it; an empty one restores the library's.
    using ExistenceCheck = std::function<Long(const char*, const char*, const char*, const char*,
                                              const RuskafiPlaces*)>;
    static void setExistenceCheck(ExistenceCheck check);

protected:
    bool Init() override;
    EventResult TakeEvent(const WindowEvent& event) override;
    EventResult TakeAccepted(const QString& control) override;
    /// Opens a form: the view request when the rights sum is zero, the selected item saved, the
    /// order's supplier in PRO, and for an item's deletion the cascade set as the form's
    /// deletion step.
    Long Run(int number, Long request) override;
    void AfterLookup(const QString& entry, Long response) override;
    void AfterCheck(const QString& entry, bool found) override;
    void takeScreenValue(const QString& name) override;
    void takeScreenValues() override;
    void redisplay() override;
    void redisplayField(const QString& name) override;

private:
    friend class OrderList;
    friend class ItemList;

    /// Builds the order-list filter, gives it to the list and rereads the list.
    void applyFilter();
    void showBuyerFilter();
    /// The buttons every event shows, hides and names.
    void showButtons();
    void rebuildImputations();
    void refreshAll();
    /// After the item form: the stock checks, then the order's total quantity.
    void afterItemForm(Long response);
    void checkStock(const suite::OCPITable& item);
    /// Sums the order's item quantities and writes the total when it changed; with `refresh`
    /// the order list is reread afterwards.
    void recomputeTotal(bool refresh);

    OrderList orders_;
    ItemList items_;
    Browse imputations_;
    QString filter_;
    bool complement_ = false;
    Long lastRequest_ = 0;
    int lastProcedure_ = 0;
    suite::OCPITable savedItem_;       ///< read by the cascade and the old article's check
    suite::OCPITable itemBeforeForm_;  ///< what a change is compared with
    Long lookupResponse_ = 0;
    /// The buttons every event shows or hides.
    struct ShownButton {
        QString name;
        QPointer<QWidget> widget;
        bool line = false;        ///< an item or imputation button
        bool generation = false;  ///< ?Button13
    };
    std::vector<ShownButton> shownButtons_;
    QPointer<QLineEdit> description_;  ///< ?OCPI:DESCRIPCION
};

/// The window procedure: opens the window and runs it until it closes.
void BRWOCP();

}  // namespace norva::orders
