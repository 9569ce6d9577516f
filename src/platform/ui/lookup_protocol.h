// The look-up protocol of a described window: the entry check, the look-up button, the calendar
// button and the display fields read from their rows.
#pragma once

#include <QString>
#include <QVariant>

#include "platform/ui/export.h"

namespace norva {

class WindowManager;
struct CodeCheck;
struct ControlDesc;

/// Runs the protocols of one described window (see docs/windows.md). The window owns it.
class NORVA_UI_API LookupProtocol {
public:
    explicit LookupProtocol(WindowManager& window) : window_(window) {}
    /// The framework's handling of an accepted control: the entry check, a look-up button or a
    /// calendar button. True when it was one of them.
    bool takeAccepted(const QString& control);
    /// Reads every display field of the window from its own row.
    void refreshDisplays();
    /// The check an entry runs now: the one the window chooses (CheckOf), or null for none.
    const CodeCheck* checkOf(const ControlDesc& entry);
    /// Whether the code names a row of the table the entry's check reads (true for an entry
    /// without a check now). The table's buffer is left as it was.
    bool codeExists(const ControlDesc& entry, const QVariant& code);

private:
    void checkEntry(const ControlDesc& c);
    void lookupButton(const ControlDesc& c);
    void calendarButton(const ControlDesc& c);

    WindowManager& window_;
    /// A check or look-up in progress: the focus leaving its entry for the look-up is ignored.
    bool busy_ = false;
};

}  // namespace norva
