// Waiting for a dialog or a menu through the running context.
#include "platform/ui/modal_wait.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>

#include "platform/core/context.h"

namespace norva {

namespace {

/// Resumes a context at the next turn of the event loop, once the signal that woke it (and
/// whatever Qt does after it) is over.
void wakeLater(Context::Id id) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [id] { Context::post(id, [] {}); }, Qt::QueuedConnection);
}

}  // namespace

int execModal(QDialog& dialog) {
    if (!Context::inContext()) return dialog.exec();
    const Context::Id self = Context::current();
    QPointer<QDialog> alive(&dialog);
    bool finished = false;
    int result = QDialog::Rejected;
    // The answer comes as a signal on the thread's own stack: note it and wake the context.
    const QMetaObject::Connection done =
        QObject::connect(&dialog, &QDialog::finished, [&finished, &result, self](int code) {
            finished = true;
            result = code;
            wakeLater(self);
        });
    if (!dialog.parentWidget()) dialog.setWindowModality(Qt::ApplicationModal);
    dialog.open();
    try {
        Context::waitUntil([&] { return finished || !alive; });
    } catch (...) {
        // Unwound while the dialog was up: it goes with the context's windows.
        if (alive) {
            QObject::disconnect(done);
            dialog.reject();
        }
        throw;
    }
    if (alive) QObject::disconnect(done);
    return result;
}

QAction* execMenu(QMenu& menu, const QPoint& at) {
    if (!Context::inContext()) return menu.exec(at);
    const Context::Id self = Context::current();
    QPointer<QMenu> alive(&menu);
    bool closed = false;
    QAction* chosen = nullptr;
    const auto triggered =
        QObject::connect(&menu, &QMenu::triggered, [&chosen](QAction* a) { chosen = a; });
    const auto hidden = QObject::connect(&menu, &QMenu::aboutToHide, [&closed, self] {
        closed = true;
        wakeLater(self);
    });
    menu.popup(at);
    try {
        // The menu hides before it reports the action chosen; the wake comes after both.
        Context::waitUntil([&] { return closed || !alive; });
    } catch (...) {
        if (alive) {
            QObject::disconnect(triggered);
            QObject::disconnect(hidden);
            menu.close();
        }
        throw;
    }
    if (alive) {
        QObject::disconnect(triggered);
        QObject::disconnect(hidden);
    }
    return chosen;
}

}  // namespace norva
