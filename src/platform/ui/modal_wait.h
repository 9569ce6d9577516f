// Dialogs and menus that wait for their user without a nested event loop inside a context.
//
// QDialog::exec() and QMenu::exec() turn an event loop of their own on the stack of whoever
// called them; inside a procedure context that would hold up every other context until the
// dialog closed. These show the dialog or menu and wait through Context::waitUntil instead: the
// context gives the thread back and is resumed when the user has answered. On a thread's own
// stack (the tests, the login, the batch commands) they run exec() as before.
#pragma once

#include <QPoint>

#include "platform/ui/export.h"

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace norva {

/// Shows `dialog` modal to its parent window (application-modal when it has none) and waits
/// until it is finished; returns its result code. The dialog must outlive the wait.
NORVA_UI_API int execModal(QDialog& dialog);

/// Pops `menu` up at the global point `at` and waits for it to close; returns the action
/// chosen, or null.
NORVA_UI_API QAction* execMenu(QMenu& menu, const QPoint& at);

/// The window a message box or dialog of the running code belongs to: the innermost window of
/// the running context; on the thread's own stack its innermost window, else the active window.
/// Null in a context without a window of its own (never another context's window).
NORVA_UI_API QWidget* contextWindow();

}  // namespace norva
