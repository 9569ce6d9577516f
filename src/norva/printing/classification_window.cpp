// The classification list and entry windows: their descriptions, the entry of bounds by field
// (look-ups, calendar only for dates) and the confirmation of the criteria.
#include "norva/printing/classification_window.h"

#include <QFont>

#include "norva/consultation/order_consultation.h"
#include "norva/printing/classification.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/picture.h"
#include "platform/ui/window_description.h"
#include "siblings/jolda1/jolda1.h"
#include "siblings/moske2/moske2.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::printing {

using namespace suite;

namespace {

const QString kListProcess = QStringLiteral("norva:winclaOCP");
const QString kEntryProcess = QStringLiteral("norva:FrmQCLOCP");
const QString kList = QStringLiteral("?List1");
// The control name is a question mark followed by the name of the window local. takeScreenValue
// and redisplayField rely on this and drop the first character: "?QCL:DESDE" gives "QCL:DESDE".
const QString kLower = QStringLiteral("?QCL:DESDE");
const QString kUpper = QStringLiteral("?QCL:HASTA");

// The look-ups of the entry window, by the window's procedure numbers.
constexpr int kOrderLookup = 1;
constexpr int kViaLookup = 2;
constexpr int kBuyerLookup = 3;
// These numbers identify the look-up procedures and are not the answers of CheckOf, which count
// the attached checks from 0. The supplier is 4 here and 3 there.
constexpr int kProviderLookup = 4;

WindowDescription listWindow() {
    WindowDescription d;
    d.process = kListProcess;
    d.title =
        QStringLiteral("Seleccion de Campos de Clasificacion para Impresion de Ordenes de Compra");
    d.helpId = kListProcess;
    d.width = 560;
    d.height = 300;
    d.sheet(QStringLiteral("?Sheet1"));
    d.tab(QStringLiteral("?Tab1"), QStringLiteral("Indicar Forma de Clasificacion"));
    // Each field name given here is resolved by fieldOf. A new column needs its name there as
    // well, or its cells stay empty.
    d.queueList(kList).withColumns({
        ListColumn::ofField("Prioridad", "@n3", 21, "QCL:CNS"),
        ListColumn::ofField("Clasificacion", "@s60", 65, "QCL:CLASIFICA"),
        ListColumn::ofField("Desde", "@s20", 80, "QCL:DESDE"),
        ListColumn::ofField("Hasta", "@s20", 80, "QCL:HASTA"),
    });  // the column each criterion limits stays in the queue: the label names it for the user
    d.endSheet();
    d.button(QStringLiteral("?Button2"), QStringLiteral("Indicar Clasificacion"));
    // Has no role, unlike the cancel button, so its whole effect is in
    // ClassificationList::TakeAccepted, which recognises it by name.
    d.button(QStringLiteral("?Button3"), QStringLiteral("Aceptar")).withIcon("Aceptar.ICO");
    d.button(QStringLiteral("?Cancel"), QStringLiteral("Cancelar"))
        .withIcon("cancelar.ico")
        .withRole(ButtonRole::Cancel);
    return d;
}

// This and warehouse are passed as functions, so the order look-up uses the company and warehouse
// current at the time it runs.
QVariant company() { return GLO.CIAUSR.str(); }
QVariant warehouse() { return GLO.BODEGA.str(); }

/// A bound's row: the order number, the way, the buyer or the supplier (CheckOf by the field).
ControlDesc& withBoundChecks(ControlDesc& bound, const QString& button) {
    // The four checks are attached in the order CheckOf counts them: order number 0, way 1, buyer
    // 2, supplier 3. Inserting or moving one means changing the numbers there. Only the order
    // number is limited to a company and warehouse.
    return bound
        .withLookup(
            button,
            {column(&OCPTable::NRO_OC),
             OCPTable::OCPLLAVE,
             {{column(&OCPTable::COMPANIA), company}, {column(&OCPTable::BODEGA), warehouse}},
             lookup(kOrderLookup, QStringLiteral("NORVA:SLCOCPREIM"), &consultation::SLCOCPREIM)})
        .orCheck({column(&VIATable::VIA),
                  VIATable::VIALLAVE,
                  {},
                  lookup(kViaLookup, QStringLiteral("MOSKE2:BRWVIA"), &MOSKE2_BRWVIA)})
        .orCheck({column(&FUNTable::CODIGO),
                  FUNTable::FUNLLAVE,
                  {},
                  lookup(kBuyerLookup, QStringLiteral("JOLDA1:SLCFUNCATG"), &JOLDA1_SLCFUNCATG)})
        .orCheck({column(&PROTable::IDTERCERO),
                  PROTable::PROLLAVE,
                  {},
                  lookup(kProviderLookup, QStringLiteral("JOLDA1:SLCPROCATG"), &JOLDA1_SLCPROCATG)})
        // Dates are chosen through the calendar, on the same button.
        .withCalendar(button, QStringLiteral("C"));
}

// The button names differ in meaning from the list window: there ?Button2 opens this window and
// ?Button3 confirms, while here ?Button2 confirms and ?Button3 belongs to the lower bound. The
// entries are bound to window locals, not to table columns, and the two labels without text are
// filled by showEntry.
WindowDescription entryWindow() {
    WindowDescription d;
    d.process = kEntryProcess;
    d.title = QStringLiteral("Asignar Clasificacion");
    d.helpId = kEntryProcess;
    d.label(QString(), QStringLiteral("Clasificacion :"));
    d.label(QStringLiteral("?QCL:CLASIFICA"), QString());
    d.entry(QStringLiteral("?QCL:CNS"), QStringLiteral("Prioridad"), local("QCL:CNS"),
            QStringLiteral("@n3"))
        .withHint(QStringLiteral("Prioridad"))
        .skippedByGate();
    d.label(QStringLiteral("?QCL:CAMPO"), QString());
    // The texts "Desde" and "Hasta" stand before their entries; each bound has its button.
    withBoundChecks(
        d.entry(kLower, QStringLiteral("Desde"), local("QCL:DESDE"), QStringLiteral("@s20"))
            .withHint(QStringLiteral("Desde")),
        QStringLiteral("?Button3"));
    withBoundChecks(
        d.entry(kUpper, QStringLiteral("Hasta"), local("QCL:HASTA"), QStringLiteral("@s20"))
            .withHint(QStringLiteral("Hasta")),
        QStringLiteral("?Button4"));
    d.button(QStringLiteral("?Button2"), QStringLiteral("Aceptar")).withIcon("Aceptar.ICO");
    d.button(QStringLiteral("?Cancel"), QStringLiteral("Cancelar"))
        .withIcon("cancelar.ico")
        .withRole(ButtonRole::Cancel);
    return d;
}

// Gives the list one cell of a criterion. The priority stays a number for its numeric picture, the
// others are text, and an unknown name gives an invalid value.
QVariant fieldOf(const QclEntry& e, const QString& field) {
    if (field == QLatin1String("QCL:CNS")) return e.CNS;
    if (field == QLatin1String("QCL:CLASIFICA")) return e.CLASIFICA.str();
    if (field == QLatin1String("QCL:DESDE")) return e.DESDE.str();
    if (field == QLatin1String("QCL:HASTA")) return e.HASTA.str();
    if (field == QLatin1String("QCL:CAMPO")) return e.CAMPO.str();
    return {};
}

// Brings a label to the form in which this window compares it, so "Fecha de Emision" becomes
// "FECHA DE EMISION".
QString label(const QclEntry& e) { return clip(e.CLASIFICA).toUpper(); }

// Compares exactly and in capitals, so it must be given the result of label(), not the label as
// the list shows it.
bool isDateLabel(const QString& upper) {
    return upper == QLatin1String("FECHA DE CIERRE") || upper == QLatin1String("FECHA DE EMISION");
}

}  // namespace

// ---- The list

ClassificationList::ClassificationList()
    : shell::ModuleWindow(kListProcess),
      list_(
          *this, kList, [] { return static_cast<int>(GLO.QCL.size()); },
          [](int row, const QString& field) {
              // The row may be negative or beyond the end of the queue; such a row gives an empty
              // cell instead of reading outside GLO.QCL.
              return row >= 0 && row < static_cast<int>(GLO.QCL.size())
                         ? fieldOf(GLO.QCL[static_cast<size_t>(row)], field)
                         : QVariant();
          }) {
    build(listWindow());
    dialog()->setFont(QFont(QStringLiteral("Arial")));
}

EventResult ClassificationList::TakeEvent(const WindowEvent& event) {
    if (event.kind == EventKind::OpenWindow) {
        // Adds entries only to an empty queue, so criteria given earlier are still there when the
        // window is opened again. The list is refreshed before the base class handles the opening.
        addClassificationEntries(GLO.QCL);
        list_.refresh();
    }
    return shell::ModuleWindow::TakeEvent(event);
}

EventResult ClassificationList::TakeAccepted(const QString& control) {
    if (control == QLatin1String("?Button2")) {
        // Must come before FRMQCLOCP, because ClassificationEntry shows the cursor's entry as
        // early as its constructor. The entry window edits that copy and only its confirmation
        // writes it back to the queue.
        fetchQcl(list_.currentRow());
        FRMQCLOCP();
        Reset();
        // A new priority can move the row, so the queue is put in order before the list shows it
        // again.
        sortClassification(GLO.QCL);
        list_.refresh();
        return EventResult::Handled;
    }
    if (control == QLatin1String("?Button3")) {
        // The filter and sort texts leave this window empty; the chosen criteria stay in GLO.QCL.
        GLO.FILTRADO.clear();
        GLO.ORDEN.clear();
        // Priority 0 means that a criterion is not in use, whatever its bounds hold. Having none
        // in use is allowed: the user is told, and the window still closes as completed.
        const bool any = std::any_of(GLO.QCL.begin(), GLO.QCL.end(),
                                     [](const QclEntry& e) { return e.CNS > 0; });
        if (!any)
            message(QStringLiteral("No Indico Clasificacion"), QString(), Icon::Information,
                    button::Ok, button::Ok);
        GLO.FILTRADO.clear();
        GLO.ORDEN.clear();
        setResponse(RequestCompleted);
        post(EventKind::CloseWindow);
        return EventResult::Handled;
    }
    return shell::ModuleWindow::TakeAccepted(control);
}

// ---- The entry

ClassificationEntry::ClassificationEntry() : shell::ModuleWindow(kEntryProcess) {
    // The controls have to exist before showEntry can fill them, so the build comes first.
    build(entryWindow());
    dialog()->setFont(QFont(QStringLiteral("Arial")));
    showEntry();
}

// Copies the cursor's entry to the controls, the opposite way to takeValues. The formatted texts
// are trimmed so that padding from the picture does not reach the screen.
void ClassificationEntry::showEntry() {
    const QclEntry& e = qclCursor().entry;
    setText(QStringLiteral("?QCL:CLASIFICA"), format(e.CLASIFICA.str(), u"@s20").trimmed());
    setText(QStringLiteral("?QCL:CNS"), format(e.CNS, u"@n3").trimmed());
    setText(QStringLiteral("?QCL:CAMPO"), format(e.CAMPO.str(), u"@s40").trimmed());
    setText(kLower, e.DESDE.str());
    setText(kUpper, e.HASTA.str());
}

void ClassificationEntry::prepare() {
    // The window edits the current entry whatever request its caller holds: the bounds' checks
    // and look-ups run.
    setRequest(ChangeRecord);
    // Starts from the ordinary state, with both bounds open and both look-up buttons shown, and
    // the cases below then take away what does not suit the field.
    enable(kLower);
    enable(kUpper);
    for (const char* b : {"?Button3", "?Button4"}) {
        setText(QLatin1String(b), QStringLiteral("..."));
        WindowManager::show(QLatin1String(b));
    }
    const QString field = label(qclCursor().entry);
    // Bounds of this field are typed without help, so only the buttons go and the entries stay
    // open.
    if (field == QLatin1String("TIPO REQUISICION")) {
        hide(QStringLiteral("?Button3"));
        hide(QStringLiteral("?Button4"));
    } else if (isDateLabel(field)) {
        // Dates are chosen only through the calendar.
        setText(QStringLiteral("?Button3"), QStringLiteral("C"));
        setText(QStringLiteral("?Button4"), QStringLiteral("C"));
        // The entries alone: the buttons of their rows stay usable.
        if (QWidget* w = control(kLower)) w->setEnabled(false);
        if (QWidget* w = control(kUpper)) w->setEnabled(false);
    }
}

EventResult ClassificationEntry::TakeEvent(const WindowEvent& event) {
    // Runs before the base class handles the opening, so that the request and the state of the
    // controls are already set by then.
    if (event.kind == EventKind::OpenWindow) prepare();
    return shell::ModuleWindow::TakeEvent(event);
}

// Moves the screen values into the cursor's entry, not into GLO.QCL; putQcl does that later. The
// priority is tested first, so an unreadable one leaves the whole entry as it was, returns the
// user to that field and answers false.
bool ClassificationEntry::takeValues() {
    QclEntry& e = qclCursor().entry;
    const Deformatted priority = tryDeformat(text(QStringLiteral("?QCL:CNS")), u"@n3");
    if (!priority.ok()) {
        message(QStringLiteral("El valor ingresado no es válido para el campo Prioridad"),
                QStringLiteral("Valor no válido"), Icon::Exclamation, button::Ok, button::Ok);
        select(QStringLiteral("?QCL:CNS"));
        return false;
    }
    e.CNS = static_cast<Long>(priority.value.toDouble());
    e.DESDE = text(kLower);
    e.HASTA = text(kUpper);
    return true;
}

// Ignores which entry asks, since both bounds belong to the same field. For "Proveedor" the label
// is "PROVEEDOR", its kind is Provider and the answer 3 selects the fourth check of
// withBoundChecks, the one on PROTable.
int ClassificationEntry::CheckOf(const QString&) {
    const QString field = label(qclCursor().entry);
    const ClassificationField* f = classificationField(field);
    if (!f || isDateLabel(field)) return -1;  // no look-up, or the calendar
    switch (f->kind) {
        case ClassificationKind::OrderNumber:
            return 0;
        case ClassificationKind::Via:
            return 1;
        case ClassificationKind::Buyer:
            return 2;
        case ClassificationKind::Provider:
            return 3;
        // Dates have already been answered above; the case is listed so that the switch covers
        // every kind.
        case ClassificationKind::IssueDate:
            break;
    }
    return -1;
}

void ClassificationEntry::BeforeLookup(const QString&) {
    // The buyers' look-up lists the functionaries of this role.
    if (const ClassificationField* f = classificationField(qclCursor().entry.CLASIFICA);
        f && f->kind == ClassificationKind::Buyer)
        GLO.STRING = "Comprador";
}

// When the look-up ends without a choice, the user goes back to the bound it was opened from.
void ClassificationEntry::AfterLookupButton(const QString& entry, Long response) {
    if (response != RequestCompleted) select(entry);
}

// Copies a bound from its control to its window local. Other names are ignored, because only the
// two bounds follow the naming that mid(1) depends on.
void ClassificationEntry::takeScreenValue(const QString& name) {
    if (isBound(name)) setLocal(name.mid(1), text(name));
}

// Brings both copies of the bounds up to date with the screen: the cursor's entry through
// takeValues and the window locals through takeScreenValue.
void ClassificationEntry::takeScreenValues() {
    takeValues();
    takeScreenValue(kLower);
    takeScreenValue(kUpper);
}

// The way back from the window locals to the screen, needed when a look-up or the calendar has
// changed a bound.
void ClassificationEntry::redisplay() {
    redisplayField(kLower);
    redisplayField(kUpper);
}

void ClassificationEntry::redisplayField(const QString& name) {
    if (!isBound(name)) return;
    // A bound holds text; the calendar answers a day number, none as 0.
    const QVariant value = local(name.mid(1));
    // The type tells the source: text is shown as it is, anything else is a day number. A day of 0
    // shows as blank and 81000 as "81000"; takeValues later stores that text, and a day number is
    // the form rangesInUse expects for a date bound.
    const bool day = value.typeId() != QMetaType::QString;
    setText(name, day && value.toLongLong() <= 0 ? QString() : value.toString());
}

bool ClassificationEntry::isBound(const QString& name) {
    return name.compare(kLower, Qt::CaseInsensitive) == 0 ||
           name.compare(kUpper, Qt::CaseInsensitive) == 0;
}

EventResult ClassificationEntry::TakeAccepted(const QString& control) {
    if (control == QLatin1String("?Button2")) {
        // An unreadable priority keeps the window open with nothing stored.
        if (!takeValues()) return EventResult::Handled;
        QclEntry& e = qclCursor().entry;
        // The sort copies have to match the new priority and label before putQcl, which stores the
        // entry and sorts the queue in one step. Leaving by the cancel button skips this, so
        // GLO.QCL keeps its former criterion.
        e.SORTCNS = e.CNS;
        e.SORTLABEL = e.CLASIFICA.str();
        putQcl();
        setResponse(RequestCompleted);
        post(EventKind::CloseWindow);
        return EventResult::Handled;
    }
    return shell::ModuleWindow::TakeAccepted(control);
}

void WINCLAOCP() { shell::runProcedure<ClassificationList>(); }

void FRMQCLOCP() { shell::runProcedure<ClassificationEntry>(); }

}  // namespace norva::printing
