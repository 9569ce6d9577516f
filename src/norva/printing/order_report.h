// RPTOCP: the purchase-order report. It asks for the output device, passes the access gate in its
// progress window, prints the selected orders into pages (and the export file for "Archivo"),
// counts the pages, and shows the preview, whose accepted pages go to the printer.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "norva/printing/order_export.h"
#include "norva/printing/order_report_run.h"
#include "platform/ui/report/report_document.h"
#include "platform/ui/report/report_layout.h"
#include "platform/ui/report/report_writer.h"
#include "platform/ui/window_manager.h"

namespace norva::printing {

/// The layout of the order report over the buffers and the run's variables.
report::ReportLayout orderReportLayout(const ReportLocals& LOC);
/// The bands of the layout that frame each order: its heading (order, provider and ship-to
/// blocks, column headings), the order number and column headings of a page it runs onto, and
/// its closing (observations, payment annex, signature lines).
inline const QString kOrderHeading = QStringLiteral("?RPT:ORDERHEAD");
inline const QString kOrderContinued = QStringLiteral("?RPT:ORDERCONT");
inline const QString kOrderClosing = QStringLiteral("?RPT:ORDERFOOT");

/// How the last report ended, for the print request and the batch command.
struct ReportOutcome {
    bool refused = false;    ///< the device dialog was cancelled or the access check refused
    bool cancelled = false;  ///< the user cancelled while it printed
    bool failed = false;     ///< the export file or the output could not be written
    bool nothingToPrint = false;
    int ordersPrinted = 0;
    QStringList withoutItems;  ///< the numbers of the orders left out for having no item
    int pages = 0;
    /// The output of the destination was written whole: the export file closed ("Archivo"),
    /// the page images and their list written ("MetaFile"), the mail accepted by the server
    /// ("Email"), the pages taken by the printer or written to the PDF ("Disco" and printers).
    /// Only then do the orders collected in GLO:QTX stay there to be marked printed.
    bool delivered = false;
    QStringList pageImages;  ///< the page images copied for "MetaFile" and "Email"
    QString pageList;        ///< their list file
    bool mailed = false;     ///< the mail server accepted the pages ("Email")
};

class OrderReport : public OrderReportBands {
public:
    explicit OrderReport(OrderReportRun::Reads reads = OrderReportRun::Reads::Cached);
    ~OrderReport() override;

    /// The whole report; returns the response (completed, or cancelled).
    Long run();
    /// The pages go to the screen only: no device is asked for, nothing is written or printed,
    /// nothing is collected (a first print by a user who may not mark orders printed).
    void setPreviewOnly(bool on) { previewOnly_ = on; }
    const ReportOutcome& outcome() const { return outcome_; }
    /// The pages printed and their image files (one per page, in order), until the report ends.
    const report::ReportDocument& document() const { return document_; }
    const QStringList& pageFiles() const { return pageFiles_; }
    const OrderReportRun& data() const { return run_; }

    void orderStarted() override;
    void item() override;
    void totals() override;
    void imputation() override;
    void orderPrinted() override;

private:
    friend class ProgressWindow;
    /// Opens the export file and counts the rows that drive the report; false when it cannot go on.
    bool open();
    /// Prints for a while; false once everything is printed.
    bool step();
    /// The end of the report: the last page, the page list and its count, then the preview.
    void finish(bool completed);
    /// "MetaFile" and "Email": the page images and their list; the mail of a completed report.
    void copyPageImages(bool completed);
    void mailPages(const QString& listFile);
    /// The preview's "Exportacion": the report's data to the multi-format exporter.
    void exportData();
    void deliver();
    /// Keeps in GLO:QTX the orders all of whose pages are among `pages` (0-based; empty: all).
    void keepOrdersPrintedWhole(const std::vector<int>& pages);

    OrderExportFile exportFile_;
    OrderReportRun run_;
    report::ReportLayout layout_;
    report::ReportWriter writer_;
    report::ReportDocument document_;
    std::unique_ptr<QTemporaryDir> pageFolder_;
    QStringList pageFiles_;
    QStringList printedNumbers_;    ///< OCP:NRO_OC of each order printed, in order
    QStringList printedSuppliers_;  ///< and its OCP:IDTERCERO
    ReportOutcome outcome_;
    bool started_ = false;
    bool selecting_ = false;
    bool previewOnly_ = false;
    /// Each order printed (OCP:CNSOCP) with the pages its first item and its last band went on
    /// (1-based).
    struct OrderPages {
        QString order;
        int first = 0;
        int last = 0;
    };
    std::vector<OrderPages> orderPages_;
    int orderFirstPage_ = 0;
};

/// The report procedure. Its outcome stays readable until the next report. True when the
/// destination's output was written whole (ReportOutcome::delivered).
bool RPTOCP(OrderReportRun::Reads reads = OrderReportRun::Reads::Cached, bool previewOnly = false);
const ReportOutcome& lastReportOutcome();

}  // namespace norva::printing
