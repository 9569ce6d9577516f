// Pages to a PDF file or a printer.
#include "platform/ui/report/report_output.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/core/output_file.h"

namespace norva::report {

namespace {

// An empty list stands for the whole document, so three pages give 0, 1, 2. A list that is given
// goes through untouched, with its order and its repeats.
std::vector<int> allPages(const ReportDocument& doc, const std::vector<int>& pages) {
    if (!pages.empty()) return pages;
    std::vector<int> all(static_cast<size_t>(doc.pageCount()));
    for (int i = 0; i < doc.pageCount(); ++i) all[static_cast<size_t>(i)] = i;
    return all;
}

QPageLayout pageLayout(const ReportDocument& doc) {
    // The page size as printed, portrait, turned when the report is landscape.
    QSize portrait = doc.pageSize();
    // The document's size is already turned for landscape, and QPageLayout turns the size again
    // for that orientation, so it gets the portrait size. A landscape letter page of 11000 by 8500
    // goes in as 8.5 by 11 inches and comes out 11 wide.
    if (doc.landscape()) portrait.transpose();
    const QPageSize size(QSizeF(portrait.width() / 1000.0, portrait.height() / 1000.0),
                         QPageSize::Inch);
    // The margins are zero because the recorded items already hold the report's margins in their
    // positions.
    return QPageLayout(size, doc.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

/// Paints the pages on a device that is already begun, one new page between two.
void paintAll(const ReportDocument& doc, QPainter& painter, QPagedPaintDevice& device,
              const std::vector<int>& pages, int copies) {
    // Kept across the copies, because beginning the painter already opened the first page. Two
    // pages printed twice take three new pages, with no blank one at either end.
    bool first = true;
    // A count of zero or less still gives one copy. Copies come out as whole sets: 0, 1, 0, 1.
    for (int copy = 0; copy < std::max(1, copies); ++copy) {
        for (int page : pages) {
            if (!first) device.newPage();
            first = false;
            // The viewport is the whole sheet in device units, and the page is scaled to fill it.
            // At 1200 dots per inch a letter page is 10200 by 13200.
            const QRect full = painter.viewport();
            doc.paintPage(page, painter, QRectF(full));
        }
    }
}

}  // namespace

QString genericPrinterName() { return QStringLiteral("PDF"); }

PrinterSetup& PrinterSetup::current() {
    static PrinterSetup setup;
    return setup;
}

QString PrinterSetup::printerName() const {
    // Still empty when the system has no default printer; printPages picks its message by that.
    return printer.isEmpty() ? QPrinterInfo::defaultPrinterName() : printer;
}

QStringList availablePrinters() {
    // The printers the print system (CUPS) knows, its default one first.
    QStringList names = QPrinterInfo::availablePrinterNames();
    const QString preferred = QPrinterInfo::defaultPrinterName();
    // Nothing is put in front when the default is missing from the list, so no empty or unlisted
    // name gets in.
    if (names.removeOne(preferred)) names.prepend(preferred);
    return names;
}

bool writePdf(const ReportDocument& doc, const QString& fileName, const std::vector<int>& pages,
              int copies, QString* error) {
    const std::vector<int> chosen = allPages(doc, pages);
    OutputFile file(fileName);
    if (!file.open()) {
        if (error) *error = file.error();
        return false;
    }
    QPdfWriter pdf(file.device());
    pdf.setResolution(1200);
    pdf.setCreator(QStringLiteral("NORVA"));
    pdf.setPageLayout(pageLayout(doc));
    QPainter painter;
    if (!painter.begin(&pdf)) {
        if (error) *error = QStringLiteral("No se pudo escribir el PDF %1.").arg(fileName);
        return false;
    }
    if (!chosen.empty()) paintAll(doc, painter, pdf, chosen, copies);
    // The PDF is completed when the painter ends, so this has to come before the commit; the other
    // way round the file would lack its closing part.
    painter.end();
    if (!file.commit()) {
        if (error) *error = file.error();
        return false;
    }
    return true;
}

bool printPages(const ReportDocument& doc, const std::vector<int>& pages, const PrinterSetup& setup,
                QString* error) {
    if (setup.toFile || setup.printer == genericPrinterName()) {
        return writePdf(doc, setup.fileName, pages, setup.copies, error);
    }
    const std::vector<int> chosen = allPages(doc, pages);
    QPrinter printer(QPrinter::HighResolution);
    if (!setup.printer.isEmpty()) printer.setPrinterName(setup.printer);
    // With no printer to use, QPrinter turns to PDF output by itself, so the format is checked as
    // well as the validity.
    if (!printer.isValid() || printer.outputFormat() != QPrinter::NativeFormat) {
        if (error)
            *error =
                setup.printerName().isEmpty()
                    ? QStringLiteral("no hay ninguna impresora instalada")
                    : QStringLiteral("la impresora %1 no está disponible").arg(setup.printerName());
        return false;
    }
    // Copies, layout and job name are set before the painter begins, as that is what starts the
    // job.
    printer.setCopyCount(std::max(1, setup.copies));
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(doc));
    printer.setDocName(QStringLiteral("NORVA"));
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error) *error = QStringLiteral("la impresora %1 no imprime").arg(setup.printerName());
        return false;
    }
    // The printer makes the copies itself.
    paintAll(doc, painter, printer, chosen, 1);
    // The job is handed to the print system when the painter ends.
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        if (error)
            *error =
                QStringLiteral("la impresora %1 no aceptó el trabajo").arg(setup.printerName());
        return false;
    }
    return true;
}

}  // namespace norva::report
