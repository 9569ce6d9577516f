// The interaction service on Qt dialogs: message boxes, the stop dialog and the system clipboard.
// A box belongs to the window of the code that shows it (contextWindow()), modal to that window
// only, and waits through the running context (execModal).
#pragma once

#include "platform/core/interaction.h"
#include "platform/ui/export.h"

namespace norva {

class NORVA_UI_API QtInteraction : public Interaction {
public:
    int message(const QString& text, const QString& caption, Icon icon, int buttons,
                int defaultButton) override;
    bool stop(const QString& text) override;
    StopChoice stopInContext(const QString& text) override;
    void setClipboard(const QString& text) override;
    QString clipboard() override;
};

}  // namespace norva
