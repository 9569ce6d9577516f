// The host's ways into the order forms until the order browse opens them: an order of the working
// warehouse chosen by its number, and for lines and costs an item (blank for a new one).
#pragma once

#include <QString>

class QWidget;

namespace host {

/// The form an entry opens.
enum class OrderFormKind { Header, Line, Cost };

/// What the user asked for: the order's number and, for lines and costs, the item (blank: new).
struct OrderChoice {
    QString order;
    QString item;
};

/// Asks the user for the order (and the item); false when the user cancels.
bool askOrderChoice(QWidget* parent, OrderFormKind kind, OrderChoice* choice);

/// Loads the order of the working company and warehouse with its supplier (and the line or the
/// imputation, or primes a new one) as the order browse would, and runs the form `procedure`
/// with the request the user's rights on the order browse ("Norva:BrwOCP") allow: change (or
/// insert for a new item) with the right, view without it. False, with the reason for the user
/// in `message`, when the order or the item does not exist or a new item may not be added.
bool openOrderForm(OrderFormKind kind, const OrderChoice& choice, void (*procedure)(),
                   QString* message);

}  // namespace host
