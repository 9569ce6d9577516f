// Where a procedure's context starts: a procedure the user starts from the host's menus runs in
// a context of its own; one called from a window runs in its caller's context (or, on a thread's
// own stack, on that stack), as it always did.
#pragma once

#include <QString>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/core/context.h"
#include "platform/ui/export.h"

namespace norva {

/// Calls `call` (which calls one procedure) so that the procedure it reaches starts a context of
/// its own. The host's menus start procedures through it; it returns once the procedure's window
/// shows (or the procedure ended).
NORVA_UI_API void startFromHost(const std::function<void()>& call);

/// Whether the procedure beginning now was started by the host; answers true once per start.
NORVA_UI_API bool takeHostStart();

/// Runs the body of a procedure: in a new context when the host started it (the body is moved
/// into the context and outlives this call; a value it returns is not waited for: the caller
/// gets a default one), otherwise at once, where it was called.
template <class Body>
std::decay_t<std::invoke_result_t<Body&>> runAsProcedure(Body&& body,
                                                         const QString& name = QString()) {
    using Result = std::decay_t<std::invoke_result_t<Body&>>;
    if (!takeHostStart()) return body();
    Context::start([run = std::decay_t<Body>(std::forward<Body>(body))]() mutable { run(); }, name);
    if constexpr (!std::is_void_v<Result>) return Result{};
}

}  // namespace norva
