// The order report's mail recipient and subject, and its export for the multi-format exporter.
#include "norva/printing/report_outputs.h"

#include <QDir>

#include "platform/core/file_manager.h"
#include "platform/core/output_file.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::printing {

namespace {

/// Characters a text column of the table model holds.
template <class Table, int N>
constexpr int widthOf(norva::CString<N> Table::*) {
    // The member pointer serves only to deduce N, so no table object is needed; a column declared
    // CString<21> gives 20.
    return N - 1;
}

// An entry's place in kColumns is its identity: it becomes the heading's ID and must match the
// field's place in the row given to exportRow(). Headings cannot serve as keys, since
// "DESCRIPCION" occurs twice.
struct ExportColumn {
    const char* heading;
    int width;
    const char* picture;  ///< empty: text of the width
};

/// The fields of an item line of the export file: heading, width and picture.
const ExportColumn kColumns[] = {
    {"NIT", decltype(suite::GloSession::NIT)::size - 1, ""},
    {"DIRECCION", widthOf(&suite::EPRTable::DIRECCION), ""},
    {"TELEFONO", widthOf(&suite::EPRTable::TELEFONO), ""},
    {"MUNICIPIO", widthOf(&suite::EPRTable::MUNICIPIO), ""},
    {"NOMBRE", widthOf(&suite::CIUTable::NOMBRE), ""},
    {"REQUISICION NRO", 16, ""},
    {"COTIZACION NRO", 16, ""},
    {"ORDEN DE COMPRA NRO", widthOf(&suite::OCPTable::NRO_OC), ""},
    {"PROVEEDOR", 60, ""},
    {"NIT PROVEEDOR", 20, ""},
    {"CIUDAD PROVEEDOR", 20, ""},
    {"COD CIUDAD", 5, ""},
    {"IDTERCERO", widthOf(&suite::OCPTable::IDTERCERO), ""},
    {"DIRECCION PROVEEDOR", 160, ""},
    {"TELEFONO PROVEEDOR", 35, ""},
    {"FAX PROVEEDOR", 10, ""},
    {"FECHA PEDIDO", 10, "@D6."},
    {"DESPACHAR A", 60, ""},
    {"CODIGO DESTINO", widthOf(&suite::OCPTable::DESPACHAR), ""},
    {"CIUDAD DESTINO", 20, ""},
    {"CODIGO CIUDAD", 5, ""},
    {"FECHA DE ENTREGA", 10, "@D6."},
    {"DIRECCION DESTINO", 160, ""},
    {"TELELFONO DESTINO", 35, ""},
    {"FAX DESTINO", 10, ""},
    {"BODEGA", widthOf(&suite::OCPTable::BODEGA), ""},
    {"DESCRIPCION", widthOf(&suite::BDGTable::DESCRIPCION), ""},
    {"ITEM", widthOf(&suite::OCPITable::ITEM_OC), ""},
    {"CCOSTO", widthOf(&suite::OCPITable::CCOSTO), ""},
    {"ARTICULO", widthOf(&suite::OCPITable::ARTICULO), ""},
    {"DESCRIPCION", widthOf(&suite::OCPITable::DESCRIPCION), ""},
    {"UNIDAD", 3, ""},
    {"UNIDAD CCIAL", widthOf(&suite::OCPITable::UNDCIAL), ""},
    {"CANTIDAD PEDIDA", 12, "@N12.2"},
    {"CANTIDAD RECIBIDA", 14, "@N14.2"},
    {"IVA", 15, "@N15.2"},
    {"PORC_DSCTO", 5, "@N5.1"},
    {"PRECIO UNITARIO", 13, "@N13.2"},
    {"PRECIO TOTAL", 15, "@N15.2"},
    {"MONEDA", widthOf(&suite::OCPITable::MONEDA), ""},
};

}  // namespace

// Identifiers are compared clipped, and the first one that differs ends the search before the
// supplier table is read: "A", "A", "B" gives an empty address.
QString commonSupplierAddress(const QStringList& suppliers) {
    if (suppliers.isEmpty()) return {};
    const QString first = norva::clip(suppliers.first());
    for (const QString& s : suppliers)
        if (norva::clip(s) != first) return {};
    suite::PROTable pro;
    // The key field has to be filled before the fetch, which looks the supplier up by PROLLAVE.
    pro.IDTERCERO = first;
    // A failed read gives the same empty result as differing suppliers, so the caller cannot tell
    // the two apart.
    if (pro.fetch(suite::PROTable::PROLLAVE) != norva::errc::NoError) return {};
    return norva::clip(pro.EMAIL).trimmed();
}

QString mailSubject(const QStringList& orderNumbers) {
    QStringList numbers;
    for (const QString& n : orderNumbers) {
        const QString number = norva::clip(n).trimmed();
        // Blanks are removed before the comparison, so "12" and "12 " count as one number; the
        // first occurrence fixes its place.
        if (!number.isEmpty() && !numbers.contains(number)) numbers << number;
    }
    // With no usable number the subject is still the prefix, ending in its blank.
    return QStringLiteral("Orden de Compra ") + numbers.join(QStringLiteral(", "));
}

pelmo::QHLQUEUE exportHeadings() {
    pelmo::QHLQUEUE headings;
    norva::Short id = 0;
    for (const ExportColumn& c : kColumns) {
        pelmo::QhlEntry e;
        // Incremented before use, so IDs run from 1 to 40 in table order.
        e.ID = ++id;
        e.NOMBRE = QString::fromUtf8(c.heading);
        e.LONGITUD = static_cast<norva::Short>(c.width);
        // A text column gets its picture from its width, as 16 gives "@s16"; dates and amounts
        // keep their own.
        e.PICT = *c.picture ? QString::fromLatin1(c.picture) : QStringLiteral("@s%1").arg(c.width);
        headings.push_back(e);
    }
    return headings;
}

pelmo::QdatEntry exportRow(const QStringList& fields) {
    pelmo::QdatEntry row;
    // The shorter length rules: surplus fields are dropped, and with too few the remaining cells
    // stay as the new row had them.
    const int n = std::min(static_cast<int>(fields.size()), static_cast<int>(row.C.size()));
    for (int i = 0; i < n; ++i) row.C[static_cast<size_t>(i)] = fields[i];
    return row;
}

pelmo::QQUEUE exportParameters() {
    pelmo::QQUEUE q;
    // The entries carry no names, so their order, blanks included, must be kept.
    for (const char* p : {"", ";", "Spanish", "", "1", "", ""}) q.push_back({p});
    // All five formats form a single entry, each name closed by '|', which makes nine entries in
    // the queue.
    q.push_back({QStringLiteral("HTML|") + QStringLiteral("EXCEL|") + QStringLiteral("WORD|") +
                 QStringLiteral("ASCII|") + QStringLiteral("XML|")});
    q.push_back({"REPORT"});
    return q;
}

// The replacement touches only the file name, "norva:rptOCP" becoming "norva_rptOCP"; a drive's
// colon in the folder stays. No extension is added.
QString exportStem() {
    // In the user's documents folder, where the other outputs go, not the process's folder.
    return QDir::toNativeSeparators(norva::documentsFolder()) + QDir::separator() +
           QStringLiteral("norva:rptOCP").replace(QLatin1Char(':'), QLatin1Char('_'));
}

// The text has 14 characters, so 86 blanks follow it.
QString exportTitle() { return norva::padString(QStringLiteral("Report the VSV"), 100); }

}  // namespace norva::printing
