// The requisition selection window: marks, the generation runs and their messages.
#include "norva/requisitions/requisition_selection.h"

#include <QApplication>
#include <cstdlib>

#include "platform/core/interaction.h"
#include "platform/ui/window_description.h"
#include "services/ruska/ruska.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::requisitions {

using namespace suite;

namespace {

// The "Norva:" prefix matters beyond this file: isModuleProcess in access_gate.cpp looks for it
// when deciding whether a window gets an access gate.
const QString kProcess = QStringLiteral("Norva:SlcRQUOCP");
const QString kHelpId = QStringLiteral("westo1:TagFCT");
// Two row fields describe one mark and must change together: LOC:MARK is 0 or 1 and is what
// generate counts, LOC:MARK_ICON is 2 or 1 and picks the icon shown.
const QString kMark = QStringLiteral("LOC:MARK");
const QString kMarkIcon = QStringLiteral("LOC:MARK_ICON");

/// The selection's controls in window order: the requisitions with their locator, their items,
/// and the buttons.
WindowDescription requisitionWindow() {
    WindowDescription d;
    d.process = kProcess;
    d.title = QStringLiteral("Requisiciones");
    d.helpId = kHelpId;
    d.width = 900;
    d.height = 640;

    ControlDesc& requisitions = d.list(QStringLiteral("?Browse:1"), column(&RQUTable::CNSRQU));
    requisitions.hint = QStringLiteral("Browsing Records");
    requisitions.stretch = 3;
    requisitions.rows = 8;
    // The icon list is addressed from 1: icon value 1 shows the checked box and 2 the empty one,
    // matching what toggleMark and SetQueueRecord store. Accepting on click is what brings a click
    // on the list to TakeAccepted as "?Browse:1".
    requisitions.columns = {
        ListColumn::ofField("Marca", "@n1", 16, kMarkIcon)
            .withIcons({"~CheckOn.ico", "~UNCHECK.ICO"})
            .acceptedOnClick(),
        ListColumn::of("Nro", "@s16", 80, column(&RQUTable::NRO_RQU)),
        ListColumn::of("Tipo Req", "@s1", 13, column(&RQUTable::TIPO_REQ)),
        ListColumn::of("Cargo Directo ?", "@s1", 26, column(&RQUTable::CARGOD)),
        ListColumn::of("Solicitud", "@d6.", 61, column(&RQUTable::F_SOLICITUD)).inGroup("Fechas"),
        ListColumn::of("Requerida", "@d6.", 40, column(&RQUTable::F_REQUERIDA)).inGroup("Fechas"),
        ListColumn::of("Estado", "@s1", 4, column(&RQUTable::ESTADO)),
    };
    // The range limits are functions, so company and warehouse are taken from GLO when the list
    // asks for them, not frozen when the description is built.
    requisitions.orders = {
        ListOrder::by(RQUTable::RQULLAVE)
            .withRange(column(&RQUTable::COMPANIA), [] { return clip(GLO.CIAUSR); })
            .withRange(column(&RQUTable::BODEGA), [] { return clip(GLO.BODEGA); })
            .withEntryLocator(QStringLiteral("?RQU:NRO_RQU"))};
    // Direct charge, still open, with at least one item; the server admits the rows, so a page
    // costs one query instead of one probe per requisition.
    requisitions.filter = QStringLiteral(
        "CARGOD = '1' AND ESTADO < '2' AND EXISTS (SELECT 1 FROM RQUI WHERE RQUI.CNSRQU = "
        "RQU.CNSRQU)");
    // The mark itself has no column; as a hidden field it still travels with the row, where
    // toggleMark and generate read it back.
    requisitions.hiddenFields = {kMark};

    d.sheet(QStringLiteral("?Sheet2")).stretch = 2;
    d.tab(QStringLiteral("?Tab2"), QStringLiteral("Items"));
    ControlDesc& items = d.list(QStringLiteral("?List"), column(&RQUITable::CNSRQU));
    items.hint = QStringLiteral("Browsing Records");
    items.columns = {
        ListColumn::of("Item", "@s4", 20, column(&RQUITable::ITEM_RQU)),
        ListColumn::of("Articulo", "@s16", 64, column(&RQUITable::ARTICULO)),
        ListColumn::of("Descripcion", "@s60", 227, column(&RQUITable::DESCRIPCION)),
        ListColumn::of("Solicitada", "@n12.2", 48, column(&RQUITable::Q_SOLICITADA),
                       Qt::AlignRight),
        ListColumn::of("Undcial", "@s4", 16, column(&RQUITable::UNDCIAL), Qt::AlignRight),
    };
    items.orders = {ListOrder::by(RQUITable::RQUILLAVE).withStepLocator()};
    // The items follow the requisition list: a row belongs here when its CNSRQU equals that of the
    // parent row.
    items.parentList = QStringLiteral("?Browse:1");
    items.parentColumns = {{column(&RQUITable::CNSRQU), column(&RQUTable::CNSRQU)}};
    d.endSheet();

    d.sheet(QStringLiteral("?CurrentTab")).stretch = 0;
    d.tab(QStringLiteral("?Tab1"), QStringLiteral("Por Requisicion"));
    d.entry(QStringLiteral("?RQU:NRO_RQU"), QStringLiteral("Nro:"), column(&RQUTable::NRO_RQU),
            QStringLiteral("@s16"))
        .withHint(QStringLiteral("Número de la Requisición"));
    d.endSheet();

    // TakeAccepted tells the buttons apart by these names alone, so renaming one here means
    // changing it there and in enableButtons. "?Close" and "?Help" have no branch there and go to
    // the base class.
    d.button(QStringLiteral("?Button3"), QStringLiteral("Desmarcar"));
    d.button(QStringLiteral("?Button4"), QStringLiteral("Invertir Marcas"));
    d.button(QStringLiteral("?Button5"), QStringLiteral("Procesar Marcados"));
    d.button(QStringLiteral("?Button6"), QStringLiteral("Todos"));
    d.button(QStringLiteral("?Close"), QStringLiteral("Sa&lir"))
        .withIcon(QStringLiteral("Exits.ico"))
        .withRole(ButtonRole::Cancel);
    d.button(QStringLiteral("?Help"), QStringLiteral("A&yuda"))
        .withIcon(QStringLiteral("Ayuda.ico"));
    return d;
}

}  // namespace

bool RequisitionList::ValidateRecord() {
    // What the server's filter admits, checked again on the row read.
    return RQU.CARGOD == "1" && RQU.ESTADO.str() < QLatin1String("2");
}

void RequisitionList::SetQueueRecord(BrowseRow& row) {
    // A row enters the queue unmarked with the matching empty box, so marks live in the queue
    // alone and do not survive a fresh read of the list.
    row.setField(kMark, 0);
    row.setField(kMarkIcon, 2);
}

RequisitionSelection::RequisitionSelection()
    : shell::ModuleWindow(kProcess),
      requisitions_(*this, QStringLiteral("?Browse:1"), RQU),
      items_(*this, QStringLiteral("?List"), RQUI) {
    // The two lists are bound to their controls by name, so the names given to the members above
    // must be the ones requisitionWindow describes.
    build(requisitionWindow());
}

RequisitionSelection::~RequisitionSelection() = default;

bool RequisitionSelection::Init() {
    // When the base class refuses, the buffer is left as it was and the refusal is passed on.
    if (!shell::ModuleWindow::Init()) return false;
    // The working company and warehouse are primed in the buffer before the first read.
    RQU.COMPANIA = GLO.CIAUSR;
    RQU.BODEGA = GLO.BODEGA;
    return true;
}

void RequisitionSelection::enableButtons() {
    // All four are enabled first, so a button disabled for an earlier event comes back as soon as
    // the buffer holds a requisition again.
    for (const char* name : {"?Button3", "?Button4", "?Button5", "?Button6"})
        enable(QLatin1String(name));
    // A blank number in the RQU buffer stands for having no requisition to work on. Button4 is
    // left enabled; inverting an empty queue does nothing.
    if (RQU.NRO_RQU.isBlank()) {
        for (const char* name : {"?Button3", "?Button5", "?Button6"}) disable(QLatin1String(name));
    }
}

EventResult RequisitionSelection::TakeEvent(const WindowEvent& event) {
    // The buttons are set before the event is passed on, so they agree with the buffer as the
    // event finds it.
    enableButtons();
    return shell::ModuleWindow::TakeEvent(event);
}

void RequisitionSelection::toggleMark(int row) {
    auto& queue = requisitions_.queue();
    // An index outside the queue is ignored, which covers an accepted click without a valid
    // current row.
    if (row < 0 || row >= static_cast<int>(queue.size())) return;
    // Flips the mark without a branch: 0 gives |0 - 1| = 1, and 1 gives |1 - 1| = 0.
    const int marked = std::abs(queue[row].field(kMark).toInt() - 1);
    queue[row].setField(kMark, marked);
    queue[row].setField(kMarkIcon, marked == 1 ? 1 : 2);
    // The fields above are changed in the queue's own row; storeRow then has to be called for that
    // row, as it is after the other mark changes in this file.
    requisitions_.storeRow(row);
}

void RequisitionSelection::setAllMarks(bool invert) {
    auto& queue = requisitions_.queue();
    for (int row = 0; row < static_cast<int>(queue.size()); ++row) {
        // Inverting goes through toggleMark row by row, so with five rows and three marked, two
        // are marked afterwards. Otherwise the marks are cleared whatever they were.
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
    // Controls without a branch here leave through the base class with its result; the branches
    // share the Handled at the end.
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
    } else {
        return shell::ModuleWindow::TakeAccepted(control);
    }
    return EventResult::Handled;
}

void RequisitionSelection::generate(bool markedOnly) {
    // One generator serves the whole run, because the orders made, the requisitions left open and
    // the database failure are collected in it and read back for the closing messages.
    OrderGenerator generator(GenerationStyle::selectionWindow());
    generator.startRun();
    auto& queue = requisitions_.queue();
    // Any value other than 0 would do here; it just has to get past the empty-selection test
    // below.
    int count = 100;  // a run over all needs no selection
    if (markedOnly) {
        count = 0;
        // Adds the comparison's result, 1 for a marked row and 0 otherwise: marks 1, 0, 1 give 2.
        for (const BrowseRow& row : queue) count += row.field(kMark).toInt() == 1;
    }
    // Leaving here keeps the window open and the list as it is, so the user can mark rows and try
    // again.
    if (count == 0) {
        message(QStringLiteral("Debe hacer al menos una Seleccion "),
                QStringLiteral("Proceso no Continuado"), Icon::Information, button::Ok, button::Ok);
        return;
    }
    // The head ends in AND so that either the tail or one more condition followed by AND can be
    // joined to it. Values go through FNSQLFMT before they enter the text.
    const QString head = QStringLiteral(" SELECT * FROM RQU  WHERE  RQU.COMPANIA = ") +
                         ruska::FNSQLFMT(clip(GLO.CIAUSR)) + QStringLiteral(" AND ") +
                         QStringLiteral(" RQU.BODEGA   = ") + ruska::FNSQLFMT(clip(GLO.BODEGA)) +
                         QStringLiteral(" AND ");
    const QString tail = QStringLiteral(" RQU.CARGOD  = ") + ruska::FNSQLFMT(QStringLiteral("1")) +
                         QStringLiteral(" AND ") + QStringLiteral(" RQU.ESTADO  <= ") +
                         ruska::FNSQLFMT(QStringLiteral("2"));
    if (markedOnly) {
        // One statement per marked row, in list order; after a refused statement (and the
        // user going on at the stop) the next marked row is taken all the same. The rows read
        // are then ordered together, so that their orders commit in groups.
        const int cnsColumn = RQU.columnOf(&RQU.CNSRQU);
        // The key and the number are taken from the values held in the queue row by column
        // position, since the RQU buffer holds a single requisition and not the one the loop has
        // reached.
        const int nroColumn = RQU.columnOf(&RQU.NRO_RQU);
        std::vector<RawRow> marked;
        for (int row = 0; row < static_cast<int>(queue.size()); ++row) {
            if (queue[row].field(kMark).toInt() != 1) continue;
            const QString statement = head + QStringLiteral(" RQU.CNSRQU  = ") +
                                      ruska::FNSQLFMT(queue[row].raw[cnsColumn].toString()) +
                                      QStringLiteral(" AND ") + tail;
            // The mark is cleared before the statement runs, so a row whose statement is refused
            // ends up unmarked as well.
            queue[row].setField(kMark, 0);
            requisitions_.storeRow(row);
            // A marked requisition the statement no longer finds open was taken meanwhile.
            const size_t before = marked.size();
            // Success with nothing added means no match: with 2 rows before and still 2 after, the
            // requisition is noted as left open. A failed read is not reported as taken by someone
            // else.
            if (generator.readStatement(statement, &marked) && marked.size() == before)
                generator.leaveOpen(clip(queue[row].raw[nroColumn].toString()),
                                    QStringLiteral("otro usuario la tomó mientras tanto"));
        }
        generator.processRequisitions(marked);
    } else {
        // A run over all reads the tables with one statement, so it is not limited to the rows
        // loaded in the list or to their marks.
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
        // The end names the orders made, so the clerk knows which numbers to look for.
        QString done = QStringLiteral("Proceso Terminado");
        if (!generator.generated().isEmpty())
            done += QStringLiteral("|Órdenes generadas:|") +
                    generator.generated().join(QLatin1Char('|'));
        else
            done += QStringLiteral("|No se generó ninguna orden.");
        message(done, QStringLiteral("Fin del Proceso"), Icon::Information, button::Ok, button::Ok);
    }
    // After a marked run the window stays and the list is read again, so requisitions that no
    // longer qualify drop out. A run over all closes the window and answers that the request was
    // completed.
    if (markedOnly) {
        requisitions_.resetFromFile();
        Reset(true);
    } else {
        setResponse(RequestCompleted);
        post(EventKind::CloseWindow);
    }
}

void SLCRQUOCP() { shell::runProcedure<RequisitionSelection>(); }

}  // namespace norva::requisitions
