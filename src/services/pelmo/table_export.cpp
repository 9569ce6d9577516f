// The export writers: HTML, Excel (libxlsxwriter), RTF, delimited text and XML.
#include "services/pelmo/table_export.h"

#include <xlsxwriter.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamWriter>
#include <algorithm>
#include <functional>
#include <set>

#include "platform/core/output_file.h"
#include "platform/core/picture.h"

namespace pelmo {

namespace {

struct FormatInfo {
    ExportFormat format;
    const char* name;
    const char* suffix;
};

// Both directions use this table: exportFormatOf finds a format by its name, while info gives the
// name and suffix of a format. A new ExportFormat needs a row here and a case in writeExport.
constexpr FormatInfo kFormats[] = {
    {ExportFormat::Html, "HTML", ".html"}, {ExportFormat::Excel, "EXCEL", ".xlsx"},
    {ExportFormat::Word, "WORD", ".rtf"},  {ExportFormat::Ascii, "ASCII", ".txt"},
    {ExportFormat::Xml, "XML", ".xml"},
};

const FormatInfo& info(ExportFormat format) {
    for (const FormatInfo& f : kFormats)
        if (f.format == format) return f;
    // A format without a row is treated as the first one, HTML, so callers get a valid reference
    // in any case.
    return kFormats[0];
}

// Rows may be shorter than the table, since exportTable drops their blank tail. Reading past the
// end gives an empty text, which lets the writers loop over all columns.
QString cell(const QStringList& row, int column) {
    return column < row.size() ? row[column] : QString();
}

QString heading(const ExportTable& table, int column) {
    return column < table.headings.size() ? table.headings[column] : QString();
}

QString picture(const ExportTable& table, int column) {
    return column < table.pictures.size() ? table.pictures[column].trimmed() : QString();
}

bool isNumberPicture(const QString& picture) {
    return norva::pictureKind(picture) == norva::PictureKind::Number;
}

bool isDatePicture(const QString& picture) {
    return norva::pictureKind(picture) == norva::PictureKind::Date;
}

/// The number a picture showed ("1,234.50", "-3.0"); false when the text is not one.
bool parseNumber(const QString& text, double* value) {
    // The whole text must match: digits with optional commas and decimals, or decimals alone such
    // as "-.5". "12-" and "12." are refused. Where the commas stand is not checked, they are
    // simply removed, so "1,234.50" becomes 1234.5.
    static const QRegularExpression number(
        QStringLiteral("^-?[0-9][0-9,]*(\\.[0-9]+)?$|^-?\\.[0-9]+$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch()) return false;
    bool ok = false;
    *value = QString(t).remove(QLatin1Char(',')).toDouble(&ok);
    return ok;
}

/// The spreadsheet's number format for a picture: its decimals, grouped thousands.
QByteArray numberFormat(const QString& picture) {
    // The digits after the first point are read as a count: a picture with ".2" gives "#,##0.00",
    // and one without such a part, or with ".0", gives "#,##0".
    static const QRegularExpression decimals(QStringLiteral("\\.(\\d+)"));
    const auto m = decimals.match(picture);
    const int places = m.hasMatch() ? m.captured(1).toInt() : 0;
    return places > 0 ? "#,##0." + QByteArray(places, '0') : QByteArray("#,##0");
}

QString writeText(const QString& fileName, const QByteArray& bytes) {
    return norva::writeWholeFile(fileName, bytes);
}

// ---- HTML ----

QString html(const ExportTable& table, const ExportOptions& options) {
    QString out;
    // Escaped once here, because the same text goes into both the title element and the h1.
    const QString title = options.title.toHtmlEscaped();
    out += QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta "
               "charset=\"utf-8\">\n<title>%1</title>\n"
               "<style>table{border-collapse:collapse;font-family:Arial,sans-serif;font-size:10pt}"
               "th,td{border:1px solid #999;padding:2px 4px;vertical-align:top}"
               "th{background:#e4e4e4}td.n{text-align:right;white-space:nowrap}</style>\n"
               "</head>\n<body>\n<h1>%1</h1>\n<table>\n")
               .arg(title);
    const int columns = table.columns();
    if (options.headings) {
        out += QStringLiteral("<thead><tr>");
        for (int c = 0; c < columns; ++c)
            out += QStringLiteral("<th>") + heading(table, c).toHtmlEscaped() +
                   QStringLiteral("</th>");
        out += QStringLiteral("</tr></thead>\n");
    }
    out += QStringLiteral("<tbody>\n");
    for (const QStringList& row : table.rows) {
        out += QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c) {
            // Escaping comes before the line breaks are replaced; the other way round the <br>
            // tags would be escaped and shown as text.
            const QString value =
                cell(row, c).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            // The class "n" ties the cell to the td.n style above, which aligns numbers to the
            // right and keeps them on one line.
            out += isNumberPicture(picture(table, c)) ? QStringLiteral("<td class=\"n\">")
                                                      : QStringLiteral("<td>");
            out += value + QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return out;
}

// ---- Delimited text ----

QString delimited(const QString& value, const QString& separator) {
    // Quotes are added only where the value would otherwise break the line into wrong fields. With
    // ";" as separator, a;b becomes "a;b", and a quote inside a quoted value is doubled.
    if (!value.contains(separator) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ascii(const ExportTable& table, const ExportOptions& options) {
    const QString sep = options.separator.isEmpty() ? QStringLiteral(";") : options.separator;
    const int columns = table.columns();
    QString out;
    // Headings and rows share this lambda, which takes a function from column to text. Each line
    // gets the full number of fields, so short rows end in empty ones, and lines end in CR LF.
    auto line = [&](const std::function<QString(int)>& field) {
        QStringList fields;
        for (int c = 0; c < columns; ++c) fields << delimited(field(c), sep);
        out += fields.join(sep) + QStringLiteral("\r\n");
    };
    if (options.headings) line([&](int c) { return heading(table, c); });
    for (const QStringList& row : table.rows) line([&](int c) { return cell(row, c); });
    return out;
}

// ---- XML ----

/// An element name from a heading: letters, digits, '_', '-' and '.', starting with a letter
/// or '_'; repeated names get a number.
QStringList elementNames(const ExportTable& table) {
    QStringList names;
    std::set<QString> used;
    for (int c = 0; c < table.columns(); ++c) {
        QString name;
        // A run of characters that are not allowed becomes a single '_', and those at the end are
        // cut: "Unit price ($)" gives "Unit_price".
        for (QChar ch : heading(table, c).trimmed()) {
            if (ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('-') ||
                ch == QLatin1Char('.'))
                name += ch;
            else if (!name.endsWith(QLatin1Char('_')))
                name += QLatin1Char('_');
        }
        while (name.endsWith(QLatin1Char('_')) && name.size() > 1) name.chop(1);
        // A heading with nothing usable is named by its position, so the third column becomes C3.
        // Names that start wrongly, or with "xml", which the XML standard reserves, get a prefix:
        // "2024" becomes C_2024.
        if (name.isEmpty() || name == QLatin1String("_"))
            name = QStringLiteral("C%1").arg(c + 1);
        else if (!(name[0].isLetter() || name[0] == QLatin1Char('_')) ||
                 name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
            name = QStringLiteral("C_") + name;
        QString unique = name;
        // The second "Total" becomes Total_2. Counting goes on while the name is taken, so a
        // heading that already reads "Total_2" is not used twice.
        for (int n = 2; used.count(unique); ++n) unique = name + QStringLiteral("_%1").arg(n);
        used.insert(unique);
        names << unique;
    }
    return names;
}

// Runs the text through elementNames as the heading of a one-column table. C1 is what that gives
// for a text with no usable characters, so C1 is answered with the fallback.
QString xmlName(const QString& text, const QString& fallback) {
    ExportTable one;
    one.headings = {text};
    const QString name = elementNames(one).value(0);
    return name == QLatin1String("C1") ? fallback : name;
}

/// Characters XML 1.0 cannot hold are left out.
QString xmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        // Below 0x20 only tab, line feed and carriage return are kept. Surrogate halves lie above
        // that limit and pass unchanged, so characters stored as a pair stay whole.
        const ushort u = ch.unicode();
        if (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) out += ch;
    }
    return out;
}

QByteArray xml(const ExportTable& table, const ExportOptions& options) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(xmlName(options.name, QStringLiteral("REPORT")));
    if (!options.title.isEmpty())
        w.writeAttribute(QStringLiteral("titulo"), xmlText(options.title));
    // The names are worked out once and used for both the column list and the rows, so an element
    // in a FILA matches the "elemento" attribute that describes it.
    const QStringList names = elementNames(table);
    if (options.headings) {
        w.writeStartElement(QStringLiteral("COLUMNAS"));
        for (int c = 0; c < names.size(); ++c) {
            w.writeStartElement(QStringLiteral("COLUMNA"));
            w.writeAttribute(QStringLiteral("elemento"), names[c]);
            w.writeCharacters(xmlText(heading(table, c)));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    for (const QStringList& row : table.rows) {
        w.writeStartElement(QStringLiteral("FILA"));
        // Empty cells are written too, so each FILA has the same elements in the same order.
        for (int c = 0; c < names.size(); ++c) w.writeTextElement(names[c], xmlText(cell(row, c)));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// ---- RTF ----

QByteArray rtfText(const QString& text) {
    QByteArray out;
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        // Backslash and braces are RTF syntax and need a backslash before them; left bare they
        // would start a command or open or close a group.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r' || u == '\t') {
            out += ' ';
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            // RTF numbers a character as a signed 16-bit value, then a fallback for old readers.
            out += "\\u" + QByteArray::number(static_cast<short>(u)) + "\\'3f";
        }
    }
    return out;
}

QByteArray rtf(const ExportTable& table, const ExportOptions& options) {
    // Letter landscape with half-inch margins: 14400 twips across for the table.
    constexpr int kWidth = 14400;
    const int columns = table.columns();
    QList<int> weights;
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        int w = c < table.widths.size() ? table.widths[c] : 0;
        // A missing width falls back to the heading's length, but at least 8. The clamp to 4 to 40
        // keeps one column from taking the whole page or vanishing: a width of 100 weighs 40.
        w = std::clamp(w <= 0 ? std::max<int>(8, heading(table, c).size()) : w, 4, 40);
        weights << w;
        total += w;
    }
    // RTF has no table object; each row carries its own cell borders and edges. This text is
    // therefore built once and repeated before every row.
    QByteArray rowDefinition = "\\trowd\\trgaph30\\trleft0";
    int edge = 0, sum = 0;
    for (int c = 0; c < columns; ++c) {
        sum += weights[c];
        // Each edge comes from the running sum, not from adding rounded widths, so rounding does
        // not pile up and the last edge is exactly 14400. Weights 10, 20 and 10 give 3600, 10800
        // and 14400.
        edge = total ? kWidth * sum / total : kWidth;
        rowDefinition +=
            "\\clbrdrt\\brdrs\\brdrw5\\clbrdrl\\brdrs\\brdrw5\\clbrdrb\\brdrs\\brdrw5"
            "\\clbrdrr\\brdrs\\brdrw5\\cellx" +
            QByteArray::number(edge);
    }
    QByteArray out =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}}\n"
        "\\paperw15840\\paperh12240\\landscape\\margl720\\margr720\\margt720\\margb720\n";
    out += "{\\pard\\plain\\f0\\fs24\\b " + rtfText(options.title) + "\\par}\n";
    // \trhdr marks the heading row to be repeated at the top of each page. Number columns are
    // aligned right with \qr, except in the heading.
    auto row = [&](const std::function<QString(int)>& field, bool header) {
        out += rowDefinition + (header ? "\\trhdr\n" : "\n");
        for (int c = 0; c < columns; ++c) {
            out += "\\pard\\intbl\\plain\\f0\\fs14";
            if (header) out += "\\b";
            if (!header && isNumberPicture(picture(table, c))) out += "\\qr";
            // The blank ends the control word before it; without it a cell starting with a digit
            // would be read as part of the \fs14.
            out += ' ' + rtfText(field(c)) + "\\cell\n";
        }
        out += "\\row\n";
    };
    if (options.headings) row([&](int c) { return heading(table, c); }, true);
    for (const QStringList& r : table.rows) row([&](int c) { return cell(r, c); }, false);
    out += "}\n";
    return out;
}

// ---- Excel ----

QByteArray sheetName(const QString& name) {
    // Excel refuses these characters in a sheet name and allows at most 31, so they are removed
    // first and the rest is cut. If nothing is left the sheet is called REPORT.
    QString s = name;
    s.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
    s = s.trimmed().left(31);
    return (s.isEmpty() ? QStringLiteral("REPORT") : s).toUtf8();
}

// Returns a message when a step fails. The target file is touched only by the last call, after the
// workbook has closed without error; the earlier failures remove the temporary file.
QString excel(const ExportTable& table, const ExportOptions& options, const QString& fileName) {
    // The workbook is written beside the file and put in its place once complete.
    QString refused;
    const QString temporary = norva::temporaryBeside(fileName, &refused);
    if (temporary.isEmpty()) return refused;
    const QByteArray path = QFile::encodeName(temporary);

    lxw_workbook* book = workbook_new(path.constData());
    if (!book) {
        QFile::remove(temporary);
        return QStringLiteral("No se pudo crear el libro %1.").arg(fileName);
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(options.name).constData());
    // properties.title points into this array, so it must stay alive and unchanged until
    // workbook_set_properties has run.
    QByteArray title = options.title.toUtf8();
    lxw_doc_properties properties = {};
    properties.title = title.data();
    workbook_set_properties(book, &properties);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    format_set_bg_color(bold, 0xE4E4E4);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy");

    const int columns = table.columns();
    // A null entry means the column is not numeric. The cell loop uses the entry both as that test
    // and as the format to write with.
    std::vector<lxw_format*> numbers(columns, nullptr);
    for (int c = 0; c < columns; ++c) {
        if (isNumberPicture(picture(table, c))) {
            numbers[c] = workbook_add_format(book);
            format_set_num_format(numbers[c], numberFormat(picture(table, c)).constData());
        }
        // The given width, or the heading's length without one, gets 2 characters of room and is
        // held between 6 and 60: 10 gives 12, 1 gives 6 and 80 gives 60.
        const int width = c < table.widths.size() && table.widths[c] > 0 ? table.widths[c]
                                                                         : heading(table, c).size();
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             std::clamp(width + 2, 6, 60), nullptr);
    }
    lxw_row_t r = 0;
    if (options.headings) {
        for (int c = 0; c < columns; ++c)
            worksheet_write_string(sheet, r, static_cast<lxw_col_t>(c),
                                   heading(table, c).toUtf8().constData(), bold);
        // Freezes the first row, so the headings stay in view while the data scrolls.
        worksheet_freeze_panes(sheet, 1, 0);
        ++r;
    }
    for (const QStringList& row : table.rows) {
        for (int c = 0; c < columns; ++c) {
            const QString value = cell(row, c);
            // Empty cells are not written at all. The row counter still advances below, so a blank
            // row keeps its place in the sheet.
            if (value.isEmpty()) continue;
            const auto col = static_cast<lxw_col_t>(c);
            double number = 0;
            // Only a text in exactly this form, such as 31.12.2024, can become a spreadsheet date.
            const QDate day = QDate::fromString(value, QStringLiteral("dd.MM.yyyy"));
            // The picture alone does not decide. A cell in a number or date column whose text
            // cannot be read as such is written as plain text, so its content is kept.
            if (numbers[c] && parseNumber(value, &number)) {
                worksheet_write_number(sheet, r, col, number, numbers[c]);
            } else if (isDatePicture(picture(table, c)) && day.isValid()) {
                lxw_datetime when = {day.year(), day.month(), day.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, r, col, &when, date);
            } else {
                worksheet_write_string(sheet, r, col, value.toUtf8().constData(), nullptr);
            }
        }
        ++r;
    }
    // This call writes the file and also frees the workbook with its sheets and formats, whether
    // or not it succeeds. None of those pointers may be used after it.
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) {
        QFile::remove(temporary);
        return QStringLiteral("No se pudo escribir el archivo %1: %2")
            .arg(fileName, QString::fromUtf8(lxw_strerror(error)));
    }
    return norva::putFileInPlace(temporary, fileName);
}

}  // namespace

// The name is compared without regard to case or surrounding blanks, so " excel " is found. When
// there is no match, *format keeps its old value.
bool exportFormatOf(const QString& name, ExportFormat* format) {
    for (const FormatInfo& f : kFormats)
        if (name.trimmed().compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) {
            *format = f.format;
            return true;
        }
    return false;
}

QString exportFormatName(ExportFormat format) { return QLatin1String(info(format).name); }

// The suffix is appended as it is; a stem that already has one keeps it.
QString exportFileName(const QString& stem, ExportFormat format) {
    return stem + QLatin1String(info(format).suffix);
}

// The widest of the headings and all rows counts, so cells beyond the last heading are still
// exported, under an empty heading.
int ExportTable::columns() const {
    int n = static_cast<int>(headings.size());
    for (const QStringList& row : rows) n = std::max(n, static_cast<int>(row.size()));
    return n;
}

// Headings, widths and pictures are filled together, so the same index in the three lists means
// the same column.
ExportTable exportTable(const QHLQUEUE& headings, const QDATQUEUE& rows) {
    ExportTable table;
    for (const QhlEntry& h : headings) {
        table.headings << h.NOMBRE.clip().trimmed();
        table.widths << h.LONGITUD;
        table.pictures << h.PICT.clip().trimmed();
    }
    for (const QdatEntry& entry : rows) {
        QStringList row;
        // Finds the last cell that is not blank and copies up to it. Cells "A", "", "B", "", ""
        // give three entries, the blank in the middle kept so that "B" stays in its column. With
        // all cells blank, last stays -1 and an empty row is added.
        int last = -1;
        for (int c = 0; c < static_cast<int>(entry.C.size()); ++c)
            if (!entry.C[c].str().trimmed().isEmpty()) last = c;
        for (int c = 0; c <= last; ++c) row << entry.C[c].str().trimmed();
        table.rows.push_back(row);
    }
    return table;
}

QString writeExport(ExportFormat format, const ExportTable& table, const QString& fileName,
                    const ExportOptions& options) {
    // HTML and delimited text are built as strings and encoded to UTF-8 here, while XML and RTF
    // already come as bytes. Excel writes its own file, because the library works on a path.
    switch (format) {
        case ExportFormat::Html:
            return writeText(fileName, html(table, options).toUtf8());
        case ExportFormat::Ascii:
            return writeText(fileName, ascii(table, options).toUtf8());
        case ExportFormat::Xml:
            return writeText(fileName, xml(table, options));
        case ExportFormat::Word:
            return writeText(fileName, rtf(table, options));
        case ExportFormat::Excel:
            return excel(table, options, fileName);
    }
    // Reached only by a value outside the cases above; the text is returned as the error message.
    return QStringLiteral("formato desconocido");
}

}  // namespace pelmo
