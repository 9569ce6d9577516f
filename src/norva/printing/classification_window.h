// WINCLAOCP and FRMQCLOCP: the list of classification fields for printing orders, and the window
// that gives one of them its priority and range.
#pragma once

#include <QString>

#include "norva/shell/module_window.h"
#include "platform/ui/queue_list.h"

namespace norva::printing {

/// The classification list over GLO:QCL.
class ClassificationList : public shell::ModuleWindow {
public:
    ClassificationList();
    QueueList& list() { return list_; }

protected:
    EventResult TakeEvent(const WindowEvent& event) override;
    EventResult TakeAccepted(const QString& control) override;

private:
    QueueList list_;
};

/// The entry window over the current GLO:QCL entry.
class ClassificationEntry : public shell::ModuleWindow {
public:
    ClassificationEntry();

protected:
    EventResult TakeEvent(const WindowEvent& event) override;
    EventResult TakeAccepted(const QString& control) override;

private:
    void prepare();
    void showEntry();
    /// Takes the typed values into the current entry; false (with the message shown) when the
    /// priority does not read.
    bool takeValues();
    /// The range entry's check: looks the typed code up, opening the look-up when no row has it.
    void checkBound(const QString& entry);
    /// The "..." button of a bound: the calendar for dates, otherwise the look-up.
    void boundButton(const QString& entry);
    /// Opens the look-up of the entry's field; on completion the chosen code becomes the bound.
    bool lookUp(const QString& entry);
    QString bound(const QString& entry) const;
    void setBound(const QString& entry, const QString& value);

    bool touched_[2] = {false, false};
    bool busy_ = false;
};

/// The window procedures.
void WINCLAOCP();
void FRMQCLOCP();

}  // namespace norva::printing
