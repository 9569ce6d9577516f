// The export file's lines.
#include "norva/printing/order_export.h"

#include <QRegularExpression>

#include "platform/core/picture.h"

namespace norva::printing {

namespace {
// Counted in QString's UTF-16 units over the whole joined line, added quotes and commas included;
// accented letters can make the UTF-8 bytes in the file more than this.
constexpr int kLineWidth = 5000;
}

// A result of nothing but '#' is taken as the sign that the number did not fit. The picture's
// width is then raised one at a time, so the first that fits is the narrowest.
QString fitNumber(double value, const QString& picture) {
    const QString shown = format(value, picture);
    const QString bare = shown.trimmed();
    // A blank result goes back as it is: with no characters, its count of '#' would equal its size
    // and pass for an overflow.
    if (bare.isEmpty() || bare.count(QLatin1Char('#')) != bare.size()) return shown;
    // "@n-12.2b": the width is the run of digits after the picture's letter and sign.
    static const QRegularExpression width(QStringLiteral("^(@?[nN]-?)(\\d+)(.*)$"));
    // "@n-12.2b" splits into "@n-", "12" and ".2b", so only the width changes and the sign,
    // decimals and suffix stay. A picture of another form keeps its '#'.
    const QRegularExpressionMatch m = width.match(picture);
    if (!m.hasMatch()) return shown;
    // "@n10.2" is tried as "@n11.2", "@n12.2" and so on up to "@n40.2"; a width of 40 or more gets
    // no try.
    for (int wider = m.captured(2).toInt() + 1; wider <= 40; ++wider) {
        const QString fitted =
            format(value, m.captured(1) + QString::number(wider) + m.captured(3));
        if (fitted.trimmed().count(QLatin1Char('#')) != fitted.trimmed().size()) return fitted;
    }
    return shown;
}

// The names are joined by hand, without exportLine, so a new one must hold no comma or quote.
// Their order is that of the fields given to write(); DESCRIPCION stands twice, so columns are
// told apart by position.
QString exportHeading() {
    return QStringLiteral("NIT,") + QStringLiteral("DIRECCION,") + QStringLiteral("TELEFONO,") +
           QStringLiteral("MUNICIPIO,") + QStringLiteral("NOMBRE,") +
           QStringLiteral("REQUISICION NRO,") + QStringLiteral("COTIZACION NRO,") +
           QStringLiteral("ORDEN DE COMPRA NRO,") + QStringLiteral("PROVEEDOR,") +
           QStringLiteral("NIT PROVEEDOR,") + QStringLiteral("CIUDAD PROVEEDOR,") +
           QStringLiteral("COD CIUDAD,") + QStringLiteral("IDTERCERO,") +
           QStringLiteral("DIRECCION PROVEEDOR,") + QStringLiteral("TELEFONO PROVEEDOR,") +
           QStringLiteral("FAX PROVEEDOR,") + QStringLiteral("FECHA PEDIDO,") +
           QStringLiteral("DESPACHAR A,") + QStringLiteral("CODIGO DESTINO,") +
           QStringLiteral("CIUDAD DESTINO,") + QStringLiteral("CODIGO CIUDAD,") +
           QStringLiteral("FECHA DE ENTREGA,") + QStringLiteral("DIRECCION DESTINO,") +
           QStringLiteral("TELELFONO DESTINO,") + QStringLiteral("FAX DESTINO,") +
           QStringLiteral("BODEGA,") + QStringLiteral("DESCRIPCION,") + QStringLiteral("ITEM,") +
           QStringLiteral("CCOSTO,") + QStringLiteral("ARTICULO,") +
           QStringLiteral("DESCRIPCION,") + QStringLiteral("UNIDAD,") +
           QStringLiteral("UNIDAD CCIAL,") + QStringLiteral("CANTIDAD PEDIDA,") +
           QStringLiteral("CANTIDAD RECIBIDA,") + QStringLiteral("IVA,") +
           QStringLiteral("PORC_DSCTO,") + QStringLiteral("PRECIO UNITARIO,") +
           QStringLiteral("PRECIO TOTAL");
}

// An empty field still keeps its comma: "A", "", "B" gives A,,B.
QString exportLine(const QStringList& fields) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) line += QLatin1Char(',');
        const QString& f = fields[i];
        // A separator, a quote or a line break inside a field would shift every later field.
        if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) ||
            f.contains(QLatin1Char('\n')) || f.contains(QLatin1Char('\r'))) {
            QString quoted = f;
            // Inner quotes are doubled before the outer pair goes on: TUBO 2", PVC becomes "TUBO
            // 2"", PVC".
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            line += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            line += f;
        }
    }
    return line.left(kLineWidth);
}

bool OrderExportFile::create(const QString& fileName, QString* error) {
    file_.setFileName(fileName);
    if (!file_.open()) {
        if (error) *error = file_.error();
        return false;
    }
    return true;
}

// Without an open file the line is dropped quietly, so the report can write its lines whatever the
// destination. The write's result is not looked at here; close() reports failure.
void OrderExportFile::writeText(const QString& line) {
    if (!file_.isOpen()) return;
    file_.write(line.toUtf8() + "\r\n");
}

void OrderExportFile::writeHeading() { writeText(exportHeading()); }

void OrderExportFile::write(const QStringList& fields) { writeText(exportLine(fields)); }

// A file never opened counts as success, because the report's finish() also calls this for
// destinations that have no export file.
bool OrderExportFile::close(QString* error) {
    if (!file_.isOpen()) return true;
    if (file_.commit()) return true;
    if (error) *error = file_.error();
    return false;
}

}  // namespace norva::printing
