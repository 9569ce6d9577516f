// SLCRQUOCP: the requisition selection window. The user marks open direct-charge requisitions of
// the working warehouse and generates one order from each, or from all of them at once.
#pragma once

#include "norva/requisitions/order_generator.h"
#include "norva/shell/module_window.h"
#include "platform/ui/browse.h"

namespace norva::requisitions {

/// The requisitions that qualify: direct charge, still open, with at least one line.
class RequisitionList : public Browse {
public:
    using Browse::Browse;
    bool ValidateRecord() override;
    void SetQueueRecord(BrowseRow& row) override;
};

class RequisitionSelection : public shell::ModuleWindow {
public:
    RequisitionSelection();
    ~RequisitionSelection() override;

    RequisitionList& requisitions() { return requisitions_; }
    Browse& items() { return items_; }

protected:
    bool Init() override;
    EventResult TakeEvent(const WindowEvent& event) override;
    EventResult TakeAccepted(const QString& control) override;

private:
    void enableButtons();
    void toggleMark(int row);
    void setAllMarks(bool invert);
    /// Generates orders for the marked requisitions (markedOnly) or for all qualifying ones.
    void generate(bool markedOnly);

    RequisitionList requisitions_;
    Browse items_;
};

/// The window procedure: opens the window and runs it until it closes.
void SLCRQUOCP();

}  // namespace norva::requisitions
