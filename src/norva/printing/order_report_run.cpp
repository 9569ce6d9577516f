// The order report's data pass: statements, look-ups, totals, export lines and the collection of
// the orders printed for the first time.
#include "norva/printing/order_report_run.h"

#include <cmath>

#include "norva/printing/classification.h"
#include "norva/shell/module.h"
#include "norva/shell/sql_report.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/picture.h"
#include "platform/core/read_replica.h"
#include "services/ruska/ruska.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace norva::printing {

using namespace suite;

namespace {

// Turns a value into text that can stand in a statement. The values this file joins into statement
// text itself go through here, so quoting is done in one place.
QString literal(const QString& value) { return ruska::FNSQLFMT(value); }

/// The statement as its text shows it: every '?' mark replaced by its value's literal.
QString literalOf(const QString& marked, const QVariantList& values) {
    // Walks the marked text once and takes the values from left to right. A '?' inside a value is
    // not taken for a mark, since inserted text is not read again; with two marks and one value
    // the second '?' stays as it is.
    QString text;
    qsizetype next = 0;
    for (const QChar c : marked) {
        if (c == QLatin1Char('?') && next < values.size())
            text += literal(values[next++].toString());
        else
            text += c;
    }
    return text;
}

// Uses the same fitNumber() as the printed fields, so a value wider than its picture also reaches
// the export whole.
QString number(double value, const char* picture) {
    return fitNumber(value, QString::fromLatin1(picture));
}

QString date(Date day) { return format(day, u"@d6."); }

QString text(const TextValue& value) { return clip(value.str()); }

// The statements of the items, with a mark where their value goes. Each ORDER BY ends with the
// rest of its table's key, so that rows of the same leading value always come in one order.
const QString kItems = QStringLiteral(
    "SELECT * FROM OCPI  WHERE  OCPI.CNSOCP =  ? ORDER BY OCPI.CNSOCP , OCPI.ITEM_OC");
const QString kImputations = QStringLiteral(
    "SELECT * FROM OCPC  WHERE  OCPC.CNSOCP =  ? ORDER BY OCPC.CNSOCP , OCPC.ITEM_OCPC");
const QString kParty = QStringLiteral("SELECT * FROM PRO  WHERE  PRO.IDTERCERO =  ?");
// The order decides the result: readUnit() keeps the last row, so of several units for one code
// the highest UNIDAD is taken.
const QString kUnit = QStringLiteral(
    "SELECT * FROM UNC  WHERE  UNC.COMPANIA =  ? AND  UNC.BODEGA =  ? AND  UNC.UNDCIAL =  ? "
    "ORDER BY UNC.UNIDAD");
// The article and its imputation rows of the order's company (and warehouse): another company's
// rows of the same codes carry that company's rates.
const QString kArticle = QStringLiteral(
    "SELECT * FROM ART  WHERE  ART.ARTICULO =  ? AND  ART.COMPANIA =  ? AND  ART.BODEGA =  ? "
    "ORDER BY ART.ARTICULO");
// readRate() keeps the last row here as well: where one imputation has several codes, the rate of
// the highest CODIGO applies.
const QString kRates = QStringLiteral(
    "SELECT * FROM IPF  WHERE  IPF.IMPUTACION =  ? AND  IPF.COMPANIA =  ? "
    "ORDER BY IPF.IMPUTACION , IPF.CODIGO");
const QString kAnnex = QStringLiteral("SELECT * FROM ANX  WHERE  ANX.ANEXO =  ?");
const QString kRequisitionItems = QStringLiteral(
    "SELECT * FROM RQUI  WHERE  RQUI.CNSRQU =  ? ORDER BY RQUI.CNSRQU , RQUI.ITEM_RQU");
const QString kRequisition =
    QStringLiteral("SELECT * FROM RQU  WHERE  RQU.CNSRQU =  ? ORDER BY RQU.CNSRQU ");
const QString kQuotation =
    QStringLiteral("SELECT * FROM CTZ  WHERE  CTZ.CNSCTZ =  ? ORDER BY CTZ.CNSCTZ ");
const QString kQuotationItems = QStringLiteral(
    "SELECT * FROM CTZI  WHERE  CTZI.CNSCTZ =  ? ORDER BY CTZI.CNSCTZ , CTZI.ITEM_CTZ");

// A copy of the row by column position, which setRow() can put back after the buffer has moved on.
// It suits the same table only, as no column names are kept.
std::vector<QVariant> rowOf(const Table& t) {
    std::vector<QVariant> row(static_cast<size_t>(t.columnCount()));
    for (int i = 0; i < t.columnCount(); ++i) row[static_cast<size_t>(i)] = t.value(i);
    return row;
}

// Stops at the shorter of the two, so an empty row leaves the buffer as it was.
void setRow(Table& t, const std::vector<QVariant>& row) {
    for (int i = 0; i < t.columnCount() && i < static_cast<int>(row.size()); ++i)
        t.setValue(i, row[static_cast<size_t>(i)]);
}

}  // namespace

// The look-ups assign only when they find a row, so without this an order whose party or annex is
// missing would print those of the order before. The buyer's name is left out on purpose:
// nextOrder() sets it before calling this.
void ReportLocals::clearOrder() {
    TOTAL = DESCUENTOS = DESCUENTOSTOTAL = TOTALIVA = TOTALAPAGAR = 0;
    taxSum = 0;
    for (auto* v : {&RAZONSOCIALPRO, &RAZONSOCIALDES}) v->clear();
    NITPRO.clear();
    DIRECCIONPRO.clear();
    DIRECCIONDES.clear();
    TELEFONOSPRO.clear();
    TELEFONOSDES.clear();
    FAXPRO.clear();
    FAXDES.clear();
    CIUDADPRO.clear();
    CIUDADDES.clear();
    DESCIUDADPRO.clear();
    DESCIUDADDES.clear();
    ANX2.clear();
    NRO_RQU.clear();
    NRO_CTZ.clear();
}

// The bands are called back throughout the run and must outlive it. The export file may be null;
// then rows are kept in memory only. The buffers cleared here are shared, so whatever they held
// before is gone once a run is constructed.
OrderReportRun::OrderReportRun(OrderReportBands& bands, OrderExportFile* exportFile, Reads reads)
    : bands_(bands), export_(exportFile), reads_(reads) {
    // The report reads from blank buffers: nothing a window left there shows on its pages.
    for (Table* t : std::initializer_list<Table*>{&OCP, &OCPI, &OCPC, &PRO, &CIU, &EPR, &FUN, &BDG,
                                                  &ANX, &ART, &IPF, &UNC, &RQU, &RQUI, &CTZ, &CTZI})
        t->clear();
}

// With Reads::EveryItem the table gets the statement with its values written in; otherwise it gets
// the marked text and the values apart. In both cases the check receives the written-out form, so
// an error shows the actual values.
bool OrderReportRun::send(Table& table, const QString& marked, const QVariantList& values) {
    const QString statement = literalOf(marked, values);
    if (reads_ == Reads::EveryItem)
        table.sql(statement);
    else
        table.access().sql(marked, values);
    return shell::statementSucceeded(table, statement);
}

// On true the order selection is open and nextOrder() can be called. On false selecting_ stays
// off, so nextOrder() returns at once; nothingToPrint() style outcomes are told apart by
// nothingToPrint_.
bool OrderReportRun::start() {
    // The reading pass may go to a standby; a first print, which marks what it read as printed,
    // reads at least what the primary holds now.
    ReplicaReads standby;
    if (module::GLO.TIPIMPR != 1) ReadReplica::catchUpWithPrimary();
    selecting_ = false;
    // Company data.
    LOC.rounding =
        ruska::LEERVSV(QStringLiteral("NORVA:REDONDEO"),
                       QStringLiteral("Redondear los valores de la Orden de Compra (1|0)"),
                       QStringLiteral("Alfanumerica"), QStringLiteral("1"), QString(), QString());
    // The look-ups by key share this pattern: clear the buffer, set the key, fetch, and clear
    // again on failure, so that a lone key value does not show as if it were a row found.
    EPR.clear();
    EPR.COMPANIA = GLO.CIAUSR;
    if (EPR.tryFetch(EPRTable::EPRLLAVE) != errc::NoError) EPR.clear();
    CIU.clear();
    CIU.MUNICIPIO = EPR.MUNICIPIO;
    if (CIU.tryFetch(CIUTable::CIULLAVE) != errc::NoError) CIU.clear();
    LOC.companyCity = CIU.NOMBRE;
    if (export_) export_->writeHeading();

    // The order selection.
    GLO.QTX.clear();
    LOC.itemCount = 0;
    LOC.orderCount = 0;
    std::vector<ClassificationRange> ranges;
    QString refused;
    // Runs before any order statement is built: a refused range ends the report with its message
    // and no selection is sent.
    if (!rangesInUse(GLO.QCL, &ranges, &refused)) {
        message(refused, QStringLiteral("Revise"), Icon::Exclamation, button::Ok, button::Ok);
        return false;
    }
    // The count and the selection share this text, so both apply the same conditions. It starts at
    // FROM, and each puts its own SELECT in front.
    QString condition = QStringLiteral(" FROM OCP  WHERE  OCP.COMPANIA =  ") +
                        literal(clip(GLO.CIAUSR)) + QStringLiteral(" AND ") +
                        QStringLiteral(" OCP.BODEGA   =  ") + literal(clip(GLO.BODEGA));
    // TRAMITE is compared with text literals. With TIPIMPR at 1 an order at "2" or "3" is taken
    // and one at "1" is not; with another TIPIMPR just those at "1" are.
    condition += module::GLO.TIPIMPR == 1
                     ? QStringLiteral(" AND OCP.TRAMITE  >=  ") + literal(QStringLiteral("2"))
                     : QStringLiteral(" AND OCP.TRAMITE  =  ") + literal(QStringLiteral("1"));
    // Appended directly, so the text it returns has to bring its own AND.
    condition += reportConditions(ranges);

    const QString count = QStringLiteral(" SELECT COUNT(*) ") + condition;
    WDUM.sql(count);
    // The statement goes to the clipboard before stop() is called, so it can be pasted elsewhere
    // once the message shows.
    if (!clip(WDUM.access().errorText()).isEmpty()) {
        Interaction::current().setClipboard(count);
        stop(WDUM.access().errorText() + QStringLiteral(" WDUM ") + count + QLatin1Char(' ') +
             WDUM.access().fileError());
    }
    while (WDUM.next() == errc::NoError) LOC.orderCount = WDUM.VALOR.str().trimmed().toInt();
    // Text that is no number converts to 0, so it ends here too. The flag separates an empty
    // selection from a refusal or a failed statement, which also return false.
    if (LOC.orderCount <= 0) {
        nothingToPrint_ = true;
        message(QStringLiteral("No hay Registros disponibles para Imprimir"),
                QStringLiteral("Revise"), Icon::Information, button::Ok, button::Ok);
        return false;
    }
    // CNSOCP comes last to give orders with the same number a fixed sequence.
    const QString select = QStringLiteral(" SELECT * ") + condition +
                           QStringLiteral(" ORDER BY OCP.COMPANIA , OCP.NRO_OC , OCP.CNSOCP");
    OCP.sql(select);
    if (!shell::statementSucceeded(OCP, select)) return false;
    selecting_ = true;
    return true;
}

// Handles one order per call. True means that a row was used up, even if that order had no items
// and printed nothing; false means that the selection has ended, so a caller can simply loop on
// the result.
bool OrderReportRun::nextOrder() {
    ReplicaReads standby;
    if (!selecting_) return false;
    if (OCP.next() != errc::NoError) {
        selecting_ = false;
        return false;
    }
    // Counts the orders without items as well, unlike ordersPrinted_, which goes up at the end of
    // a printed order.
    ++ordersRead_;
    // A buyer who is not found still shows the code, followed by the blanks that separate the
    // missing names.
    FUN.clear();
    FUN.CODIGO = OCP.COMPRADOR;
    if (FUN.tryFetch(FUNTable::FUNLLAVE) != errc::NoError) FUN.clear();
    LOC.NOMCOMPRADOR = text(OCP.COMPRADOR) + QLatin1Char(' ') + text(FUN.NOMBRE) +
                       QLatin1Char(' ') + text(FUN.APELLIDOS);
    BDG.clear();
    BDG.BODEGA = OCP.BODEGA;
    if (BDG.tryFetch(BDGTable::BDGLLAVE) != errc::NoError) BDG.clear();
    LOC.clearOrder();
    // The delivery date comes from this order's requisitions only.
    RQU.clear();
    // Makes the first item load the parties and the annex of this order.
    partiesRead_ = false;
    orderItems_ = 0;

    // This selection stays open while printItem() sends its own statements. They go to other
    // tables; one sent to OCPI from there would break the loop.
    send(OCPI, kItems, {OCP.CNSOCP.str()});
    while (OCPI.next() == errc::NoError) printItem();
    // An order without items is no document: it is neither printed nor collected, wherever it
    // stands in the selection.
    if (orderItems_ == 0) {
        withoutItems_ << clip(OCP.NRO_OC);
        return true;
    }

    // Each total is rounded from its own exact sum: 100.4 plus a tax of 10.4 gives 110.8 and
    // prints as 111, beside 100 and 10. Any setting that does not read as 1 leaves the decimals.
    if (LOC.rounding.str().trimmed().toDouble() == 1) {
        LOC.TOTALIVA = std::round(LOC.TOTALIVA);
        LOC.TOTALAPAGAR = std::round(LOC.TOTALAPAGAR);
        LOC.DESCUENTOSTOTAL = std::round(LOC.DESCUENTOSTOTAL);
        LOC.TOTAL = std::round(LOC.TOTAL);
    }
    // Called after the rounding and before the export row, so page and file carry the same
    // figures.
    bands_.totals();
    addRow(totalsFields());
    LOC.NRO_CTZ.clear();

    send(OCPC, kImputations, {OCP.CNSOCP.str()});
    while (OCPC.next() == errc::NoError) {
        // This overwrites the rate that IPF held for the items, which is harmless at this point:
        // they have all printed, and readRate() sets it again for the next order's first item.
        IPF.clear();
        IPF.COMPANIA = OCP.COMPANIA;
        IPF.CODIGO = OCPC.IMPUTACION;
        if (IPF.tryFetch(IPFTable::IPFLLAVE) != errc::NoError) IPF.clear();
        LOC.DSCIPT = IPF.DESCRIPCION;
        bands_.imputation();
        addRow(imputationFields());
    }
    // A text comparison: orders at "2" or above, as a reprint selects, are not collected. It comes
    // after the order's last band, so an order is collected once it has gone through whole.
    if (OCP.TRAMITE.str() <= QLatin1String("1")) GLO.QTX.push_back({clip(OCP.CNSOCP)});
    ++ordersPrinted_;
    bands_.orderPrinted();
    return true;
}

// Both parties pass through the one PRO buffer, so the values are copied to LOC before the next
// read replaces them. Of several rows the last is kept; with none, the fields stay as they were.
void OrderReportRun::readParty(const QString& party, bool provider) {
    send(PRO, kParty, {party});
    while (PRO.next() == errc::NoError) {
        CIU.clear();
        CIU.MUNICIPIO = PRO.CIUDAD;
        if (CIU.tryFetch(CIUTable::CIULLAVE) != errc::NoError) CIU.clear();
        if (provider) {
            LOC.RAZONSOCIALPRO = PRO.RAZONSOCIAL;
            LOC.NITPRO = PRO.NIT;
            LOC.DIRECCIONPRO = PRO.DIRECCION;
            LOC.TELEFONOSPRO = PRO.TELEFONOS;
            LOC.FAXPRO = PRO.FAX;
            LOC.CIUDADPRO = PRO.CIUDAD;
            LOC.DESCIUDADPRO = CIU.NOMBRE;
        } else {
            LOC.RAZONSOCIALDES = PRO.RAZONSOCIAL;
            LOC.DIRECCIONDES = PRO.DIRECCION;
            LOC.TELEFONOSDES = PRO.TELEFONOS;
            LOC.FAXDES = PRO.FAX;
            LOC.CIUDADDES = PRO.CIUDAD;
            LOC.DESCIUDADDES = CIU.NOMBRE;
        }
    }
}

void OrderReportRun::readParties() {
    readParty(OCP.IDTERCERO.str(), true);
    readParty(OCP.DESPACHAR.str(), false);
}

// The key joins company, warehouse and code, since one code can stand for different units:
// "01|02|CJ" and "01|03|CJ" are separate entries.
void OrderReportRun::readUnit() {
    const QString code = OCPI.UNDCIAL.str();
    const QString company = clip(OCP.COMPANIA), warehouse = clip(OCP.BODEGA);
    const QString key = company + QLatin1Char('|') + warehouse + QLatin1Char('|') + code;
    if (reads_ == Reads::Cached) {
        const auto known = units_.find(key);
        if (known != units_.end()) {
            LOC.UND = known->second;
            return;
        }
    }
    // Without this, an item whose unit is not found would show the unit of the item before it.
    LOC.UND.clear();
    send(UNC, kUnit, {company, warehouse, code});
    while (UNC.next() == errc::NoError) LOC.UND = UNC.UNIDAD;
    // An empty result is stored as well, so a code without a unit is asked for once.
    if (reads_ == Reads::Cached) units_[key] = LOC.UND.str();
}

// Goes from the article to its imputation and from there to the rates. The result is left in
// IPF.TASA, where printItem() and the item band look for it; of several rows the last one counts.
void OrderReportRun::readRate() {
    const QString article = OCPI.ARTICULO.str();
    const QString company = clip(OCP.COMPANIA), warehouse = clip(OCP.BODEGA);
    const QString key = company + QLatin1Char('|') + warehouse + QLatin1Char('|') + article;
    if (reads_ == Reads::Cached) {
        const auto known = rates_.find(key);
        if (known != rates_.end()) {
            // A remembered rate restores this one field. The rest of IPF is whatever was read
            // last, so nothing else in it may be relied on for an item.
            IPF.TASA = known->second;
            return;
        }
    }
    // Collected in a local that starts at 0, so an article with no rates gets 0 and not the rate
    // left by the previous item.
    Real rate = 0;
    send(ART, kArticle, {article, company, warehouse});
    while (ART.next() == errc::NoError) {
        send(IPF, kRates, {ART.IMPUTACION.str(), company});
        while (IPF.next() == errc::NoError) rate = IPF.TASA;
    }
    IPF.TASA = rate;
    if (reads_ == Reads::Cached) rates_[key] = rate;
}

// Reaches the requisition through its items, so one without items is not found. Later rows
// overwrite earlier ones in `found`, and the last requisition read is the one reported.
void OrderReportRun::requisitionsOf(const QString& cnsrqu, Sources& found) {
    send(RQUI, kRequisitionItems, {cnsrqu});
    while (RQUI.next() == errc::NoError) {
        send(RQU, kRequisition, {RQUI.CNSRQU.str()});
        while (RQU.next() == errc::NoError) {
            found.requisitionFound = true;
            found.requisition = RQU.NRO_RQU.str();
            // The whole row is kept, not just the number, because page and export also take the
            // required date from the RQU buffer, and a remembered result has to be able to refill
            // it.
            found.requisitionRow = rowOf(RQU);
        }
    }
}

// `source` is the key of a quotation or directly that of a requisition, as the flag says. A
// quotation leads on to the requisitions of its items, which are read through RQUI and RQU and
// leave the open CTZ and CTZI selections alone.
OrderReportRun::Sources OrderReportRun::sourcesOf(const QString& source, bool quotation) {
    Sources found;
    if (!quotation) {
        requisitionsOf(source, found);
        return found;
    }
    send(CTZ, kQuotation, {source});
    while (CTZ.next() == errc::NoError) {
        found.quotationFound = true;
        found.quotation = CTZ.NRO_CTZ.str();
        send(CTZI, kQuotationItems, {CTZ.CNSCTZ.str()});
        while (CTZI.next() == errc::NoError) requisitionsOf(CTZI.CNSRQU.str(), found);
    }
    return found;
}

// CARGOD decides what the item's CNSCTZ points to: a requisition at "1", a quotation when blank.
// With any other value nothing is looked up and both numbers stay as they are.
void OrderReportRun::readSourceNumbers() {
    const bool direct = OCP.CARGOD == "1";
    const bool quotation = clip(OCP.CARGOD).isEmpty();
    if (!direct && !quotation) return;
    if (direct) LOC.NRO_RQU.clear();
    const QString source = OCPI.CNSCTZ.str();
    Sources found;
    if (reads_ == Reads::Cached) {
        // The prefix keeps the two kinds apart: key 15 is "C:15" as a quotation and "R:15" as a
        // requisition.
        const QString key = (quotation ? QStringLiteral("C:") : QStringLiteral("R:")) + source;
        const auto known = bySource_.find(key);
        if (known != bySource_.end()) {
            found = known->second;
        } else {
            found = sourcesOf(source, quotation);
            bySource_[key] = found;
        }
    } else {
        found = sourcesOf(source, quotation);
    }
    // The last number found wins; what was not found keeps what the order's earlier items found
    // (each order starts with none).
    if (found.quotationFound) LOC.NRO_CTZ = found.quotation;
    if (found.requisitionFound) {
        LOC.NRO_RQU = found.requisition;
        // Puts the requisition back into the buffer, since on a remembered result no statement has
        // filled it for this item.
        setRow(RQU, found.requisitionRow);
    }
}

// The order of steps matters: first the look-ups, then the heading, then the item's amounts and
// its band, and the remaining sums last. The bands read shared buffers, so each value must be in
// place before its callback.
void OrderReportRun::printItem() {
    // Provider, ship-to party and payment annex depend on the order alone.
    if (reads_ == Reads::EveryItem || !partiesRead_) readParties();
    readUnit();
    readRate();
    // The same test as for the parties; the flag is therefore set after this block, or the annex
    // would never be read in cached mode.
    if (reads_ == Reads::EveryItem || !partiesRead_) {
        send(ANX, kAnnex, {OCP.ANX2.str()});
        while (ANX.next() == errc::NoError) LOC.ANX2 = ANX.TEXTO;
    }
    partiesRead_ = true;
    readSourceNumbers();

    ++LOC.itemCount;
    // The first item starts the order, after its look-ups, so the parties and source numbers are
    // ready for the heading and an order without items never starts.
    if (++orderItems_ == 1) bands_.orderStarted();
    LOC.PCIOTOTAL = OCPI.PCIO_UNT * OCPI.Q_OC;
    LOC.TOTAL += LOC.PCIOTOTAL;
    // Tax and discount are both taken on the full line. For 1000 at a rate of 19 and a discount of
    // 10 percent they are 190 and 100, and the amount to pay is 190 + 1000 - 100 = 1090.
    LOC.itemTax = IPF.TASA > 0 ? IPF.TASA / 100.0 * LOC.PCIOTOTAL : 0;
    // Without a discount the value stays at the 0 from clearOrder(); the percentage belongs to the
    // order and does not change between its items.
    if (OCP.PORC_DSCTO > 0) LOC.DESCUENTOS = OCP.PORC_DSCTO / 100.0 * LOC.PCIOTOTAL;
    bands_.item();
    addRow(itemFields());
    LOC.taxSum += LOC.itemTax;
    LOC.DESCUENTOSTOTAL += LOC.DESCUENTOS;
    LOC.TOTALIVA = LOC.taxSum;
    // Worked out anew from the running sums after each item, so it is right after the last one
    // without a closing step.
    LOC.TOTALAPAGAR = LOC.taxSum + LOC.TOTAL - LOC.DESCUENTOSTOTAL;
}

// Each row repeats the company, order and party data. The fields are told apart by position alone,
// so one added or moved here shifts the columns after it for whatever reads the file.
QStringList OrderReportRun::itemFields() const {
    return {text(GLO.NIT),
            text(EPR.DIRECCION),
            text(EPR.TELEFONO),
            text(EPR.MUNICIPIO),
            text(LOC.companyCity),
            text(LOC.NRO_RQU),
            text(LOC.NRO_CTZ),
            text(OCP.NRO_OC),
            text(LOC.RAZONSOCIALPRO),
            text(LOC.NITPRO),
            text(LOC.DESCIUDADPRO),
            text(LOC.CIUDADPRO),
            text(OCP.IDTERCERO),
            text(LOC.DIRECCIONPRO),
            text(LOC.TELEFONOSPRO),
            text(LOC.FAXPRO),
            date(OCP.F_EMISION),
            text(LOC.RAZONSOCIALDES),
            text(OCP.DESPACHAR),
            text(LOC.DESCIUDADDES),
            text(LOC.CIUDADDES),
            date(RQU.F_REQUERIDA),
            text(LOC.DIRECCIONDES),
            text(LOC.TELEFONOSDES),
            text(LOC.FAXDES),
            text(OCP.BODEGA),
            text(BDG.DESCRIPCION),
            text(OCPI.ITEM_OC),
            text(OCPI.CCOSTO),
            text(OCPI.ARTICULO),
            text(OCPI.DESCRIPCION),
            text(LOC.UND),
            text(OCPI.UNDCIAL),
            number(OCPI.Q_OC, "@n12.2"),
            number(OCP.QT_RECIBIDA, "@n14.2"),
            number(IPF.TASA, "@n15.2"),
            number(OCP.PORC_DSCTO, "@n5.1"),
            number(OCPI.PCIO_UNT, "@n13.2"),
            number(LOC.PCIOTOTAL, "@n15.2"),
            text(OCPI.MONEDA)};
}

// Follows the order's last item and precedes its imputations. Both kinds of row have four fields
// and carry no mark, so this sequence is what tells them apart.
QStringList OrderReportRun::totalsFields() const {
    return {number(LOC.TOTAL, "@n15.2"), number(LOC.DESCUENTOSTOTAL, "@n10.2"),
            number(LOC.TOTALIVA, "@n10.2"), number(LOC.TOTALAPAGAR, "@n15.2")};
}

QStringList OrderReportRun::imputationFields() const {
    return {text(OCPC.ITEM_OCPC), text(OCPC.IMPUTACION), text(LOC.DSCIPT),
            number(OCPC.COSTO, "@n12.2")};
}

// The rows stay in memory for the whole run, with or without an export file, and in the same order
// as they are written.
void OrderReportRun::addRow(const QStringList& fields) {
    rows_.push_back(fields);
    if (export_) export_->write(fields);
}

}  // namespace norva::printing
