// The host entries that open the order forms on a chosen order.
#include "host/order_entries.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QStringList>

#include "platform/core/file_manager.h"
#include "platform/core/picture.h"
#include "platform/core/request.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace host {

using namespace suite;

namespace {

// The window whose rights decide what the entries may do: the order browse that will open the
// forms.
const QString kBrowse = QStringLiteral("Norva:BrwOCP");

QString title(OrderFormKind kind) {
    switch (kind) {
        case OrderFormKind::Header:
            return QStringLiteral("Complementar Orden");
        case OrderFormKind::Line:
            return QStringLiteral("Líneas de Orden");
        case OrderFormKind::Cost:
            return QStringLiteral("Costos de Orden");
    }
    return {};
}

/// An item as typed and as the forms number it ("3", "0003").
QStringList itemSpellings(const QString& typed) {
    // The typed text is tried first. Typing 3 gives 3, 0003 and 3 again, reduced to 3 and 0003;
    // typing 0003 gives 0003 and 3. Text that is not a positive number is tried only as typed.
    QStringList spellings{typed};
    bool number = false;
    const int n = typed.toInt(&number);
    if (number && n > 0) {
        spellings << norva::format(n, u"@n04") << QString::number(n);
        spellings.removeDuplicates();
    }
    return spellings;
}

/// The item of the order in OCP, into the line's or the imputation's buffer.
bool fetchItem(OrderFormKind kind, const QString& typed) {
    // The first spelling that is found wins and leaves its record in the buffer. The key uses
    // OCP.CNSOCP, so the order must already be fetched; the buffer is cleared on each turn so that
    // nothing of a failed attempt is carried into the next.
    for (const QString& item : itemSpellings(typed)) {
        if (kind == OrderFormKind::Line) {
            OCPI.clear();
            OCPI.CNSOCP = OCP.CNSOCP;
            OCPI.ITEM_OC = item;
            if (OCPI.fetch(OCPITable::OCPILLAVE) == norva::errc::NoError) return true;
        } else {
            OCPC.clear();
            OCPC.CNSOCP = OCP.CNSOCP;
            OCPC.ITEM_OCPC = item;
            if (OCPC.fetch(OCPCTable::OCPCLLAVE) == norva::errc::NoError) return true;
        }
    }
    return false;
}

}  // namespace

// The order field starts with the number already in choice, and choice is written only after Ok,
// so a cancel leaves it as it was. Nothing is validated here: openOrderForm reports a blank or
// unknown order.
bool askOrderChoice(QWidget* parent, OrderFormKind kind, OrderChoice* choice) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title(kind));
    auto* layout = new QFormLayout(&dialog);
    auto* order = new QLineEdit(choice->order, &dialog);
    order->setObjectName(QStringLiteral("?Orden"));
    order->setMaxLength(16);
    layout->addRow(QStringLiteral("Orden de Compra :"), order);
    QLineEdit* item = nullptr;
    if (kind != OrderFormKind::Header) {
        item = new QLineEdit(&dialog);
        item->setObjectName(QStringLiteral("?Item"));
        item->setMaxLength(4);
        item->setPlaceholderText(QStringLiteral("en blanco: nuevo"));
        layout->addRow(QStringLiteral("Item :"), item);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice->order = order->text().trimmed();
    // The header form has no item field, so any item left in choice from an earlier use is
    // emptied.
    choice->item = item ? item->text().trimmed() : QString();
    return true;
}

bool openOrderForm(OrderFormKind kind, const OrderChoice& choice, void (*procedure)(),
                   QString* message) {
    OCP.clear();
    OCP.COMPANIA = GLO.CIAUSR;
    OCP.BODEGA = GLO.BODEGA;
    OCP.NRO_OC = choice.order.trimmed();
    // A blank number is refused before the fetch, and both cases give the same message. The key is
    // company, warehouse and number, so an order of another warehouse is not found here.
    if (OCP.NRO_OC.isBlank() || OCP.fetch(OCPTable::OCPLLAVE) != norva::errc::NoError) {
        *message = QStringLiteral("No existe la orden de compra %1 en la bodega %2")
                       .arg(choice.order.trimmed(), norva::clip(GLO.BODEGA));
        return false;
    }
    PRO.clear();
    PRO.IDTERCERO = OCP.IDTERCERO;
    // A missing supplier does not stop the form; the buffer is cleared again so that the form sees
    // an empty supplier and not leftovers of the failed fetch.
    if (PRO.fetch(PROTable::PROLLAVE) != norva::errc::NoError) PRO.clear();

    // The browse's rights: with none of the four, or without the one asked for, a view.
    PELMO.PROCESO = kBrowse;
    // Evaluated before A_MOD and A_ADI are read below, and either flag counts only when this check
    // has returned true.
    const bool admitted = pelmo::O_VERIFI(kBrowse, PELMO.APLICACION, PELMO.USUARIO);
    // Only lines and costs can be new: a header always refers to the existing order, whatever
    // choice.item holds.
    const bool newItem = kind != OrderFormKind::Header && choice.item.trimmed().isEmpty();
    norva::Long request = admitted && PELMO.A_MOD ? norva::ChangeRecord : norva::ViewRecord;
    // Adding has no view to fall back on, so without the right it ends with a message. An existing
    // item or a header still opens, as a change when A_MOD allows it and otherwise as a view.
    if (newItem) {
        if (!admitted || !PELMO.A_ADI) {
            *message = QStringLiteral("No tiene derecho a agregar en %1").arg(kBrowse);
            return false;
        }
        request = norva::InsertRecord;
    } else if (kind != OrderFormKind::Header && !fetchItem(kind, choice.item.trimmed())) {
        *message = QStringLiteral("La orden de compra %1 no tiene el item %2")
                       .arg(choice.order.trimmed(), choice.item.trimmed());
        return false;
    }
    // The procedure takes no arguments, so the request and the records reach it through globals.
    // The request is set last, once no refusal is possible, so a failed call leaves the previous
    // one untouched. True means that the form ran, not that anything was saved.
    norva::GlobalRequest = request;
    procedure();
    return true;
}

}  // namespace host
