// O_ENVIARMAIL: the dialog that asks for the recipient and the subject, and the send with its
// progress window.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/core/context.h"
#include "platform/core/interaction.h"
#include "platform/ui/modal_wait.h"
#include "services/pelmo/mail.h"
#include "services/pelmo/page_images.h"
#include "services/pelmo/pelmo.h"

namespace pelmo {

namespace {

// Sends the pages of a list by mail and tells the user how it ended. O_ENVIARMAIL gathers
// attachments and settings, lets the user edit the message in MailDialog, and then sends it. With
// windows, sendWithProgress runs the blocking send on a worker thread while this one keeps the
// progress window alive; without them, sendMail runs directly and cannot be cancelled. The
// unattended mode, shared by the whole process, skips both windows and may replace the recipient.
const QString kCaption = QStringLiteral("Correo");

// Read and written only under its mutex, since the mode may be set on one thread while another
// sends.
struct Unattended {
    std::mutex mutex;
    bool on = false;
    QString recipient;
} unattended;

// Collects the user's changes and sends nothing itself. The getters read the live widgets, so they
// can be called only while the dialog exists; Qt frees the widgets with it.
class MailDialog : public QDialog {
public:
    MailDialog(const QString& from, const QString& to, const QString& subject, const QString& body,
               const QStringList& attachments, QWidget* owner)
        : QDialog(owner) {
        setObjectName(QStringLiteral("O_ENVIARMAIL"));
        setWindowTitle(QStringLiteral("Enviar por Correo"));
        auto* form = new QFormLayout(this);
        form->addRow(QStringLiteral("De:"), new QLabel(from, this));
        to_ = new QLineEdit(to, this);
        to_->setObjectName(QStringLiteral("?Para"));
        to_->setPlaceholderText(QStringLiteral("proveedor@empresa.com"));
        form->addRow(QStringLiteral("Para:"), to_);
        subject_ = new QLineEdit(subject, this);
        subject_->setObjectName(QStringLiteral("?Asunto"));
        form->addRow(QStringLiteral("Asunto:"), subject_);
        body_ = new QPlainTextEdit(body, this);
        body_->setObjectName(QStringLiteral("?Mensaje"));
        form->addRow(QStringLiteral("Mensaje:"), body_);
        auto* files = new QListWidget(this);
        files->setObjectName(QStringLiteral("?Adjuntos"));
        const QLocale locale;
        for (const QString& file : attachments)
            files->addItem(QStringLiteral("%1 (%2)").arg(
                QFileInfo(file).fileName(), locale.formattedDataSize(QFileInfo(file).size())));
        files->setMaximumHeight(110);
        form->addRow(QStringLiteral("Adjuntos:"), files);
        auto* buttons = new QDialogButtonBox(this);
        auto* send = buttons->addButton(QStringLiteral("Enviar"), QDialogButtonBox::AcceptRole);
        send->setObjectName(QStringLiteral("?Enviar"));
        send->setDefault(true);
        auto* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("?Cancelar"));
        // The refusal's message is asked by the code that opened the dialog.
        connect(send, &QPushButton::clicked, this, norva::contextHandler([this] { sendAsked(); }));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        form->addRow(buttons);
        resize(560, 420);
    }

    QString to() const { return to_->text().trimmed(); }
    QString subject() const { return subject_->text(); }
    QString body() const { return body_->toPlainText(); }

private:
    // Closes the dialog only when each address in the field is valid and there is at least one.
    // Otherwise it stays open with the text typed so far.
    void sendAsked() {
        if (mailAddresses(to_->text()).isEmpty()) {
            norva::message(QStringLiteral("Revise la dirección del destinatario."), kCaption,
                           norva::Icon::Exclamation);
            to_->setFocus();
            return;
        }
        accept();
    }

    QLineEdit* to_;
    QLineEdit* subject_;
    QPlainTextEdit* body_;
};

/// Sends on a worker thread while a progress window over `owner` shows how much went and offers
/// to cancel. The wait gives the thread back: the other windows go on meanwhile.
QString sendWithProgress(QWidget* owner, const MailSettings& settings, const QString& password,
                         const MailMessage& message) {
    // The range is in thousandths, so the bar moves finely and byte counts beyond the range of an
    // int never reach it.
    norva::OwnedDialog<QProgressDialog> progress(
        QStringLiteral("Enviando el correo a %1...").arg(message.to.join(", ")),
        QStringLiteral("Cancelar"), 0, 1000, owner);
    progress->setObjectName(QStringLiteral("?Progreso:Correo"));
    progress->setWindowTitle(kCaption);
    // With an owner only that window and its parents are blocked; without one there is nothing to
    // tie the window to, so the whole application is.
    progress->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    progress->setMinimumDuration(300);
    // A full bar is the message sent, not the send ended: the window stays, with its cancel,
    // while the server is to confirm.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    // Starts the clock for the 300 ms above; a send that is expected to end sooner shows no
    // window.
    progress->setValue(0);

    // The cancel ends the send at once, also while it waits for the server's confirmation.
    MailCancel cancel;
    // Set after `result`, as the worker's last act. The worker uses this and the other locals by
    // reference, so the function may not be left before the join.
    std::atomic<bool> done{false};
    // Written by the worker and read by the timer on this thread.
    std::atomic<qint64> sent{0}, total{0};
    QString result;
    std::thread worker([&] {
        result = sendMail(
            settings, password, message,
            [&](qint64 now, qint64 all) {
                sent = now;
                total = all;
                return true;
            },
            &cancel);
        done = true;
    });
    const norva::Context::Id self = norva::Context::current();
    // A modal progress window turns the event loop in setValue(): the wait must not end inside
    // a tick, whose timer and window go with it.
    bool ticking = false;
    QTimer tick;
    // Only asks for the end. The window's cancel does not finish the wait: the worker still has to
    // return from sendMail and set `done`, and its result says whether the mail may have gone.
    QObject::connect(progress.get(), &QProgressDialog::canceled, [&] { cancel.cancel(); });
    // Runs on this thread, so the worker never touches a widget. With 500000 of 2000000 bytes sent
    // the bar goes to 250. The window is tested for null because it may have gone before the
    // timer.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ticking = true;
        // Dot-stuffing may send a few bytes more than the message's size.
        if (total > 0 && progress)
            progress->setValue(static_cast<int>(std::min<qint64>(sent, total) * 1000 / total));
        ticking = false;
        // The context comes back once this tick is over.
        if (done && self)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self] { norva::Context::post(self, [] {}); },
                Qt::QueuedConnection);
    });
    tick.start(50);
    // Leaving the function with the thread unjoined would end the program, as the destructor of
    // std::thread does. The cancel comes before the join, which could otherwise last as long as
    // the send.
    try {
        norva::Context::waitUntil([&] { return done && !ticking; });
    } catch (...) {
        // The context is unwound (a stop, the program ending): the send ends before its stack.
        cancel.cancel();
        worker.join();
        throw;
    }
    // `done` is set just before the worker returns, so this wait is short, and after it `result`
    // can be read.
    worker.join();
    return result;
}

}  // namespace

// An empty recipient keeps the one the caller of O_ENVIARMAIL gives. With `on` false the recipient
// is ignored.
void setUnattendedMail(bool on, const QString& recipient) {
    std::lock_guard lock(unattended.mutex);
    unattended.on = on;
    unattended.recipient = recipient;
}

// True only when the server accepted the mail. A failure shows its message and gives false;
// closing the dialog without sending gives false with no message.
bool O_ENVIARMAIL(const QString& compania, const QString& listFile, const QString& proceso,
                  const QString& para, const QString& asunto, const QStringList& masAdjuntos) {
    bool batch = false;
    QString presetRecipient;
    {
        // Copied under the lock, which is released before any window opens, so a change of mode
        // applies from the next call on.
        std::lock_guard lock(unattended.mutex);
        batch = unattended.on;
        presetRecipient = unattended.recipient;
    }
    auto fail = [](const QString& text) {
        norva::message(text, kCaption, norva::Icon::Exclamation);
        return false;
    };

    QString error;
    QStringList attachments = readPageList(norva::clip(listFile), &error);
    if (!error.isEmpty()) return fail(error);
    // The extra files follow the pages, and empty names are skipped.
    for (const QString& extra : masAdjuntos)
        if (!extra.isEmpty()) attachments << extra;
    if (attachments.isEmpty())
        return fail(QStringLiteral("No hay páginas para enviar por correo."));

    const MailSettings settings = mailSettings();
    // Checked before the dialog opens, so that nobody writes a message that cannot be sent.
    if (!settings.error.isEmpty()) return fail(settings.error);

    const QString company = norva::clip(compania);
    MailMessage message;
    message.fromName = company;
    message.subject = asunto.isEmpty() ? norva::clip(proceso) : asunto;
    message.body =
        QStringLiteral("Cordial saludo,\n\nAdjuntamos %1.\n\n%2\n").arg(message.subject, company);
    message.attachments = attachments;
    QString recipient = batch && !presetRecipient.isEmpty() ? presetRecipient : para;

    // Widgets need a QApplication. A program that has only a QCoreApplication takes the path
    // without windows, even when the unattended mode is off.
    const bool windows = !batch && qobject_cast<QApplication*>(QCoreApplication::instance());
    if (windows) {
        const QString from = company.isEmpty()
                                 ? settings.sender
                                 : QStringLiteral("%1 <%2>").arg(company, settings.sender);
        norva::OwnedDialog<MailDialog> dialog(from, recipient, message.subject, message.body,
                                              attachments, norva::contextWindow());
        // The dialog may be gone when the modal wait returns, so it is tested before its fields
        // are read.
        if (norva::execModal(*dialog) != QDialog::Accepted || !dialog) return false;
        recipient = dialog->to();
        message.subject = dialog->subject();
        message.body = dialog->body();
    }
    // Parsed here for both paths: without the dialog nothing has checked the recipient yet.
    message.to = mailAddresses(recipient);
    if (message.to.isEmpty())
        return fail(recipient.trimmed().isEmpty()
                        ? QStringLiteral("El correo no tiene destinatario.")
                        : QStringLiteral("La dirección del destinatario %1 no es válida.")
                              .arg(recipient.trimmed()));

    // Asked for only now, and only when there is a user to log in, so a cancelled dialog never
    // opens the secret store.
    const QString password = settings.user.isEmpty() ? QString() : mailPassword(settings);
    const QString failure =
        windows ? sendWithProgress(norva::contextWindow(), settings, password, message)
                : sendMail(settings, password, message);
    if (!failure.isEmpty()) return fail(failure);
    // The count covers pages and extra files together: 3 pages and 1 extra file give 4.
    norva::message(QStringLiteral("Se envió el correo a %1 con %2 archivos adjuntos.")
                       .arg(message.to.join(QStringLiteral(", ")))
                       .arg(attachments.size()),
                   kCaption, norva::Icon::Information);
    return true;
}

}  // namespace pelmo
