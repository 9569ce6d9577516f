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

/// The entry window over the current GLO:QCL entry. Its bounds are checked, looked up or chosen
/// in the calendar by the entry's field.
class ClassificationEntry : public shell::ModuleWindow {
public:
    ClassificationEntry();

protected:
    EventResult TakeEvent(const WindowEvent& event) override;
    EventResult TakeAccepted(const QString& control) override;
    /// The bounds' check by the entry's field: its look-up's table, or none (-1) for dates (the
    /// button is the calendar) and fields without a look-up.
    int CheckOf(const QString& entry) override;
    void BeforeLookup(const QString& entry) override;
    void AfterLookupButton(const QString& entry, Long response) override;
    /// The bounds are window values ("QCL:DESDE") shown as they stand.
    void takeScreenValue(const QString& name) override;
    void takeScreenValues() override;
    void redisplay() override;
    void redisplayField(const QString& name) override;

private:
    void prepare();
    void showEntry();
    /// Takes the typed values into the current entry; false (with the message shown) when the
    /// priority does not read.
    bool takeValues();
    static bool isBound(const QString& name);
};

/// The window procedures.
void WINCLAOCP();
void FRMQCLOCP();

}  // namespace norva::printing
