// The host's command line, its choice of database, the session globals of the logged-in user and
// the batch commands.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/core/database.h"
#include "platform/core/errors.h"
#include "services/pelmo/pelmo.h"

namespace host {

struct Options {
    QString dbPath;          ///< --db: SQLite file
    QString pgConninfo;      ///< --pg: PostgreSQL connection string or "service=NAME"
    QString pgReadConninfo;  ///< --pg-read: a hot standby of that server, for the reads
    QString company, warehouse, site, user, application;
    QString command;  ///< batch command ("init-db", "add-user"), empty for the window
    bool demo = false;
    QString login;      ///< --login: user name the login dialog starts with
    QString newUser;    ///< add-user: the user to add
    QString group;      ///< add-user --group
    QString statement;  ///< generate: the requisition statement
    // print
    bool reprint = false;    ///< --reprint
    bool pageBreak = false;  ///< --salto: each order on a new page
    QStringList ranges;      ///< --range LABEL:FROM:TO, in the order given
    QString destination;     ///< --dest: "Archivo", "Disco", "MetaFile" or "Email"
    QString out;             ///< --out: the file stem (Archivo, MetaFile, Email) or the PDF (Disco)
    QString to;              ///< --to: the recipient of Email
    /// upgrade-db --sin-respaldo: on PostgreSQL, a dump was taken already.
    bool noBackup = false;
};

enum class ParseResult { Ok, Help, Error };

/// Reads the arguments (program name first). On Help `message` holds the help text, on Error
/// the reason.
ParseResult parseOptions(const QStringList& arguments, Options* options, QString* message);

/// The database the options name: --pg, --db, or the default SQLite file in the user's data
/// folder.
norva::DatabaseConfig databaseConfig(const Options& options);
/// The database as shown to the user: the file, or the connection string without its password.
QString databaseLabel(const norva::DatabaseConfig& config);

/// The company, warehouse, site, user and application of the session: the options, or the
/// "Usuario" section of the configuration when an option is not given.
struct SessionValues {
    QString company, warehouse, site, user, application;
};
SessionValues sessionValues(const Options& options, const norva::IniManager& ini);

/// Sets the company, warehouse, site, user and application globals from sessionValues().
void setSessionGlobals(const Options& options, const norva::IniManager& ini);

/// The company's name and tax id (GLO:EMPRESA, GLO:NIT) from its row in the open database.
void setCompanyGlobals();

/// Configures the database and checks that it opens and holds the table model of this
/// program's schema version; false with the message for the user when not (a database of
/// another version is told which command upgrades it).
bool openExistingDatabase(const norva::DatabaseConfig& config, QString* message);

/// The pg_dump command that writes a copy of the PostgreSQL database to `file`, with the
/// connection's parameters without any password, quoted for a POSIX shell.
QString pgDumpCommand(const norva::DatabaseConfig& config, const QString& file);

/// The command that adds the first user to the database, for the hint shown without users.
QString addUserCommandFor(const norva::DatabaseConfig& config);

/// generate: orders from the requisitions the statement selects, through the module's
/// window-less generation; one line per order made and per requisition left open.
int generateOrders(const Options& options);

/// print: the order report without a display, to the export file or a PDF; marks the orders
/// printed for the first time as printed. Exit 0 when it printed, 2 when there was nothing to
/// print, 1 when it was refused or stopped.
int printOrders(const Options& options);

/// The demo users' passwords: "Norva.INI", section "Demo", keys "ClaveADMIN" and
/// "ClaveCONSULTA"; the documented public ones when not set.
pelmo::DemoPasswords demoPasswords();

/// Runs a batch command; prints one line and returns the exit code.
int runCommand(const Options& options);

/// Reads a password: from the terminal without echo after the prompt, or, when standard input
/// is not a terminal, as one line of it. False at the end of the input.
bool readPassword(const QString& prompt, QString* password);

/// Whether windows can be shown: a display, or Qt's offscreen platform.
bool hasDisplay();

}  // namespace host
