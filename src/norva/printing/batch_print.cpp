// The window-less print: criteria completed from their labels, the report, the printed mark.
#include "norva/printing/batch_print.h"

#include "norva/printing/classification.h"
#include "norva/printing/order_report.h"
#include "norva/printing/printed_orders.h"
#include "norva/shell/module.h"
#include "norva/shell/module_window.h"
#include "platform/core/interaction.h"
#include "platform/core/picture.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"

namespace norva::printing {

using namespace suite;

namespace {

// Runs the order print in one call: the criteria in GLO.QCL are completed and sorted in place,
// RPTOCP prints, and the orders then in GLO.QTX are marked as printed. A step that is refused,
// stopped or fails ends the run with -1. Refusals raised here share one message helper, whose
// false result lets completeCriteria tell the reason and give up in a single return.
bool refuse(const QString& text) {
    message(text, QStringLiteral("Revise"), Icon::Exclamation, button::Ok, button::Ok);
    return false;
}

/// Gives each entry its column and sort copies, and a date's bounds as day numbers.
bool completeCriteria() {
    for (QclEntry& e : GLO.QCL) {
        const ClassificationField* field = classificationField(e.CLASIFICA);
        if (!field)
            return refuse(QStringLiteral("No hay una clasificación %1; las hay: NroOrdenCompra, "
                                         "Via, Fecha de Emision, Comprador, Proveedor")
                              .arg(clip(e.CLASIFICA)));
        e.CLASIFICA = field->label;
        e.CAMPO = field->column;
        e.SORTCNS = e.CNS;
        e.SORTLABEL = field->label;
        if (field->kind != ClassificationKind::IssueDate) continue;
        // Bounds are replaced in place: a typed 01.02.2020 becomes its day number, the form
        // rangesInUse demands of a date. A blank bound stays blank.
        for (auto* bound : {&e.DESDE, &e.HASTA}) {
            if (bound->isBlank()) continue;
            const Deformatted day = tryDeformat(clip(*bound), u"@d6.");
            if (!day.ok() || day.value.toInt() <= 0)
                return refuse(QStringLiteral("La fecha %1 de %2 no se lee como dd.mm.aaaa")
                                  .arg(clip(*bound), field->label));
            *bound = day.value;
        }
    }
    sortClassification(GLO.QCL);
    return true;
}

Long printInBatch() {
    module::GLO.TIPIMPR = GLO.PRCIMP ? 1 : 0;
    module::GLO.STATUS = module::GLO.TIPIMPR == 1 ? "2" : "1";
    GLO.QTX.clear();
    // A first print needs the change right on the print request, as in its window. The user
    // is named, not logged in: this guards against a slip, not against someone who means it.
    if (module::GLO.TIPIMPR != 1) {
        // A user who may not open the print request at all is refused as the report's gate
        // refuses: without a word of its own.
        if (!pelmo::O_VERIFI(kPrintProcess, clip(PELMO.APLICACION), clip(PELMO.USUARIO))) return -1;
        if (PELMO.A_MOD == 0) {
            refuse(firstPrintRefused());
            return -1;
        }
    }
    if (!completeCriteria()) return -1;
    const bool written = RPTOCP();
    const ReportOutcome& outcome = lastReportOutcome();
    if (outcome.refused || outcome.cancelled || outcome.failed) return -1;
    if (!written) GLO.QTX.clear();
    const MarkedOrders marked = markCollectedAsPrinted(GLO.QTX);
    if (!marked.ok) {
        refuse(marked.message);
        return -1;
    }
    return outcome.nothingToPrint ? 0 : outcome.ordersPrinted;
}

}  // namespace

Long SRCOCP() { return shell::inProcedure(printInBatch); }

}  // namespace norva::printing
