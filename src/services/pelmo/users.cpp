// The host's users: adding them, their password hashes (Argon2id through libsodium), the login
// check and the demo users.
#include <sodium.h>

#include <QByteArray>
#include <QSqlQuery>
#include <utility>

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace pelmo {

namespace {

// sodium_init returns 0 on the first start, 1 when the library is already running and -1 on
// failure, hence the test for >= 0. The static runs it once, and a failure is remembered for the
// life of the process.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Counters shared by the functions below and handed out by passwordWork(): hashes attempted,
// checks run, the settings of the last check, and whether the decoy exists.
PasswordWork work;

/// The settings part of a hash string ("$argon2id$v=19$m=...,t=...,p=..."), which decide how
/// much work a check against it takes.
QString hashSettings(const QString& hash) { return hash.section(QLatin1Char('$'), 0, 3); }

/// A fresh hash string of the password with today's settings; empty when it cannot be made.
QString hashPassword(const QString& password) {
    if (!sodiumReady()) return {};
    // Counted before the attempt, so a hash that fails for lack of memory is included.
    ++work.hashesMade;
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // The result is zero-terminated ASCII that carries its own salt and settings, so the one
    // string is all that has to be stored. Two hashes of the same password differ because each
    // gets a new salt.
    if (crypto_pwhash_str(hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(hash);
}

// False means either a wrong password or that libsodium did not start. The cost follows the
// settings written in the stored hash, not today's constants.
bool verifyPassword(const QString& hash, const QString& password) {
    if (!sodiumReady()) return false;
    ++work.checks;
    work.lastCheckSettings = hashSettings(hash);
    const QByteArray stored = hash.toLatin1();
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

// Compares the settings inside the hash with today's. A string libsodium cannot parse also counts
// as needing a new hash, because the call then returns -1.
bool needsRehash(const QString& hash) {
    const QByteArray stored = hash.toLatin1();
    return crypto_pwhash_str_needs_rehash(stored.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}

/// A hash that no password is checked against successfully, so that an unknown user costs as
/// long as a wrong password: made with today's settings, as every stored hash is, from random
/// bytes no one knows.
const QString& decoyHash() {
    // Built on the first call and kept, so later calls cost nothing. An empty result is kept too:
    // a failed attempt is not repeated.
    static const QString hash = [] {
        if (!sodiumReady()) return QString();
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        // Base64 turns the 32 raw bytes into 44 ASCII characters, so the conversions to QString
        // and UTF-8 cannot alter them.
        const QString made = hashPassword(QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(secret), sizeof secret).toBase64()));
        sodium_memzero(secret, sizeof secret);
        work.decoyReady = !made.isEmpty();
        return made;
    }();
    return hash;
}

/// Whether a name holds a control or format character (a line break, an escape, a hidden
/// direction mark), which would make it look like another name wherever it is shown.
bool hasControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    return false;
}

// Inserts one rights row for a user, application and process. It opens and commits nothing itself,
// so the row belongs to the transaction its callers hold.
bool addRights(const QString& user, const QString& aplicacion, const QString& process,
               norva::Byte adi, norva::Byte mod, norva::Byte bor, norva::Byte veronly,
               norva::Byte refused = 0) {
    suite::SDERTable row;
    row.USUARIO = user;
    row.APLICACION = aplicacion;
    row.PROCESO = process;
    row.A_ADI = adi;
    row.A_MOD = mod;
    row.A_BOR = bor;
    row.A_VERONLY = veronly;
    row.SINACCESO = refused;
    return row.add() == norva::errc::NoError;
}

// Asks for a single row instead of a count, so the cost does not grow with the table.
bool anyUser() {
    const norva::TableDef& def = suite::SUSRTable::definition();
    QSqlQuery q(norva::Database::connection());
    return !norva::runStatement(q, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(def.name))
                .isValid() &&
           q.next();
}

}  // namespace

bool hasUsers() { return norva::Database::connection().isOpen() && anyUser(); }

bool setPassword(const QString& user, const QString& password) {
    if (password.isEmpty()) return false;
    suite::SUSRTable row;
    row.USUARIO = norva::clip(user);
    // The row is loaded before hashing, so an unknown user fails without the slow hash, and
    // change() below works on the stored row with only CLAVE replaced.
    if (row.fetch(suite::SUSRTable::SUSRLLAVE) != norva::errc::NoError) return false;
    const QString hash = hashPassword(password);
    // A blank CLAVE must not be stored: checkLogin refuses a user who has one.
    if (hash.isEmpty()) return false;
    row.CLAVE = hash;
    return row.change() == norva::errc::NoError;
}

// Makes the decoy ahead of time. Otherwise the first login with an unknown name would pay for
// making the hash as well as checking it, and take noticeably longer than a wrong password.
bool prepareLogin() { return !decoyHash().isEmpty(); }

PasswordWork passwordWork() { return work; }

// Each refusal returns the same false, with no reason given. The user and group globals are set
// only after the password matches, so a failed login leaves them as they were.
bool checkLogin(const QString& user, const QString& password) {
    suite::SUSRTable row;
    row.USUARIO = norva::clip(user);
    const bool found =
        !row.USUARIO.isBlank() && row.fetch(suite::SUSRTable::SUSRLLAVE) == norva::errc::NoError;
    if (!found || row.ACTIVO != 1 || row.CLAVE.isBlank()) {
        // The result is ignored on purpose; only the time spent matters. Unknown, inactive and
        // passwordless users all take this path.
        verifyPassword(decoyHash(), password);
        return false;
    }
    if (!verifyPassword(row.CLAVE, password)) return false;
    // The plain password is at hand only during a login, so this is where a hash made with other
    // settings can be replaced.
    if (needsRehash(row.CLAVE)) {
        // A failed store leaves the old hash, which still opens the door.
        const QString hash = hashPassword(password);
        if (!hash.isEmpty()) {
            row.CLAVE = hash;
            row.change();
        }
    }
    suite::PELMO.USUARIO = row.USUARIO;
    suite::PELMO.GRUPO = row.GRUPO.str();
    return true;
}

// Checks name and group without touching the database; `error` may be null. The first rule broken
// decides the message.
bool checkNewUser(const QString& user, const QString& group, QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const QString name = norva::clip(user).trimmed();
    if (name.isEmpty()) return fail(QStringLiteral("falta el nombre del usuario"));
    if (hasControlCharacter(name))
        return fail(QStringLiteral("el nombre del usuario no puede llevar caracteres de control"));
    // The longest name accepted is one character less than the field's size: with a size of 20, 19
    // characters pass and 20 are refused.
    if (norva::characterCount(name) >= decltype(suite::SUSRTable::USUARIO)::size)
        return fail(QStringLiteral("el nombre del usuario es demasiado largo"));
    const QString groupCode = norva::clip(group).trimmed();
    if (groupCode.isEmpty()) return fail(QStringLiteral("falta el grupo del usuario"));
    if (hasControlCharacter(groupCode))
        return fail(QStringLiteral("el grupo del usuario no puede llevar caracteres de control"));
    if (norva::characterCount(groupCode) >= decltype(suite::SUSRTable::GRUPO)::size)
        return fail(QStringLiteral("el código del grupo es demasiado largo"));
    return true;
}

// Checks and hashing come before the transaction, so the slow Argon2id work does not prolong it.
// The user row and any first-user rights are committed together.
bool addUser(const QString& user, const QString& group, const QString& password, QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (!checkNewUser(user, group, error)) return false;
    const QString name = norva::clip(user).trimmed();
    const QString groupCode = norva::clip(group).trimmed();
    if (password.isEmpty()) return fail(QStringLiteral("la contraseña no puede quedar vacía"));
    // The limit is in UTF-8 bytes, not characters: "ñ" counts as two.
    if (password.toUtf8().size() > kMaxPasswordBytes)
        return fail(QStringLiteral("la contraseña es demasiado larga: caben %1 bytes")
                        .arg(kMaxPasswordBytes));
    const QString hash = hashPassword(password);
    if (hash.isEmpty()) return fail(QStringLiteral("no se pudo calcular la clave"));

    norva::Transaction transaction;
    if (!transaction.ok()) return fail(transaction.error());
    suite::SUSRTable row;
    row.USUARIO = name;
    if (row.fetch(suite::SUSRTable::SUSRLLAVE) == norva::errc::NoError)
        return fail(QStringLiteral("el usuario ya existe: ") + name);
    // Must be read before row.add(), since afterwards the new user would itself be found.
    const bool first = !anyUser();
    // Empties the buffer used for the look-up, which is why USUARIO is assigned again.
    row.clear();
    row.USUARIO = name;
    row.NOMBRE = name;
    row.GRUPO = groupCode;
    row.CLAVE = hash;
    row.ACTIVO = 1;
    if (row.add() != norva::errc::NoError) return fail(row.access().fileError());
    // The first user is the administrator who gives the others their rights.
    if (first &&
        !addRights(name, norva::clip(suite::PELMO.APLICACION), QStringLiteral("*"), 1, 1, 1, 0))
        return fail(QStringLiteral("no se pudieron guardar los derechos del usuario"));
    if (!transaction.commit()) return fail(transaction.error());
    return true;
}

// Adds both demo users and their rights in one transaction; any failure returns before the commit.
bool loadDemoUsers(const DemoPasswords& passwords, QString* error) {
    const QString application = QStringLiteral("NORVA");
    struct Demo {
        const char* user;
        const char* name;
        const char* group;
        QString password;
    };
    const Demo users[] = {{"ADMIN", "Administrador", "ADM", passwords.admin},
                          {"CONSULTA", "Consulta", "CONS", passwords.viewer}};
    norva::Transaction transaction;
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (!transaction.ok()) return fail(transaction.error());
    for (const Demo& d : users) {
        suite::SUSRTable row;
        row.USUARIO = d.user;
        row.NOMBRE = d.name;
        row.GRUPO = d.group;
        if (d.password.isEmpty())
            return fail(QStringLiteral("falta la contraseña de demostración de ") + d.user);
        row.CLAVE = hashPassword(d.password);
        row.ACTIVO = 1;
        if (row.CLAVE.isBlank()) return fail(QStringLiteral("no se pudo calcular la clave"));
        if (row.add() != norva::errc::NoError) return fail(row.access().fileError());
    }
    // ADMIN may add, change and delete in every process ("*"). CONSULTA gets a view-only row for
    // "*" and a second row that sets SINACCESO for PELMO045. The chain stops at the first insert
    // that fails.
    const bool ok = addRights("ADMIN", application, "*", 1, 1, 1, 0) &&
                    addRights("CONSULTA", application, "*", 0, 0, 0, 1) &&
                    addRights("CONSULTA", application, "PELMO045", 0, 0, 0, 0, 1);
    if (!ok) return fail(QStringLiteral("no se pudieron guardar los derechos de los usuarios"));
    if (!transaction.commit()) return fail(transaction.error());
    return true;
}

}  // namespace pelmo
