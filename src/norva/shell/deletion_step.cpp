/*
 * Keeps one pending deletion step per thread, which stays set until cleared or replaced.
 */
#include "norva/shell/deletion_step.h"

namespace norva::shell {

namespace {
thread_local DeletionStep slot;
}

const DeletionStep& deletionStep() { return slot; }
void setDeletionStep(DeletionStep step) { slot = std::move(step); }
void clearDeletionStep() { slot = nullptr; }

}  // namespace norva::shell
