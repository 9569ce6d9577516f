// What deleting a row entails beyond the row itself. The forms are procedures without arguments,
// so the caller (the order browse) sets the step in a slot of its context before it opens
// a form with the delete request and clears it after; the form runs it inside its deletion
// transaction right after deleting its own row, and the step's preparation (when there is one)
// in the same transaction right before. A step that fails rolls the whole deletion back.
#pragma once

#include <QString>
#include <functional>

namespace norva::shell {

/// Runs what a deletion entails, inside the form's transaction; false (with the message for the
/// user in `error`) rolls everything back. The step shows no dialog: the form shows `error` after
/// the rollback.
using DeletionStep = std::function<bool(QString* error)>;

/// The step of the running context (empty: nothing beyond the row).
const DeletionStep& deletionStep();
/// What runs before the row is deleted, in the same transaction (empty: nothing).
const DeletionStep& deletionPreparation();
void setDeletionStep(DeletionStep step, DeletionStep preparation = {});
void clearDeletionStep();

/// Sets the step (and its preparation) for a scope and clears them when the scope ends.
class DeletionStepScope {
public:
    explicit DeletionStepScope(DeletionStep step, DeletionStep preparation = {}) {
        setDeletionStep(std::move(step), std::move(preparation));
    }
    ~DeletionStepScope() { clearDeletionStep(); }
    DeletionStepScope(const DeletionStepScope&) = delete;
    DeletionStepScope& operator=(const DeletionStepScope&) = delete;
};

}  // namespace norva::shell
