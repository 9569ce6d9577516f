// Dialogs and menus that wait for their user without a nested event loop inside a context.
//
// QDialog::exec() and QMenu::exec() turn an event loop of their own on the stack of whoever
// called them; inside a procedure context that would hold up every other context until the
// dialog closed. These show the dialog or menu and wait through Context::waitUntil instead: the
// context gives the thread back and is resumed when the user has answered. On a thread's own
// stack (the tests, the login, the batch commands) they run exec() as before.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>

#include "platform/ui/export.h"

class QAction;
class QDialog;
class QFont;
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

/// The innermost dialog the running context (or the thread's own stack) waits on through
/// execModal, or null: a message box asked from one of its handlers belongs over it.
NORVA_UI_API QDialog* waitedDialog();

/// Wraps a handler of a dialog or menu made by the running code, for its signals: Qt calls it on
/// the thread's own stack, and it then runs in the context that made it (resumed for it), with
/// that context's buffers and windows. A call that comes while an earlier one still waits for
/// its user is dropped, as a modal question would have blocked it. Made outside a context, it
/// is `handler` itself.
NORVA_UI_API std::function<void()> contextHandler(std::function<void()> handler);

/// A dialog over a window that may close before it (a window of another context, one a stop
/// closes): made on the heap, with its owner as parent, and deleted with the holder unless the
/// owner's deletion took it first. Null once it is gone.
template <class Dialog>
class OwnedDialog {
public:
    template <class... Args>
    explicit OwnedDialog(Args&&... args) : dialog_(new Dialog(std::forward<Args>(args)...)) {}
    ~OwnedDialog() { delete dialog_.data(); }
    OwnedDialog(const OwnedDialog&) = delete;
    OwnedDialog& operator=(const OwnedDialog&) = delete;

    Dialog* get() const { return dialog_.data(); }
    Dialog* operator->() const { return dialog_.data(); }
    Dialog& operator*() const { return *dialog_.data(); }
    explicit operator bool() const { return !dialog_.isNull(); }

private:
    QPointer<Dialog> dialog_;
};

/// The file choosers ("?Archivo:Guardar", "?Archivo:Abrir"), waited for as execModal waits,
/// modal to `owner`: the name of a file to write or to read, starting at `file` (a folder or a
/// file name), or empty when none was chosen.
NORVA_UI_API QString chooseSaveFile(QWidget* owner, const QString& caption, const QString& file,
                                    const QString& filter = QString());
NORVA_UI_API QString chooseOpenFile(QWidget* owner, const QString& caption, const QString& file,
                                    const QString& filter = QString());
/// The font chooser ("?Fuente:Elegir"), starting at `*font`; false when none was chosen (`*font`
/// stays).
NORVA_UI_API bool chooseFont(QWidget* owner, QFont* font);

}  // namespace norva
