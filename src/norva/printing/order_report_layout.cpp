// The order report's bands: the page header with the company; for each order its heading (the
// order, provider and ship-to blocks and the column headings), the item, totals and imputation
// bands and its closing (observations, payment annex, signature lines); and the order number
// with the column headings for a page an order runs onto.
#include "norva/printing/order_export.h"
#include "norva/printing/order_report.h"
#include "platform/core/picture.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::printing {

using namespace suite;
using report::ReportBand;
using report::ReportLayout;

namespace {

// Lets a field callback hand its text over as a QVariant. The buffer is read when the callback is
// called, not when the layout is built, so one layout serves each row that passes through the
// buffers.
QVariant textOf(const TextValue& v) { return v.str(); }

// The item columns: left edge and width, in thousandths of an inch.
struct Column {
    int x, w;
};
// The columns run left to right without overlapping and end at 8000, the right end of the rules:
// kTax covers 7360 to 8000. The headings and the item band both take their places from here, so a
// column moved here moves in both.
constexpr Column kItem{0, 300};
constexpr Column kArticle{320, 800};
constexpr Column kDescription{1140, 1640};
constexpr Column kOrdered{2790, 620};
constexpr Column kReceived{3420, 680};
constexpr Column kUnit{4150, 260};
constexpr Column kSaleUnit{4420, 260};
constexpr Column kCostCentre{4700, 320};
constexpr Column kCurrency{5040, 400};
constexpr Column kUnitPrice{5450, 690};
constexpr Column kTotal{6150, 790};
constexpr Column kDiscount{6950, 400};
constexpr Column kTax{7360, 640};

QRect at(const Column& c, int y, int h) { return QRect(c.x, y, c.w, h); }

/// A number field, right-aligned; a value too wide for its picture shows in full.
report::ReportItem& number(ReportBand& b, const QRect& where, const QString& picture,
                           std::function<double()> value) {
    // The value is formatted inside the callback and the field gets an empty picture, so the text
    // arrives finished. Picture and value are captured by copy because the callback outlives this
    // call; what `value` itself refers to must still be there when the band prints.
    return b
        .field(where, QString(), [picture, value] { return QVariant(fitNumber(value(), picture)); })
        .right();
}

/// The column headings of the item band between two rules, from `h`; "Cantidad" and "Precio "
/// over their two columns. 300 high.
void columnHeadings(ReportBand& b, int h) {
    // The block is built downwards from `h`: rule, group titles at h + 20, column names at h +
    // 150, closing rule at h + 300. A caller must leave those 300 free in its band's height.
    b.line(QPoint(0, h), QPoint(8000, h), 15);
    // The title spans both quantity columns and the gap of 10 between them: 620 + 680 + 10 = 1310,
    // from 2790 to 4100, the right edge of kReceived.
    b.text(QRect(kOrdered.x, h + 20, kOrdered.w + kReceived.w + 10, 130),
           QStringLiteral("Cantidad"))
        .centered()
        .bold();
    b.text(QRect(kUnitPrice.x, h + 20, kUnitPrice.w + kTotal.w + 10, 130),
           QStringLiteral("Precio "))
        .centered()
        .bold();
    // The group titles end at h + 20 + 130 = h + 150, just where this second row starts; its 140
    // leave 10 above the closing rule.
    const int h2 = h + 150;
    b.text(at(kItem, h2, 140), QStringLiteral("Item")).bold();
    b.text(at(kArticle, h2, 140), QStringLiteral("Articulo")).bold();
    b.text(at(kDescription, h2, 140), QStringLiteral("Descripcion")).bold();
    b.text(at(kOrdered, h2, 140), QStringLiteral("Pedida")).bold().right();
    b.text(at(kReceived, h2, 140), QStringLiteral("Recibida")).bold().right();
    // One heading for the two unit columns: 260 + 260 + 10 reaches from 4150 to 4680, the right
    // edge of kSaleUnit.
    b.text(QRect(kUnit.x, h2, kUnit.w + kSaleUnit.w + 10, 140), QStringLiteral("Unidad")).bold();
    b.text(at(kCostCentre, h2, 140), QStringLiteral("C.C.")).bold();
    b.text(at(kCurrency, h2, 140), QStringLiteral("Moneda")).bold();
    b.text(at(kUnitPrice, h2, 140), QStringLiteral("Unitario")).bold().right();
    b.text(at(kTotal, h2, 140), QStringLiteral("Total")).bold().right();
    // The title gets 300 more on the left than its column, from 6650, and still ends at 7350, so
    // its right edge meets that of the figures below.
    b.text(QRect(kDiscount.x - 300, h + 20, kDiscount.w + 300, 130), QStringLiteral("Descuentos%"))
        .bold()
        .right();
    b.text(at(kTax, h2, 140), QStringLiteral("IVA%")).bold().right();
    b.line(QPoint(0, h + 300), QPoint(8000, h + 300), 10);
}

/// "Orden de Compra Nro.:" and the order's number at `y`, 180 high.
void orderNumberLine(ReportBand& b, int y) {
    // Shared by the heading and the continuation band, so that the number looks the same on each
    // page of an order. It reads OCP, which must still hold the order being printed when a page
    // breaks.
    b.text(QRect(0, y, 1500, 180), QStringLiteral("Orden de Compra Nro.:")).bold().sized(9);
    b.field(QRect(1550, y, 1700, 180), QStringLiteral("@s16"), [] { return textOf(OCP.NRO_OC); })
        .bold()
        .sized(9);
}

/// The page header: the company, the title, the date, the user and the page counter. It holds
/// nothing of an order, as several orders may share a page.
void pageHeader(ReportBand& b, const ReportLocals& LOC) {
    // Its last rule lies at 1130, which leaves 20 before the first band below. The city's callback
    // keeps a reference to LOC.
    b.name = QStringLiteral("?RPT:HEADER");
    b.height = 1150;
    // The logo's value is taken here, once, while the layout is built, unlike the fields, which
    // read their buffers on printing. It has to be set before orderReportLayout() is called.
    b.image(QRect(0, 0, 1250, 850), clip(PELMO.LOGO)).named(QStringLiteral("?LOGO"));
    b.field(QRect(1350, 0, 3900, 230), QStringLiteral("@s40"), [] { return textOf(GLO.EMPRESA); })
        .bold()
        .sized(10);
    b.text(QRect(1350, 250, 700, 160), QStringLiteral("Dirección: "));
    b.field(QRect(2050, 250, 3200, 160), QStringLiteral("@s40"),
            [] { return textOf(EPR.DIRECCION); });
    b.text(QRect(1350, 410, 700, 160), QStringLiteral("Teléfono: "));
    // The whole stored number: a picture narrower than the column cut it.
    b.field(QRect(2050, 410, 3200, 160), QStringLiteral("@s35"),
            [] { return textOf(EPR.TELEFONO); });
    b.field(QRect(1350, 570, 500, 160), QStringLiteral("@s5"),
            [] { return textOf(EPR.MUNICIPIO); });
    // The name that goes with the code on its left. OrderReportRun::start() looks it up once and
    // keeps it in LOC, because the CIU buffer is used again for the cities of the parties.
    b.field(QRect(1850, 570, 3400, 160), QStringLiteral("@s45"),
            [&LOC] { return textOf(LOC.companyCity); });
    b.text(QRect(1350, 730, 400, 160), QStringLiteral("NIT "));
    b.field(QRect(1750, 730, 1500, 160), QStringLiteral("@s16"), [] { return textOf(GLO.NIT); });
    b.text(QRect(5300, 0, 2700, 300), QStringLiteral("ORDEN DE COMPRA")).bold().sized(14).right();
    b.text(QRect(5300, 310, 2700, 150), QStringLiteral("Ref - Norva:RptOCP")).sized(6.5).right();
    b.text(QRect(6000, 470, 700, 160), QStringLiteral("Fecha :"));
    // The raw date goes to the field and its picture formats it, unlike the numbers, which
    // number() turns into text first.
    b.field(QRect(6700, 470, 1300, 160), QStringLiteral("@d6."), [] { return GLO.FECHA; }).right();
    b.text(QRect(6000, 630, 700, 160), QStringLiteral("Hora :"));
    b.field(QRect(6700, 630, 1300, 160), QStringLiteral("@t4"), [] { return GLO.HORA; }).right();
    b.field(QRect(6000, 790, 2000, 160), QStringLiteral("@s12"), [] {
         return textOf(GLO.USUARIO);
     }).right();
    // The word is part of the picture, so the counter needs no separate text in front of it.
    b.pageCounter(QRect(6000, 950, 2000, 160), QStringLiteral("@pPagina <<<#p"))
        .right()
        .named(QStringLiteral("?PageCount"));
    b.text(QRect(0, 950, 5900, 150),
           QStringLiteral("NORVA Ordenes de Compra - sistema de compras de la suite, hecho por el "
                          "equipo NORVA"))
        .sized(6);
    b.line(QPoint(0, 1130), QPoint(8000, 1130), 15);
}

/// The heading of an order, printed where the order starts: the order block, the provider and
/// the ship-to party side by side, and the column headings.
void orderHeading(ReportBand& b, const ReportLocals& LOC) {
    // The height follows from the offsets below: y = 60, the party boxes at 760, the column
    // headings at 760 + 870 = 1630 and their last rule at 1930, which leaves 50. A line added in
    // between means raising this number too.
    b.height = 1980;
    const int y = 60;
    orderNumberLine(b, y);
    b.text(QRect(0, y + 190, 1500, 160), QStringLiteral("Cotización Nro.:"));
    // When the run announces an order through orderStarted(), the sources of its first item alone
    // have been read, so at that moment this number and the requisition's are those of the first
    // item.
    b.field(QRect(1550, y + 190, 1700, 160), QStringLiteral("@s16"),
            [&LOC] { return textOf(LOC.NRO_CTZ); });
    b.text(QRect(0, y + 350, 1500, 160), QStringLiteral("Requisición Nro.:"));
    b.field(QRect(1550, y + 350, 1700, 160), QStringLiteral("@s16"),
            [&LOC] { return textOf(LOC.NRO_RQU); });
    b.text(QRect(4200, y, 1000, 160), QStringLiteral("Fecha Pedido :"));
    b.field(QRect(5200, y, 1100, 160), QStringLiteral("@d6."), [] { return OCP.F_EMISION; });
    b.text(QRect(4200, y + 160, 1000, 160), QStringLiteral("Fecha Entrega :"));
    // Comes from the RQU buffer, which nextOrder() empties for each order and readSourceNumbers()
    // fills. An order for which no requisition is found shows no date of an earlier one.
    b.field(QRect(5200, y + 160, 1100, 160), QStringLiteral("@d6."),
            [] { return RQU.F_REQUERIDA; });
    b.text(QRect(4200, y + 320, 600, 160), QStringLiteral("Bodega:"));
    b.field(QRect(4800, y + 320, 300, 160), QStringLiteral("@s2"),
            [] { return textOf(OCP.BODEGA); });
    b.field(QRect(5100, y + 320, 2900, 160), QStringLiteral("@s40"),
            [] { return textOf(BDG.DESCRIPCION); });
    b.text(QRect(0, y + 510, 1000, 160), QStringLiteral("Comprador :"));
    // One field across the rest of the line: nextOrder() has already joined the buyer's code, name
    // and surnames.
    b.field(QRect(1000, y + 510, 7000, 160), QStringLiteral("@s59"),
            [&LOC] { return textOf(LOC.NOMCOMPRADOR); });

    // The provider and the ship-to party, side by side. The telephones take the whole stored
    // number (35 characters) and the width up to the fax.
    const int top = y + 700;
    // Two equal boxes with a gap of 80 that together fill the 8000. The lowest line inside starts
    // at 630 and is 160 high, so it ends at 790, just within the 800.
    b.box(QRect(0, top, 3960, 800));
    b.box(QRect(4040, top, 3960, 800));
    b.text(QRect(60, top + 30, 850, 160), QStringLiteral("Proveedor :")).bold();
    b.field(QRect(910, top + 30, 1400, 160), QStringLiteral("@s20"),
            [] { return textOf(OCP.IDTERCERO); });
    b.field(QRect(60, top + 190, 3850, 160), QStringLiteral("@s60"), [&LOC] {
         return textOf(LOC.RAZONSOCIALPRO);
     }).bold();
    b.text(QRect(2350, top + 30, 350, 160), QStringLiteral("Nit :"));
    b.field(QRect(2700, top + 30, 1200, 160), QStringLiteral("@s20"),
            [&LOC] { return textOf(LOC.NITPRO); });
    b.text(QRect(60, top + 350, 850, 160), QStringLiteral("Dirección :"));
    b.field(QRect(910, top + 350, 3000, 160), QStringLiteral("@s160"),
            [&LOC] { return textOf(LOC.DIRECCIONPRO); });
    b.text(QRect(60, top + 510, 850, 160), QStringLiteral("Teléfonos :"));
    b.field(QRect(910, top + 510, 1990, 160), QStringLiteral("@s35"),
            [&LOC] { return textOf(LOC.TELEFONOSPRO); });
    b.text(QRect(2920, top + 510, 300, 160), QStringLiteral("Fax :"));
    b.field(QRect(3220, top + 510, 700, 160), QStringLiteral("@s10"),
            [&LOC] { return textOf(LOC.FAXPRO); });
    b.text(QRect(60, top + 630, 850, 160), QStringLiteral("Ciudad :"));
    // The city's whole code (five characters), its name beside it.
    b.field(QRect(910, top + 630, 500, 160), QStringLiteral("@s5"),
            [&LOC] { return textOf(LOC.CIUDADPRO); });
    b.field(QRect(1410, top + 630, 2500, 160), QStringLiteral("@s18"),
            [&LOC] { return textOf(LOC.DESCIUDADPRO); });

    // The left margin inside the right-hand box, 4040 + 60. Offsets from it repeat those of the
    // provider's box: the address value stands 850 from the margin on both sides, at 910 there and
    // at 4950 here.
    const int x = 4100;
    b.text(QRect(x, top + 30, 950, 160), QStringLiteral("Despachar a :")).bold();
    // No Nit on this side: readParty() keeps that number for the provider alone.
    b.field(QRect(x + 950, top + 30, 1400, 160), QStringLiteral("@s20"),
            [] { return textOf(OCP.DESPACHAR); });
    b.field(QRect(x, top + 190, 3850, 160), QStringLiteral("@s60"), [&LOC] {
         return textOf(LOC.RAZONSOCIALDES);
     }).bold();
    b.text(QRect(x, top + 350, 850, 160), QStringLiteral("Dirección :"));
    b.field(QRect(x + 850, top + 350, 3000, 160), QStringLiteral("@s160"),
            [&LOC] { return textOf(LOC.DIRECCIONDES); });
    b.text(QRect(x, top + 510, 850, 160), QStringLiteral("Teléfonos :"));
    b.field(QRect(x + 850, top + 510, 1990, 160), QStringLiteral("@s35"),
            [&LOC] { return textOf(LOC.TELEFONOSDES); });
    b.text(QRect(x + 2860, top + 510, 300, 160), QStringLiteral("Fax :"));
    b.field(QRect(x + 3160, top + 510, 700, 160), QStringLiteral("@s10"),
            [&LOC] { return textOf(LOC.FAXDES); });
    b.text(QRect(x, top + 630, 850, 160), QStringLiteral("Ciudad :"));
    b.field(QRect(x + 850, top + 630, 500, 160), QStringLiteral("@s5"),
            [&LOC] { return textOf(LOC.CIUDADDES); });
    b.field(QRect(x + 1350, top + 630, 2500, 160), QStringLiteral("@s18"),
            [&LOC] { return textOf(LOC.DESCIUDADDES); });

    // The boxes end at top + 800, so 70 stay free above the first rule of the headings.
    columnHeadings(b, top + 870);
}

/// What a page that an order runs onto starts with: the order's number and the column headings.
void orderContinued(ReportBand& b) {
    // The number line takes 30 to 210 and the headings 240 to 540, which leaves 20 before the
    // first item.
    b.height = 560;
    orderNumberLine(b, 30);
    // Starts 50 to the right of the number's field, which ends at 1550 + 1700 = 3250.
    b.text(QRect(3300, 30, 2000, 180), QStringLiteral("(continuación)")).sized(7);
    columnHeadings(b, 240);
}

// One line per item, from 20 to 170 in a band of 190. The callbacks read the item's row, its unit,
// its amount and its rate, so printItem() has all of these ready before it calls item().
void itemBand(ReportBand& b, const ReportLocals& LOC) {
    const int y = 20, h = 150;
    b.field(at(kItem, y, h), QStringLiteral("@s4"), [] { return textOf(OCPI.ITEM_OC); });
    b.field(at(kArticle, y, h), QStringLiteral("@s16"), [] { return textOf(OCPI.ARTICULO); });
    // With no picture, no character count is set for the description, unlike the other texts of
    // this line.
    b.field(at(kDescription, y, h), QString(), [] { return textOf(OCPI.DESCRIPCION); });
    number(b, at(kOrdered, y, h), QStringLiteral("@n12.2"), [] { return OCPI.Q_OC; });
    number(b, at(kReceived, y, h), QStringLiteral("@n14.2"), [] { return OCPI.Q_RECIBIDA; });
    b.field(at(kUnit, y, h), QStringLiteral("@s3"), [&LOC] { return textOf(LOC.UND); });
    b.field(at(kSaleUnit, y, h), QStringLiteral("@s3"), [] { return textOf(OCPI.UNDCIAL); });
    b.field(at(kCostCentre, y, h), QStringLiteral("@s4"), [] { return textOf(OCPI.CCOSTO); });
    b.field(at(kCurrency, y, h), QStringLiteral("@s3"), [] { return textOf(OCPI.MONEDA); });
    number(b, at(kUnitPrice, y, h), QStringLiteral("@n13.2b"), [] { return OCPI.PCIO_UNT; });
    // The amount comes from LOC because it is no column of the item: printItem() multiplies price
    // by ordered quantity just before the band prints.
    number(b, at(kTotal, y, h), QStringLiteral("@n15.2b"), [&LOC] { return LOC.PCIOTOTAL; });
    // The percentage belongs to the order, so it repeats on each of its items.
    number(b, at(kDiscount, y, h), QStringLiteral("@n5.1"), [] { return OCP.PORC_DSCTO; });
    // readRate() leaves the item's rate in this buffer. Nothing that runs between it and the band
    // may load IPF again, or the line would show another rate than the one its tax was worked out
    // with.
    number(b, at(kTax, y, h), QStringLiteral("@n15.2"), [] { return IPF.TASA; });
}

// Prints after the last item, once the sums are complete and, where the setting asks for it,
// rounded. The last line ends at 580 + 180 = 760, inside the 800 that orderReportLayout() gives
// the band.
void totalsBand(ReportBand& b, const ReportLocals& LOC) {
    b.line(QPoint(5000, 40), QPoint(8000, 40), 10);
    b.text(QRect(4700, 80, 1900, 160), QStringLiteral("SubTotal de la Orden......."));
    number(b, QRect(6700, 80, 1300, 160), QStringLiteral("@n15.2b"), [&LOC] { return LOC.TOTAL; });
    b.text(QRect(4700, 240, 1300, 160), QStringLiteral("Descuentos........"));
    number(b, QRect(5900, 240, 800, 160), QStringLiteral("@n10.2"),
           [&LOC] { return LOC.DESCUENTOS; });
    number(b, QRect(6700, 240, 1300, 160), QStringLiteral("@n10.2"),
           [&LOC] { return LOC.DESCUENTOSTOTAL; });
    b.text(QRect(3700, 400, 1000, 160), QStringLiteral("IMPUESTOS")).bold();
    b.text(QRect(4700, 400, 1300, 160), QStringLiteral("I.V.A......."));
    number(b, QRect(6700, 400, 1300, 160), QStringLiteral("@n10.2"),
           [&LOC] { return LOC.TOTALIVA; });
    b.text(QRect(4700, 580, 1900, 180), QStringLiteral("TOTAL A PAGAR........")).bold().sized(9);
    // Starts 100 further left than the sums above to give the larger type room, and ends at 8000
    // like them, so the right edges line up.
    number(b, QRect(6600, 580, 1400, 180), QStringLiteral("@n15.2"),
           [&LOC] { return LOC.TOTALAPAGAR; })
        .bold()
        .sized(9);
}

// Printed once per OCPC row while that row is in the buffer. The description is copied to LOC from
// the look-up in IPF and is blank when the code is not found there.
void imputationBand(ReportBand& b, const ReportLocals& LOC) {
    b.field(QRect(320, 20, 400, 150), QStringLiteral("@s4"), [] { return textOf(OCPC.ITEM_OCPC); });
    b.field(QRect(740, 20, 1200, 150), QStringLiteral("@s16"),
            [] { return textOf(OCPC.IMPUTACION); });
    number(b, QRect(1960, 20, 1100, 150), QStringLiteral("@n-12.2b"), [] { return OCPC.COSTO; });
    b.field(QRect(3200, 20, 3500, 150), QStringLiteral("@s45"),
            [&LOC] { return textOf(LOC.DSCIPT); });
}

/// What closes an order, under its totals and imputations: the observations, the payment annex
/// and the signature lines.
void orderClosing(ReportBand& b, const ReportLocals& LOC) {
    // The captions under the signature lines end at 950 + 160 = 1110, which leaves 40 below them.
    b.height = 1150;
    b.line(QPoint(0, 0), QPoint(8000, 0), 10);
    b.text(QRect(0, 40, 1200, 160), QStringLiteral("Observaciones :")).bold();
    // Wraps within 330, down to 370, and the payment line starts at 400. Longer observations need
    // a taller box and everything under it moved down.
    b.field(QRect(1200, 40, 6800, 330), QString(), [] {
         return textOf(OCP.OBSERVACIONES);
     }).wrapping();
    b.text(QRect(0, 400, 1200, 160), QStringLiteral("Forma de Pago:")).bold();
    // The two ANX2 differ: the one in OCP is the annex's code, the one in LOC the text that
    // printItem() found under that code.
    b.field(QRect(1200, 400, 300, 160), QStringLiteral("@s2"), [] { return textOf(OCP.ANX2); });
    b.field(QRect(1500, 400, 6500, 330), QStringLiteral("@s255"), [&LOC] {
         return textOf(LOC.ANX2);
     }).wrapping();
    // The two lines are 3000 long and stand 300 from either edge of the 8000; the captions take
    // the same spans, so centring puts each under the middle of its line.
    b.line(QPoint(300, 920), QPoint(3300, 920), 10);
    b.line(QPoint(4700, 920), QPoint(7700, 920), 10);
    b.text(QRect(300, 950, 3000, 160), QStringLiteral("Recibe")).centered();
    b.text(QRect(4700, 950, 3000, 160), QStringLiteral("Vo. Bo. Dirección Comercial")).centered();
}

}  // namespace

// Returned by value, but its callbacks hold a reference to LOC: the locals must live at the same
// address for as long as the layout prints.
ReportLayout orderReportLayout(const ReportLocals& LOC) {
    ReportLayout layout;
    layout.name = QStringLiteral("norva:rptOCP");
    // Thousandths of an inch, as for the positions: 8.5 by 11 inches. The bands draw up to 8000,
    // which leaves 500 of the width for margins.
    layout.paper = QSize(8500, 11000);
    layout.font = report::ReportFont{QStringLiteral("Arial"), 7, report::fontstyle::Regular, 0};
    pageHeader(layout.header, LOC);
    // A height of 0 is a placeholder where the band's function sets its own, as here, in the
    // continuation and in the closing. The item, totals and imputation bands get theirs in the
    // call.
    orderHeading(layout.detail(kOrderHeading, 0), LOC);
    orderContinued(layout.detail(kOrderContinued, 0));
    itemBand(layout.detail(QStringLiteral("?RPT:DETAIL"), 190), LOC);
    totalsBand(layout.detail(QStringLiteral("?RPT:DETAIL1"), 800), LOC);
    imputationBand(layout.detail(QStringLiteral("?RPT:DETAIL2"), 190), LOC);
    orderClosing(layout.detail(kOrderClosing, 0), LOC);
    return layout;
}

}  // namespace norva::printing
