// What every window and form of the module shares on top of the framework's, and the one way a
// procedure of the module starts.
#pragma once

#include <QString>
#include <type_traits>
#include <utility>

#include "norva/shell/module.h"
#include "platform/core/request.h"
#include "platform/ui/form.h"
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
};

using ModuleWindow = ModuleWindowOf<WindowManager>;
using ModuleForm = ModuleWindowOf<Form>;

/// Runs the body of one of the module's procedures in the procedure's context, and returns what
/// the body returns. Every procedure the module exports starts here and nowhere else: the
/// thread's error status is prepared and the thread's views and files are closed when it ends.
template <class Body>
decltype(auto) inProcedure(Body&& body) {
    module::enterThread();
    return std::forward<Body>(body)();
}

/// A window procedure: in the procedure's context, makes the window (from `args`) and runs it
/// until it closes. Returns the window's response, which is also left in GlobalResponse.
template <class Window, class... Args>
Long runProcedure(Args&&... args) {
    return inProcedure([&]() -> Long {
        Window window(std::forward<Args>(args)...);
        return window.run();
    });
}

}  // namespace norva::shell
