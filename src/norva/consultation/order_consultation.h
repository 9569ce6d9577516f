// The order consultation family: one window class over one shared description, each member a
// setting of it (SLCOCP, SLCOCPASG, SLCOCPIMPR, SLCOCPARMR, SLCOCPREIM, SLCOCPRMR). The orders of
// the working company and warehouse that the member admits, with the selected order's items and
// costs and, where the member has them, the selected item's quotation references and receipts.
// Read only; under the select request it hands the chosen order back in the OCP buffer.
#pragma once

#include <memory>

#include "norva/consultation/consultation_rules.h"
#include "norva/shell/module_window.h"
#include "platform/ui/browse.h"
#include "platform/ui/window_description.h"

namespace norva::consultation {

/// The orders the member admits, each with its supplier's name.
class OrderList : public Browse {
public:
    OrderList(WindowManager& window, Member member);
    bool ValidateRecord() override;
    QString ValidateOnServer() override;
    void SetQueueRecord(BrowseRow& row) override;

private:
    Member member_;
};

/// The selected order's items (only those still to receive, in two members).
class ItemList : public Browse {
public:
    ItemList(WindowManager& window, Member member);
    bool ValidateRecord() override;
    QString ValidateOnServer() override;

private:
    Member member_;
};

/// The quotation items behind the selected item, with their quotation and requisition.
class ReferenceList : public Browse {
public:
    explicit ReferenceList(WindowManager& window);
    void SetQueueRecord(BrowseRow& row) override;
};

/// The receipt lines of the selected item, with their receipt.
class ReceiptList : public Browse {
public:
    explicit ReceiptList(WindowManager& window);
    void SetQueueRecord(BrowseRow& row) override;
};

/// The description of a member's window: the shared one (SLCOCP's) changed by the member.
WindowDescription consultationWindow(Member member);

class OrderConsultation : public shell::ModuleWindow {
public:
    explicit OrderConsultation(Member member);
    ~OrderConsultation() override;

    Member member() const { return member_; }
    OrderList& orders() { return orders_; }
    ItemList& items() { return items_; }
    Browse& costs() { return costs_; }
    /// The references and receipts lists, null in the members without them.
    ReferenceList* references() { return references_.get(); }
    ReceiptList* receipts() { return receipts_.get(); }

protected:
    bool Init() override;
    EventResult TakeAccepted(const QString& control) override;

private:
    void showSelectedOrder();
    void showSelectedItem();
    /// The received orders' invoice search and its "Refrescar".
    void searchInvoice();
    void dropInvoiceSearch();
    void applyFilter(const QString& condition);

    Member member_;
    OrderList orders_;
    ItemList items_;
    Browse costs_;
    std::unique_ptr<ReferenceList> references_;
    std::unique_ptr<ReceiptList> receipts_;
};

/// The window procedures of the family: each opens its member's window and runs it until it
/// closes, leaving the response in GlobalResponse (and a chosen order in the OCP buffer).
void SLCOCP();
void SLCOCPASG();
void SLCOCPIMPR();
void SLCOCPARMR();
void SLCOCPREIM();
void SLCOCPRMR();

}  // namespace norva::consultation
