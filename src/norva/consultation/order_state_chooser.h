// WINSLCOCP: the dialog that chooses an order state and opens the consultation of that state
// (SLCOCP), one state after another, through GLO:TRAMITEOCP and GLO:STATUS.
#pragma once

#include "norva/shell/module_window.h"

namespace norva::consultation {

class OrderStateChooser : public shell::ModuleWindow {
public:
    OrderStateChooser();

protected:
    bool Init() override;
    EventResult TakeAccepted(const QString& control) override;

private:
    /// Takes the state shown in the drop list into GLO:TRAMITEOCP.
    void takeState();
    /// Shows GLO:TRAMITEOCP in the drop list.
    void showState();
};

/// The window procedure: opens the dialog and runs it until the user leaves it.
void WINSLCOCP();

}  // namespace norva::consultation
