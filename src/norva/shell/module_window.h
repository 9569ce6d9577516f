// What every window and form of the module shares on top of the framework's, and the one way a
// procedure of the module starts.
#pragma once

#include <QString>
#include <tuple>
#include <type_traits>
#include <utility>

#include "norva/shell/module.h"
#include "platform/core/request.h"
#include "platform/ui/form.h"
#include "platform/ui/procedure_start.h"
#include "platform/ui/window_manager.h"

namespace norva::shell {

/// Whether a control is the window's help button ("?Help").
bool isHelpControl(const QString& control);
/// Opens the help page of a window, named by its description's help id.
void showHelp(const WindowManager& window);

/// A window of the module over one of the framework's (WindowManager, Form): it reports
/// through the error manager in use and translates its texts with the module's translator, it
/// starts with GlobalRequest and GlobalResponse cleared, and its "?Help" button opens its help
/// page. Window classes derive from ModuleWindow or ModuleForm and pass what the framework's
/// class takes.
template <class Base>
class ModuleWindowOf : public Base {
public:
    // Only what the framework's class takes: never in place of a copy.
    template <class... Args>
    requires std::is_constructible_v<Base, Args&&...>
    explicit ModuleWindowOf(Args&&... args) : Base(std::forward<Args>(args)...) {
        this->setErrors(module::errorsInUse());
        this->addTranslator(&module::translator());
    }

protected:
    /// Clears GlobalRequest and GlobalResponse (the window took its request when it was made),
    /// then the framework's start.
    bool Init() override {
        GlobalRequest = 0;
        GlobalResponse = 0;
        return Base::Init();
    }
    /// "?Help" opens the window's help page; every other control goes to the framework.
    EventResult TakeAccepted(const QString& control) override {
        if (!isHelpControl(control)) return Base::TakeAccepted(control);
        showHelp(*this);
        return EventResult::Handled;
    }

public:
    /// The host's "Ayuda" menu shows the window's page, as its help button does.
    bool hasHelp() const override { return true; }
    void ShowHelp() override { showHelp(*this); }
};

using ModuleWindow = ModuleWindowOf<WindowManager>;
using ModuleForm = ModuleWindowOf<Form>;

/// Runs the body of one of the module's procedures in the procedure's context, and returns what
/// the body returns. Every procedure the module exports starts here and nowhere else: the
/// thread's error status is prepared and the thread's views and files are closed when it ends.
/// A procedure the host starts from its menus gets a new context, in which the body is moved
/// and runs on after this returns (its window open; the caller gets a default value); one called
/// from a window runs at once in its caller's context; the batch commands and the tests, on the
/// thread's own stack, run it there.
template <class Body>
std::decay_t<std::invoke_result_t<Body&>> inProcedure(Body&& body) {
    return runAsProcedure([run = std::decay_t<Body>(std::forward<Body>(body))]() mutable {
        module::enterThread();
        return run();
    });
}

/// A window procedure: in the procedure's context, makes the window (from copies of `args`) and
/// runs it until it closes. Returns the window's response, which is also left in GlobalResponse.
template <class Window, class... Args>
Long runProcedure(Args&&... args) {
    return inProcedure([arguments = std::make_tuple(
                            std::decay_t<Args>(std::forward<Args>(args))...)]() mutable -> Long {
        return std::apply(
            [](auto&... a) {
                Window window(a...);
                return window.run();
            },
            arguments);
    });
}

}  // namespace norva::shell
