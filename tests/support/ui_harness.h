// Test harness for windows: a QApplication for the test binary, finding and driving controls by
// name, reading lists and texts, driving a window while its modal loop runs, and screenshots.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/interaction.h"
#include "platform/ui/browse.h"
#include "platform/ui/window_manager.h"

namespace testsupport {

/// Makes sure the process has a QApplication (offscreen under norva_test); call from any test.
void ensureApplication();

/// Installs a ScriptedInteraction for the scope (answers and records every message).
class ScriptedMessages {
public:
    ScriptedMessages();
    ~ScriptedMessages();
    norva::ScriptedInteraction& service() { return service_; }
    /// The texts of the messages shown so far.
    QStringList texts() const;

private:
    norva::ScriptedInteraction service_;
};

// ---- Controls by name ----
QWidget* findControl(norva::WindowManager& window, const QString& name);
/// Types a text into an entry (replacing it) and accepts it, as the user does with Tab.
void typeText(norva::WindowManager& window, const QString& name, const QString& text);
/// Types characters into a widget as key presses (locators, the list's step locator).
void typeKeys(norva::WindowManager& window, const QString& name, const QString& text);
/// Clicks a button or check box.
void click(norva::WindowManager& window, const QString& name);
/// Presses a key on a control ("Insert", "Delete", "Return", "Ctrl+H").
void pressKey(norva::WindowManager& window, const QString& name, const QString& key);
/// Selects a row of a list.
void pickRow(norva::WindowManager& window, const QString& list, int row);
/// Chooses a row of a list (double-click).
void chooseRow(norva::WindowManager& window, const QString& list, int row);
/// Shown text of a list cell, the header texts of a list and its group headings.
QString cellText(norva::WindowManager& window, const QString& list, int row, int column);
QStringList headerTexts(norva::WindowManager& window, const QString& list);
QStringList groupHeadings(norva::WindowManager& window, const QString& list);
int listRowCount(norva::WindowManager& window, const QString& list);
/// The browse registered under a list name.
norva::Browse* browseOf(norva::WindowManager& window, const QString& list);
/// Every text the window shows: title, labels, buttons, check boxes (visible ones only).
QStringList windowTexts(norva::WindowManager& window);

/// Saves a picture of the window (QWidget::grab) to a file; returns whether it was written.
bool saveScreenshot(norva::WindowManager& window, const QString& fileName);

/// Calls `open`, which shows the modal dialog named `name` (a dialog of its own, not a window
/// of the framework), and runs `step` on it once it shows; fails when no such dialog opened.
void whileOpen(const QString& name, const std::function<void(QDialog&)>& step,
               const std::function<void()>& open);

/// Drives windows while their modal loops run: each step runs on the innermost open window,
/// one after the other from the event loop, starting once a window has shown. A step that
/// opens another window (a form from a list) hands the following steps to that window; the
/// step after one that closes a window runs on the window below it. When
/// the steps are done and a window is still open after `timeoutMs`, the driver closes every
/// open window and records a failure. A run that ends with steps left over (the window refused
/// to open or closed before them) records a failure too.
class WindowDriver {
public:
    using Step = std::function<void(norva::WindowManager&)>;
    WindowDriver();
    ~WindowDriver();
    WindowDriver& then(Step step);
    /// Adds a step that closes the innermost window (CloseWindow event).
    WindowDriver& close();
    /// Windows the steps pass by: while one of them is the innermost window, the next step waits
    /// for it to close (a progress window that runs by itself).
    WindowDriver& skip(std::function<bool(norva::WindowManager&)> window);
    /// Runs a window procedure (which builds and runs its window) under the steps.
    void run(const std::function<void()>& procedure, int timeoutMs = 20000);
    /// Runs a window object under the steps and returns its response.
    norva::Long run(norva::WindowManager& window, int timeoutMs = 20000);
    /// Steps not run because no window was open for them.
    int pendingSteps() const;

private:
    void scheduleNext(int delayMs);
    std::vector<Step> steps_;
    std::function<bool(norva::WindowManager&)> skip_;
    size_t next_ = 0;
    bool scheduled_ = false;
    QObject timers_;  ///< the driver's timers go with it, even when its run ended before them
};

}  // namespace testsupport
