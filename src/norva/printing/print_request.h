// WINRPTOCP: the print request. It chooses first printing or reprint, printing through an
// external format or the order report, the classification criteria and the page break per
// order; "Aceptar" prepares the sort order and filter for external formats, prints, and moves
// the orders printed for the first time to "Impresas".
#pragma once

#include <QString>

#include "norva/shell/module_window.h"

namespace norva::printing {

class PrintRequest : public shell::ModuleWindow {
public:
    PrintRequest();
    /// The result of the last external format called (0 until one is).
    Long formatResult() const { return formatResult_; }

protected:
    bool Init() override;
    EventResult TakeEvent(const WindowEvent& event) override;
    EventResult TakeAccepted(const QString& control) override;
    /// Without rights (a window run to view only) a look-up opens nothing and answers cancelled.
    Long Run(int number, Long request) override;

private:
    bool checked(const QString& name) const;
    void setChecked(const QString& name, bool on);
    QString formatName() const;
    void deriveState();
    void formatSwitch();
    void chooseTemplate(bool button);
    void chooseCriteria();
    void accept();
    /// The selection globals, the printing, and the mark of the orders printed whole.
    void print();
    /// Builds GLO:ORDEN and GLO:FILTRADO; false (said) when a criterion is refused.
    bool buildSelection();
    void printThroughFormat();

    Long formatResult_ = 0;
    bool formatTouched_ = false;
    bool busy_ = false;
    bool mayMarkPrinted_ = false;
};

/// The window procedure.
void WINRPTOCP();

}  // namespace norva::printing
