// The rights service's multi-format export: a table of column headings and rows written as
// HTML, an Excel workbook (.xlsx), a Word document (RTF), delimited text (ASCII) or XML, and the
// export dialog PELMO55:WINEXPEXCEL over the report's queues.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "platform/core/values.h"
#include "services/pelmo/pelmo.h"

namespace pelmo {

/// One column heading of QHL.
struct QhlEntry {
    norva::Short ID = 0;
    norva::String<100> NOMBRE;
    norva::Short LONGITUD = 0;  ///< width in characters
    norva::String<50> PICT;     ///< the column's picture ("@N12.2", "@D6.", "@s20")
};

/// One data row of QDAT: C[0] is QDAT:C1, C[139] is QDAT:C140.
struct QdatEntry {
    std::array<norva::CString<256>, 140> C;
};

/// One parameter of Q.
struct QEntry {
    norva::CString<200> FIELDPAR;
};

using QHLQUEUE = std::vector<QhlEntry>;
using QDATQUEUE = std::vector<QdatEntry>;
using QQUEUE = std::vector<QEntry>;

enum class ExportFormat { Html, Excel, Word, Ascii, Xml };

/// The format of a name as the parameters give it ("HTML", "EXCEL", "WORD", "ASCII", "XML").
PELMO55_API bool exportFormatOf(const QString& name, ExportFormat* format);
PELMO55_API QString exportFormatName(ExportFormat format);
/// The file of a format: the stem and ".html", ".xlsx", ".rtf", ".txt" or ".xml".
PELMO55_API QString exportFileName(const QString& stem, ExportFormat format);

/// What a table is written as.
struct ExportOptions {
    QString title;
    QString name = QStringLiteral("REPORT");  ///< sheet name, XML root element
    QString separator = QStringLiteral(";");  ///< between the fields of ASCII
    bool headings = true;                     ///< a first row with the column headings
};

/// A table of text cells with its headings, the columns' widths and pictures.
struct PELMO55_API ExportTable {
    QStringList headings;
    QList<int> widths;     ///< characters; 0 unknown
    QStringList pictures;  ///< empty for text
    std::vector<QStringList> rows;
    int columns() const;
};

/// The table of the queues: one column per heading, more when a row fills more fields; cells
/// without their padding blanks.
PELMO55_API ExportTable exportTable(const QHLQUEUE& headings, const QDATQUEUE& rows);

/// Writes the table to the file in the format, whole or not at all (norva::OutputFile); empty
/// when written, otherwise the one message that says why not.
PELMO55_API QString writeExport(ExportFormat format, const ExportTable& table,
                                const QString& fileName, const ExportOptions& options);

/// The export dialog over the queues. The parameters of Q, by position: 1 the format proposed
/// (empty: the first offered), 2 the ASCII separator, 3 the language of the dialog, 4 reserved,
/// 5 "1" to write the headings row, 6 reserved, 7 "1" to open the file once written, 8 the
/// formats offered ("HTML|EXCEL|WORD|ASCII|XML|"), 9 the name of the data (sheet, XML root).
/// The file is the stem with the format's extension. True when a file was written.
PELMO55_API bool WINEXPEXCEL(const QHLQUEUE& qhl, const QDATQUEUE& qdat, const QQUEUE& q,
                             const QString& stem, const QString& title);

}  // namespace pelmo
