// Mail settings, the mail password and sending by SMTP through libcurl.
#include "services/pelmo/mail.h"

#include <curl/curl.h>
// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "platform/core/errors.h"

namespace pelmo {

// Reads the mail settings and password and delivers one message by SMTP, turning each failure into
// a Spanish sentence. sendMail checks its input, gives libcurl the envelope, headers and MIME
// parts and runs the blocking transfer, while callbacks note the talk with the server in a
// Dialogue. When the transfer fails, failure() picks the text from that record, the curl code and
// whether the whole message had gone. A cancel from another thread meets the transfer in this
// struct, whose mutex guards the set of open sockets.
struct MailCancel::Sockets {
    std::mutex mutex;
    // Atomic because cancelled() and the progress callback read it without the mutex. It is set
    // under the mutex all the same, so that openSocket cannot add a socket between the flag and
    // the shutdowns.
    std::atomic<bool> cancelled{false};
    std::set<curl_socket_t> open;  ///< shut down on a cancel; closed only under the mutex
};

MailCancel::MailCancel() : sockets_(std::make_unique<Sockets>()) {}
MailCancel::~MailCancel() = default;

void MailCancel::cancel() {
    // openSocket holds this lock from its check of the flag to its insert, so a new socket is
    // either in the set and shut down here, or refused. The sockets are shut down, not closed:
    // libcurl still owns the descriptors and closes them through closeSocket.
    std::lock_guard lock(sockets_->mutex);
    sockets_->cancelled = true;
    // Whatever libcurl waits for on a connection ends now: its wait sees the connection end.
    for (curl_socket_t socket : sockets_->open) ::shutdown(socket, SHUT_RDWR);
}

bool MailCancel::cancelled() const { return sockets_->cancelled; }

// Lets the functions of the unnamed namespace and sendMail reach the private sockets_. A null
// cancel gives null, which sendMail takes as a send without socket callbacks.
struct MailCancelAccess {
    static MailCancel::Sockets* sockets(MailCancel* cancel) {
        return cancel ? cancel->sockets_.get() : nullptr;
    }
};

namespace {

const QString kSection = QStringLiteral("Correo");

// Sends may start on several threads at once, and call_once makes the later ones wait until the
// first has finished the global set-up.
void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// True for printable characters only, 0x20 to 0x7E. A tab or a line break makes the text not
// ASCII, so headerWords encodes it instead of passing it on raw; an empty text counts as ASCII.
bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

/// A header text on one line: line breaks become blanks, so no text can start a header.
QString oneLine(const QString& text) {
    QString out = text;
    // A run of breaks and tabs becomes a single blank: "a\r\n\tb" gives "a b".
    out.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
    return out.trimmed();
}

/// The words of a header text: the text as it stands when it is plain ASCII and no word is
/// longer than a line, otherwise RFC 2047 encoded words, each of whole characters and at most
/// 75 characters long.
QList<QByteArray> headerWords(const QString& text) {
    QList<QByteArray> words;
    if (isAscii(text)) {
        bool fits = true;
        // Splitting drops empty parts, so a run of blanks in a plain text shrinks to one when the
        // words are joined again. An empty text gives no words.
        for (const QString& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            words << w.toLatin1();
            // One word of 71 characters or more sends the whole text to the encoded form, since a
            // plain word has no place where it may be folded.
            if (w.size() > 70) fits = false;
        }
        if (fits) return words;
        words.clear();
    }
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        words << "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    // Goes by code points, not by UTF-16 units, so the two halves of a surrogate pair never land
    // in different words.
    for (char32_t c : text.toUcs4()) {
        const QString ch = QString::fromUcs4(&c, 1);
        // 45 bytes become 60 base64 characters, and the 12 around them make 72, within the 75
        // allowed. The size is tested before the character is added, so none is split: of a text
        // of "ñ" (2 bytes each) 22 fill a word with 44 bytes and the 23rd opens the next.
        if ((chunk + ch).toUtf8().size() > 45) flush();
        chunk += ch;
    }
    flush();
    return words;
}

/// The words joined by blanks, folded (CRLF and a blank) so that no line of the header
/// "Name: words" is longer than 78 characters (RFC 5322).
QByteArray folded(const QByteArray& name, const QList<QByteArray>& words) {
    QByteArray out = name + ':';
    qsizetype line = out.size();
    for (const QByteArray& word : words) {
        // With "To:" and two words of 40 characters, the first brings the line from 3 to 44; the
        // second would make it 85, so it goes to a new line. The second condition keeps the first
        // word beside the header's name.
        if (line + 1 + word.size() > 78 && line > name.size() + 1) {
            out += "\r\n";
            line = 0;
        }
        // After a fold this blank opens the new line, which is what marks it as a continuation of
        // the same header.
        out += ' ' + word;
        line += 1 + word.size();
    }
    return out;
}

// Readers drop the blank between two neighbouring encoded words, so a name split over several of
// them is shown without a gap.
QByteArray encodedWords(const QString& text) { return headerWords(text).join(' '); }

QByteArray displayName(const QString& name) {
    const QString clean = oneLine(name);
    if (clean.isEmpty()) return {};
    // Encoded words stay outside quotes, because inside a quoted string they are not decoded.
    if (!isAscii(clean)) return encodedWords(clean);
    QString quoted = clean;
    // Backslashes are doubled first. In the other order, the backslash put before each quote would
    // be doubled too and the quote would end the string.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return '"' + quoted.toUtf8() + '"';
}

bool isLoopback(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The part after the last dot decides, in any letter case: "hoja1.WMF" gives image/wmf. Files with
// another suffix, or none, go as plain bytes.
QString mimeType(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("wmf")) return QStringLiteral("image/wmf");
    if (suffix == QLatin1String("pdf")) return QStringLiteral("application/pdf");
    return QStringLiteral("application/octet-stream");
}

/// What the dialogue with the server showed last: the recipient or sender being sent and the
/// server's reply. The login lines are never kept.
struct Dialogue {
    QString lastCommand;
    QString lastReply;
    bool answered = false;      ///< the server said something
    bool messageTaken = false;  ///< the server asked for the message (354) and got it
    bool quitting = false;      ///< the goodbye's reply says nothing about what failed
    bool stopped = false;       ///< the progress callback or a cancel asked to stop
    MailProgress progress;
    // Null when the send was given no cancel; then only the progress callback can stop it.
    MailCancel::Sockets* cancel = nullptr;
};

// libcurl calls this for each piece of its verbose trace. The data has no ending zero, hence the
// size. Of the lines sent only MAIL FROM and RCPT TO are stored, which is how the login is kept
// out; trace text and message data match neither branch.
int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* dialogue = static_cast<Dialogue*>(user);
    const QString line = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
    if (type == CURLINFO_HEADER_OUT) {
        if (line.startsWith(QLatin1String("RCPT TO:"), Qt::CaseInsensitive) ||
            line.startsWith(QLatin1String("MAIL FROM:"), Qt::CaseInsensitive))
            dialogue->lastCommand = line;
        if (line.startsWith(QLatin1String("QUIT"), Qt::CaseInsensitive)) dialogue->quitting = true;
    } else if (type == CURLINFO_HEADER_IN && !line.isEmpty() && !dialogue->quitting) {
        dialogue->answered = true;
        // A reply can have several lines, of which the last is kept: "250-SIZE" followed by "250
        // HELP" leaves "250 HELP".
        dialogue->lastReply = line.section(QLatin1Char('\n'), -1).trimmed();
        // The flag stays set while lastReply moves on with the next answer. failure() uses the
        // pair: flag set and lastReply still at 354 means that the server said nothing after the
        // message.
        if (dialogue->lastReply.startsWith(QLatin1String("354"))) dialogue->messageTaken = true;
    }
    return 0;
}

int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* dialogue = static_cast<Dialogue*>(user);
    // The cancel is looked at first, so `progress` is not called again once it is set. A result
    // other than 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    if ((dialogue->cancel && dialogue->cancel->cancelled) ||
        (dialogue->progress && !dialogue->progress(ulnow, ultotal))) {
        dialogue->stopped = true;
        return 1;
    }
    return 0;
}

/// The connections of a send that can be cancelled are known to its cancel, which shuts them
/// down; none opens once it is cancelled.
curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* sockets = static_cast<MailCancel::Sockets*>(user);
    std::lock_guard lock(sockets->mutex);
    // A refused socket looks like a failed connection to libcurl. sendMail then finds the flag set
    // and reports a cancel instead.
    if (sockets->cancelled) return CURL_SOCKET_BAD;
    int type = address->socktype;
#ifdef SOCK_CLOEXEC
    // Set as the socket is created, so that a program started by another thread at that moment
    // does not inherit the connection.
    type |= SOCK_CLOEXEC;
#endif
    const curl_socket_t socket = ::socket(address->family, type, address->protocol);
    if (socket != CURL_SOCKET_BAD) sockets->open.insert(socket);
    return socket;
}

int closeSocket(void* user, curl_socket_t socket) {
    auto* sockets = static_cast<MailCancel::Sockets*>(user);
    // Removing and closing are one step under the lock. Otherwise the system could give the number
    // to a new file or socket before a cancel runs, and the cancel would shut down something
    // unrelated.
    std::lock_guard lock(sockets->mutex);
    sockets->open.erase(socket);
    return ::close(socket);
}

/// The text as quoted-printable (RFC 2045) with CRLF line ends, lines of at most 76
/// characters. Encoded here rather than by libcurl so that the size of the message is known
/// before it goes: the progress shows it, and a cancel tells whether all of it went.
QByteArray quotedPrintable(const QByteArray& text) {
    QByteArray normal = text;
    // CRLF is replaced before a lone CR, otherwise each pair would turn into two line breaks.
    normal.replace("\r\n", "\n").replace('\r', '\n');
    QByteArray out;
    const QList<QByteArray> lines = normal.split('\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QByteArray& line = lines[l];
        qsizetype width = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            // Unsigned, so that bytes above 127 give two hex digits instead of a negative number:
            // "é" is C3 A9 and becomes "=C3=A9".
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            QByteArray token;
            // A blank or tab at the end of a line is written as =20 or =09, since mail servers may
            // strip trailing blanks. '=' itself becomes =3D, because it starts each escape.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                token = QByteArray(1, static_cast<char>(c));
            else
                token = '=' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
            // The token is measured whole, so an escape is never cut in two: at width 73 an "=C3"
            // would reach 76, so the break comes first.
            if (width + token.size() > 75) {  // a soft break: '=' ends the line at 76
                out += "=\r\n";
                width = 0;
            }
            out += token;
            width += token.size();
        }
        // No break follows the last line. A text that ends in one keeps it, because the split
        // leaves an empty last line: "a\n" gives "a\r\n".
        if (l + 1 < lines.size()) out += "\r\n";
    }
    return out;
}

/// The address inside "RCPT TO:<a@b>".
QString commandAddress(const QString& command) {
    const int open = command.indexOf(QLatin1Char('<'));
    const int close = command.lastIndexOf(QLatin1Char('>'));
    // Without a pair of angle brackets the whole command is returned, so the user's message still
    // has something to show.
    if (open < 0 || close <= open) return command;
    return command.mid(open + 1, close - open - 1);
}

// The order of the tests matters: first a cancel, then silence after the message, then the curl
// code, and at last libcurl's own error text. `detail` may be empty.
QString failure(CURLcode code, const Dialogue& dialogue, const MailSettings& settings,
                const char* detail, bool handedOver) {
    // Must come first: a connection shut down by a cancel otherwise reads like any network
    // failure.
    if (dialogue.stopped) {
        // Once the whole message went, the server may deliver it although it did not confirm.
        if (handedOver)
            return QStringLiteral(
                "Envío cancelado después de entregar el mensaje al servidor: el correo pudo "
                "haberse enviado; confírmelo con el destinatario antes de enviarlo de nuevo.");
        return QStringLiteral("Envío cancelado: el correo no se envió.");
    }
    const QString where =
        QStringLiteral("%1:%2").arg(settings.server).arg(settings.effectivePort());
    const QString reply = dialogue.lastReply.isEmpty()
                              ? QString()
                              : QStringLiteral(" El servidor respondió: ") + dialogue.lastReply;
    const QString text = QString::fromUtf8(detail);
    // The server asked for the message and said nothing after it: it may or may not deliver.
    const bool unconfirmed = dialogue.messageTaken &&
                             dialogue.lastReply.startsWith(QLatin1String("354")) &&
                             code != CURLE_ABORTED_BY_CALLBACK;
    // A timeout is left to the switch, whose text also names the seconds waited. A server that
    // refused the message after taking it, say with a 554, has replaced the 354 in lastReply, so
    // it does not come here and its reply is shown.
    if (unconfirmed && code != CURLE_OPERATION_TIMEDOUT)
        return QStringLiteral(
                   "El servidor de correo no confirmó el envío: %1 recibió el mensaje y cerró la "
                   "conexión sin responder; puede que el correo no llegue.")
            .arg(where);
    switch (code) {
        case CURLE_LOGIN_DENIED:
            return QStringLiteral(
                       "El servidor de correo %1 rechazó el usuario o la contraseña de %2.")
                       .arg(where, settings.user) +
                   reply;
        case CURLE_OPERATION_TIMEDOUT:
            if (unconfirmed)
                return QStringLiteral(
                           "El servidor de correo no confirmó el envío: %1 recibió el mensaje "
                           "y no respondió en %2 segundos; puede que el correo no llegue.")
                    .arg(where)
                    .arg(settings.wait);
            // Silence after at least one reply is a server that stopped answering; silence with no
            // reply at all is told below as a failed connection.
            if (dialogue.answered)
                return QStringLiteral(
                           "El servidor de correo %1 dejó de responder durante %2 "
                           "segundos: el correo no se envió.")
                    .arg(where)
                    .arg(settings.wait);
            return QStringLiteral("No se pudo conectar con el servidor de correo %1.").arg(where);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("No se pudo conectar con el servidor de correo %1.").arg(where);
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral("El servidor de correo %1 no ofrece conexión segura (STARTTLS).")
                .arg(where);
        case CURLE_SSL_CONNECT_ERROR:
            return QStringLiteral(
                       "No se pudo establecer la conexión segura con el servidor de correo %1.")
                .arg(where);
        case CURLE_PEER_FAILED_VERIFICATION:
            return QStringLiteral("El certificado del servidor de correo %1 no es válido.")
                .arg(where);
        case CURLE_ABORTED_BY_CALLBACK:
            return QStringLiteral("Envío cancelado: el correo no se envió.");
        default:
            break;
    }
    // The curl code does not tell which command was refused, but libcurl's error text starts with
    // its name. Recipients are sent one at a time, each after the reply to the one before, so
    // lastCommand holds the refused one.
    if (text.startsWith(QLatin1String("RCPT failed")))
        return QStringLiteral("El servidor de correo rechazó el destinatario %1.")
                   .arg(commandAddress(dialogue.lastCommand)) +
               reply;
    if (text.startsWith(QLatin1String("MAIL failed")))
        return QStringLiteral("El servidor de correo rechazó el remitente %1.")
                   .arg(settings.sender) +
               reply;
    // The error buffer can be empty, and then the general text for the code is used.
    return QStringLiteral("No se pudo enviar el correo por %1: %2.")
               .arg(where, text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : text) +
           reply;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl copies the line, so a temporary may be passed. A null list starts a new one, and the
// list returned must replace the one given.
curl_slist* append(curl_slist* list, const QByteArray& line) {
    return curl_slist_append(list, line.constData());
}

// Static, so the pointer stays valid after the call. A password is found only if it was stored
// under this schema name with the same two attributes; the null name ends the attribute list.
const SecretSchema* secretSchema() {
    static const SecretSchema schema = {"org.norva.Correo",
                                        SECRET_SCHEMA_NONE,
                                        {{"servidor", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"usuario", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

}  // namespace

// A port set in the file wins over the usual one. The last return is reached only by a value
// outside the enum.
int MailSettings::effectivePort() const {
    if (port > 0) return port;
    switch (security) {
        case MailSecurity::None:
            return 25;
        case MailSecurity::StartTls:
            return 587;
        case MailSecurity::Tls:
            return 465;
    }
    return 25;
}

// Reading goes on after a bad key, and each later check overwrites `error`, so the last one found
// is told: with a bad port and no server, the user hears of the server. Callers must look at
// `error` before using the rest.
MailSettings mailSettings(const norva::IniManager& ini) {
    MailSettings s;
    s.server = ini.fetch(kSection, QStringLiteral("Servidor")).trimmed();
    s.sender = ini.fetch(kSection, QStringLiteral("Remitente")).trimmed();
    s.user = ini.fetch(kSection, QStringLiteral("Usuario")).trimmed();
    const QString port = ini.fetch(kSection, QStringLiteral("Puerto")).trimmed();
    // Lower case first, so that "TLS" and "StartTLS" are accepted too.
    const QString security = ini.fetch(kSection, QStringLiteral("Seguridad")).trimmed().toLower();
    const QString where = QStringLiteral(" (Norva.INI, sección Correo, clave %1)");
    if (security == QLatin1String("ninguna"))
        s.security = MailSecurity::None;
    else if (security == QLatin1String("tls"))
        s.security = MailSecurity::Tls;
    else if (security.isEmpty() || security == QLatin1String("starttls"))
        s.security = MailSecurity::StartTls;
    else
        s.error =
            QStringLiteral("La seguridad del correo debe ser \"ninguna\", \"starttls\" o \"tls\"") +
            where.arg(QStringLiteral("Seguridad")) + QLatin1Char('.');
    const QString wait = ini.fetch(kSection, QStringLiteral("Espera")).trimmed();
    // An empty key leaves the 60 seconds of the struct. "0", "3601" and "10s" are refused.
    if (!wait.isEmpty()) {
        bool ok = false;
        s.wait = wait.toInt(&ok);
        if (!ok || s.wait <= 0 || s.wait > 3600)
            s.error = QStringLiteral("La espera del correo va de 1 a 3600 segundos") +
                      where.arg(QStringLiteral("Espera")) + QLatin1Char('.');
    }
    // An empty key leaves port 0, which effectivePort() turns into the usual port of the security.
    if (!port.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535)
            s.error = QStringLiteral("El puerto del correo no es válido") +
                      where.arg(QStringLiteral("Puerto")) + QLatin1Char('.');
    }
    if (s.server.isEmpty())
        s.error = QStringLiteral("Falta el servidor de correo") +
                  where.arg(QStringLiteral("Servidor")) + QLatin1Char('.');
    else if (mailAddresses(s.sender).size() != 1)
        s.error = QStringLiteral("Falta el remitente del correo o no es una dirección válida") +
                  where.arg(QStringLiteral("Remitente")) + QLatin1Char('.');
    return s;
}

MailSettings mailSettings() {
    norva::IniManager ini;
    ini.init(QStringLiteral("Norva.INI"));
    return mailSettings(ini);
}

QString mailPassword(const MailSettings& settings) {
    // The environment comes first, so a program run without a desktop needs no secret store, and a
    // password set there wins over a stored one.
    const QByteArray fromEnvironment = qgetenv("NORVA_SMTP_PASSWORD");
    if (!fromEnvironment.isEmpty()) return QString::fromUtf8(fromEnvironment);
    // Without a session bus there is no secret store to ask (and nothing to start one).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return {};
    GError* error = nullptr;
    // The call blocks until the store answers. Attributes go as pairs of name and value, ended by
    // a null; the temporary byte arrays live until the call has returned.
    gchar* secret = secret_password_lookup_sync(secretSchema(), nullptr, &error, "servidor",
                                                settings.server.toUtf8().constData(), "usuario",
                                                settings.user.toUtf8().constData(), nullptr);
    // A failed lookup and a password that was never stored end alike, with an empty result, and
    // sendMail then tells the user where to set one.
    if (error) g_error_free(error);
    if (!secret) return {};
    const QString password = QString::fromUtf8(secret);
    // This wipes the memory before releasing it, which g_free would not do.
    secret_password_free(secret);
    return password;
}

QStringList mailAddresses(const QString& text) {
    // Blanks, angle brackets, quotes and control characters do not match, so an address can be put
    // between '<' and '>' as it stands. A domain without a dot, as in "root@localhost", is
    // accepted.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    QStringList out;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;]")))) {
        const QString address = part.trimmed();
        if (address.isEmpty()) continue;
        if (!plain.match(address).hasMatch()) return {};
        out << address;
    }
    return out;
}

// Blocks the calling thread until the transfer ends, and calls `progress` on that thread.
// Everything that can be checked without the server is checked before a connection is opened.
QString sendMail(const MailSettings& settings, const QString& password, const MailMessage& message,
                 const MailProgress& progress, MailCancel* cancel) {
    if (!settings.error.isEmpty()) return settings.error;
    if (message.to.isEmpty()) return QStringLiteral("El correo no tiene destinatario.");
    for (const QString& to : message.to)
        if (mailAddresses(to).size() != 1)
            return QStringLiteral("La dirección del destinatario %1 no es válida.").arg(to);
    if (!settings.user.isEmpty()) {
        if (password.isEmpty())
            return QStringLiteral(
                       "No hay contraseña para el usuario de correo %1: defina NORVA_SMTP_PASSWORD "
                       "o guárdela en el almacén de secretos del escritorio.")
                .arg(settings.user);
        // A password is never sent in the clear to another machine.
        if (settings.security == MailSecurity::None && !isLoopback(settings.server))
            return QStringLiteral(
                       "Con Seguridad \"ninguna\" la contraseña viajaría sin cifrar hasta %1: use "
                       "\"starttls\" o \"tls\" (Norva.INI, sección Correo).")
                .arg(settings.server);
    }
    // Checked here so that the missing file is named and no connection is opened for it.
    for (const QString& file : message.attachments) {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            return QStringLiteral("No se encontró el archivo adjunto %1.").arg(file);
    }

    initCurl();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return QStringLiteral("No se pudo preparar el envío del correo.");
    CURL* c = curl.get();

    QString host = settings.server;
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(settings.security == MailSecurity::Tls ? QStringLiteral("smtps")
                                                                           : QStringLiteral("smtp"),
                                    host)
                               .arg(settings.effectivePort())
                               .toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Sends run on worker threads, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Each wait for the server, the answer after the message included, ends in the time set.
    const long wait = std::max(1, settings.wait);
    // The minimum of 1 matters for settings not read from a file: to libcurl a 0 would mean its
    // own default here and no limit at all for the low speed time.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, wait);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, wait);
    // Under 1 byte per second during the whole wait counts as a timeout. The total time has no
    // limit, so a large attachment may take longer than the wait.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, wait);
    // CURLUSESSL_ALL makes the send fail when the server offers no STARTTLS, rather than go on
    // unencrypted. With Tls the option is not needed, as the smtps scheme encrypts from the first
    // byte.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     settings.security == MailSecurity::StartTls
                         ? static_cast<long>(CURLUSESSL_ALL)
                         : static_cast<long>(CURLUSESSL_NONE));
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const QByteArray user = settings.user.toUtf8();
    QByteArray secret = password.toUtf8();
    if (!settings.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, secret.constData());
    }

    const QByteArray from = ('<' + settings.sender + '>').toUtf8();
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, ListDeleter> recipients;
    // release() hands the list to append and reset() takes back the head; a reset() without it
    // would free the list just extended. libcurl keeps only the pointer, so the list must live
    // until the transfer is over.
    for (const QString& to : message.to)
        recipients.reset(append(recipients.release(), ('<' + to + '>').toUtf8()));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    const QString domain = settings.sender.section(QLatin1Char('@'), 1);
    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto header = [&](const QByteArray& line) { headers.reset(append(headers.release(), line)); };
    const QByteArray name = displayName(message.fromName);
    header("From: " + (name.isEmpty() ? QByteArray() : name + ' ') + from);
    header(folded("To", headerWords(message.to.join(QStringLiteral(", ")))));
    header(folded("Subject", headerWords(oneLine(message.subject))));
    header("Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8());
    header("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + '@' +
           domain.toUtf8() + '>');
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    const QByteArray body = quotedPrintable(message.body.toUtf8());
    curl_mime_data(text, body.constData(), static_cast<size_t>(body.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    // The final 1 passes the list to the part, which frees it, so no ListDeleter may hold it.
    curl_mime_headers(text,
                      curl_slist_append(nullptr, "Content-Transfer-Encoding: quoted-printable"), 1);
    for (const QString& file : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        // Only the path is stored; the file is read during the transfer and must stay in place
        // until then. This call also sets a file name, so the one below has to come after it.
        curl_mime_filedata(part, QFile::encodeName(file).constData());
        curl_mime_filename(part, QFileInfo(file).fileName().toUtf8().constData());
        curl_mime_type(part, mimeType(file).toUtf8().constData());
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    Dialogue dialogue;
    dialogue.progress = progress;
    dialogue.cancel = MailCancelAccess::sockets(cancel);
    // Both callbacks go together: what openSocket adds to the set, closeSocket has to take out.
    if (dialogue.cancel) {
        curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openSocket);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, dialogue.cancel);
        curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
        curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, dialogue.cancel);
    }
    // Without the verbose mode debugCallback is never called, and the Dialogue would stay empty.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, debugCallback);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &dialogue);
    // Needed as well, since libcurl reports no progress by default.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &dialogue);

    const CURLcode code = curl_easy_perform(c);
    // Wipes the UTF-8 copy made above as soon as libcurl is done. A plain memset could be dropped
    // by the optimiser, as nothing reads the bytes afterwards.
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    // Tested before the cancel flag: once the server has confirmed, a late cancel changes nothing
    // and the mail counts as sent.
    if (code == CURLE_OK) return {};
    // A cancel ends the transfer by the callback or by the connection it shut down.
    if (dialogue.cancel && dialogue.cancel->cancelled) dialogue.stopped = true;
    // Every byte of the message went out (dot-stuffing may add some); of a size not known, any
    // byte counts, so that a send that may have arrived is never said not to have.
    curl_off_t went = 0, size = -1;
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &went);
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &size);
    // Of a message of 1000 bytes, 1002 sent means that all of it went, and 600 that the server
    // holds only a part. Without the 354 nothing of the message was asked for, so it cannot have
    // been delivered.
    const bool handedOver = dialogue.messageTaken && (size > 0 ? went >= size : went > 0);
    return failure(code, dialogue, settings, errorText, handedOver);
}

}  // namespace pelmo
