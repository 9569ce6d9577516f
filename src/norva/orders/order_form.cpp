// The order forms' shared behaviour.
#include "norva/orders/order_form.h"

#include <QSet>

#include "norva/shell/deletion_step.h"
#include "norva/shell/module.h"
#include "platform/core/interaction.h"
#include "platform/core/picture.h"
#include "platform/core/request.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"

namespace norva::orders {

OrderForm::OrderForm(Table& buffer, const WindowDescription& description, ActionMessages messages)
    : Form(buffer, description.process), messages_(std::move(messages)) {
    build(description);
    setErrors(module::errorsInUse());
    addTranslator(&module::translator());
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
            return QStringLiteral("Record Will Be Deleted");
        default:
            return {};
    }
}

bool OrderForm::Init() {
    GlobalRequest = 0;
    GlobalResponse = 0;
    if (!Form::Init()) return false;
    if (request() == ViewRecord) {
        // A view has no OK function: its OK closes the form.
        show(QStringLiteral("?OK"));
        setTitle(description()->title);
    }
    return true;
}

void OrderForm::Ask() {
    setStatusText(actionMessage());
    Form::Ask();
}

EventResult OrderForm::TakeCompleted() {
    if (request() != ViewRecord) return Form::TakeCompleted();
    setResponse(RequestCancelled);
    post(EventKind::CloseWindow);
    return EventResult::Handled;
}

EventResult OrderForm::TakeAccepted(const QString& control) {
    if (control.compare(QLatin1String("?Help"), Qt::CaseInsensitive) == 0) {
        const QString help = description()->helpId;
        pelmo::O_TRAERTF(QStringLiteral("Norva"), help, clip(suite::PELMO.APLICACION),
                         QString(help).replace(QLatin1Char(':'), QLatin1Char('_')));
        return EventResult::Handled;
    }
    return Form::TakeAccepted(control);
}

bool OrderForm::BeforeDelete(QString* error) {
    const shell::DeletionStep& preparation = shell::deletionPreparation();
    stepFailed_ = preparation && !preparation(error);
    return !stepFailed_;
}

bool OrderForm::DeleteRelated(QString* error) {
    const shell::DeletionStep& step = shell::deletionStep();
    stepFailed_ = step && !step(error);
    return !stepFailed_;
}

void OrderForm::DeletionFailed(const QString& error) {
    if (stepFailed_)
        stop(error);
    else
        Form::DeletionFailed(error);
}

QString nextLineNumber(int count, const QStringList& taken) {
    // A stored number is taken whether it is written "0003" or "3".
    QSet<int> numbers;
    QSet<QString> texts;
    for (const QString& item : taken) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (ok) numbers.insert(n);
        texts.insert(item.trimmed());
    }
    int next = count + 1;
    while (numbers.contains(next) || texts.contains(format(next, u"@n04"))) ++next;
    return format(next, u"@n04");
}

}  // namespace norva::orders
