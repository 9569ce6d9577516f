// The order-state chooser: the drop list of states, the code each one leaves in GLO:STATUS and
// the consultation it opens.
#include "norva/consultation/order_state_chooser.h"

#include <QComboBox>

#include "norva/consultation/consultation_rules.h"
#include "norva/consultation/order_consultation.h"
#include "norva/shell/module.h"
#include "norva/shell/module_window.h"
#include "platform/ui/window_description.h"

namespace norva::consultation {

namespace {

const QString kProcess = QStringLiteral("Norva:WinSlcOCP");
const QString kState = QStringLiteral("?GLO:TRAMITEOCP");
const QString kAccept = QStringLiteral("?Button4");

// Both the drop list and showState() take their rows from orderStateChoices(), so a position found
// in that list is also the row to select.
WindowDescription chooserWindow() {
    WindowDescription d;
    d.process = kProcess;
    d.helpId = kProcess;
    d.title = QStringLiteral("Consultar Ordenes de Compra por Estado");
    d.width = 360;
    d.height = 120;
    d.dropList(kState, "Estado :", local("GLO:TRAMITEOCP"), orderStateChoices(),
               orderStateChoices())
        .withHint("Estado de Ordenes de Compra")
        .skippedByGate();
    d.button("?Close", "Salir").withIcon("Exits.ico").withRole(ButtonRole::Cancel);
    d.button(kAccept, "Aceptar");
    return d;
}

}  // namespace

OrderStateChooser::OrderStateChooser() : shell::ModuleWindow(kProcess) { build(chooserWindow()); }

// When the base class refuses to open, the method returns before either global is touched, so a
// failed opening leaves the previous state in place.
bool OrderStateChooser::Init() {
    if (!shell::ModuleWindow::Init()) return false;
    // Every opening starts on "General"; the code it stood for before stays.
    module::GLO.TRAMITEOCP = QStringLiteral("General");
    // The derivation takes no argument and works from the global state name, so it has to come
    // after the assignment above.
    deriveStatusFromStateName();
    showState();
    return true;
}

void OrderStateChooser::takeState() { module::GLO.TRAMITEOCP = text(kState); }

void OrderStateChooser::showState() {
    // The name is clipped so that trailing blanks cannot spoil the match. A name outside the
    // choices gives index -1, which leaves the combo box with nothing selected.
    if (auto* list = qobject_cast<QComboBox*>(control(kState)))
        list->setCurrentIndex(orderStateChoices().indexOf(module::GLO.TRAMITEOCP.clip()));
}

EventResult OrderStateChooser::TakeAccepted(const QString& control) {
    if (control.compare(kState, Qt::CaseInsensitive) == 0) {
        takeState();
        deriveStatusFromStateName();
        return EventResult::Handled;
    }
    if (control.compare(kAccept, Qt::CaseInsensitive) == 0) {
        // The state is read from the list again here, so the consultation opens on what is shown
        // even if the list raised no event of its own. Both globals must be set before SLCOCP(),
        // which returns only once its window closes.
        takeState();
        deriveStatusFromStateName();
        SLCOCP();
        // The dialog stays open for the next state.
        showState();
        return EventResult::Handled;
    }
    return shell::ModuleWindow::TakeAccepted(control);
}

void WINSLCOCP() { shell::runProcedure<OrderStateChooser>(); }

}  // namespace norva::consultation
