#include "norva/shell/deletion_step.h"

#include "platform/core/context.h"

namespace norva::shell {

namespace {
// The running context's steps: a deletion in one window is not another's.
struct DeletionSteps {
    DeletionStep step;
    DeletionStep preparation;
};
const ContextLocal<DeletionSteps> steps;
}  // namespace

const DeletionStep& deletionStep() { return steps->step; }
const DeletionStep& deletionPreparation() { return steps->preparation; }
void setDeletionStep(DeletionStep step, DeletionStep preparation) {
    steps->step = std::move(step);
    steps->preparation = std::move(preparation);
}
void clearDeletionStep() {
    steps->step = nullptr;
    steps->preparation = nullptr;
}

}  // namespace norva::shell
