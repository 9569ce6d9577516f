#include "norva/shell/deletion_step.h"

namespace norva::shell {

namespace {
thread_local DeletionStep slot;
thread_local DeletionStep preparationSlot;
}  // namespace

const DeletionStep& deletionStep() { return slot; }
const DeletionStep& deletionPreparation() { return preparationSlot; }
void setDeletionStep(DeletionStep step, DeletionStep preparation) {
    slot = std::move(step);
    preparationSlot = std::move(preparation);
}
void clearDeletionStep() {
    slot = nullptr;
    preparationSlot = nullptr;
}

}  // namespace norva::shell
