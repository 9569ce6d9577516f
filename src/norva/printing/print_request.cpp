// The print request window: its description, the switches and their globals, the template and
// criteria, and "Aceptar": selection globals, printing, marking the printed orders.
#include "norva/printing/print_request.h"

#include <QAbstractButton>
#include <QFont>
#include <QLineEdit>

#include "norva/printing/classification.h"
#include "norva/printing/classification_window.h"
#include "norva/printing/order_report.h"
#include "norva/printing/print_formats.h"
#include "norva/printing/printed_orders.h"
#include "norva/shell/access_gate.h"
#include "norva/shell/module.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/ui/window_description.h"
#include "services/ruska/ruska.h"
#include "siblings/ganto/ganto.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::printing {

using namespace suite;

namespace {

// Control names are matched as exact text here and in TakeAccepted(). "?CallLookup" and "?Button4"
// have no constant, so renaming either means changing both the window description and the
// comparison that dispatches it.
const QString kProcess = QStringLiteral("Norva:WinRptOCP");
const QString kReprint = QStringLiteral("?GLO:TIPIMPR");
const QString kWithFormat = QStringLiteral("?LOC:RPRFORMATO");
const QString kFormat = QStringLiteral("?LOC:FORMATO");
const QString kCriteria = QStringLiteral("?LOC:CRITERIOS");
const QString kPageBreak = QStringLiteral("?GLO:SALTORPMTO");
// Ties the look-up declared on the format entry to the calls of Run() in chooseTemplate(); both
// sides must use the same number.
constexpr int kTemplateLookup = 1;

// Builds only the description; the values shown at opening are set later by TakeEvent(). Each
// check box carries the pair 1 and 0 for ticked and unticked, the same values the code compares
// and stores in the globals.
WindowDescription requestWindow() {
    WindowDescription d;
    d.process = kProcess;
    d.title = QStringLiteral("Impresión Ordenes de Compra");
    d.helpId = kProcess;
    d.check(kReprint, QStringLiteral("Reimpresion de Ordenes de Compra ?"), local("GLO:TIPIMPR"), 1,
            0)
        .withHint(QStringLiteral("Tipo de Impresion"));
    d.check(kWithFormat, QStringLiteral("Imprime con Formato ?"), local("LOC:RPRFORMATO"), 1, 0)
        .withHint(QStringLiteral("Imprime con Formato ?"));
    d.entry(kFormat, QStringLiteral("Formato de Orden de Compra :"), local("LOC:FORMATO"),
            QStringLiteral("@s8"))
        .withHint(QStringLiteral("Fromato de Cotizaciones"))
        .withLookup(QStringLiteral("?CallLookup"),
                    {column(&PLTTable::CODIGO),
                     PLTTable::PLTLLAVE,
                     {},
                     lookup(kTemplateLookup, QStringLiteral("ZEMBA:BRWPLT"), &GANTO_ZEMBA_BRWPLT)},
                    false);
    d.check(kCriteria, QStringLiteral("Utiliza Criterios ?"), local("LOC:CRITERIOS"), 1, 0)
        .withHint(QStringLiteral("Utiliza Criterios"));
    d.check(kPageBreak, QStringLiteral("Salto por Orden de Compra ?"), local("GLO:SALTORPMTO"), 1,
            0)
        .withHint(QStringLiteral("Salto por Orden de Compra"));
    d.button(QStringLiteral("?Close"), QStringLiteral("Salir"))
        .withIcon("Exits.ico")
        .withRole(ButtonRole::Cancel);
    d.button(QStringLiteral("?Button4"), QStringLiteral("Aceptar"));
    d.controlQueue = {QStringLiteral("?loc:formato"), QStringLiteral("?CallLookup"),
                      QStringLiteral("?Close"), QStringLiteral("?Button4")};
    return d;
}

// Shows a notice with OK as its only button, so callers ignore the answer and decide for
// themselves whether to go on.
void revise(const QString& text, Icon icon = Icon::Question) {
    message(text, QStringLiteral("Revise"), icon, button::Ok, button::Ok);
}

}  // namespace

PrintRequest::PrintRequest() : shell::ModuleWindow(kProcess) {
    build(requestWindow());
    dialog()->setFont(QFont(QStringLiteral("Arial")));
    // Eight characters match the entry's @s8 picture. Qt emits textEdited for the user's typing
    // but not for setText(), so filling in the default format leaves formatTouched_ false.
    if (auto* edit = qobject_cast<QLineEdit*>(control(kFormat))) {
        edit->setMaxLength(8);
        connect(edit, &QLineEdit::textEdited, this, [this] { formatTouched_ = true; });
    }
}

// Runs the base Init() first, because the rights copied below come from the gate. Missing general
// parameters only bring a notice and the window still opens; having no purchase order at all
// returns false.
bool PrintRequest::Init() {
    if (!shell::ModuleWindow::Init()) return false;
    // The rights the gate read for this window: a first print needs the change right.
    mayMarkPrinted_ = PELMO.A_MOD != 0;
    GLO.PATHDLL = formatFolder(module::iniInUse());
    VCO.clear();
    // A failed fetch clears the buffer again, so the blank test on FORMATO below also covers a
    // missing parameter record.
    if (VCO.tryFetch(VCOTable::VCOLLAVE) != errc::NoError) VCO.clear();
    if (VCO.FORMATO.isBlank())
        revise(QStringLiteral("Parametros Generales no diligenciados - Revise"));
    // Any order at all, of any company.
    WDUM.sql(QStringLiteral("SELECT 1 FROM OCP LIMIT 1"));
    if (WDUM.next() != errc::NoError) {
        revise(QStringLiteral("No hay ordenes de compra DISPONIBLES"));
        return false;
    }
    return true;
}

// A control that is missing or is not a button counts as unticked.
bool PrintRequest::checked(const QString& name) const {
    auto* box = qobject_cast<QAbstractButton*>(control(name));
    return box && box->isChecked();
}

void PrintRequest::setChecked(const QString& name, bool on) {
    if (auto* box = qobject_cast<QAbstractButton*>(control(name))) box->setChecked(on);
}

QString PrintRequest::formatName() const { return clip(text(kFormat)); }

// On opening, the criteria and the collected orders of an earlier use are dropped and the controls
// are filled from the parameters and globals. The boxes must be set before deriveState() and
// formatSwitch(), since both read the controls. The base class then handles the event as well.
EventResult PrintRequest::TakeEvent(const WindowEvent& event) {
    if (event.kind == EventKind::OpenWindow) {
        GLO.QCL.clear();
        GLO.QTX.clear();
        setText(kFormat, clip(VCO.FORMATO));
        setChecked(kWithFormat, true);
        setChecked(kReprint, module::GLO.TIPIMPR == 1);
        setChecked(kPageBreak, GLO.SALTORPMTO != 0);
        deriveState();
        formatSwitch();
    }
    return shell::ModuleWindow::TakeEvent(event);
}

// The reprint box decides which orders are selected. Ticked, TIPIMPR and PRCIMP become 1 and
// STATUS "2"; unticked, they become 0, 0 and "1". The filter of buildSelection() compares
// OCP:tramite with that status.
void PrintRequest::deriveState() {
    module::GLO.TIPIMPR = checked(kReprint) ? 1 : 0;
    GLO.PRCIMP = module::GLO.TIPIMPR;
    module::GLO.STATUS = module::GLO.TIPIMPR == 1 ? "2" : "1";
}

// A blank FORMATO2 unticks the box again. Visibility is set last from the box as it then stands,
// so a refused tick also hides the entry.
void PrintRequest::formatSwitch() {
    if (checked(kWithFormat) && VCO.FORMATO2.isBlank()) {
        revise(QStringLiteral("Parametros Generales no diligenciados - Revise"));
        setChecked(kWithFormat, false);
    }
    // The prompt, the entry and its button stand or go together.
    setVisible(kFormat, checked(kWithFormat));
}

// Refuses only when a gate exists and its rights add up to zero; without a gate the base class
// decides. The refusal goes both into GlobalResponse and into the return value, for callers that
// read either.
Long PrintRequest::Run(int number, Long request) {
    if (const shell::AccessGate* gate = shell::gateOf(*this); gate && gate->rightsSum() == 0) {
        GlobalResponse = RequestCancelled;
        return RequestCancelled;
    }
    return shell::ModuleWindow::Run(number, request);
}

// Serves two paths. Leaving the entry accepts a code that exists and opens the list only for one
// that does not; the button opens the list every time. Cancelling the list after an unknown code
// puts the focus back on the entry.
void PrintRequest::chooseTemplate(bool button) {
    GLO.TIPOPLT = "Documento";
    if (!button) {
        // An empty entry the user never typed in is left alone; once it has been edited, even an
        // empty code is looked up.
        if (formatName().isEmpty() && !formatTouched_) return;
        PLT.clear();
        PLT.CODIGO = formatName();
        if (PLT.tryFetch(PLTTable::PLTLLAVE) == errc::NoError) return;
        PLT.CODIGO = formatName();
        if (Run(kTemplateLookup, SelectRecord) == RequestCompleted)
            setText(kFormat, clip(PLT.CODIGO));
        else
            select(kFormat);
        return;
    }
    PLT.clear();
    PLT.CODIGO = formatName();
    if (Run(kTemplateLookup, SelectRecord) == RequestCompleted) setText(kFormat, clip(PLT.CODIGO));
    Reset();
}

// Cancelling the dialog empties the criteria but leaves the box ticked, so accept() will then
// refuse to print until criteria are given or the box is unticked.
void PrintRequest::chooseCriteria() {
    if (!checked(kCriteria)) return;
    // Criteria confirmed before and unticked since come back into the dialog.
    WINCLAOCP();
    if (GlobalResponse != RequestCompleted) {
        GLO.QCL.clear();
        message(QStringLiteral("Proceso no Continuado "),
                QStringLiteral("Cancelado en Clasificacion"), Icon::Information, button::Ok,
                button::Ok);
        select(kCriteria);
    }
}

// Composes the order and filter texts and puts them in the globals; false means print() must stop,
// and the user has been told why.
bool PrintRequest::buildSelection() {
    std::vector<ClassificationRange> ranges;
    QString refused;
    if (!rangesInUse(GLO.QCL, &ranges, &refused)) {
        revise(refused, Icon::Exclamation);
        return false;
    }
    QString orden = QStringLiteral("OCP:COMPANIA,OCP:bODEGA");
    // The text holds the names of the globals, not their values, so the status set by
    // deriveState() counts. The outer parenthesis opened here is closed only after the criteria
    // are appended, which keeps them inside it.
    QString filtrado = QStringLiteral(
        "(Upper(clip(OCP:COMPANIA)) = Upper(clip(glo:ciausr)) AND Upper(clip(OCP:BODEGA)) = "
        "Upper(clip(glo:BODEGA)) AND OCP:tramite = glo:status");
    appendFormatCriteria(ranges, &orden, &filtrado);
    filtrado += QLatin1Char(')');
    GLO.ORDEN = orden;
    GLO.FILTRADO = filtrado;
    // The lengths are measured on the full local texts, not on the fixed-size globals. A text
    // exactly as long as the declared size is already refused, so the longest accepted has one
    // character less.
    if (characterCount(orden) >= decltype(GLO.ORDEN)::size ||
        characterCount(filtrado) >= decltype(GLO.FILTRADO)::size) {
        revise(QStringLiteral("Los criterios no caben en el filtro: indique menos"),
               Icon::Exclamation);
        return false;
    }
    bindPrintNames();
    ruska::ODRIVERPEGAR(QString());
    return true;
}

// The format's result is only stored, not interpreted. If it was not called, the message gives the
// library path and the reason, and print() still continues after it.
void PrintRequest::printThroughFormat() {
    const FormatCall call = callFormat(clip(GLO.PATHDLL), formatName());
    if (call.called) {
        formatResult_ = call.result;
        return;
    }
    message(QStringLiteral("Error de Ejecución del DLL : ") + QString::number(formatResult_) +
                QLatin1Char(' ') + call.path + QStringLiteral(": ") + call.reason,
            QString(), Icon::Question, button::Ok, button::Ok);
}

void PrintRequest::accept() {
    if (checked(kCriteria) && GLO.QCL.empty()) {
        message(QStringLiteral("Indique Criterios"), QStringLiteral("Revise"), Icon::Information,
                button::Ok, button::Ok);
        select(kCriteria);
        return;
    }
    GLO.SALTORPMTO = checked(kPageBreak) ? 1 : 0;
    // Unticked, the criteria limit nothing; they are kept for when the box is ticked again.
    std::vector<QclEntry> kept;
    // Read once, so that the swap before printing and the restore after it always agree. While
    // unticked, print() sees an empty criteria list and the user's criteria wait in `kept`.
    const bool withCriteria = checked(kCriteria);
    if (!withCriteria) kept.swap(GLO.QCL);
    print();
    if (!withCriteria) GLO.QCL = std::move(kept);
}

// Collected orders start empty, so marking covers this run alone. One of three ways then prints:
// the external format, a preview when a first print lacks the change right, or the normal report.
// Whatever is left in GLO.QTX at the end is marked as printed, so each case that must not mark has
// to empty it first.
void PrintRequest::print() {
    GLO.QTX.clear();
    if (!buildSelection()) return;
    const bool firstPrint = module::GLO.TIPIMPR != 1;
    if (checked(kWithFormat)) {
        printThroughFormat();
    } else if (firstPrint && !mayMarkPrinted_) {
        message(firstPrintRefused(), QStringLiteral("Revise"), Icon::Information, button::Ok,
                button::Ok);
        RPTOCP(OrderReportRun::Reads::Cached, /*previewOnly=*/true);
    } else if (!RPTOCP()) {
        // Nothing went whole to the destination: no order was printed.
        GLO.QTX.clear();
    }
    // Applies to reprints too: without the change right nothing collected reaches the marking, but
    // the notice is shown only for a first print.
    if (!mayMarkPrinted_ && !GLO.QTX.empty()) {
        // Orders a format collected stay to be printed by a user with the right.
        GLO.QTX.clear();
        if (firstPrint)
            message(firstPrintRefused(), QStringLiteral("Revise"), Icon::Information, button::Ok,
                    button::Ok);
    }
    const MarkedOrders marked = markCollectedAsPrinted(GLO.QTX);
    if (!marked.ok)
        message(marked.message, QStringLiteral("Revise"), Icon::Exclamation, button::Ok,
                button::Ok);
}

EventResult PrintRequest::TakeAccepted(const QString& control) {
    if (control == kReprint) {
        deriveState();
    } else if (control == kWithFormat) {
        formatSwitch();
    } else if (control == kFormat || control == QLatin1String("?CallLookup")) {
        // A look-up in progress ignores the focus leaving the entry for it.
        if (busy_) return EventResult::Handled;
        busy_ = true;
        // The argument is true for the look-up button and false for the entry, which selects the
        // path in chooseTemplate().
        chooseTemplate(control != kFormat);
        busy_ = false;
    } else if (control == kCriteria) {
        chooseCriteria();
    } else if (control == kPageBreak) {
        GLO.SALTORPMTO = checked(kPageBreak) ? 1 : 0;
    } else if (control == QLatin1String("?Button4")) {
        accept();
    } else {
        return shell::ModuleWindow::TakeAccepted(control);
    }
    return EventResult::Handled;
}

void WINRPTOCP() { shell::runProcedure<PrintRequest>(); }

}  // namespace norva::printing
