// Waiting for a dialog or a menu through the running context.
#include "platform/ui/modal_wait.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenu>
#include <QPointer>
#include <memory>
#include <vector>

#include "platform/core/context.h"

namespace norva {

namespace {

/// Resumes a context at the next turn of the event loop, once the signal that woke it (and
/// whatever Qt does after it) is over.
void wakeLater(Context::Id id) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [id] { Context::post(id, [] {}); }, Qt::QueuedConnection);
}

/// The dialogs each context waits on through execModal, innermost last.
ContextLocal<std::vector<QPointer<QDialog>>> waited;

/// Notes a dialog as waited on for the scope.
class Waiting {
public:
    explicit Waiting(QDialog& dialog) { waited->push_back(&dialog); }
    ~Waiting() { waited->pop_back(); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

QString chooseFile(QWidget* owner, const QString& caption, const QString& file,
                   const QString& filter, bool save) {
    OwnedDialog<QFileDialog> dialog(owner, caption, QString(), filter);
    dialog->setObjectName(save ? QStringLiteral("?Archivo:Guardar")
                               : QStringLiteral("?Archivo:Abrir"));
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!file.isEmpty()) {
        const QFileInfo start(file);
        if (start.isDir()) {
            dialog->setDirectory(start.absoluteFilePath());
        } else {
            dialog->setDirectory(start.absolutePath());
            dialog->selectFile(start.fileName());
        }
    }
    if (execModal(*dialog) != QDialog::Accepted || !dialog) return {};
    return dialog->selectedFiles().value(0);
}

}  // namespace

QDialog* waitedDialog() {
    for (auto it = waited->rbegin(); it != waited->rend(); ++it)
        if (*it && (*it)->isVisible()) return *it;
    return nullptr;
}

std::function<void()> contextHandler(std::function<void()> handler) {
    const Context::Id owner = Context::current();
    if (!owner) return handler;
    auto busy = std::make_shared<bool>(false);
    return [owner, busy, handler = std::move(handler)] {
        if (*busy) return;
        *busy = true;
        const bool queued = Context::call(owner, [busy, handler] {
            struct Done {
                bool& busy;
                ~Done() { busy = false; }
            } done{*busy};
            handler();
        });
        if (!queued) *busy = false;
    };
}

QString chooseSaveFile(QWidget* owner, const QString& caption, const QString& file,
                       const QString& filter) {
    return chooseFile(owner, caption, file, filter, true);
}

QString chooseOpenFile(QWidget* owner, const QString& caption, const QString& file,
                       const QString& filter) {
    return chooseFile(owner, caption, file, filter, false);
}

bool chooseFont(QWidget* owner, QFont* font) {
    OwnedDialog<QFontDialog> dialog(*font, owner);
    dialog->setObjectName(QStringLiteral("?Fuente:Elegir"));
    if (execModal(*dialog) != QDialog::Accepted || !dialog) return false;
    *font = dialog->selectedFont();
    return true;
}

int execModal(QDialog& dialog) {
    const Waiting noted(dialog);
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
