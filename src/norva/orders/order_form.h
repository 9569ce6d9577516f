// What the three order forms share: the module's error manager and translator, the action
// message, view mode (its OK closes the form), the deletion with what the caller says it entails,
// the help button, and the numbering of a new line.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/ui/form.h"
#include "platform/ui/window_description.h"

namespace norva::orders {

/// The action messages of a form, by request.
struct ActionMessages {
    QString view, insert, change;
};

class OrderForm : public Form {
    Q_OBJECT
public:
    OrderForm(Table& buffer, const WindowDescription& description, ActionMessages messages);

    /// The action message shown in the status bar ("Complementando Orden de Compra").
    QString actionMessage() const;

protected:
    /// Clears GlobalRequest and GlobalResponse, then the framework's start; in view mode the OK
    /// button stays and closes the form, and the title stays the window's own.
    bool Init() override;
    /// Shows the action message, then runs the window.
    void Ask() override;
    /// View: OK closes the form, cancelled.
    EventResult TakeCompleted() override;
    EventResult TakeAccepted(const QString& control) override;
    /// The preparation of the caller's step, when there is one.
    bool BeforeDelete(QString* error) override;
    /// The step the caller set for this thread (the order browse's cascades), when there is one.
    bool DeleteRelated(QString* error) override;
    /// A failed step of the caller is its statement's standard stop; the form's own refusals
    /// show in a message box.
    void DeletionFailed(const QString& error) override;

private:
    ActionMessages messages_;
    bool stepFailed_ = false;
};

/// The number of a new line of an order (four digits, "0004"): the count of its lines plus one
/// when no line holds that number, else the next number no line holds. `taken` are the numbers
/// of the existing lines as stored.
QString nextLineNumber(int count, const QStringList& taken);

}  // namespace norva::orders
