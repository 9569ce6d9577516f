// PELMO55, the suite's rights service: who may run which process, the control and field rules of
// each window, the rights editor, the window documentation, the calendar and the host's users.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/values.h"

#if defined(PELMO55_BUILD)
#define PELMO55_API __attribute__((visibility("default")))
#else
#define PELMO55_API
#endif

namespace pelmo {

/// One entry of a window's control queue: a control's name ("?Insert:2").
struct ControlQueueEntry {
    QString NOMBRECONTROL;
};

/// One entry of a form's field queue: an entry field's name ("?OCP:NRO_OC") and its table.
struct FieldQueueEntry {
    QString NOMBRECAMPO;
    QString ARCHIVO;
};

using PELMOQUEUECTL = std::vector<ControlQueueEntry>;
using PELMOQUEUECMP = std::vector<FieldQueueEntry>;

// ---- Rights and rules, as the windows ask for them ------------------------------------------

/// Whether `usuario` may run `process` of `aplicacion`. The user's row for the process wins over
/// the row for "*"; an unknown or inactive user, no row, or a row refusing access answers
/// false. Leaves the row's insert, change, delete and view-only rights in PELMO.A_ADI, A_MOD,
/// A_BOR and A_VERONLY (all 0 when refused).
PELMO55_API bool O_VERIFI(const QString& process, const QString& aplicacion,
                          const QString& usuario);

/// "1" when control rules are defined for the process, else "0".
PELMO55_API QString LEERSPR(const QString& process, const QString& aplicacion);

/// Two characters: the rule kind ('1', '2' or blank) and its letter ('D' or another, or blank)
/// for the group's control; the group's own rule wins over the all-groups (blank) one.
PELMO55_API QString LEERSCC(const QString& grupo, const QString& controlName,
                            const QString& process, const QString& aplicacion);
/// Every control rule of the process for the group, as LEERSCC() gives each, by control name
/// (a control without a rule is not there), read in one statement for a window that asks for
/// all its controls; false when the statement failed (`rules` is then empty).
PELMO55_API bool controlRules(const QString& grupo, const QString& process,
                              const QString& aplicacion, std::map<QString, QString>* rules);

/// Twenty-one characters: eighteen blanks, then '1'/'0' for "field rules exist", "rules differ
/// by group" and "the table's form may not be opened".
PELMO55_API QString LEERSFL(const QString& table);

/// Twenty-five characters: the prompt text padded to 20, then '1'/'0' for disable, optional,
/// required, hide and disable while changing. The group's own rule wins over the all-groups
/// (blank) one; no rule gives twenty blanks and "00000".
PELMO55_API QString LEERSFC(const QString& grupo, const QString& fieldName, const QString& table);

// ---- Storing rules (the rights editor and administration) -----------------------------------

/// The switches of a field rule.
struct FieldRule {
    QString prompt;  ///< replaces the form's prompt when not blank (20 characters at most)
    bool disable = false;
    bool optional = false;
    bool required = false;
    bool hide = false;
    bool disableWhileChanging = false;
    bool isEmpty() const;
};

/// Stores the control rule of a group (blank for all groups) and marks the process as having
/// control rules. A blank kind and letter remove the rule.
PELMO55_API bool setControlRule(const QString& grupo, const QString& controlName,
                                const QString& process, const QString& aplicacion,
                                const QString& kind, const QString& letter);

/// Stores the field rule of a group (blank for all groups) and sets the table's switches: rules
/// exist, and differ by group when the group is not blank. An empty rule removes it.
PELMO55_API bool setFieldRule(const QString& grupo, const QString& fieldName, const QString& table,
                              const FieldRule& rule);

/// The groups of the users, sorted, without blanks or repeats.
PELMO55_API QStringList userGroups();

// ---- Windows ---------------------------------------------------------------------------------

/// The rights editor for the process in PELMO.PROCESO: per control its kind and letter, per
/// field its prompt and switches, for a group chosen in the window. Every change is stored at
/// once and applies the next time a window opens.
PELMO55_API void PELMO045(const PELMOQUEUECTL& controls, const PELMOQUEUECMP& fields);

/// The documentation file of a window, `builtName` + ".md" in the help folder; empty when none.
/// The folder is "HelpDir" of section "Ayuda" in Norva.INI when set, then share/norva/help of the
/// program's prefix (the build tree copies docs/help there).
PELMO55_API QString helpFile(const QString& builtName);

/// Shows the window's documentation, or the message "sin documentación" when it has none.
PELMO55_API void O_TRAERTF(const QString& module, const QString& windowName,
                           const QString& aplicacion, const QString& builtName);

/// A calendar opened on `given` (today when 0): the chosen day, or `given` when cancelled.
PELMO55_API norva::Date O_CALENDAR(norva::Date given);

// ---- Output device and page counting (output_device.cpp) ------------------------------------

/// The output device of a report run without a user (a batch command): what O_GETDEV gives
/// instead of asking.
struct UnattendedDevice {
    QString destino;  ///< "Disco", "Archivo", "MetaFile" or "Email"
    QString tmpfile;  ///< the PDF file, or the stem of the export file or the page images
    int copies = 1;
    bool landscape = false;
};

/// The output device dialog for the report named in PELMO.PROCESO: the destination (one of the
/// system's printers, "Disco" for a PDF file, "Archivo" for the export file, "MetaFile" for the
/// page images, "Email" for them by mail), the file, copies,
/// landscape, a font for the whole report and the logo. Accepting fills PELMO.DESTINO
/// ("Impresora" for a printer), TMPFILE, NCOPIAS, LANDSCAPE, SLCFONT with TYPEFACE, FONTSIZE,
/// FONTCOLOR and FONTSTYLE, LOGO, GENPRINT and COMPANIA, sets the process's printer and leaves
/// GlobalRequest 0; cancelling leaves 2 in GlobalRequest. The choices are kept in Norva.INI,
/// section "Impresion". With an unattended device set, no window opens: the settings come
/// from it.
PELMO55_API void O_GETDEV();
/// Sets (or, with nothing, clears) the unattended device.
PELMO55_API void setUnattendedDevice(const std::optional<UnattendedDevice>& device);
/// Whether reports run without a user: no device dialog, no preview.
PELMO55_API bool unattendedOutput();

/// Counts page `page` of `total` of the report named in PELMO.PROCESO, whose page image is
/// `pageFile`: a page whose file cannot be read or is empty is not counted. Page 1 starts the
/// count of a new report.
PELMO55_API void CONTEOPAGINAS(const QString& pageFile, int total, int page);
/// The pages counted for the last report of a process, and how many its run said it had.
struct PageCount {
    int counted = 0;
    int total = 0;
};
PELMO55_API PageCount countedPages(const QString& process);

// ---- Users and passwords ---------------------------------------------------------------------

/// Whether the database has any user (false also when the user table does not exist).
PELMO55_API bool hasUsers();

/// Stores a salted Argon2id hash of the password for an existing user; never the password.
PELMO55_API bool setPassword(const QString& user, const QString& password);

/// Checks an active user's password. A hash made with weaker settings than today's is made
/// again and stored. On success PELMO.USUARIO and PELMO.GRUPO hold the user and the group.
/// An unknown or inactive user's password is checked against a decoy hash with today's
/// settings, so that it takes as long as a wrong password.
PELMO55_API bool checkLogin(const QString& user, const QString& password);

/// Makes the decoy hash now, so that the first check of an unknown user costs no more than any
/// other (a login asks for this before its first question); false when it cannot be made.
PELMO55_API bool prepareLogin();

/// The password hashing work of this process, for the login to be checked: the hashes made,
/// the checks against a hash and the settings part ("$argon2id$v=19$m=...,t=...,p=...") of the
/// hash checked last, and whether the decoy hash exists.
struct PasswordWork {
    int hashesMade = 0;
    int checks = 0;
    QString lastCheckSettings;
    bool decoyReady = false;
};
PELMO55_API PasswordWork passwordWork();

/// Whether a new user's name and group may be stored (not empty, no control characters, within
/// their columns); false with the reason in `error` when not.
PELMO55_API bool checkNewUser(const QString& user, const QString& group, QString* error);

/// The longest password taken, in UTF-8 bytes.
constexpr int kMaxPasswordBytes = 1024;

/// Adds a user with a group and a password. The first user of the database gets every right on
/// every process ("*") of the application in PELMO.APLICACION; later users get none. False, with
/// `error` filled, when the user exists or the row cannot be stored.
PELMO55_API bool addUser(const QString& user, const QString& group, const QString& password,
                         QString* error = nullptr);

/// Demo users for the demo database: "ADMIN" (group "ADM", every right) and "CONSULTA" (group
/// "CONS", view only, refused the rights editor), passwords "admin" and "consulta".
/// The passwords of the demo's two users (public: the demo is for trying the rights out).
struct DemoPasswords {
    QString admin = QStringLiteral("admin");
    QString viewer = QStringLiteral("consulta");
};
PELMO55_API bool loadDemoUsers(const DemoPasswords& passwords = {}, QString* error = nullptr);

// ---- Report outputs --------------------------------------------------------------------------

/// Sends by e-mail the page images the list file names (see page_images.h), followed by
/// `masAdjuntos`. A dialog asks for the recipient and the subject, filled with `para` and
/// `asunto`; the server comes from "Norva.INI" (see mail.h). Every failure is one message.
/// True only when the server accepted the message.
PELMO55_API bool O_ENVIARMAIL(const QString& compania, const QString& listFile,
                              const QString& proceso, const QString& para = {},
                              const QString& asunto = {}, const QStringList& masAdjuntos = {});

/// For runs without a user: O_ENVIARMAIL then shows no dialog and sends to `recipient` when
/// given, otherwise to its `para`.
PELMO55_API void setUnattendedMail(bool unattended, const QString& recipient = {});

}  // namespace pelmo
