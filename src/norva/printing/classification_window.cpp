// The classification list and entry windows: their descriptions, the entry of bounds by field
// (look-ups, calendar only for dates) and the confirmation of the criteria.
#include "norva/printing/classification_window.h"

#include <QFont>
#include <QLineEdit>

#include "norva/consultation/order_consultation.h"
#include "norva/printing/classification.h"
#include "norva/shell/module.h"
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
const QString kLower = QStringLiteral("?QCL:DESDE");
const QString kUpper = QStringLiteral("?QCL:HASTA");

// The look-ups of the entry window, by the window's procedure numbers.
constexpr int kOrderLookup = 1;
constexpr int kViaLookup = 2;
constexpr int kBuyerLookup = 3;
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
    ControlDesc& list = d.queueList(kList);
    list.columns = {
        ListColumn::ofField("Prioridad", "@n3", 21, "QCL:CNS"),
        ListColumn::ofField("Clasificacion", "@s60", 65, "QCL:CLASIFICA"),
        ListColumn::ofField("Desde", "@s20", 80, "QCL:DESDE"),
        ListColumn::ofField("Hasta", "@s20", 80, "QCL:HASTA"),
    };  // the column each criterion limits stays in the queue: the label names it for the user
    d.endSheet();
    d.button(QStringLiteral("?Button2"), QStringLiteral("Indicar Clasificacion"));
    d.button(QStringLiteral("?Button3"), QStringLiteral("Aceptar")).withIcon("Aceptar.ICO");
    d.button(QStringLiteral("?Cancel"), QStringLiteral("Cancelar"))
        .withIcon("cancelar.ico")
        .withRole(ButtonRole::Cancel);
    d.controlQueue = {QStringLiteral("?Button2"), QStringLiteral("?Button3"),
                      QStringLiteral("?Cancel")};
    return d;
}

WindowDescription entryWindow() {
    WindowDescription d;
    d.process = kEntryProcess;
    d.title = QStringLiteral("Asignar Clasificacion");
    d.helpId = kEntryProcess;
    d.label(QString(), QStringLiteral("Clasificacion :"));
    d.label(QStringLiteral("?QCL:CLASIFICA"), QString());
    d.entry(QStringLiteral("?QCL:CNS"), QStringLiteral("Prioridad"), local("QCL:CNS"),
            QStringLiteral("@n3"))
        .withHint(QStringLiteral("Prioridad"));
    d.label(QStringLiteral("?QCL:CAMPO"), QString());
    // The texts "Desde" and "Hasta" stand before their entries; each bound has its button.
    d.entry(kLower, QStringLiteral("Desde"), local("QCL:DESDE"), QStringLiteral("@s20"))
        .withHint(QStringLiteral("Desde"))
        .withLookup(QStringLiteral("?Button3"), CodeCheck{}, false);
    d.entry(kUpper, QStringLiteral("Hasta"), local("QCL:HASTA"), QStringLiteral("@s20"))
        .withHint(QStringLiteral("Hasta"))
        .withLookup(QStringLiteral("?Button4"), CodeCheck{}, false);
    d.button(QStringLiteral("?Button2"), QStringLiteral("Aceptar")).withIcon("Aceptar.ICO");
    d.button(QStringLiteral("?Cancel"), QStringLiteral("Cancelar"))
        .withIcon("cancelar.ico")
        .withRole(ButtonRole::Cancel);
    d.controlQueue = {kLower,
                      QStringLiteral("?Button3"),
                      kUpper,
                      QStringLiteral("?Button4"),
                      QStringLiteral("?Button2"),
                      QStringLiteral("?Cancel")};
    return d;
}

QVariant fieldOf(const QclEntry& e, const QString& field) {
    if (field == QLatin1String("QCL:CNS")) return e.CNS;
    if (field == QLatin1String("QCL:CLASIFICA")) return e.CLASIFICA.str();
    if (field == QLatin1String("QCL:DESDE")) return e.DESDE.str();
    if (field == QLatin1String("QCL:HASTA")) return e.HASTA.str();
    if (field == QLatin1String("QCL:CAMPO")) return e.CAMPO.str();
    return {};
}

QString label(const QclEntry& e) { return clip(e.CLASIFICA).toUpper(); }

bool isDateLabel(const QString& upper) {
    return upper == QLatin1String("FECHA DE CIERRE") || upper == QLatin1String("FECHA DE EMISION");
}

}  // namespace

// ---- The list

ClassificationList::ClassificationList()
    : WindowManager(kListProcess),
      list_(
          *this, kList, [] { return static_cast<int>(GLO.QCL.size()); },
          [](int row, const QString& field) {
              return row >= 0 && row < static_cast<int>(GLO.QCL.size())
                         ? fieldOf(GLO.QCL[static_cast<size_t>(row)], field)
                         : QVariant();
          }) {
    build(listWindow());
    dialog()->setFont(QFont(QStringLiteral("Arial")));
    setErrors(module::errorsInUse());
    addTranslator(&module::translator());
}

EventResult ClassificationList::TakeEvent(const WindowEvent& event) {
    if (event.kind == EventKind::OpenWindow) {
        addClassificationEntries(GLO.QCL);
        list_.refresh();
    }
    return WindowManager::TakeEvent(event);
}

EventResult ClassificationList::TakeAccepted(const QString& control) {
    if (control == QLatin1String("?Button2")) {
        fetchQcl(list_.currentRow());
        FRMQCLOCP();
        Reset();
        sortClassification(GLO.QCL);
        list_.refresh();
        return EventResult::Handled;
    }
    if (control == QLatin1String("?Button3")) {
        GLO.FILTRADO.clear();
        GLO.ORDEN.clear();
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
    return WindowManager::TakeAccepted(control);
}

// ---- The entry

ClassificationEntry::ClassificationEntry() : WindowManager(kEntryProcess) {
    build(entryWindow());
    dialog()->setFont(QFont(QStringLiteral("Arial")));
    setErrors(module::errorsInUse());
    addTranslator(&module::translator());
    // The orders to reprint, of the consultation family.
    setProcedure(kOrderLookup, [] { consultation::SLCOCPREIM(); });
    setProcedure(kViaLookup, [] { MOSKE2_BRWVIA(); });
    setProcedure(kBuyerLookup, [] { JOLDA1_SLCFUNCATG(); });
    setProcedure(kProviderLookup, [] { JOLDA1_SLCPROCATG(); });
    for (int i = 0; i < 2; ++i) {
        if (auto* edit = qobject_cast<QLineEdit*>(control(i == 0 ? kLower : kUpper)))
            connect(edit, &QLineEdit::textEdited, this, [this, i] { touched_[i] = true; });
    }
    showEntry();
}

void ClassificationEntry::showEntry() {
    const QclEntry& e = qclCursor().entry;
    setText(QStringLiteral("?QCL:CLASIFICA"), format(e.CLASIFICA.str(), u"@s20").trimmed());
    setText(QStringLiteral("?QCL:CNS"), format(e.CNS, u"@n3").trimmed());
    setText(QStringLiteral("?QCL:CAMPO"), format(e.CAMPO.str(), u"@s40").trimmed());
    setText(kLower, e.DESDE.str());
    setText(kUpper, e.HASTA.str());
}

void ClassificationEntry::prepare() {
    enable(kLower);
    enable(kUpper);
    for (const char* b : {"?Button3", "?Button4"}) {
        setText(QLatin1String(b), QStringLiteral("..."));
        WindowManager::show(QLatin1String(b));
    }
    const QString field = label(qclCursor().entry);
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
    if (event.kind == EventKind::OpenWindow) prepare();
    return WindowManager::TakeEvent(event);
}

QString ClassificationEntry::bound(const QString& entry) const { return text(entry); }

void ClassificationEntry::setBound(const QString& entry, const QString& value) {
    setText(entry, value);
    QclEntry& e = qclCursor().entry;
    if (entry == kLower)
        e.DESDE = value;
    else
        e.HASTA = value;
}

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

bool ClassificationEntry::lookUp(const QString& entry) {
    const ClassificationField* field = classificationField(qclCursor().entry.CLASIFICA);
    if (!field) return false;
    Long response = RequestCancelled;
    QString chosen;
    switch (field->kind) {
        case ClassificationKind::OrderNumber:
            response = Run(kOrderLookup, SelectRecord);
            chosen = OCP.NRO_OC.str();
            break;
        case ClassificationKind::Via:
            response = Run(kViaLookup, SelectRecord);
            chosen = VIA.VIA.str();
            break;
        case ClassificationKind::Buyer:
            GLO.STRING = "Comprador";
            response = Run(kBuyerLookup, SelectRecord);
            chosen = FUN.CODIGO.str();
            break;
        case ClassificationKind::Provider:
            response = Run(kProviderLookup, SelectRecord);
            chosen = PRO.IDTERCERO.str();
            break;
        case ClassificationKind::IssueDate:
            return false;
    }
    if (response != RequestCompleted) {
        select(entry);
        return false;
    }
    setBound(entry, chosen);
    return true;
}

void ClassificationEntry::checkBound(const QString& entry) {
    const int side = entry == kLower ? 0 : 1;
    const QString typed = bound(entry);
    if (typed.isEmpty() && !touched_[side]) return;
    const ClassificationField* field = classificationField(qclCursor().entry.CLASIFICA);
    if (!field) return;
    bool found = true;
    switch (field->kind) {
        case ClassificationKind::OrderNumber:
            OCP.COMPANIA = GLO.CIAUSR;
            OCP.BODEGA = GLO.BODEGA;
            OCP.NRO_OC = typed;
            found = OCP.tryFetch(OCPTable::OCPLLAVE) == errc::NoError;
            break;
        case ClassificationKind::Via:
            VIA.VIA = typed;
            found = VIA.tryFetch(VIATable::VIALLAVE) == errc::NoError;
            break;
        case ClassificationKind::Buyer:
            GLO.STRING = "Comprador";
            FUN.CODIGO = typed;
            found = FUN.tryFetch(FUNTable::FUNLLAVE) == errc::NoError;
            break;
        case ClassificationKind::Provider:
            PRO.IDTERCERO = typed;
            found = PRO.tryFetch(PROTable::PROLLAVE) == errc::NoError;
            break;
        case ClassificationKind::IssueDate:
            return;
    }
    if (found) {
        setBound(entry, typed);
        return;
    }
    lookUp(entry);
}

void ClassificationEntry::boundButton(const QString& entry) {
    takeValues();
    if (isDateLabel(label(qclCursor().entry))) {
        if (!WindowManager::calendar()) return;
        const Date chosen = WindowManager::calendar()(bound(entry).trimmed().toInt());
        setBound(entry, chosen > 0 ? QString::number(chosen) : QString());
        return;
    }
    lookUp(entry);
}

EventResult ClassificationEntry::TakeAccepted(const QString& control) {
    const bool lower = control.compare(kLower, Qt::CaseInsensitive) == 0;
    const bool upper = control.compare(kUpper, Qt::CaseInsensitive) == 0;
    const bool button3 = control == QLatin1String("?Button3");
    const bool button4 = control == QLatin1String("?Button4");
    if (lower || upper || button3 || button4) {
        // A look-up in progress ignores the focus leaving its entry for the look-up.
        if (busy_) return EventResult::Handled;
        busy_ = true;
        if (lower || upper)
            checkBound(lower ? kLower : kUpper);
        else
            boundButton(button3 ? kLower : kUpper);
        busy_ = false;
        return EventResult::Handled;
    }
    if (control == QLatin1String("?Button2")) {
        if (!takeValues()) return EventResult::Handled;
        QclEntry& e = qclCursor().entry;
        e.SORTCNS = e.CNS;
        e.SORTLABEL = e.CLASIFICA.str();
        putQcl();
        setResponse(RequestCompleted);
        post(EventKind::CloseWindow);
        return EventResult::Handled;
    }
    return WindowManager::TakeAccepted(control);
}

void WINCLAOCP() {
    module::enterThread();
    ClassificationList window;
    window.run();
}

void FRMQCLOCP() {
    module::enterThread();
    ClassificationEntry window;
    window.run();
}

}  // namespace norva::printing
