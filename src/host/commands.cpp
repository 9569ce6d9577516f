// The host's command line, database choice, session globals and batch commands.
#include "host/commands.h"

#include <termios.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "host/batch_command.h"
#include "platform/core/database_backup.h"
#include "platform/core/file_manager.h"
#include "platform/core/output_file.h"
#include "platform/core/read_replica.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/schema.h"
#include "suite/tables.h"

namespace host {

namespace {

// Turns the command line into checked options, builds the database configuration from them and
// Norva.INI, and runs the batch commands, which answer with exit code 0 or 1. parseOptions
// validates without touching a database; runCommand then dispatches on the command word. Commands
// that need an existing database pass through openDatabaseWithSchema, which examines a SQLite file
// before opening it for writing, and openExistingDatabase adds the check of the schema version.
// The database configuration, the read replica and the session globals are process-wide, so they
// have to be set before the code that reads them.
QString defaultDatabasePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/norva.sqlite");
}

/// The command that creates the database the user named, for the message that suggests it.
QString initCommandFor(const norva::DatabaseConfig& config) {
    // The connection is shown through databaseLabel, so the suggested command leaves out the
    // password and the user has to supply it again.
    if (config.engine == norva::Engine::PostgreSQL)
        return QStringLiteral("norva --pg \"%1\" init-db --demo").arg(databaseLabel(config));
    return QStringLiteral("norva --db %1 init-db --demo").arg(config.path);
}

QString schemaMissingMessage(const norva::DatabaseConfig& config) {
    return QStringLiteral("La base de datos no tiene el esquema de NORVA; créela con: ") +
           initCommandFor(config);
}

/// The command that upgrades the database the user named.
QString upgradeCommandFor(const norva::DatabaseConfig& config) {
    if (config.engine == norva::Engine::PostgreSQL)
        return QStringLiteral("norva --pg \"%1\" upgrade-db").arg(databaseLabel(config));
    return QStringLiteral("norva --db %1 upgrade-db").arg(config.path);
}

/// Why a database of another schema version is not opened, and what to do.
QString otherVersionMessage(const norva::DatabaseConfig& config, int version) {
    // Callers come here with a version that differs from kSchemaVersion. An older one gets the
    // upgrade command; whatever is left is taken as newer, for which there is no command to
    // suggest.
    if (version < suite::kSchemaVersion)
        return QStringLiteral(
                   "La base de datos tiene la versión %1 del esquema de NORVA y este programa usa "
                   "la %2; actualícela con: ")
                   .arg(version)
                   .arg(suite::kSchemaVersion) +
               upgradeCommandFor(config);
    return QStringLiteral(
               "La base de datos tiene la versión %1 del esquema de NORVA, más nueva que la %2 "
               "de este programa; ábrala con el NORVA que la actualizó")
        .arg(version)
        .arg(suite::kSchemaVersion);
}

/// A text as one word of a POSIX shell: in apostrophes, each apostrophe closed and escaped.
QString shellWord(const QString& text) {
    // The text it's becomes 'it'\''s': the quote is closed, an escaped apostrophe follows, and the
    // quote is opened again. Spaces and dollar signs inside the apostrophes reach the command
    // unchanged.
    QString word = text;
    word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

QString openFailedMessage(const QString& reason) {
    // A locked or damaged database is told as such, in the words of its own message.
    if (reason == QString::fromUtf8(norva::failure::kLocked) ||
        reason == QString::fromUtf8(norva::failure::kDamaged))
        return reason;
    // Other reasons may come from the driver with line breaks in them; simplified() makes them one
    // line behind the prefix.
    return QStringLiteral("No se pudo abrir la base de datos: ") + reason.simplified();
}

/// Why the schema probe found no schema: the statement that looked failed (the database is
/// locked or damaged, say), or the schema is missing.
QString noSchemaMessage(const norva::DatabaseConfig& config) {
    // Both callers come here directly after suite::schemaExists returned false, so the last
    // statement error is still that of the probe. Running another statement in between could hide
    // the real cause behind the advice to create a schema.
    if (const QSqlError e = norva::lastStatementError(); e.isValid())
        return openFailedMessage(norva::failureText(e));
    return schemaMissingMessage(config);
}

QString createFailedMessage(const QString& reason) {
    return QStringLiteral("No se pudo crear la base de datos: ") + reason;
}

/// What keeps an existing SQLite file from being worked on, found before SQLite opens it (SQLite
/// would write to a file that is no database, and a read-only file or folder only fails at the
/// first write): empty when nothing. An empty file passes: it is a database without tables.
QString sqliteFileProblem(const QString& path) {
    // The checks go from the kind of file to its permissions and then to its content, so the user
    // is told the most basic problem first. The path has to exist: a missing one would be reported
    // as not being a file.
    const QFileInfo file(path);
    if (file.isDir()) return QStringLiteral("%1 es una carpeta").arg(path);
    // A pipe or a device would block or feed the reads below.
    if (!file.isFile()) return QStringLiteral("%1 no es un archivo").arg(path);
    QFile header(path);
    if (!file.isReadable() || !header.open(QIODevice::ReadOnly))
        return QStringLiteral("sin permiso de lectura sobre %1").arg(path);
    if (!file.isWritable()) return QStringLiteral("sin permiso de escritura sobre %1").arg(path);
    // SQLite keeps its write-ahead log and lock files beside the database.
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("sin permiso de escritura en la carpeta %1").arg(folder);
    // Companion files left by another user can be read-only even when the database is not. They
    // are tested when they exist; a missing one can be created, as the folder was found writable
    // above.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QFileInfo companion(path + QLatin1String(suffix));
        if (companion.exists() && !companion.isWritable())
            return QStringLiteral("sin permiso de escritura sobre %1").arg(companion.filePath());
    }
    // Files of 1 to 99 bytes are refused, since they cannot hold the header. The literal keeps its
    // zero byte, so all 16 bytes of the signature are compared.
    const QByteArray start = header.read(100);
    // Every SQLite database starts with this text and a header of 100 bytes.
    if (!start.isEmpty() &&
        (start.size() < 100 || !start.startsWith(QByteArrayLiteral("SQLite format 3\0"))))
        return QStringLiteral("%1 no es una base de datos de NORVA: no es un archivo SQLite")
            .arg(path);
    return {};
}

/// Whether an existing SQLite file holds the table model, read without changing it; false with
/// the message for the user when not. A file with a write-ahead log is in use or was left
/// open: it is a database in WAL mode already, which opening it for writing does not change.
bool sqliteSchemaReadable(const norva::DatabaseConfig& config, QString* message) {
    // Returns before any probe and without a message; openDatabaseWithSchema then opens the
    // database for writing and looks for the schema itself.
    if (QFileInfo::exists(config.path + QStringLiteral("-wal"))) return true;
    norva::DatabaseConfig probe = config;
    // Read-only is set on a copy, so the caller's configuration stays as it was.
    // Database::configure takes the copy for the process, which is why the caller has to configure
    // again afterwards.
    probe.readOnly = true;
    norva::Database::configure(probe);
    QString error;
    const bool opened = norva::Database::open(&error);
    const bool schema = opened && suite::schemaExists();
    if (!opened)
        *message = openFailedMessage(error);
    else if (!schema)
        *message = noSchemaMessage(config);
    // The read-only connection is closed on success and on failure, so that the next open makes a
    // new one with the caller's configuration. The message is built before this, while the error
    // of the probe can still be read.
    norva::Database::closeThread();
    return schema;
}

/// The folders of `folder` that do not exist, outermost first.
QStringList missingFolders(const QString& folder) {
    // Walks up from the folder to the first one that exists. With /a present, /a/b/c gives /a/b
    // and then /a/b/c, so callers that remove them go backwards. The test for the root ends the
    // walk, since the root is its own parent.
    QStringList missing;
    for (QDir dir(folder); !dir.exists(); dir.setPath(QFileInfo(dir.path()).absolutePath())) {
        missing.prepend(dir.absolutePath());
        if (dir.isRoot()) break;
    }
    return missing;
}

}  // namespace

// The passwords the structure starts with serve as defaults: each is passed to fetch as the
// fallback, and a key in section Demo of Norva.INI replaces it.
pelmo::DemoPasswords demoPasswords() {
    norva::IniManager ini;
    ini.init(QStringLiteral("Norva.INI"));
    pelmo::DemoPasswords passwords;
    const QString section = QStringLiteral("Demo");
    passwords.admin = ini.fetch(section, QStringLiteral("ClaveADMIN"), passwords.admin);
    passwords.viewer = ini.fetch(section, QStringLiteral("ClaveCONSULTA"), passwords.viewer);
    return passwords;
}

namespace {

// Expects the configuration to be set already. It stops at the first step that fails and leaves
// what was made so far; initDatabase does the cleaning up, since it knows whether the file is new.
int createDatabase(const norva::DatabaseConfig& config, bool demo) {
    QString error;
    if (!norva::Database::open(&error)) {
        printLine(stderr, openFailedMessage(error));
        return 1;
    }
    // A database that already holds the schema is refused, so init-db cannot write over existing
    // orders.
    if (suite::schemaExists()) {
        printLine(stderr, QStringLiteral("La base de datos ya tiene el esquema de NORVA: ") +
                              databaseLabel(config));
        return 1;
    }
    if (!suite::createSchema(&error)) {
        printLine(stderr,
                  QStringLiteral("No se pudo crear el esquema de NORVA: ") + error.simplified());
        return 1;
    }
    // The users are loaded after the demo data and not at all when that failed, so error holds the
    // message of the step that stopped.
    if (demo && !(suite::loadDemoData(&error) && pelmo::loadDemoUsers(demoPasswords(), &error))) {
        printLine(stderr, QStringLiteral("No se pudieron cargar los datos de demostración: ") +
                              error.simplified());
        return 1;
    }
    printLine(stdout, (demo ? QStringLiteral("Base de datos creada con los datos de "
                                             "demostración: ")
                            : QStringLiteral("Base de datos creada: ")) +
                          databaseLabel(config));
    return 0;
}

int initDatabase(const Options& options) {
    const norva::DatabaseConfig config = databaseConfig(options);
    const bool sqlite = config.engine == norva::Engine::SQLite;
    // Has to be found out before the database is opened, because opening creates the file. It
    // decides whether a failure may delete the file: one that existed before is left in place.
    const bool newFile = sqlite && !QFileInfo::exists(config.path);
    QStringList madeFolders;
    if (newFile) {
        const QString folder = QFileInfo(config.path).absolutePath();
        // Listed before mkpath, after which none would be missing any more.
        madeFolders = missingFolders(folder);
        if (!QDir().mkpath(folder)) {
            printLine(stderr,
                      QStringLiteral("No se pudo crear la carpeta de la base de datos: ") + folder);
            // mkpath may have made some of the folders before it failed. They are removed from the
            // innermost outwards, and rmdir leaves a folder that is not empty.
            for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
                QDir().rmdir(*it);
            return 1;
        }
        if (!QFileInfo(folder).isWritable()) {
            printLine(stderr,
                      createFailedMessage(
                          QStringLiteral("sin permiso de escritura en la carpeta %1").arg(folder)));
            return 1;
        }
    } else if (sqlite) {
        // An existing file is accepted when it is empty or a SQLite database; createDatabase then
        // refuses it if the schema is already there.
        const QString problem = sqliteFileProblem(config.path);
        if (!problem.isEmpty()) {
            printLine(stderr, createFailedMessage(problem));
            return 1;
        }
    }
    norva::Database::configure(config);
    const int exitCode = createDatabase(config, options.demo);
    // A file this command made and could not fill is removed, with the folders it made for it,
    // so that the command can be run again as it stands.
    if (exitCode != 0 && newFile) {
        // The connection is closed before its files are removed; otherwise SQLite would still hold
        // them open.
        norva::Database::closeThread();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(config.path + QLatin1String(suffix));
        for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it) QDir().rmdir(*it);
    }
    return exitCode;
}

// Opens the database first, then checks the name and group, then reads the password twice, and
// writes the user last. A failure at an earlier step leaves the users as they were.
int addUser(const Options& options) {
    const norva::DatabaseConfig config = databaseConfig(options);
    QString message;
    if (!openExistingDatabase(config, &message)) {
        printLine(stderr, message);
        return 1;
    }
    norva::IniManager ini;
    ini.init(QStringLiteral("Norva.INI"));
    setSessionGlobals(options, ini);
    QString error;
    // The name and the group are checked before the password is asked for.
    if (!pelmo::checkNewUser(options.newUser, options.group, &error)) {
        printLine(stderr, QStringLiteral("norva: ") + error.simplified());
        return 1;
    }
    QString password, again;
    // The second prompt is not shown when the first reading failed. Input from a pipe has to bring
    // the password on two lines.
    if (!readPassword(QStringLiteral("Contraseña de ") + options.newUser + QStringLiteral(": "),
                      &password) ||
        !readPassword(QStringLiteral("Repita la contraseña: "), &again)) {
        printLine(stderr, QStringLiteral("norva: no se leyó la contraseña"));
        return 1;
    }
    if (password != again) {
        printLine(stderr, QStringLiteral("norva: las contraseñas no coinciden"));
        return 1;
    }
    if (!pelmo::addUser(options.newUser, options.group, password, &error)) {
        printLine(stderr, QStringLiteral("norva: ") + error.simplified());
        return 1;
    }
    printLine(stdout, QStringLiteral("Usuario creado: ") + options.newUser);
    return 0;
}

}  // namespace

// Reads one line from standard input. False means that the input ended before any character came;
// an empty line ended by Enter returns true with an empty password, which is left to the caller to
// judge.
bool readPassword(const QString& prompt, QString* password) {
    // With input from a file or a pipe there is no prompt and no echo to switch off, so scripts
    // see neither the prompt nor the extra line break.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        // The prompt goes to standard error, so that redirected standard output holds just the
        // result of the command.
        std::fputs(prompt.toUtf8().constData(), stderr);
        std::fflush(stderr);
        if (tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH also drops what was typed before the echo went off, so those keys do not
            // become part of the password.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    bool ended = false;
    for (int c; (c = std::fgetc(stdin)) != '\n';) {
        if (c == EOF) {
            // A last line without a line break still counts as a password; the end of input is a
            // failure when nothing came before it.
            ended = line.empty();
            break;
        }
        // Past the longest password taken the rest of the line is only counted as too long.
        if (line.size() <= static_cast<size_t>(pelmo::kMaxPasswordBytes) + 1)
            line.push_back(static_cast<char>(c));
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the cursor is moved to a new line here.
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    // Takes off the carriage return of input whose lines end in CR LF, which would otherwise
    // become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    *password = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return !ended;
}

namespace {

/// Where the command word stands among the arguments (after the options and their values), or
/// -1 when there is none.
int commandIndex(const QStringList& arguments) {
    static const QStringList withValue = {"db",  "pg",    "company", "warehouse", "site", "user",
                                          "app", "login", "group",   "range",     "dest", "out"};
    // Starts at 1, as argument 0 is the program itself.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // After a bare -- the next word is the command, even when it starts with a dash.
        if (a == QLatin1String("--")) return i + 1 < arguments.size() ? i + 1 : -1;
        if (a.size() < 2 || !a.startsWith(QLatin1Char('-'))) return i;
        const QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        // An option written with = carries its value and takes one argument; otherwise its value
        // is skipped as well. In norva --db x.sqlite generate, the index goes from 1 past the path
        // at 2 and returns 3.
        if (!name.contains(QLatin1Char('=')) && withValue.contains(name)) ++i;
    }
    return -1;
}

}  // namespace

// Help and version are answered before the rules are checked, so they work beside an otherwise
// wrong command line. On Error and Help the text to show is in message, and options may be filled
// in part, so it is to be used after Ok.
ParseResult parseOptions(const QStringList& arguments, Options* options, QString* message) {
    // The word after generate is its statement, whatever it starts with: a statement that
    // begins with a comment ("-- ...") is no option.
    QStringList words = arguments;
    QString statement;
    const int command = commandIndex(arguments);
    if (command > 0 && arguments[command] == QLatin1String("generate") &&
        command + 1 < arguments.size())
        statement = words.takeAt(command + 1);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("NORVA - Ordenes de Compra"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Muestra la versión de NORVA."));
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Archivo SQLite."),
                                QStringLiteral("RUTA"));
    const QCommandLineOption pg(
        QStringLiteral("pg"),
        QStringLiteral("Conexión PostgreSQL (cadena de conexión o \"service=NOMBRE\")."),
        QStringLiteral("CONEXION"));
    const QCommandLineOption pgRead(
        QStringLiteral("pg-read"),
        QStringLiteral("Réplica de lectura de PostgreSQL (hot standby) para consultas, listas e "
                       "informes."),
        QStringLiteral("CONEXION"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Compañía."),
                                     QStringLiteral("CODIGO"));
    const QCommandLineOption warehouse(QStringLiteral("warehouse"), QStringLiteral("Bodega."),
                                       QStringLiteral("CODIGO"));
    const QCommandLineOption site(QStringLiteral("site"), QStringLiteral("Sede."),
                                  QStringLiteral("CODIGO"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Usuario."),
                                  QStringLiteral("NOMBRE"));
    const QCommandLineOption app(QStringLiteral("app"), QStringLiteral("Aplicación."),
                                 QStringLiteral("CODIGO"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Con init-db: carga los datos de demostración."));
    const QCommandLineOption login(QStringLiteral("login"),
                                   QStringLiteral("Usuario con que empieza el ingreso."),
                                   QStringLiteral("USUARIO"));
    const QCommandLineOption group(QStringLiteral("group"),
                                   QStringLiteral("Con add-user: grupo del usuario."),
                                   QStringLiteral("GRUPO"));
    const QCommandLineOption reprint(
        QStringLiteral("reprint"), QStringLiteral("Con print: reimprime las órdenes ya impresas."));
    const QCommandLineOption salto(
        QStringLiteral("salto"),
        QStringLiteral("Con print: cada orden empieza en una página nueva (Salto por Orden de "
                       "Compra); las imágenes de página y el correo siempre la llevan."));
    const QCommandLineOption range(
        QStringLiteral("range"),
        QStringLiteral("Con print: un criterio de clasificación, como la ventana lo muestra "
                       "(fechas dd.mm.aaaa); el orden dado es la prioridad."),
        QStringLiteral("CAMPO:DESDE:HASTA"));
    const QCommandLineOption dest(
        QStringLiteral("dest"),
        QStringLiteral("Con print: Archivo (exportación), Disco (PDF), MetaFile (imágenes de "
                       "página) o Email (las imágenes y el PDF por correo)."),
        QStringLiteral("DESTINO"));
    const QCommandLineOption out(
        QStringLiteral("out"),
        QStringLiteral("Con print: el archivo PDF (Disco) o la raíz del archivo .syt (Archivo) o "
                       "de las imágenes .wmf y su lista .wsy (MetaFile, Email); con backup: "
                       "la copia."),
        QStringLiteral("ARCHIVO"));
    const QCommandLineOption to(
        QStringLiteral("to"),
        QStringLiteral("Con print --dest Email: el destinatario; sin él, el proveedor cuando "
                       "todas las órdenes impresas son del mismo."),
        QStringLiteral("CORREO"));
    const QCommandLineOption noBackup(
        QStringLiteral("sin-respaldo"),
        QStringLiteral("Con upgrade-db en PostgreSQL: actualiza sin más, una vez respaldada la "
                       "base de datos con pg_dump."));
    parser.addOptions({help,  version, db,   pg,   pgRead, company, warehouse,
                       site,  user,    app,  demo, login,  group,   reprint,
                       salto, range,   dest, out,  to,     noBackup});
    // The batch commands: the ones the parser takes, and the help lists them after the options.
    struct Command {
        const char* name;
        const char* usage;  ///< what follows the name in the help
        const char* text;
    };
    // The names accepted, the list in the usage line and the help all come from this table. A new
    // command also needs its branch in runCommand, or it would pass here and be refused there.
    static const Command kCommands[] = {
        {"init-db", " [--demo]",
         "Crea el esquema de la base de datos; con --demo, con los datos de demostración "
         "(contraseñas públicas)."},
        {"add-user", " USUARIO --group GRUPO", "Añade un usuario; pide su contraseña dos veces."},
        {"generate", " INSTRUCCION",
         "Genera las órdenes de compra de las requisiciones que la instrucción SELECT "
         "selecciona."},
        {"print", " --dest DESTINO --out ARCHIVO", "Imprime las órdenes de compra sin pantalla."},
        {"upgrade-db", " [--sin-respaldo]",
         "Actualiza el esquema de una base de datos de una versión anterior, respaldándola "
         "antes."},
        {"backup", " --out ARCHIVO", "Copia la base de datos SQLite mientras otros trabajan."},
    };
    QStringList names;
    for (const Command& c : kCommands) names << QLatin1String(c.name);
    parser.addPositionalArgument(
        QStringLiteral("orden"), QStringLiteral("Una orden por lotes (véase Órdenes)."),
        QStringLiteral("[") + names.join(QStringLiteral(" | ")) + QStringLiteral("]"));
    QString commands = QStringLiteral("\nÓrdenes (sin orden se abre la ventana principal):\n");
    for (const Command& c : kCommands) {
        commands += QStringLiteral("  ") + QLatin1String(c.name) + QLatin1String(c.usage);
        // The description below, in lines of at most 80 characters.
        QString line;
        for (const QString& word : QString::fromUtf8(c.text).split(QLatin1Char(' '))) {
            // Six spaces of indent and 74 characters make the 80. A line of 70 takes a word of
            // three letters (70 + 1 + 3 = 74), while one of four goes to the next line.
            if (!line.isEmpty() && line.size() + 1 + word.size() > 74) {
                commands += QStringLiteral("\n      ") + line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        commands += QStringLiteral("\n      ") + line + QLatin1Char('\n');
    }

    // parse returns false on an unknown option or a missing value and leaves the ending of the
    // program to the caller, whereas process would print and exit by itself.
    if (!parser.parse(words)) {
        *message = parser.errorText();
        return ParseResult::Error;
    }
    if (parser.isSet(help)) {
        // Without an application object the parser cannot name the program itself.
        *message = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                             QStringLiteral("norva")) +
                   commands;
        return ParseResult::Help;
    }
    if (parser.isSet(version)) {
        *message = QStringLiteral("norva " NORVA_VERSION "\n");
        return ParseResult::Help;
    }
    const QStringList positional = parser.positionalArguments();
    // Without a command this is an empty string, which opens the main window. The checks of the
    // options below still apply in that case.
    options->command = positional.value(0);
    const bool adding = options->command == QLatin1String("add-user");
    const bool generating = options->command == QLatin1String("generate");
    const bool printing = options->command == QLatin1String("print");
    const bool upgrading = options->command == QLatin1String("upgrade-db");
    const bool backingUp = options->command == QLatin1String("backup");
    if (!options->command.isEmpty() &&
        std::none_of(std::begin(kCommands), std::end(kCommands),
                     [&](const Command& c) { return options->command == QLatin1String(c.name); })) {
        *message = QStringLiteral("orden desconocida: ") + options->command;
        return ParseResult::Error;
    }
    // add-user counts itself and the user's name. For generate the statement was already taken out
    // of the words, so one is expected there too, and anything after the statement is reported as
    // too much.
    const int expected = adding ? 2 : 1;
    if (positional.size() > expected) {
        *message =
            QStringLiteral("sobran argumentos: ") + positional.mid(expected).join(QLatin1Char(' '));
        return ParseResult::Error;
    }
    if (adding) {
        options->newUser = positional.value(1).trimmed();
        options->group = parser.value(group).trimmed();
        // Whether --group was given is tested here; addUser passes its value to
        // pelmo::checkNewUser, which checks the group itself.
        if (options->newUser.isEmpty() || !parser.isSet(group)) {
            *message = QStringLiteral("uso: norva add-user USUARIO --group GRUPO");
            return ParseResult::Error;
        }
    } else if (generating) {
        options->statement = statement.trimmed();
        // Empty when nothing followed the word generate or when the statement was just spaces.
        if (options->statement.isEmpty()) {
            *message = QStringLiteral("uso: norva generate \"SELECT * FROM RQU WHERE ...\"");
            return ParseResult::Error;
        }
    }
    if (printing) {
        options->reprint = parser.isSet(reprint);
        options->pageBreak = parser.isSet(salto);
        options->ranges = parser.values(range);
        options->destination = parser.value(dest);
        options->out = parser.value(out).trimmed();
        options->to = parser.value(to).trimmed();
        const QString usage = QStringLiteral(
            "uso: norva print [--reprint] [--salto] [--range CAMPO:DESDE:HASTA]... --dest "
            "Archivo|Disco|MetaFile|Email [--to CORREO] --out ARCHIVO");
        const QStringList destinations = {QStringLiteral("Archivo"), QStringLiteral("Disco"),
                                          QStringLiteral("MetaFile"), QStringLiteral("Email")};
        // The destination is compared with its exact capitals, so disco is refused. A recipient
        // given with another destination is an error, so that it is not silently ignored.
        if (!destinations.contains(options->destination) || options->out.isEmpty() ||
            (parser.isSet(to) && options->destination != QLatin1String("Email"))) {
            *message = usage;
            return ParseResult::Error;
        }
        for (const QString& r : options->ranges) {
            // Two colons are the minimum and the field may not be blank, but either bound may be:
            // CAMPO:: passes. Everything after the second colon is the upper bound, so CAMPO:A:B:C
            // runs from A to B:C.
            if (r.count(QLatin1Char(':')) < 2 ||
                r.section(QLatin1Char(':'), 0, 0).trimmed().isEmpty()) {
                *message = QStringLiteral("--range %1: se espera CAMPO:DESDE:HASTA").arg(r);
                return ParseResult::Error;
            }
            // A bound cut to what the criterion holds would be another range.
            constexpr int width = decltype(suite::QclEntry::DESDE)::size - 1;
            for (const QString& bound :
                 {r.section(QLatin1Char(':'), 1, 1), r.section(QLatin1Char(':'), 2)}) {
                if (norva::characterCount(bound) <= width) continue;
                *message = QStringLiteral("--range %1: el límite %2 tiene más de %3 caracteres")
                               .arg(r, bound)
                               .arg(width);
                return ParseResult::Error;
            }
        }
    } else {
        // Without print these options would have no effect, so each is refused instead of ignored.
        // The loop holds pointers to tell --out from the rest, because backup takes it too.
        for (const QCommandLineOption* o : {&reprint, &salto, &range, &dest, &out, &to}) {
            if (!parser.isSet(*o) || (o == &out && backingUp)) continue;
            *message = o == &out
                           ? QStringLiteral("--out solo vale con print o backup")
                           : QStringLiteral("--%1 solo vale con print").arg(o->names().front());
            return ParseResult::Error;
        }
    }
    if (backingUp) {
        options->out = parser.value(out).trimmed();
        if (options->out.isEmpty()) {
            *message = QStringLiteral("uso: norva backup --out ARCHIVO");
            return ParseResult::Error;
        }
    }
    options->noBackup = parser.isSet(noBackup);
    // The option states that a pg_dump was taken, so it is refused where it would mean nothing. On
    // SQLite the copy before an upgrade cannot be switched off.
    if (options->noBackup && (!upgrading || !parser.isSet(pg))) {
        *message = QStringLiteral(
            "--sin-respaldo solo vale con upgrade-db en PostgreSQL (--pg); en SQLite upgrade-db "
            "siempre copia antes la base de datos");
        return ParseResult::Error;
    }
    if (!adding && parser.isSet(group)) {
        *message = QStringLiteral("--group solo vale con add-user");
        return ParseResult::Error;
    }
    if (parser.isSet(pgRead) && !parser.isSet(pg)) {
        *message = QStringLiteral("--pg-read solo vale con --pg");
        return ParseResult::Error;
    }
    // databaseConfig chooses PostgreSQL as soon as a connection is given; with both options the
    // SQLite path would be ignored without a word.
    if (parser.isSet(db) && parser.isSet(pg)) {
        *message = QStringLiteral("indique --db o --pg, no ambos");
        return ParseResult::Error;
    }
    options->demo = parser.isSet(demo);
    if (options->demo && options->command != QLatin1String("init-db")) {
        *message = QStringLiteral("--demo solo vale con init-db");
        return ParseResult::Error;
    }
    // Values that were not given stay empty here; databaseConfig and sessionValues put the
    // configuration's values or the defaults in their place.
    options->dbPath = parser.value(db);
    options->pgConninfo = parser.value(pg);
    options->pgReadConninfo = parser.value(pgRead);
    options->company = parser.value(company);
    options->warehouse = parser.value(warehouse);
    options->site = parser.value(site);
    options->user = parser.value(user);
    options->application = parser.value(app);
    options->login = parser.value(login);
    return ParseResult::Ok;
}

// Besides returning the configuration it sets up the read replica for the process, so a call is
// more than a conversion. It does not configure or open the database; the caller does that.
norva::DatabaseConfig databaseConfig(const Options& options) {
    norva::DatabaseConfig config;
    norva::IniManager ini;
    ini.init(QStringLiteral("Norva.INI"));
    norva::readWaitSettings(ini, &config);
    // A hot standby for the reads, when one is named (PostgreSQL only); --pg-read goes before
    // the configuration's key.
    norva::ReadReplicaConfig replica;
    if (!options.pgConninfo.isEmpty()) {
        config.engine = norva::Engine::PostgreSQL;
        config.conninfo = options.pgConninfo;
        norva::readReplicaSettings(ini, &replica);
        // Replaces just the connection string; the other settings of the replica keep what
        // Norva.INI says.
        if (!options.pgReadConninfo.isEmpty()) replica.conninfo = options.pgReadConninfo;
    } else {
        config.engine = norva::Engine::SQLite;
        config.path = options.dbPath.isEmpty() ? defaultDatabasePath() : options.dbPath;
    }
    // Called for SQLite as well, with a configuration that names no replica, so none stays in
    // force from an earlier call.
    norva::ReadReplica::configure(replica);
    return config;
}

QString databaseLabel(const norva::DatabaseConfig& config) {
    if (config.engine == norva::Engine::SQLite) return config.path;
    // Read as libpq reads it, so that no form of the string shows its password.
    norva::PgConnInfo info;
    // The string itself is not shown when it cannot be parsed, since there would be no telling
    // where its password stands.
    if (!info.parse(config.conninfo, nullptr))
        return QStringLiteral("(cadena de conexión de PostgreSQL ilegible)");
    return info.withoutPassword();
}

SessionValues sessionValues(const Options& options, const norva::IniManager& ini) {
    const QString section = QStringLiteral("Usuario");
    // An option on the command line goes first, then the key in section Usuario of Norva.INI, then
    // the fallback. An option given with an empty value counts as not given.
    auto pick = [&](const QString& given, const char* key, const char* fallback) {
        return given.isEmpty() ? ini.fetch(section, QLatin1String(key), QLatin1String(fallback))
                               : given;
    };
    // The values are matched to the members of SessionValues by position, so their order here has
    // to follow the structure's.
    return {pick(options.company, "Compania", "01"), pick(options.warehouse, "Bodega", "01"),
            pick(options.site, "Sede", "01"), pick(options.user, "Usuario", "ADMIN"),
            pick(options.application, "Aplicacion", "NORVA")};
}

void setSessionGlobals(const Options& options, const norva::IniManager& ini) {
    const SessionValues values = sessionValues(options, ini);
    suite::GLO.CIAUSR = values.company;
    suite::GLO.BODEGA = values.warehouse;
    suite::GLO.IDSEDE = values.site;
    suite::GLO.USUARIO = values.user;
    // Copied from GLO so that both globals name the same user. Code that changes one of them later
    // has to change the other.
    suite::PELMO.USUARIO = suite::GLO.USUARIO;
    suite::PELMO.APLICACION = values.application;
}

namespace {

/// Configures the database and checks that it opens and holds the table model, of whatever
/// version; false with the message for the user when not.
bool openDatabaseWithSchema(const norva::DatabaseConfig& config, QString* message) {
    // The SQLite checks run from the cheapest to the one that opens the file, so that a wrong path
    // is refused before anything is created or written there.
    if (config.engine == norva::Engine::SQLite) {
        // Opening a missing SQLite file would create an empty one; say how to create it instead.
        if (!QFileInfo::exists(config.path)) {
            *message =
                QStringLiteral("No existe la base de datos %1; créela con: ").arg(config.path) +
                initCommandFor(config);
            return false;
        }
        const QString problem = sqliteFileProblem(config.path);
        if (!problem.isEmpty()) {
            *message = openFailedMessage(problem);
            return false;
        }
        // sqliteFileProblem lets an empty file pass because init-db can fill it; here a schema is
        // needed, so it is refused with the command that creates one.
        if (QFileInfo(config.path).size() == 0) {
            *message =
                openFailedMessage(QStringLiteral("%1 está vacío: no es una base de datos de NORVA")
                                      .arg(config.path)) +
                QStringLiteral("; créela con: ") + initCommandFor(config);
            return false;
        }
        if (!sqliteSchemaReadable(config, message)) return false;
    }
    // Needed even after the SQLite probe, which left the process with its read-only configuration.
    norva::Database::configure(config);
    QString error;
    if (!norva::Database::open(&error)) {
        *message = openFailedMessage(error);
        return false;
    }
    // For PostgreSQL this is the first look for the schema. For SQLite it also covers the file
    // with a write-ahead log, which skipped the read-only probe.
    if (!suite::schemaExists()) {
        *message = noSchemaMessage(config);
        return false;
    }
    return true;
}

/// Where upgrade-db copies a SQLite database before it changes it: beside it, named after it,
/// the version it copies and the time, never over an existing file.
QString backupBeside(const QString& path, int version) {
    // The database's name as the user gave it, folder and all, without the file's extension.
    QString stem = path;
    // The 7 is the length of .sqlite. A copy of datos.sqlite at version 3 is named
    // datos.respaldo-v3-, then the time, then .sqlite; a name with another extension keeps it in
    // the middle.
    if (stem.endsWith(QLatin1String(".sqlite"))) stem.chop(7);
    stem += QStringLiteral(".respaldo-v%1-%2")
                .arg(version)
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString name = stem + QStringLiteral(".sqlite");
    // exists() follows links and is false for one whose target is gone, so links are tested
    // separately. The first free name is taken, with -2, -3 and so on when copies fall in the same
    // second.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = stem + QStringLiteral("-%1.sqlite").arg(n);
    return name;
}

/// upgrade-db: a SQLite database is copied beside itself first; on PostgreSQL the user is
/// asked to take a pg_dump first and to say so with --sin-respaldo.
int upgradeDatabase(const Options& options) {
    const norva::DatabaseConfig config = databaseConfig(options);
    QString message;
    // Uses the check that accepts any schema version; openExistingDatabase would refuse the very
    // databases this command is for.
    if (!openDatabaseWithSchema(config, &message)) {
        printLine(stderr, message);
        return 1;
    }
    QString error;
    const int version = suite::schemaVersion(&error);
    // A negative version means that it could not be read. It has to be caught before the
    // comparisons, where it would pass for an old one.
    if (version < 0) {
        printLine(stderr, openFailedMessage(error));
        return 1;
    }
    // Being up to date counts as success, with exit code 0 and no copy made, so a script may run
    // the command again.
    if (version == suite::kSchemaVersion) {
        printLine(stdout, QStringLiteral("La base de datos ya tiene la versión %1 del esquema de "
                                         "NORVA: %2")
                              .arg(version)
                              .arg(databaseLabel(config)));
        return 0;
    }
    if (version > suite::kSchemaVersion) {
        printLine(stderr, otherVersionMessage(config, version));
        return 1;
    }
    QString backup;
    if (config.engine == norva::Engine::SQLite) {
        backup = backupBeside(config.path, version);
        // The copy comes before the first change to the schema, and a failed copy ends the command
        // with the database as it was.
        error = norva::backupDatabase(backup);
        if (!error.isEmpty()) {
            printLine(stderr, QStringLiteral("No se actualizó la base de datos: ") + error);
            return 1;
        }
        printLine(stdout, QStringLiteral("Respaldo de la base de datos: ") + backup);
    } else if (!options.noBackup) {
        // Nothing is changed on this path. The user gets both commands, the dump with its file
        // named after the version and the time, and then this upgrade with --sin-respaldo added.
        const QString dump =
            QStringLiteral("norva-v%1-%2.dump")
                .arg(version)
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        printLine(stderr, QStringLiteral("Respalde primero la base de datos con: ") +
                              pgDumpCommand(config, dump) +
                              QStringLiteral("; después actualícela con: ") +
                              upgradeCommandFor(config) + QStringLiteral(" --sin-respaldo"));
        return 1;
    }
    // Starts at the present version, so that the failure message names a true version even if
    // upgradeSchema fails before its first step. After a failure it tells how far the upgrade
    // came.
    int reached = version;
    if (!suite::upgradeSchema(&reached, &error)) {
        printLine(stderr, QStringLiteral("No se pudo actualizar el esquema de NORVA: %1; la base "
                                         "de datos sigue en la versión %2")
                                  .arg(error.simplified())
                                  .arg(reached) +
                              (backup.isEmpty() ? QString()
                                                : QStringLiteral(" (respaldo: %1)").arg(backup)));
        return 1;
    }
    printLine(stdout, QStringLiteral("Base de datos actualizada de la versión %1 a la %2: %3")
                          .arg(version)
                          .arg(reached)
                          .arg(databaseLabel(config)));
    return 0;
}

/// backup: a consistent copy of a SQLite database while others work; on PostgreSQL, the
/// pg_dump command that makes one.
int backupCommand(const Options& options) {
    const norva::DatabaseConfig config = databaseConfig(options);
    // The output name is tested before the engine is looked at, so that a refused name is not put
    // into the suggested pg_dump command either.
    if (const QString refused = norva::outputRefusal(options.out); !refused.isEmpty()) {
        printLine(stderr, refused);
        return 1;
    }
    if (config.engine == norva::Engine::PostgreSQL) {
        printLine(stderr, QStringLiteral("En PostgreSQL el respaldo lo hace pg_dump, con: ") +
                              pgDumpCommand(config, options.out));
        // Exit code 1, because no copy was made; a script must not take the printed command for a
        // finished backup.
        return 1;
    }
    QString message;
    // The schema's version is not checked, so a database that still waits for its upgrade can be
    // copied too.
    if (!openDatabaseWithSchema(config, &message)) {
        printLine(stderr, message);
        return 1;
    }
    const QString error = norva::backupDatabase(options.out);
    if (!error.isEmpty()) {
        printLine(stderr, error);
        return 1;
    }
    printLine(stdout, QStringLiteral("Respaldo de la base de datos: ") + options.out);
    return 0;
}

}  // namespace

// Adds the version to the checks of openDatabaseWithSchema: it has to equal kSchemaVersion, as
// neither an older nor a newer schema is opened for work. When it returns false the connection may
// already be open.
bool openExistingDatabase(const norva::DatabaseConfig& config, QString* message) {
    if (!openDatabaseWithSchema(config, message)) return false;
    QString error;
    const int version = suite::schemaVersion(&error);
    if (version < 0) {
        *message = openFailedMessage(error);
        return false;
    }
    if (version != suite::kSchemaVersion) {
        *message = otherVersionMessage(config, version);
        return false;
    }
    return true;
}

QString pgDumpCommand(const norva::DatabaseConfig& config, const QString& file) {
    // Both texts go into one call of arg, so a %2 inside a file name is not taken for the second
    // place. The file mi copia.dump becomes --file='mi copia.dump', one word for the shell.
    return QStringLiteral("pg_dump --format=custom --file=%1 --dbname=%2")
        .arg(shellWord(file), shellWord(databaseLabel(config)));
}

void setCompanyGlobals() {
    suite::EPRTable company;
    // The key is the company of the session, so setSessionGlobals has to run first.
    company.COMPANIA = suite::GLO.CIAUSR;
    // When the company cannot be read, EMPRESA and NIT keep the values they had and the caller is
    // not told.
    if (company.tryFetch(suite::EPRTable::EPRLLAVE) != norva::errc::NoError) return;
    suite::GLO.EMPRESA = company.NOMBRE;
    suite::GLO.NIT = company.NIT;
}

// USUARIO and GRUPO stay in the text as words for the user to replace; the database is the one in
// use, shown without its password.
QString addUserCommandFor(const norva::DatabaseConfig& config) {
    if (config.engine == norva::Engine::PostgreSQL)
        return QStringLiteral("norva --pg \"%1\" add-user USUARIO --group GRUPO")
            .arg(databaseLabel(config));
    return QStringLiteral("norva --db %1 add-user USUARIO --group GRUPO").arg(config.path);
}

// The result is the exit code of the process. An empty command has no branch and would end in the
// message below, so the caller opens the main window without coming here.
int runCommand(const Options& options) {
    if (options.command == QLatin1String("init-db")) return initDatabase(options);
    if (options.command == QLatin1String("add-user")) return addUser(options);
    if (options.command == QLatin1String("generate")) return generateOrders(options);
    if (options.command == QLatin1String("print")) return printOrders(options);
    if (options.command == QLatin1String("upgrade-db")) return upgradeDatabase(options);
    if (options.command == QLatin1String("backup")) return backupCommand(options);
    printLine(stderr, QStringLiteral("norva: orden desconocida: ") + options.command);
    return 1;
}

bool hasDisplay() {
    // The offscreen platform draws without a screen, so it counts as a display. The test looks at
    // the start of the value because Qt accepts parameters after the platform's name.
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) return true;
    // A variable that is set but empty counts as absent; either X11 or Wayland is enough.
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace host
