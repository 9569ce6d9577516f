// What deleting a row entails beyond the row itself. The forms are procedures without arguments,
// so the caller (the order browse) sets the step in a slot of the calling thread before it opens
// a form with the delete request and clears it after; the form runs it inside its deletion
// transaction right after deleting its own row. A step that fails rolls the whole deletion back.
#pragma once

#include <QString>
#include <functional>

namespace norva::shell {

/// Runs what a deletion entails, inside the form's transaction; false (with the message for the
/// user in `error`) rolls everything back. The step shows no dialog: the form shows `error` after
/// the rollback.
using DeletionStep = std::function<bool(QString* error)>;

/// The step of the calling thread (empty: nothing beyond the row).
const DeletionStep& deletionStep();
void setDeletionStep(DeletionStep step);
void clearDeletionStep();

/// Sets the step for a scope and clears it when the scope ends.
class DeletionStepScope {
public:
    explicit DeletionStepScope(DeletionStep step) { setDeletionStep(std::move(step)); }
    ~DeletionStepScope() { clearDeletionStep(); }
    DeletionStepScope(const DeletionStepScope&) = delete;
    DeletionStepScope& operator=(const DeletionStepScope&) = delete;
};

}  // namespace norva::shell
