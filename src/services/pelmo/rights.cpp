// The rights check and the control and field rules, read and stored through the rights tables'
// own buffers, so that no window's buffer is touched.
#include <QSqlQuery>
#include <set>

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace pelmo {

namespace {

// Any nonzero value becomes '1', so a stored 2 and a stored 1 read the same in the rule texts.
QChar flag(norva::Byte value) { return value ? QLatin1Char('1') : QLatin1Char('0'); }

/// A one-character code as it stands in a rule text: its first character, or a blank.
QChar code(const QString& text) {
    // An empty code still yields a blank, so LEERSCC and controlRules can join two codes into a
    // text of exactly two characters.
    const QString t = norva::clip(text);
    return t.isEmpty() ? QLatin1Char(' ') : t.at(0);
}

// These flags are shared through suite::PELMO. O_VERIFI clears them before it looks anything up,
// so a refused check cannot leave the rights of an earlier one standing.
void clearRights() {
    suite::PELMO.A_ADI = 0;
    suite::PELMO.A_MOD = 0;
    suite::PELMO.A_BOR = 0;
    suite::PELMO.A_VERONLY = 0;
}

/// Adds the buffer as a new row, or writes it over the row with its key.
template <typename T>
bool store(T& row, bool exists) {
    // The caller passes what fetchOrFill returned: a row that was found is changed, one that was
    // not is added. Any result other than NoError comes back as false.
    return (exists ? row.change() : row.add()) == norva::errc::NoError;
}

/// Fetches the row whose key the buffer holds, keeping the key when there is none.
template <typename T, typename Fill>
bool fetchOrFill(T& row, norva::Key key, Fill fill) {
    // The key is filled in twice on purpose. The first fill gives fetch something to look for;
    // after a failed fetch the buffer is cleared and filled again, so the caller holds an
    // otherwise empty row with its key set, ready for add.
    fill(row);
    if (row.fetch(key) == norva::errc::NoError) return true;
    row.clear();
    fill(row);
    return false;
}

// Sets the REGLAS mark that LEERSPR reports for a process. The process row is created when there
// is none, and nothing is written when the mark is already 1.
bool markProcess(const QString& process, const QString& aplicacion) {
    suite::SPRCTable row;
    const bool exists = fetchOrFill(row, suite::SPRCTable::SPRCLLAVE, [&](suite::SPRCTable& r) {
        r.APLICACION = aplicacion;
        r.PROCESO = process;
    });
    if (exists && row.REGLAS == 1) return true;
    row.REGLAS = 1;
    return store(row, exists);
}

bool markTable(const QString& table, bool byGroup) {
    suite::SSFLTable row;
    const bool exists = fetchOrFill(row, suite::SSFLTable::SSFLLLAVE,
                                    [&](suite::SSFLTable& r) { r.ARCHIVO = table; });
    // PORGRUPO is only ever raised here: a call with byGroup false leaves an existing 1 alone. The
    // write is skipped when each mark this call needs is already set.
    if (exists && row.REGLAS == 1 && (!byGroup || row.PORGRUPO == 1)) return true;
    row.REGLAS = 1;
    if (byGroup) row.PORGRUPO = 1;
    return store(row, exists);
}

}  // namespace

// Answers whether the user may enter the process and leaves the detailed rights in suite::PELMO.
// An unknown user, or one whose ACTIVO is not 1, is refused before SDER is read. On each false
// return the four flags are 0, because they are cleared first and set last.
bool O_VERIFI(const QString& process, const QString& aplicacion, const QString& usuario) {
    clearRights();
    suite::SUSRTable user;
    user.USUARIO = norva::clip(usuario);
    if (user.fetch(suite::SUSRTable::SUSRLLAVE) != norva::errc::NoError || user.ACTIVO != 1)
        return false;

    suite::SDERTable rights;
    // The buffer is cleared before each try, so nothing of the first lookup is left in it when the
    // second one runs.
    auto find = [&](const QString& name) {
        rights.clear();
        rights.USUARIO = user.USUARIO;
        rights.APLICACION = norva::clip(aplicacion);
        rights.PROCESO = name;
        return rights.fetch(suite::SDERTable::SDERLLAVE) == norva::errc::NoError;
    };
    // The row for the process itself is tried first, and the "*" row only when that one is not
    // found. A process row therefore decides alone: if it has SINACCESO set, access is refused
    // even where "*" would grant it.
    if (!find(norva::clip(process)) && !find(QStringLiteral("*"))) return false;
    if (rights.SINACCESO) return false;
    // Stored values are reduced to 0 or 1, so readers of the shared flags meet no other number.
    suite::PELMO.A_ADI = rights.A_ADI ? 1 : 0;
    suite::PELMO.A_MOD = rights.A_MOD ? 1 : 0;
    suite::PELMO.A_BOR = rights.A_BOR ? 1 : 0;
    suite::PELMO.A_VERONLY = rights.A_VERONLY ? 1 : 0;
    return true;
}

// Gives "1" only when the process row exists and its REGLAS is 1, the mark markProcess writes when
// a control rule is stored. A failed fetch reads as "0".
QString LEERSPR(const QString& process, const QString& aplicacion) {
    suite::SPRCTable row;
    row.APLICACION = norva::clip(aplicacion);
    row.PROCESO = norva::clip(process);
    const bool defined =
        row.fetch(suite::SPRCTable::SPRCLLAVE) == norva::errc::NoError && row.REGLAS == 1;
    return defined ? QStringLiteral("1") : QStringLiteral("0");
}

// The result is TIPO's first character followed by LETRA's, with a blank for an empty one: TIPO
// "X" without LETRA gives "X ". Two blanks are returned when no rule is found.
QString LEERSCC(const QString& grupo, const QString& controlName, const QString& process,
                const QString& aplicacion) {
    suite::SSCCTable row;
    auto find = [&](const QString& group) {
        row.clear();
        row.APLICACION = norva::clip(aplicacion);
        row.PROCESO = norva::clip(process);
        row.GRUPO = group;
        row.CONTROL = norva::clip(controlName);
        return row.fetch(suite::SSCCTable::SSCCLLAVE) == norva::errc::NoError;
    };
    const QString group = norva::clip(grupo);
    // A rule with an empty GRUPO holds for every group and is the second choice. The isEmpty test
    // avoids repeating the same lookup when the caller's group is itself empty.
    if (!find(group) && (group.isEmpty() || !find(QString()))) return QStringLiteral("  ");
    return QString(code(row.TIPO)) + code(row.LETRA);
}

// Reads in one query what LEERSCC would look up control by control, keyed by control name with the
// same two-character rule. The map is emptied first, so after a false return it holds no rules.
bool controlRules(const QString& grupo, const QString& process, const QString& aplicacion,
                  std::map<QString, QString>* rules) {
    rules->clear();
    suite::SSCCTable row;
    const QString group = norva::clip(grupo);
    row.access().sql(QStringLiteral("SELECT GRUPO, CONTROL, TIPO, LETRA FROM SSCC WHERE "
                                    "APLICACION = ? AND PROCESO = ? AND GRUPO IN (?, ?)"),
                     {norva::clip(aplicacion), norva::clip(process), group, QStringLiteral("")});
    if (!norva::clip(row.access().errorText()).isEmpty()) return false;
    std::map<QString, QString> everyGroup;
    while (row.next() == 0) {
        // Rows of the asked group go straight into the result and the others wait in everyGroup,
        // so the order in which the database returns them does not matter. With an empty group all
        // rows match it and everyGroup stays empty.
        const QString rule = QString(code(row.TIPO)) + code(row.LETRA);
        (norva::clip(row.GRUPO) == group ? *rules : everyGroup)[norva::clip(row.CONTROL)] = rule;
    }
    // The group's own rule wins over the one for every group.
    rules->insert(everyGroup.begin(), everyGroup.end());
    return true;
}

// The text is 21 characters long: 18 blanks, then REGLAS, PORGRUPO and BLOQUEADO as '0' or '1'.
// Readers go by position, so the order and the blanks must stay. When the fetch fails the flags
// come from a cleared buffer.
QString LEERSFL(const QString& table) {
    suite::SSFLTable row;
    row.ARCHIVO = norva::clip(table);
    if (row.fetch(suite::SSFLTable::SSFLLLAVE) != norva::errc::NoError) row.clear();
    return QString(18, QLatin1Char(' ')) + flag(row.REGLAS) + flag(row.PORGRUPO) +
           flag(row.BLOQUEADO);
}

// Starts with the prompt padded to 20, followed by five flags in fixed order. The lookup goes from
// the group's own rule to the one with an empty GRUPO, as in LEERSCC, and a cleared buffer
// supplies the text when neither exists.
QString LEERSFC(const QString& grupo, const QString& fieldName, const QString& table) {
    suite::SSFCTable row;
    auto find = [&](const QString& group) {
        row.clear();
        row.ARCHIVO = norva::clip(table);
        row.GRUPO = group;
        row.CAMPO = norva::clip(fieldName);
        return row.fetch(suite::SSFCTable::SSFCLLAVE) == norva::errc::NoError;
    };
    const QString group = norva::clip(grupo);
    if (!find(group) && (group.isEmpty() || !find(QString()))) row.clear();
    return norva::padString(row.PROMPT.str(), 20) + flag(row.DESHABILITA) + flag(row.OPCIONAL) +
           flag(row.REQUERIDO) + flag(row.OCULTA) + flag(row.DESHABILITA_MOD);
}

// setFieldRule deletes the stored row when this is true, so a new member of FieldRule must be
// tested here too, or a rule that sets only that member would be removed instead of saved.
bool FieldRule::isEmpty() const {
    return norva::clip(prompt).isEmpty() && !disable && !optional && !required && !hide &&
           !disableWhileChanging;
}

// The rule row and the process mark are written in one transaction, and commit is reached only
// when each step before it succeeded.
bool setControlRule(const QString& grupo, const QString& controlName, const QString& process,
                    const QString& aplicacion, const QString& kind, const QString& letter) {
    norva::Transaction transaction;
    if (!transaction.ok()) return false;
    suite::SSCCTable row;
    const bool exists = fetchOrFill(row, suite::SSCCTable::SSCCLLAVE, [&](suite::SSCCTable& r) {
        r.APLICACION = norva::clip(aplicacion);
        r.PROCESO = norva::clip(process);
        r.GRUPO = norva::clip(grupo);
        r.CONTROL = norva::clip(controlName);
    });
    const QString tipo = norva::clip(kind).trimmed();
    const QString letra = norva::clip(letter).trimmed();
    // A rule with neither kind nor letter is a request to delete. Having no row to delete counts
    // as success. The REGLAS mark of the process is left as it is.
    if (tipo.isEmpty() && letra.isEmpty()) {
        if (exists && row.remove() != norva::errc::NoError) return false;
        return transaction.commit();
    }
    row.TIPO = tipo;
    row.LETRA = letra;
    if (!store(row, exists)) return false;
    if (!markProcess(row.PROCESO, row.APLICACION)) return false;
    return transaction.commit();
}

// Works like setControlRule, with the table's marks in SSFL in place of the process mark.
bool setFieldRule(const QString& grupo, const QString& fieldName, const QString& table,
                  const FieldRule& rule) {
    norva::Transaction transaction;
    if (!transaction.ok()) return false;
    suite::SSFCTable row;
    const bool exists = fetchOrFill(row, suite::SSFCTable::SSFCLLAVE, [&](suite::SSFCTable& r) {
        r.ARCHIVO = norva::clip(table);
        r.GRUPO = norva::clip(grupo);
        r.CAMPO = norva::clip(fieldName);
    });
    if (rule.isEmpty()) {
        if (exists && row.remove() != norva::errc::NoError) return false;
        return transaction.commit();
    }
    row.PROMPT = norva::clip(rule.prompt);
    row.DESHABILITA = rule.disable;
    row.OPCIONAL = rule.optional;
    row.REQUERIDO = rule.required;
    row.OCULTA = rule.hide;
    row.DESHABILITA_MOD = rule.disableWhileChanging;
    if (!store(row, exists)) return false;
    // An empty group means the rule is for every group, so PORGRUPO is raised only when the rule
    // names one.
    if (!markTable(row.ARCHIVO, !row.GRUPO.isBlank())) return false;
    return transaction.commit();
}

QStringList userGroups() {
    const norva::TableDef& def = suite::SUSRTable::definition();
    const QString column = def.columns.at(def.columnIndex(QStringLiteral("GRUPO"))).name;
    QSqlQuery q(norva::Database::connection());
    // Values are clipped after the query, so two that DISTINCT kept apart can become equal. The
    // set merges them and also returns the names sorted.
    std::set<QString> groups;
    // A valid QSqlError means the statement failed; the list then comes back empty.
    if (!norva::runStatement(q, QStringLiteral("SELECT DISTINCT %1 FROM %2").arg(column, def.name))
             .isValid()) {
        while (q.next()) {
            const QString g = norva::clip(q.value(0).toString());
            if (!g.isEmpty()) groups.insert(g);
        }
    }
    return QStringList(groups.begin(), groups.end());
}

}  // namespace pelmo
