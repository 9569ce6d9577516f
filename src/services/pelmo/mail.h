// Mail of the rights service: the server settings of "Norva.INI" (section "Correo"), the
// password from the environment or the desktop's secret store, and sending a message with
// attachments by SMTP.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "services/pelmo/pelmo.h"

namespace norva {
class IniManager;
}

namespace pelmo {

/// How the connection to the mail server is protected.
enum class MailSecurity { None, StartTls, Tls };

/// The keys of section "Correo": "Servidor", "Puerto", "Remitente", "Usuario", "Seguridad"
/// ("ninguna", "starttls" or "tls"), "Espera" (seconds to wait for the server: to connect, for
/// each answer, and for the confirmation of the message; 60 when not set). No password is read
/// from the file.
struct MailSettings {
    QString server;
    int port = 0;  ///< 0: the usual port of the security (25, 587 or 465)
    QString sender;
    QString user;  ///< empty: no login is tried
    MailSecurity security = MailSecurity::StartTls;
    int wait = 60;  ///< seconds
    QString error;  ///< a setting that cannot be used, in the words the user sees
    int effectivePort() const;
};

/// The mail settings of an INI file.
PELMO55_API MailSettings mailSettings(const norva::IniManager& ini);
/// The mail settings of "Norva.INI".
PELMO55_API MailSettings mailSettings();

/// The password of the settings' user: NORVA_SMTP_PASSWORD when set, otherwise the desktop's
/// secret store (attributes "servidor" and "usuario" of the schema "org.norva.Correo"), where a
/// session bus runs. Empty when there is none.
PELMO55_API QString mailPassword(const MailSettings& settings);

struct MailMessage {
    QString fromName;  ///< shown beside the sender's address
    QStringList to;
    QString subject;
    QString body;
    QStringList attachments;  ///< files
};

/// The addresses of a recipient text ("a@b.co, c@d.co" or with ';'); empty when any of them
/// is not a plain address (so that nothing can add a header or a recipient of its own).
PELMO55_API QStringList mailAddresses(const QString& text);

/// Upload progress of a send: bytes sent so far and in all (0 while unknown). Returning false
/// stops the send; stopped before the message is complete, the server delivers nothing.
using MailProgress = std::function<bool(qint64 sent, qint64 total)>;

/// Cancels a send from another thread. cancel() ends the send at once, whatever it is waiting
/// for (the connection, an answer, the confirmation after the message), by shutting down its
/// connection. A cancelled object cancels every later send given it.
class PELMO55_API MailCancel {
public:
    MailCancel();
    ~MailCancel();
    MailCancel(const MailCancel&) = delete;
    MailCancel& operator=(const MailCancel&) = delete;
    void cancel();
    bool cancelled() const;

    struct Sockets;  ///< the connections of the send under way (inside the mail service)

private:
    friend struct MailCancelAccess;
    std::unique_ptr<Sockets> sockets_;
};

/// Sends the message. Empty when the server accepted it, otherwise one message in Spanish
/// saying what failed (login refused, server unreachable, recipient refused...); the password
/// never appears in it. A send cancelled (by `progress` or `cancel`) before the whole message
/// went to the server says the mail was not sent; one cancelled after that says it may have
/// been delivered. Either way it is not reported as accepted: only the server's confirmation
/// gives an empty answer.
PELMO55_API QString sendMail(const MailSettings& settings, const QString& password,
                             const MailMessage& message, const MailProgress& progress = {},
                             MailCancel* cancel = nullptr);

}  // namespace pelmo
