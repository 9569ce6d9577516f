// What the three order forms share: the action message, view mode (its OK closes the form), the
// deletion with what the caller says it entails, and the numbering of a new line.
#pragma once

#include <QString>
#include <QStringList>

#include "norva/shell/module_window.h"
#include "platform/ui/window_description.h"

namespace norva::orders {

/// The action messages of a form, by request.
struct ActionMessages {
    QString view, insert, change;
};

class OrderForm : public shell::ModuleForm {
    Q_OBJECT
public:
    OrderForm(Table& buffer, const WindowDescription& description, ActionMessages messages);

    /// The action message shown in the status bar ("Complementando Orden de Compra").
    QString actionMessage() const;

protected:
    /// The entry and column of the row's own number within its order: shown, never typed, when
    /// a row is changed, and written back as read whatever the field came to hold (a recalled
    /// history value, say), so the row stays the one it was read as.
    void setNumberEntry(const QString& entry, int column) {
        numberEntry_ = entry;
        numberColumn_ = column;
    }
    /// Adds the buffer as a new row of the order it names (its CNSOCP), in one transaction: the
    /// order is read again there (locked on PostgreSQL, so that its last line cannot go
    /// meanwhile) and the row is added only while the order exists. While the number column
    /// holds the number the form primed (`primed`), the number is drawn again there from the
    /// numbers the order's rows hold now (`numbersStatement`, one '?' for the order, returns
    /// them), so that two users adding a row at once each get one.
    int addToOrder(int numberColumn, const QString& primed, const QString& numbersStatement);
    /// The module's start; in view mode the OK button stays and closes the form, and the title
    /// stays the window's own.
    bool Init() override;
    /// Shows the action message, then runs the window.
    void Ask() override;
    /// View: OK closes the form, cancelled.
    EventResult TakeCompleted() override;
    /// The preparation of the caller's step, when there is one.
    bool BeforeDelete(QString* error) override;
    /// The step the caller set for this thread (the order browse's cascades), when there is one.
    bool DeleteRelated(QString* error) override;
    /// The change with the row's number as it was read.
    int PutRecord() override;
    /// A failed step of the caller is its statement's standard stop; the form's own refusals
    /// show in a message box.
    void DeletionFailed(const QString& error) override;

private:
    ActionMessages messages_;
    bool stepFailed_ = false;
    QString numberEntry_;
    int numberColumn_ = -1;
};

/// The number of a new line of an order (four digits, "0004"): the count of its lines plus one
/// when no line holds that number, else the next number no line holds. `taken` are the numbers
/// of the existing lines as stored.
QString nextLineNumber(int count, const QStringList& taken);

/// The number of a new line of an order, drawn from the numbers `numbersStatement` (one '?' for
/// the order) returns for it; empty with `error` filled when the statement failed.
QString drawLineNumber(const QString& numbersStatement, const QString& order, QString* error);

}  // namespace norva::orders
