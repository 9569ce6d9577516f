// The classification fields, the criteria queue and what the criteria become in statements and
// filters.
#include "norva/printing/classification.h"

#include <algorithm>

#include "platform/core/database.h"
#include "services/ruska/ruska.h"
#include "suite/tables.h"

namespace norva::printing {

namespace {

// Keeps the print criteria of GLO.QCL and turns them into conditions. A fixed table of fields
// supplies the entries, which are edited one at a time through a shared cursor: fetchQcl copies an
// entry out, putQcl writes the copy back and sorts the queue. For printing, rangesInUse checks the
// entries with a priority above 0, and from its ranges reportConditions writes SQL while
// appendFormatCriteria writes sort and filter text.
QString key(const QString& label) { return clip(label).toUpper(); }

}  // namespace

const std::vector<ClassificationField>& classificationFields() {
    static const std::vector<ClassificationField> fields = {
        {QStringLiteral("NroOrdenCompra"), QStringLiteral("OCP.NRO_OC"),
         ClassificationKind::OrderNumber},
        {QStringLiteral("Via"), QStringLiteral("OCP.VIA"), ClassificationKind::Via},
        {QStringLiteral("Fecha de Emision"), QStringLiteral("OCP.F_EMISION"),
         ClassificationKind::IssueDate},
        {QStringLiteral("Comprador"), QStringLiteral("OCP.COMPRADOR"), ClassificationKind::Buyer},
        {QStringLiteral("Proveedor"), QStringLiteral("OCP.IDTERCERO"),
         ClassificationKind::Provider},
    };
    return fields;
}

const ClassificationField* classificationField(const QString& label) {
    // The result points into the static vector, so it stays valid while the program runs and the
    // caller must not free it.
    for (const ClassificationField& f : classificationFields())
        if (key(f.label) == key(label)) return &f;
    return nullptr;
}

void addClassificationEntries(std::vector<suite::QclEntry>& queue) {
    // A queue that already has entries is left alone, so criteria given earlier survive another
    // opening of the list.
    if (!queue.empty()) return;
    for (const ClassificationField& f : classificationFields()) {
        suite::QclEntry e;
        e.CNS = 0;
        e.CLASIFICA = f.label;
        e.CAMPO = f.column;
        e.SORTCNS = 0;
        e.SORTLABEL = f.label;
        e.SPARE = 0;
        // Every entry starts at priority 0: the queue's sort order puts each after the others.
        queue.push_back(e);
    }
    sortClassification(queue);
}

void sortClassification(std::vector<suite::QclEntry>& queue) {
    std::stable_sort(
        queue.begin(), queue.end(),
        [](const suite::QclEntry& a, const suite::QclEntry& b) { return a.SORTCNS < b.SORTCNS; });
}

QclCursor& qclCursor() {
    static QclCursor cursor;
    return cursor;
}

void fetchQcl(int row) {
    QclCursor& c = qclCursor();
    auto& queue = suite::GLO.QCL;
    // A row outside the queue only clears the position: the copy keeps its earlier contents, and
    // putQcl then stores nothing.
    if (row < 0 || row >= static_cast<int>(queue.size())) {
        c.position = -1;
        return;
    }
    c.entry = queue[static_cast<size_t>(row)];
    c.position = row;
}

bool putQcl() {
    QclCursor& c = qclCursor();
    auto& queue = suite::GLO.QCL;
    if (c.position < 0 || c.position >= static_cast<int>(queue.size())) return false;
    queue[static_cast<size_t>(c.position)] = c.entry;
    sortClassification(queue);
    return true;
}

bool rangesInUse(const std::vector<suite::QclEntry>& queue, std::vector<ClassificationRange>* out,
                 QString* error) {
    // On a false return the vector may already hold the ranges of earlier entries, so it is to be
    // used only after true.
    out->clear();
    const TableDef& ocp = suite::OCPTable::definition();
    for (const suite::QclEntry& e : queue) {
        if (e.CNS <= 0) continue;
        // The column comes from the table model: the queue's text only chooses it.
        const QString campo = clip(e.CAMPO);
        const int dot = campo.indexOf(QLatin1Char('.'));
        // For "OCP.VIA" the dot is at 3, "OCP" must be the table's name and "VIA" one of its
        // columns. Text without a dot, or beginning with one, gives -1.
        const int index = dot > 0 && campo.left(dot).compare(ocp.name, Qt::CaseInsensitive) == 0
                              ? ocp.columnIndex(campo.mid(dot + 1))
                              : -1;
        if (index < 0) {
            if (error)
                *error = QStringLiteral("La clasificación %1 no nombra un campo de la orden: %2")
                             .arg(clip(e.CLASIFICA), campo);
            return false;
        }
        ClassificationRange r;
        r.column = ocp.name + QLatin1Char('.') + ocp.columns[static_cast<size_t>(index)].name;
        r.date = ocp.columns[static_cast<size_t>(index)].type == ColumnType::Date;
        r.lower = clip(e.DESDE);
        r.upper = clip(e.HASTA);
        if (r.date) {
            for (const QString& bound : {r.lower, r.upper}) {
                bool number = false;
                // "80000" passes as a day number, while "0", "-5" and "01.02.2020" are refused. An
                // empty bound passes too and leaves its side open.
                const int day = bound.trimmed().toInt(&number);
                if (!bound.trimmed().isEmpty() && (!number || day <= 0)) {
                    if (error)
                        *error = QStringLiteral("La clasificación %1 tiene una fecha no válida: %2")
                                     .arg(clip(e.CLASIFICA), bound);
                    return false;
                }
            }
            r.lower = r.lower.trimmed();
            r.upper = r.upper.trimmed();
        }
        out->push_back(r);
    }
    return true;
}

QString reportConditions(const std::vector<ClassificationRange>& ranges) {
    const Dialect dialect = Database::dialect();
    auto literal = [&](const ClassificationRange& r, const QString& bound) {
        return r.date ? dialect.dateLiteral(bound.toInt()) : ruska::FNSQLFMT(bound);
    };
    QString text;
    for (const ClassificationRange& r : ranges) {
        // A date with both bounds empty adds no condition. A text field gets both conditions even
        // then, comparing with the literal of an empty text.
        if (!r.date || !r.upper.isEmpty())
            text +=
                QStringLiteral(" AND ") + r.column + QStringLiteral(" <= ") + literal(r, r.upper);
        if (!r.date || !r.lower.isEmpty())
            text +=
                QStringLiteral(" AND ") + r.column + QStringLiteral(" >= ") + literal(r, r.lower);
    }
    return text;
}

void appendFormatCriteria(const std::vector<ClassificationRange>& ranges, QString* orden,
                          QString* filtrado) {
    // The bound is taken by value, so doubling its apostrophes (A'B becomes A''B) leaves the range
    // itself unchanged.
    auto quoted = [](QString bound) { return bound.replace('\'', QStringLiteral("''")); };
    // The column joins the sort order even when an empty date range adds nothing to the filter.
    // Its leading comma continues whatever the caller already has in the text.
    for (const ClassificationRange& r : ranges) {
        *orden += QLatin1Char(',') + r.column;
        QStringList sides;
        if (!r.date || !r.lower.isEmpty())
            sides << r.column + QStringLiteral(" >= '") + quoted(r.lower) + QLatin1Char('\'');
        if (!r.date || !r.upper.isEmpty())
            sides << r.column + QStringLiteral(" <= '") + quoted(r.upper) + QLatin1Char('\'');
        if (!sides.isEmpty())
            *filtrado += QStringLiteral(" And ") + sides.join(QStringLiteral(" AND "));
    }
}

}  // namespace norva::printing
