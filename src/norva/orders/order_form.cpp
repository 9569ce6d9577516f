// The order forms' shared behaviour.
#include "norva/orders/order_form.h"

#include <QLineEdit>
#include <QSet>

#include "norva/shell/deletion_step.h"
#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/picture.h"
#include "platform/core/request.h"
#include "suite/tables.h"

namespace norva::orders {

namespace {

/// The server's message about a table's last statement, or the runtime's text without one.
QString serverText(Table& table) {
    const QString text = table.access().fileError();
    return text.isEmpty() ? table.access().errorText() : text;
}

}  // namespace

OrderForm::OrderForm(Table& buffer, const WindowDescription& description, ActionMessages messages)
    : shell::ModuleForm(buffer, description.process), messages_(std::move(messages)) {
    build(description);
    setDeleteQuestion(QStringLiteral("¿Borra este registro?"), description.title);
}

QString OrderForm::actionMessage() const {
    switch (request()) {
        case ViewRecord:
            return messages_.view;
        case InsertRecord:
            return messages_.insert;
        case ChangeRecord:
            return messages_.change;
        case DeleteRecord:
            // This text is fixed here for every form, which is why ActionMessages holds no message
            // for a deletion.
            return QStringLiteral("Record Will Be Deleted");
        default:
            return {};
    }
}

bool OrderForm::Init() {
    if (!shell::ModuleForm::Init()) return false;
    if (request() == ViewRecord) {
        // A view has no OK function: its OK closes the form.
        show(QStringLiteral("?OK"));
        setTitle(description()->title);
    }
    // A new row's number stays open to typing, so addToOrder must compare it with the primed one.
    // Forms that set no number entry, such as the order header, skip this.
    if (request() == ChangeRecord && !numberEntry_.isEmpty())
        if (auto* entry = qobject_cast<QLineEdit*>(control(numberEntry_))) entry->setReadOnly(true);
    return true;
}

void OrderForm::Ask() {
    setStatusText(actionMessage());
    Form::Ask();
}

EventResult OrderForm::TakeCompleted() {
    if (request() != ViewRecord) return Form::TakeCompleted();
    // The caller gets a cancelled response, so it does not take a viewed record for a saved one.
    setResponse(RequestCancelled);
    post(EventKind::CloseWindow);
    return EventResult::Handled;
}

bool OrderForm::BeforeDelete(QString* error) {
    const shell::DeletionStep& preparation = shell::deletionPreparation();
    // No step set counts as success. The flag is kept for DeletionFailed, which chooses by it how
    // to show the error.
    stepFailed_ = preparation && !preparation(error);
    return !stepFailed_;
}

bool OrderForm::DeleteRelated(QString* error) {
    const shell::DeletionStep& step = shell::deletionStep();
    stepFailed_ = step && !step(error);
    return !stepFailed_;
}

void OrderForm::DeletionFailed(const QString& error) {
    // A refusal that a derived form returns by itself, such as the header form's "La orden tiene
    // items", leaves the flag false and so goes to the base's handling.
    if (stepFailed_)
        stop(error);
    else
        Form::DeletionFailed(error);
}

int OrderForm::PutRecord() {
    // A column of -1 means setNumberEntry was not called, and the buffer is then written as it
    // stands.
    if (numberColumn_ >= 0)
        buffer().setValue(numberColumn_, asRead().at(static_cast<size_t>(numberColumn_)));
    return Form::PutRecord();
}

// Returns NoError only after the commit. Any other code leaves the number column as the user saw
// it, so a second try still equals `primed` and draws afresh. With 0003 primed and taken
// meanwhile, the row gets 0004; if the insert then fails, the field shows 0003 again.
int OrderForm::addToOrder(int numberColumn, const QString& primed,
                          const QString& numbersStatement) {
    Table& row = buffer();
    const QString order = row.value(row.def().columnIndex(QStringLiteral("CNSOCP"))).toString();
    const QString shown = row.value(numberColumn).toString();
    int code = errc::NoError;
    QString failure;
    bool orderGone = false;
    {
        Transaction transaction;
        suite::OCPTable header;  // a buffer of its own: OCP holds the order the window shows
        if (!transaction.ok()) {
            // The text must not stay empty, because the steps below recognise a failed start by
            // it.
            failure = transaction.error().isEmpty() ? errorTextFor(errc::FileSystemError)
                                                    : transaction.error();
        } else {
            header.access().sql(QStringLiteral("SELECT CNSOCP FROM OCP WHERE CNSOCP = ?") +
                                    Database::dialect().lockRows(),
                                {order});
            // A failed statement and a missing order are kept apart: the first fills `failure`,
            // the second sets `orderGone`, and they end in different codes and messages.
            if (header.access().errorCode() != errc::NoError)
                failure = serverText(header);
            else
                orderGone = header.next() != errc::NoError;
            header.access().close();
        }
        // A number the user typed over the primed one is kept as typed.
        if (failure.isEmpty() && !orderGone && shown == primed) {
            const QString number = drawLineNumber(numbersStatement, order, &failure);
            if (failure.isEmpty()) row.setValue(numberColumn, number);
        }
        if (!failure.isEmpty() || orderGone) {
            code = orderGone ? errc::RecordNotFound : errc::FileSystemError;
        } else {
            // A failed insert is told by the error manager once the transaction has ended.
            code = row.add();
            // A row that was added but not committed counts as failed, and is rolled back at the
            // end of the block.
            if (code == errc::NoError && !transaction.commit()) {
                failure = transaction.error();
                code = errc::FileSystemError;
            }
        }
        if (code != errc::NoError) row.setValue(numberColumn, shown);
    }  // rolled back here unless committed
    // Shown after the block has ended the transaction, so the order's lock is not held while the
    // box waits for the user.
    if (orderGone)
        message(QStringLiteral("La orden de compra fue borrada por otro usuario"), procedureName(),
                Icon::Exclamation, button::Ok, button::Ok);
    else if (!failure.isEmpty())
        message(failure, procedureName(), Icon::Exclamation, button::Ok, button::Ok);
    return code;
}

QString drawLineNumber(const QString& numbersStatement, const QString& order, QString* error) {
    suite::WDUMTable numbers;  // the rows' numbers, by place
    numbers.access().sql(numbersStatement, {order});
    if (numbers.access().errorCode() != errc::NoError) {
        *error = serverText(numbers);
        return {};
    }
    int count = 0;
    QStringList taken;
    while (numbers.next() == errc::NoError) {
        // Lines with an unreadable number count too, since the count gives the first candidate.
        ++count;
        taken << numbers.VALOR.str();
    }
    numbers.access().close();
    return nextLineNumber(count, taken);
}

QString nextLineNumber(int count, const QStringList& taken) {
    // A stored number is taken whether it is written "0003" or "3".
    QSet<int> numbers;
    QSet<QString> texts;
    for (const QString& item : taken) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (ok) numbers.insert(n);
        // Text that is no number blocks only an identical text, yet its line has raised the count:
        // 0001 and A12 give 0003.
        texts.insert(item.trimmed());
    }
    int next = count + 1;
    while (numbers.contains(next) || texts.contains(format(next, u"@n04"))) ++next;
    return format(next, u"@n04");
}

}  // namespace norva::orders
