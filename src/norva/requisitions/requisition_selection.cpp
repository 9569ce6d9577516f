// The requisition selection window: marks, the generation runs and their messages.
#include "norva/requisitions/requisition_selection.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdlib>

#include "norva/shell/module.h"
#include "platform/core/interaction.h"
#include "services/pelmo/pelmo.h"
#include "services/ruska/ruska.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::requisitions {

using namespace suite;

namespace {

const QString kProcess = QStringLiteral("Norva:SlcRQUOCP");
const QString kHelpId = QStringLiteral("westo1:TagFCT");
const QString kMark = QStringLiteral("LOC:MARK");
const QString kMarkIcon = QStringLiteral("LOC:MARK_ICON");

int rqu(const char* column) { return RQUTable::definition().columnIndex(QLatin1String(column)); }
int rqui(const char* column) { return RQUITable::definition().columnIndex(QLatin1String(column)); }

QPushButton* button(QWidget* parent, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

bool RequisitionList::ValidateRecord() {
    // Direct charge, still open; that it has lines the server checks already (the view's
    // filter), so a page costs one query instead of one probe per requisition.
    return RQU.CARGOD == "1" && RQU.ESTADO.str() < QLatin1String("2");
}

void RequisitionList::SetQueueRecord(BrowseRow& row) {
    row.setField(kMark, 0);
    row.setField(kMarkIcon, 2);
}

RequisitionSelection::RequisitionSelection()
    : WindowManager(kProcess),
      requisitions_(*this, QStringLiteral("?Browse:1"), RQU),
      items_(*this, QStringLiteral("?List"), RQUI) {
    setTitle(QStringLiteral("Requisiciones"));
    QDialog* d = dialog();
    d->setWhatsThis(kHelpId);
    auto* layout = new QVBoxLayout(d);

    // The requisitions.
    const int byNumber = requisitions_.addSortOrder(RQUTable::RQULLAVE);
    requisitions_.addRange(byNumber, rqu("COMPANIA"), [] { return clip(GLO.CIAUSR); });
    requisitions_.addRange(byNumber, rqu("BODEGA"), [] { return clip(GLO.BODEGA); });
    requisitions_.setFilter(QStringLiteral(
        "CARGOD = '1' AND ESTADO < '2' AND EXISTS (SELECT 1 FROM RQUI WHERE RQUI.CNSRQU = "
        "RQU.CNSRQU)"));
    const int mark =
        requisitions_.addColumn(QStringLiteral("Marca"), QStringLiteral("@n1"), 16, kMarkIcon);
    requisitions_.setIconColumn(mark,
                                {QStringLiteral("~CheckOn.ico"), QStringLiteral("~UNCHECK.ICO")});
    requisitions_.addColumn(QStringLiteral("Nro"), QStringLiteral("@s16"), 80,
                            QStringLiteral("RQU:NRO_RQU"));
    requisitions_.addColumn(QStringLiteral("Tipo Req"), QStringLiteral("@s1"), 13,
                            QStringLiteral("RQU:TIPO_REQ"));
    requisitions_.addColumn(QStringLiteral("Cargo Directo ?"), QStringLiteral("@s1"), 26,
                            QStringLiteral("RQU:CARGOD"));
    const int requested = requisitions_.addColumn(
        QStringLiteral("Solicitud"), QStringLiteral("@d6."), 61, QStringLiteral("RQU:F_SOLICITUD"));
    const int required = requisitions_.addColumn(
        QStringLiteral("Requerida"), QStringLiteral("@d6."), 40, QStringLiteral("RQU:F_REQUERIDA"));
    requisitions_.setGroup(requested, required, QStringLiteral("Fechas"));
    requisitions_.addColumn(QStringLiteral("Estado"), QStringLiteral("@s1"), 4,
                            QStringLiteral("RQU:ESTADO"));
    requisitions_.addHiddenField(kMark);
    requisitions_.view()->setToolTip(QStringLiteral("Browsing Records"));
    add(requisitions_);
    layout->addWidget(requisitions_.view(), 3);

    // The lines of the selected requisition.
    auto* itemSheet = new QTabWidget(d);
    auto* itemTab = new QWidget(itemSheet);
    auto* itemLayout = new QVBoxLayout(itemTab);
    itemSheet->addTab(itemTab, QStringLiteral("Items"));
    add(QStringLiteral("?Sheet2"), itemSheet);
    add(QStringLiteral("?Tab2"), itemTab);
    items_.addSortOrder(RQUITable::RQUILLAVE);
    items_.setParent(requisitions_, {{rqui("CNSRQU"), rqu("CNSRQU")}});
    items_.setStepLocator(1);
    items_.addColumn(QStringLiteral("Item"), QStringLiteral("@s4"), 20,
                     QStringLiteral("RQUI:ITEM_RQU"));
    items_.addColumn(QStringLiteral("Articulo"), QStringLiteral("@s16"), 64,
                     QStringLiteral("RQUI:ARTICULO"));
    items_.addColumn(QStringLiteral("Descripcion"), QStringLiteral("@s60"), 227,
                     QStringLiteral("RQUI:DESCRIPCION"));
    items_.addColumn(QStringLiteral("Solicitada"), QStringLiteral("@n12.2"), 48,
                     QStringLiteral("RQUI:Q_SOLICITADA"), Qt::AlignRight);
    items_.addColumn(QStringLiteral("Undcial"), QStringLiteral("@s4"), 16,
                     QStringLiteral("RQUI:UNDCIAL"), Qt::AlignRight);
    items_.view()->setToolTip(QStringLiteral("Browsing Records"));
    add(items_);
    itemLayout->addWidget(items_.view());
    layout->addWidget(itemSheet, 2);

    // The locator sheet and the buttons.
    auto* sheet = new QTabWidget(d);
    auto* tab = new QWidget(sheet);
    auto* tabLayout = new QHBoxLayout(tab);
    sheet->addTab(tab, QStringLiteral("Por Requisicion"));
    add(QStringLiteral("?CurrentTab"), sheet);
    add(QStringLiteral("?Tab1"), tab);
    auto* prompt = new QLabel(QStringLiteral("Nro:"), tab);
    locator_ = new QLineEdit(tab);
    locator_->setMaxLength(16);
    locator_->setToolTip(QStringLiteral("Número de la Requisición"));
    add(QStringLiteral("?RQU:NRO_RQU"), locator_, prompt);
    requisitions_.setEntryLocator(byNumber, QStringLiteral("?RQU:NRO_RQU"));
    tabLayout->addWidget(prompt);
    tabLayout->addWidget(locator_);
    tabLayout->addStretch();
    layout->addWidget(sheet);

    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, QString> named[] = {
        {"?Button3", QStringLiteral("Desmarcar")},
        {"?Button4", QStringLiteral("Invertir Marcas")},
        {"?Button5", QStringLiteral("Procesar Marcados")},
        {"?Button6", QStringLiteral("Todos")},
        {"?Close", QStringLiteral("Sa&lir")},
        {"?Help", QStringLiteral("A&yuda")},
    };
    for (const auto& [name, text] : named) {
        QPushButton* b = button(d, text);
        add(QLatin1String(name), b);
        buttons->addWidget(b);
    }
    buttons->insertStretch(4);
    layout->addLayout(buttons);
    setCancelControl(QStringLiteral("?Close"));
    d->resize(760, 560);

    setErrors(module::errorsInUse());
    addTranslator(&module::translator());
}

RequisitionSelection::~RequisitionSelection() = default;

bool RequisitionSelection::Init() {
    GlobalRequest = 0;
    GlobalResponse = 0;
    if (!WindowManager::Init()) return false;
    gate_ = std::make_unique<shell::AccessGate>(*this, kProcess);
    if (!gate_->checkProcess()) return false;
    // The working company and warehouse are primed in the buffer before the first read.
    RQU.COMPANIA = GLO.CIAUSR;
    RQU.BODEGA = GLO.BODEGA;
    // The controls under per-control rules, in the window's order.
    gate_->setControls({QStringLiteral("?RQU:NRO_RQU"), QStringLiteral("?Button3"),
                        QStringLiteral("?Button4"), QStringLiteral("?Button5"),
                        QStringLiteral("?Button6"), QStringLiteral("?Close"),
                        QStringLiteral("?Help")});
    gate_->applyRules(browses(), false);
    requisitions_.attachSortHeader();
    items_.attachSortHeader();
    return true;
}

void RequisitionSelection::enableButtons() {
    for (const char* name : {"?Button3", "?Button4", "?Button5", "?Button6"})
        enable(QLatin1String(name));
    if (RQU.NRO_RQU.isBlank()) {
        for (const char* name : {"?Button3", "?Button5", "?Button6"}) disable(QLatin1String(name));
    }
}

EventResult RequisitionSelection::TakeEvent(const WindowEvent& event) {
    enableButtons();
    if (gate_ && gate_->takeEvent(event)) return EventResult::Handled;
    return WindowManager::TakeEvent(event);
}

void RequisitionSelection::toggleMark(int row) {
    auto& queue = requisitions_.queue();
    if (row < 0 || row >= static_cast<int>(queue.size())) return;
    const int marked = std::abs(queue[row].field(kMark).toInt() - 1);
    queue[row].setField(kMark, marked);
    queue[row].setField(kMarkIcon, marked == 1 ? 1 : 2);
    requisitions_.storeRow(row);
}

void RequisitionSelection::setAllMarks(bool invert) {
    auto& queue = requisitions_.queue();
    for (int row = 0; row < static_cast<int>(queue.size()); ++row) {
        if (invert) {
            toggleMark(row);
        } else {
            queue[row].setField(kMark, 0);
            queue[row].setField(kMarkIcon, 2);
            requisitions_.storeRow(row);
        }
    }
}

EventResult RequisitionSelection::TakeAccepted(const QString& control) {
    if (control == QLatin1String("?Button3")) {
        setAllMarks(false);
    } else if (control == QLatin1String("?Browse:1")) {
        toggleMark(requisitions_.currentRow());
    } else if (control == QLatin1String("?Button4")) {
        requisitions_.updateBuffer();
        setAllMarks(true);
    } else if (control == QLatin1String("?Button5")) {
        requisitions_.updateBuffer();
        generate(true);
    } else if (control == QLatin1String("?Button6")) {
        requisitions_.updateBuffer();
        generate(false);
    } else if (control == QLatin1String("?Help")) {
        pelmo::O_TRAERTF(QStringLiteral("Norva"), kHelpId, clip(PELMO.APLICACION),
                         QString(kHelpId).replace(':', '_'));
    } else {
        return WindowManager::TakeAccepted(control);
    }
    return EventResult::Handled;
}

void RequisitionSelection::generate(bool markedOnly) {
    OrderGenerator generator(GenerationStyle::selectionWindow());
    generator.startRun();
    auto& queue = requisitions_.queue();
    int count = 100;  // a run over all needs no selection
    if (markedOnly) {
        count = 0;
        for (const BrowseRow& row : queue) count += row.field(kMark).toInt() == 1;
    }
    if (count == 0) {
        message(QStringLiteral("Debe hacer al menos una Seleccion "),
                QStringLiteral("Proceso no Continuado"), Icon::Information, button::Ok, button::Ok);
        return;
    }
    const QString head = QStringLiteral(" SELECT * FROM RQU  WHERE  RQU.COMPANIA = ") +
                         ruska::FNSQLFMT(clip(GLO.CIAUSR)) + QStringLiteral(" AND ") +
                         QStringLiteral(" RQU.BODEGA   = ") + ruska::FNSQLFMT(clip(GLO.BODEGA)) +
                         QStringLiteral(" AND ");
    const QString tail = QStringLiteral(" RQU.CARGOD  = ") + ruska::FNSQLFMT(QStringLiteral("1")) +
                         QStringLiteral(" AND ") + QStringLiteral(" RQU.ESTADO  <= ") +
                         ruska::FNSQLFMT(QStringLiteral("2"));
    if (markedOnly) {
        // One statement per marked row, in list order; after a refused statement (and the
        // user going on at the stop) the next marked row is taken all the same.
        const int cnsColumn = rqu("CNSRQU");
        for (int row = 0; !generator.databaseFailed() && row < static_cast<int>(queue.size());
             ++row) {
            if (queue[row].field(kMark).toInt() != 1) continue;
            const QString statement = head + QStringLiteral(" RQU.CNSRQU  = ") +
                                      ruska::FNSQLFMT(queue[row].raw[cnsColumn].toString()) +
                                      QStringLiteral(" AND ") + tail;
            queue[row].setField(kMark, 0);
            requisitions_.storeRow(row);
            generator.processStatement(statement);
        }
    } else {
        generator.processStatement(head + tail);
    }
    // A failing database was told once and ended the run; otherwise the requisitions left open
    // are named before the end.
    if (!generator.databaseFailed()) {
        if (!generator.leftOpen().isEmpty())
            message(QStringLiteral("Requisiciones no generadas:|") +
                        generator.leftOpen().join(QLatin1Char('|')),
                    QStringLiteral("Proceso no Continuado"), Icon::Information, button::Ok,
                    button::Ok);
        message(QStringLiteral("Proceso Terminado"), QStringLiteral("Fin del Proceso"),
                Icon::Information, button::Ok, button::Ok);
    }
    if (markedOnly) {
        requisitions_.resetFromFile();
        Reset(true);
    } else {
        setResponse(RequestCompleted);
        post(EventKind::CloseWindow);
    }
}

void SLCRQUOCP() {
    module::enterThread();
    RequisitionSelection window;
    window.run();
}

}  // namespace norva::requisitions
