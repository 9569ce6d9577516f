// Where a report's pages go: the process's printer (its name, copies, print to file), a printer
// through Qt's print system, or a PDF file.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/ui/export.h"
#include "platform/ui/report/report_document.h"

namespace norva::report {

/// The name of the generic printer that prints to a PDF file.
NORVA_UI_API QString genericPrinterName();

/// The process's printer, as the runtime keeps it between reports: which printer, how many
/// copies, and whether it prints to a file instead (the generic printer always does).
struct NORVA_UI_API PrinterSetup {
    QString printer;  ///< empty: the system's default printer
    int copies = 1;
    bool toFile = false;
    QString fileName;  ///< the file printed to when toFile is set

    /// The process's printer.
    static PrinterSetup& current();
    /// The printer's name as shown: the printer, or the system's default one.
    QString printerName() const;
};

/// The printers the system offers, by name.
NORVA_UI_API QStringList availablePrinters();

/// Writes pages (0-based; all when empty) to a PDF file, `copies` times over in order, whole or
/// not at all (OutputFile). False with `error` filled (the message) when the file is refused or
/// cannot be written; the file then stays as it was.
NORVA_UI_API bool writePdf(const ReportDocument& doc, const QString& fileName,
                           const std::vector<int>& pages, int copies, QString* error);

/// Prints pages (all when empty) on the printer set up: to its file as PDF when it prints to a
/// file, otherwise on the named printer with its copies. False with `error` filled when the
/// printer refuses.
NORVA_UI_API bool printPages(const ReportDocument& doc, const std::vector<int>& pages,
                             const PrinterSetup& setup, QString* error);

}  // namespace norva::report
