// OCPSTD, the demo print format: each order the filter selects, in the sort order handed over,
// on a page of its own with the company, the supplier, the lines and the total; shown in the
// preview, whose accepted pages go to the process's printer. Its procedure answers the number of
// orders it printed, or -1 when the filter or the sort order cannot be read.
#include <QDate>
#include <QString>

#include "filter_expression.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/picture.h"
#include "platform/ui/report/report_layout.h"
#include "platform/ui/report/report_output.h"
#include "platform/ui/report/report_preview.h"
#include "platform/ui/report/report_writer.h"
#include "suite/globals.h"
#include "suite/tables.h"

// Turns the filter and sort order held in GLO into one SELECT over OCP and prints its rows through
// a page description built once, before a row is read. The description's fields are functions
// without arguments: when a band is printed, they take their values from the current rows of OCP
// and OCPI and from one Totals object. Whatever a band shows must therefore be in place before
// that band is printed.
extern "C" __attribute__((visibility("default"))) norva::Long OCPSTD();

namespace {

using namespace suite;
using norva::report::ReportBand;
using norva::report::ReportLayout;

QVariant textOf(const norva::TextValue& v) { return v.str(); }

// What no single table row gives a field: the running sum, and the supplier line joined from OCP
// and PRO.
struct Totals {
    double total = 0;
    QString supplier;
};

// The lambdas keep a reference to order, not a copy, so the caller's object must live as long as
// bands are printed; a temporary would be gone by then.
ReportLayout layout(const Totals& order) {
    ReportLayout l;
    l.name = QStringLiteral("OCPSTD");
    l.font =
        norva::report::ReportFont{QStringLiteral("Arial"), 9, norva::report::fontstyle::Regular, 0};
    ReportBand& h = l.header;
    h.height = 1500;
    h.field(QRect(0, 0, 5000, 260), QStringLiteral("@s60"), [] { return textOf(GLO.EMPRESA); })
        .bold()
        .sized(12);
    h.field(QRect(0, 280, 3000, 200), QStringLiteral("@s20"), [] { return textOf(GLO.NIT); });
    h.text(QRect(5000, 0, 3000, 300), QStringLiteral("ORDEN DE COMPRA")).bold().sized(14).right();
    h.field(QRect(5000, 320, 3000, 260), QStringLiteral("@s16"), [] { return textOf(OCP.NRO_OC); })
        .bold()
        .sized(12)
        .right();
    h.text(QRect(5000, 600, 3000, 180), QStringLiteral("Formato OCPSTD")).right().sized(7);
    h.text(QRect(0, 700, 1200, 200), QStringLiteral("Proveedor:")).bold();
    h.field(QRect(1200, 700, 4000, 200), QStringLiteral("@s60"),
            [&order] { return order.supplier; });
    h.text(QRect(0, 920, 1200, 200), QStringLiteral("Fecha:")).bold();
    h.field(QRect(1200, 920, 1500, 200), QStringLiteral("@d6."), [] { return OCP.F_EMISION; });
    h.line(QPoint(0, 1200), QPoint(8000, 1200), 15);
    h.text(QRect(0, 1260, 600, 200), QStringLiteral("Item")).bold();
    h.text(QRect(600, 1260, 1300, 200), QStringLiteral("Artículo")).bold();
    h.text(QRect(1900, 1260, 3000, 200), QStringLiteral("Descripción")).bold();
    h.text(QRect(4900, 1260, 1000, 200), QStringLiteral("Cantidad")).bold().right();
    h.text(QRect(6000, 1260, 2000, 200), QStringLiteral("Valor")).bold().right();
    l.footer.height = 300;
    l.footer.pageCounter(QRect(0, 50, 8000, 200), QStringLiteral("@pPágina <<<#p"))
        .centered()
        .sized(7);

    // The item fields repeat the left edges and widths of the header's column titles (0, 600,
    // 1900, 4900 and 6000), so moving a column means changing both places.
    ReportBand& item = l.detail(QStringLiteral("item"), 220);
    item.field(QRect(0, 10, 600, 200), QStringLiteral("@s4"), [] { return textOf(OCPI.ITEM_OC); });
    item.field(QRect(600, 10, 1300, 200), QStringLiteral("@s16"),
               [] { return textOf(OCPI.ARTICULO); });
    item.field(QRect(1900, 10, 3000, 200), QStringLiteral("@s60"),
               [] { return textOf(OCPI.DESCRIPCION); });
    item.field(QRect(4900, 10, 1000, 200), QStringLiteral("@n12.2"), [] { return OCPI.Q_OC; })
        .right();
    // OCPSTD's loop sums this same product; both must change together, or the printed values no
    // longer add up to the total.
    item.field(QRect(6000, 10, 2000, 200), QStringLiteral("@n15.2"),
               [] { return OCPI.Q_OC * OCPI.PCIO_UNT; })
        .right();
    ReportBand& total = l.detail(QStringLiteral("total"), 400);
    total.line(QPoint(5000, 40), QPoint(8000, 40), 10);
    total.text(QRect(4000, 100, 2000, 220), QStringLiteral("Total sin impuestos")).bold();
    total
        .field(QRect(6000, 100, 2000, 220), QStringLiteral("@n15.2"),
               [&order] { return order.total; })
        .right()
        .bold();
    return l;
}

}  // namespace

norva::Long OCPSTD() {
    const ocpstd::Condition where = ocpstd::translateFilter(GLO.FILTRADO.str());
    const ocpstd::Condition order = ocpstd::translateOrder(GLO.ORDEN.str());
    if (!where.ok() || !order.ok()) {
        norva::message(QStringLiteral("OCPSTD no puede leer el filtro: ") +
                           (where.ok() ? order.error : where.error),
                       QStringLiteral("OCPSTD"), norva::Icon::Exclamation);
        return -1;
    }
    Totals totals;
    const ReportLayout l = layout(totals);
    norva::report::ReportWriter writer(l);
    int printed = 0;
    // Filter values travel apart from the text, matched to its '?' marks by position. Column names
    // cannot be bound that way, so the sort order is joined in as text.
    OCP.access().sql(QStringLiteral("SELECT * FROM OCP WHERE ") + where.sql +
                         QStringLiteral(" ORDER BY ") + order.sql,
                     where.values);
    // Checked before the loop so that a failed SELECT answers -1 and is not taken for a selection
    // without orders, which answers 0.
    if (!norva::clip(OCP.access().errorText()).isEmpty()) {
        norva::message(
            QStringLiteral("OCPSTD no pudo leer las órdenes: ") + OCP.access().fileError(),
            QStringLiteral("OCPSTD"), norva::Icon::Exclamation);
        return -1;
    }
    while (OCP.next() == norva::errc::NoError) {
        // Clearing first keeps the previous supplier's fields out of this lookup. Code 15 with
        // name FERRETERIA gives "15 FERRETERIA"; a key that is not found gives the code alone.
        PRO.clear();
        PRO.IDTERCERO = OCP.IDTERCERO;
        totals.supplier =
            PRO.tryFetch(PROTable::PROLLAVE) == norva::errc::NoError
                ? norva::clip(OCP.IDTERCERO) + QStringLiteral(" ") + norva::clip(PRO.RAZONSOCIAL)
                : norva::clip(OCP.IDTERCERO);
        totals.total = 0;
        // The OCP row, the supplier and the zeroed total are set by now, so the new page's header
        // shows this order.
        writer.pageBreak();
        OCPI.access().sql(QStringLiteral("SELECT * FROM OCPI WHERE CNSOCP = ? ORDER BY ITEM_OC"),
                          {OCP.CNSOCP.str()});
        while (OCPI.next() == norva::errc::NoError) {
            writer.print(QStringLiteral("item"));
            totals.total += OCPI.Q_OC * OCPI.PCIO_UNT;
        }
        // Printed after the last line, when the sum is whole: 2 at 10 and 3 at 5 give 35. An order
        // without lines still prints a total of 0 and is counted.
        writer.print(QStringLiteral("total"));
        ++printed;
    }
    const norva::report::ReportDocument doc = writer.finish();
    if (doc.isEmpty()) {
        norva::message(QStringLiteral("No hay Registros disponibles para Imprimir"),
                       QStringLiteral("OCPSTD"), norva::Icon::Information);
        return 0;
    }
    norva::report::ReportPreview preview(doc, QStringLiteral("Orden de Compra - OCPSTD"));
    preview.run();
    if (preview.accepted().empty()) return printed;
    QString error;
    // The printer set-up is shared by the process, so values another procedure left there, such as
    // the number of copies, apply here too.
    if (!norva::report::printPages(doc, preview.accepted(), norva::report::PrinterSetup::current(),
                                   &error))
        norva::message(QStringLiteral("No se pudo imprimir: ") + error, QStringLiteral("OCPSTD"),
                       norva::Icon::Exclamation);
    return printed;
}
