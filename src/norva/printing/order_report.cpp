// The report procedure: output device, progress window with the access gate, the printing in
// steps, the page list and its count, the preview and the delivery of the accepted pages.
#include "norva/printing/order_report.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <map>
#include <set>

#include "norva/printing/printed_orders.h"
#include "norva/printing/report_outputs.h"
#include "norva/shell/module.h"
#include "norva/shell/module_window.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/output_file.h"
#include "platform/core/request.h"
#include "platform/ui/report/report_output.h"
#include "platform/ui/report/report_preview.h"
#include "platform/ui/window_description.h"
#include "platform/ui/wmf/wmf_page.h"
#include "services/pelmo/page_images.h"
#include "services/pelmo/pelmo.h"
#include "services/pelmo/table_export.h"
#include "services/ruska/ruska.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::printing {

using namespace suite;

namespace {

const QString kProcess = QStringLiteral("norva:rptOCP");
const QString kCancel = QStringLiteral("?Progress:Cancel");
/// The progress window's timer: a tenth of a second of printing between two looks at the user.
constexpr int kSliceMs = 100;

bool isDestination(const char* name) {
    return clip(PELMO.DESTINO).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

/// The sheet of the document's pages, as the printer and the PDF get it.
QPageLayout sheetOf(const report::ReportDocument& doc) {
    QSize portrait = doc.pageSize();
    if (doc.landscape()) portrait.transpose();
    const QPageSize size(QSizeF(portrait.width() / 1000.0, portrait.height() / 1000.0),
                         QPageSize::Inch);
    return QPageLayout(size, doc.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

ReportOutcome& outcomeStore() {
    static ReportOutcome outcome;
    return outcome;
}

WindowDescription progressWindow() {
    WindowDescription d;
    d.process = kProcess;
    d.title = QStringLiteral("Report Progress...");
    d.helpId = kProcess;
    d.progress(QStringLiteral("?Progress:Thermometer"));
    d.label(QStringLiteral("?Progress:UserString"), QString());
    d.label(QStringLiteral("?Progress:PctText"), QString());
    d.button(kCancel, QStringLiteral("Cancel")).withRole(ButtonRole::Cancel);
    d.width = 320;
    return d;
}

}  // namespace

/// The progress window: the report prints from its event loop, a slice at a time.
class ProgressWindow : public shell::ModuleWindow {
public:
    explicit ProgressWindow(OrderReport& report) : shell::ModuleWindow(kProcess), report_(report) {
        build(progressWindow());
        dialog()->setFont(QFont(QStringLiteral("Arial")));
    }
    bool admitted() const { return admitted_; }
    bool completed() const { return completed_; }

protected:
    bool Init() override {
        admitted_ = shell::ModuleWindow::Init();
        return admitted_;
    }
    EventResult TakeEvent(const WindowEvent& event) override {
        if (event.kind == EventKind::OpenWindow) {
            setText(QStringLiteral("?Progress:UserString"), QString());
            if (!report_.open()) {
                post(EventKind::CloseWindow);
            } else {
                // Each slice of the reading pass runs in the window's context, with its buffers.
                QTimer::singleShot(0, this, [this] { inContext([this] { slice(); }); });
            }
        }
        return shell::ModuleWindow::TakeEvent(event);
    }
    EventResult TakeAccepted(const QString& control) override {
        if (control.compare(kCancel, Qt::CaseInsensitive) == 0) cancelled_ = true;
        return shell::ModuleWindow::TakeAccepted(control);
    }

private:
    void slice() {
        if (cancelled_ || !isOpen()) return;
        QElapsedTimer clock;
        clock.start();
        bool more = true;
        while (more && clock.elapsed() < kSliceMs) more = report_.step();
        const int total = std::max(1, report_.run_.LOC.orderCount);
        const int percent = std::min(100, 100 * report_.run_.ordersRead() / total);
        if (auto* bar =
                qobject_cast<QProgressBar*>(control(QStringLiteral("?Progress:Thermometer"))))
            bar->setValue(more ? percent : 100);
        setText(QStringLiteral("?Progress:PctText"),
                QStringLiteral("%1% Completed").arg(more ? percent : 100));
        if (more) {
            QTimer::singleShot(0, this, [this] { inContext([this] { slice(); }); });
            return;
        }
        completed_ = true;
        setResponse(RequestCompleted);
        post(EventKind::CloseWindow);
    }

    OrderReport& report_;
    bool admitted_ = false;
    bool completed_ = false;
    bool cancelled_ = false;
};

OrderReport::OrderReport(OrderReportRun::Reads reads)
    : run_(*this, &exportFile_, reads), layout_(orderReportLayout(run_.LOC)), writer_(layout_) {}

OrderReport::~OrderReport() = default;

void OrderReport::orderStarted() {
    // The heading is not left alone at the foot of a page: the first item goes with it. It is
    // no continuation of the order before.
    writer_.setContinuation(nullptr);
    const report::ReportBand* item = layout_.band(QStringLiteral("?RPT:DETAIL"));
    writer_.print(kOrderHeading, item ? item->height : 0);
    writer_.setContinuation(layout_.band(kOrderContinued));
}

void OrderReport::item() {
    writer_.print(QStringLiteral("?RPT:DETAIL"));
    if (orderFirstPage_ == 0) orderFirstPage_ = writer_.pageNumber();
}
void OrderReport::totals() { writer_.print(QStringLiteral("?RPT:DETAIL1")); }
void OrderReport::imputation() { writer_.print(QStringLiteral("?RPT:DETAIL2")); }

void OrderReport::orderPrinted() {
    writer_.print(kOrderClosing);
    writer_.setContinuation(nullptr);
    // The order's pages run from its first item to its closing.
    const int last = writer_.pageNumber();
    orderPages_.push_back({clip(OCP.CNSOCP), orderFirstPage_ ? orderFirstPage_ : last, last});
    orderFirstPage_ = 0;
    printedNumbers_ << clip(OCP.NRO_OC);
    printedSuppliers_ << clip(OCP.IDTERCERO);
    // A new page for every order when asked; page images and mail always, so that no page
    // that leaves as an image holds another supplier's lines.
    if (GLO.SALTORPMTO || isDestination("MetaFile") || isDestination("Email")) writer_.pageBreak();
}

bool OrderReport::open() {
    if (clip(PELMO.DESTINO).compare(QLatin1String("Archivo"), Qt::CaseInsensitive) == 0) {
        const QString name = clip(PELMO.TMPFILE) + QStringLiteral(".syt");
        module::GLO.WORKFILE = name;
        QString error;
        if (!exportFile_.create(name, &error)) {
            message(error, QStringLiteral("Revise"), Icon::Exclamation, button::Ok, button::Ok);
            outcome_.failed = true;
            return false;
        }
    }
    // The suite variable "Rpt:Logo" chooses the logo: the device's logo when one is set,
    // otherwise the file the row names; without the row there is no logo. The report runs once
    // whatever the rows.
    VSV.sql(QStringLiteral("SELECT * FROM VSV WHERE UPPER(VSV.IDVARIABLE) = ") +
            ruska::FNSQLFMT(QStringLiteral("Rpt:Logo").toUpper()));
    bool logoRow = false;
    QString logoFile = clip(PELMO.LOGO);
    while (VSV.next() == errc::NoError) {
        if (!logoRow && logoFile.isEmpty()) logoFile = clip(VSV.VALOR);
        logoRow = true;
    }
    if (!logoRow) logoFile.clear();

    // The page set-up.
    if (report::ReportItem* logo = layout_.header.find(QStringLiteral("?LOGO")))
        logo->imageFile = logoFile;
    for (report::ReportBand* band : {&layout_.header, &layout_.footer})
        for (report::ReportItem& item : band->items)
            if (item.kind == report::ItemKind::Text)
                item.text = module::translator().translate(item.text);
    for (report::ReportBand& band : layout_.details)
        for (report::ReportItem& item : band.items)
            if (item.kind == report::ItemKind::Text)
                item.text = module::translator().translate(item.text);
    if (PELMO.SLCFONT)
        writer_.setFont(
            report::ReportFont{clip(PELMO.TYPEFACE), static_cast<double>(PELMO.FONTSIZE),
                               PELMO.FONTSTYLE > 0 ? static_cast<int>(PELMO.FONTSTYLE) : -1,
                               static_cast<long>(PELMO.FONTCOLOR)});
    writer_.setLandscape(PELMO.LANDSCAPE != 0);
    return true;
}

bool OrderReport::step() {
    if (!started_) {
        started_ = true;
        selecting_ = run_.start();
        if (run_.nothingToPrint()) outcome_.nothingToPrint = true;
        return selecting_;
    }
    if (!selecting_) return false;
    if (!run_.nextOrder()) selecting_ = false;
    return selecting_;
}

void OrderReport::finish(bool completed) {
    document_ = writer_.finish();
    outcome_.pages = document_.pageCount();
    outcome_.ordersPrinted = run_.ordersPrinted();
    outcome_.withoutItems = run_.ordersWithoutItems();
    if (!outcome_.withoutItems.isEmpty()) {
        QStringList lines;
        for (const QString& number : outcome_.withoutItems)
            lines << QStringLiteral("%1 no tiene items: no se imprimió").arg(number);
        message(lines.join(QLatin1Char('|')), QStringLiteral("Revise"), Icon::Exclamation,
                button::Ok, button::Ok);
    }
    // The page list: each page as an image file, counted by the rights service. The images
    // that leave the program ("MetaFile", "Email") are Windows metafiles; the others are the
    // pages' drawing as recorded, which costs far less to make than drawing them.
    pageFolder_ = std::make_unique<QTemporaryDir>();
    pageFiles_.clear();
    const bool metafiles = isDestination("MetaFile") || isDestination("Email");
    const QPageLayout sheet = sheetOf(document_);
    for (int i = 0; i < document_.pageCount(); ++i) {
        const QString file = pageFolder_->filePath(QStringLiteral("pagina%1.%2")
                                                       .arg(i + 1, 3, 10, QLatin1Char('0'))
                                                       .arg(metafiles ? "wmf" : "pag"));
        // A page that cannot be written fails the report: its images would leave it out, and
        // the pages would be counted wrong.
        QByteArray bytes;
        if (metafiles) {
            WmfPage image(sheet);
            {
                QPainter painter(&image);
                document_.paintPage(i, painter, QRectF(0, 0, image.width(), image.height()));
            }
            bytes = image.data();
        } else {
            bytes = document_.record(i);
        }
        // A scratch file of the report's own folder: the copies made from it are synced.
        OutputFile scratch(file);
        scratch.setSynced(false);
        if (!scratch.open() || !scratch.write(bytes) || !scratch.commit()) {
            message((metafiles ? QStringLiteral("No se pudo hacer la imagen de la página %1. %2")
                               : QStringLiteral("No se pudo escribir la página %1. %2"))
                        .arg(i + 1)
                        .arg(scratch.error()),
                    QStringLiteral("Revise"), Icon::Exclamation, button::Ok, button::Ok);
            outcome_.failed = true;
            pageFiles_.clear();
            break;
        }
        pageFiles_ << file;
    }
    for (int i = 0; i < pageFiles_.size(); ++i)
        pelmo::CONTEOPAGINAS(pageFiles_[i], static_cast<int>(pageFiles_.size()), i + 1);
    if (!outcome_.failed) copyPageImages(completed);

    // The export file takes its name only when the report printed something and completed;
    // otherwise an earlier file of that name stays as it was.
    QString error;
    if (!completed || outcome_.failed || run_.ordersPrinted() == 0) {
        exportFile_.discard();
    } else if (!exportFile_.close(&error)) {
        message(error, QStringLiteral("Revise"), Icon::Exclamation, button::Ok, button::Ok);
        outcome_.failed = true;
    } else if (completed && isDestination("Archivo") && !outcome_.failed) {
        // The export file, closed whole, is the output of "Archivo".
        outcome_.delivered = true;
    }
    // A report whose files failed delivers nothing: its orders stay to be printed.
    if (completed && !outcome_.failed) deliver();
    // Orders whose pages went nowhere were not printed: they stay to be printed.
    if (!outcome_.delivered) GLO.QTX.clear();
}

void OrderReport::copyPageImages(bool completed) {
    const bool email = isDestination("Email");
    if ((!email && !isDestination("MetaFile")) || pageFiles_.isEmpty()) return;
    const pelmo::PageImages images = pelmo::copyPageImages(pageFiles_, clip(PELMO.TMPFILE));
    if (!images.ok()) {
        message(images.error, QStringLiteral("Revise"), Icon::Exclamation, button::Ok, button::Ok);
        outcome_.failed = true;
        return;
    }
    if (images.listFile.isEmpty()) return;
    if (images.images.size() != pageFiles_.size()) {
        // A page of the report did not read back: the list would leave it out.
        norva::removeOutput(images.listFile);
        message(QStringLiteral("No se pudieron copiar todas las páginas a %1: no se listó ninguna.")
                    .arg(clip(PELMO.TMPFILE)),
                QStringLiteral("Revise"), Icon::Exclamation, button::Ok, button::Ok);
        outcome_.failed = true;
        return;
    }
    outcome_.pageImages = images.images;
    outcome_.pageList = images.listFile;
    // The images are the output of "MetaFile", as the export file is for "Archivo".
    if (!email && completed) outcome_.delivered = true;
    // A report the user cancelled sends nothing: its pages are not the orders.
    if (email && completed) mailPages(images.listFile);
}

void OrderReport::mailPages(const QString& listFile) {
    // The PDF of the same pages goes along: every supplier can open it.
    const QString pdf = clip(PELMO.TMPFILE) + QStringLiteral(".pdf");
    QString error;
    if (!report::writePdf(document_, pdf, {}, 1, &error)) {
        message(error, QStringLiteral("Revise"), Icon::Exclamation, button::Ok, button::Ok);
        outcome_.failed = true;
        return;
    }
    outcome_.mailed = pelmo::O_ENVIARMAIL(clip(PELMO.COMPANIA), listFile, clip(PELMO.PROCESO),
                                          commonSupplierAddress(printedSuppliers_),
                                          mailSubject(printedNumbers_), {pdf});
    if (outcome_.mailed)
        outcome_.delivered = true;
    else
        outcome_.failed = true;
}

void OrderReport::exportData() {
    // The rows carry the fields of their export lines; the headings are the export file's.
    pelmo::QDATQUEUE rows;
    for (const QStringList& fields : run_.exportRows()) rows.push_back(exportRow(fields));
    pelmo::WINEXPEXCEL(exportHeadings(), rows, exportParameters(), exportStem(), exportTitle());
}

void OrderReport::deliver() {
    // The export file, the page images and the mail are their destinations' outputs, written
    // before; pages printed from the preview then come besides them.
    const bool pagesAreOutput =
        !isDestination("Archivo") && !isDestination("MetaFile") && !isDestination("Email");
    report::PrinterSetup& printer = report::PrinterSetup::current();
    std::vector<int> pages;
    if (pelmo::unattendedOutput()) {
        // Without a user every page goes to the file printer.
        if (!pagesAreOutput || previewOnly_) return;
        // No page: the file printer would write a blank one over the file named.
        if (!printer.toFile || document_.isEmpty()) return;
    } else {
        if (document_.isEmpty()) return;
        report::ReportPreview preview(document_);
        preview.addButton(QStringLiteral("?Exportacion"), QStringLiteral("Exportacion"),
                          [this] { exportData(); });
        if (previewOnly_) preview.setEnabled(QStringLiteral("?Print"), false);
        preview.run();
        pages = preview.accepted();
        if (previewOnly_ || pages.empty()) return;
    }
    QString error;
    if (!report::printPages(document_, pages, printer, &error)) {
        // A file printer's failure is the file's own message.
        message(printer.toFile ? error : QStringLiteral("No se pudo imprimir el reporte: ") + error,
                QStringLiteral("Revise"), Icon::Exclamation, button::Ok, button::Ok);
        if (pagesAreOutput) outcome_.failed = true;
        return;
    }
    if (!pagesAreOutput) return;
    outcome_.delivered = true;
    keepOrdersPrintedWhole(pages);
}

void OrderReport::keepOrdersPrintedWhole(const std::vector<int>& pages) {
    if (pages.empty()) return;
    const std::set<int> printed(pages.begin(), pages.end());
    std::map<QString, bool> whole;
    for (const OrderPages& order : orderPages_) {
        bool all = true;
        for (int page = order.first; page <= order.last && all; ++page)
            all = printed.count(page - 1) > 0;
        whole[order.order] = all;
    }
    std::erase_if(GLO.QTX, [&](const QtxEntry& e) {
        const auto it = whole.find(clip(e.TEXT));
        return it == whole.end() || !it->second;
    });
}

Long OrderReport::run() {
    outcome_ = ReportOutcome{};
    ErrorManager* errors = module::errorsInUse();
    if (errors) errors->setProcedureName(kProcess);
    bindPrintNames();
    PELMO.PROCESO = kProcess;
    GLO.FECHA = today();
    GLO.HORA = clock();
    if (previewOnly_) {
        // The screen only: a destination that writes nothing and prints nothing.
        PELMO.DESTINO = "Pantalla";
        PELMO.TMPFILE.clear();
        GlobalRequest = 0;
    } else {
        pelmo::O_GETDEV();
    }
    if (GlobalRequest == RequestCancelled || clip(PELMO.PROCESO).isEmpty()) {
        outcome_.refused = true;
        if (errors) errors->setProcedureName();
        GlobalResponse = RequestCancelled;
        return RequestCancelled;
    }
    report::PrinterSetup& printer = report::PrinterSetup::current();
    // The file printer is this report's: afterwards the printer is the one chosen before.
    const report::PrinterSetup chosen = printer;
    const bool toDisk = PELMO.DESTINO == "Disco";
    if (toDisk) {
        PELMO.SAVPRINTER = printer.printerName();
        printer.printer = clip(PELMO.GENPRINT);
        printer.toFile = true;
        printer.fileName = clip(PELMO.TMPFILE);
    }
    printer.copies = std::max<Long>(1, PELMO.NCOPIAS);

    ProgressWindow progress(*this);
    const Long response = progress.run();
    if (!progress.admitted()) {
        outcome_.refused = true;
        GLO.QTX.clear();
    } else {
        outcome_.cancelled = !progress.completed();
        finish(progress.completed());
    }
    if (toDisk) printer = chosen;
    if (errors) errors->setProcedureName();
    GlobalResponse = response;
    return response;
}

bool RPTOCP(OrderReportRun::Reads reads, bool previewOnly) {
    return shell::inProcedure([&] {
        OrderReport report(reads);
        report.setPreviewOnly(previewOnly);
        report.run();
        outcomeStore() = report.outcome();
        return report.outcome().delivered;
    });
}

const ReportOutcome& lastReportOutcome() { return outcomeStore(); }

}  // namespace norva::printing
