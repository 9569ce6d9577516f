// The order report's data pass: the company, the order selection with its count, each order
// with its items, their look-ups and totals, its cost imputations, the export lines and the
// collection of the orders printed for the first time in GLO:QTX. It prints through a band sink
// and reads only.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <vector>

#include "norva/printing/order_export.h"
#include "platform/core/table.h"
#include "platform/core/values.h"

namespace norva::printing {

/// The report's own variables (LOC:...).
struct ReportLocals {
    CString<61> RAZONSOCIALPRO;
    CString<21> NITPRO;
    CString<161> DIRECCIONPRO;
    CString<36> TELEFONOSPRO;
    CString<11> FAXPRO;
    CString<6> CIUDADPRO;
    CString<21> DESCIUDADPRO;
    CString<61> RAZONSOCIALDES;
    CString<161> DIRECCIONDES;
    CString<36> TELEFONOSDES;
    CString<11> FAXDES;
    CString<6> CIUDADDES;
    CString<21> DESCIUDADDES;
    CString<60> NOMCOMPRADOR;
    CString<17> NRO_RQU;
    CString<17> NRO_CTZ;
    CString<4> UND;
    CString<256> ANX2;
    String<45> DSCIPT;
    Real PCIOTOTAL = 0;
    Real TOTAL = 0;
    Real DESCUENTOS = 0;
    Real DESCUENTOSTOTAL = 0;
    Real TOTALIVA = 0;
    Real TOTALAPAGAR = 0;
    Real itemTax = 0;
    Real taxSum = 0;
    Long itemCount = 0;   ///< items printed in the whole report
    Long orderCount = 0;  ///< orders the count statement found
    CString<2> rounding;  ///< the suite variable "NORVA:REDONDEO"
    /// The company's city, read with the company: the city buffer is read again for the
    /// provider and the ship-to party, so the page header and the export keep their own copy.
    CString<161> companyCity;

    /// Clears what belongs to one order: its totals, provider, ship-to party, payment annex and
    /// the numbers of its source documents.
    void clearOrder();
};

/// Where the report's bands go.
class OrderReportBands {
public:
    virtual ~OrderReportBands() = default;
    /// An order's heading, once per order with items, just before its first item band (the
    /// look-ups of that item read, so the heading shows what they found).
    virtual void orderStarted() {}
    virtual void item() = 0;        ///< ?RPT:DETAIL, once per order item
    virtual void totals() = 0;      ///< ?RPT:DETAIL1, once per order
    virtual void imputation() = 0;  ///< ?RPT:DETAIL2, once per cost imputation
    /// An order has printed all its bands.
    virtual void orderPrinted() {}
};

class OrderReportRun {
public:
    /// How the look-ups of an item are read: every one for every item, or what does not change
    /// within an order (provider, ship-to party, payment annex) once per order and the unit,
    /// tax rate and source documents once per code. Both print the same.
    enum class Reads { EveryItem, Cached };

    /// `exportFile` is written when not null (destination "Archivo").
    OrderReportRun(OrderReportBands& bands, OrderExportFile* exportFile,
                   Reads reads = Reads::Cached);

    /// The company data, the export heading, and the order selection up to its statement.
    /// False when nothing will print: no order qualifies (the report has said so), a criterion
    /// was refused, or the order statement was refused.
    bool start();
    /// Prints the next order; false when none is left.
    bool nextOrder();

    ReportLocals LOC;
    int ordersRead() const { return ordersRead_; }
    int ordersPrinted() const { return ordersPrinted_; }
    /// Whether the selection found no order ("No hay Registros disponibles para Imprimir").
    bool nothingToPrint() const { return nothingToPrint_; }
    /// The numbers (OCP:NRO_OC) of the orders read that have no item: neither printed nor
    /// collected.
    const QStringList& ordersWithoutItems() const { return withoutItems_; }
    /// The data rows of the export lines (item, totals and imputation lines, in order), whatever
    /// the destination.
    const std::vector<QStringList>& exportRows() const { return rows_; }

private:
    bool send(Table& table, const QString& marked, const QVariantList& values);
    void printItem();
    void readParties();
    void readParty(const QString& party, bool provider);
    void readUnit();
    void readRate();
    void readSourceNumbers();
    QStringList itemFields() const;
    QStringList totalsFields() const;
    QStringList imputationFields() const;
    void addRow(const QStringList& fields);

    OrderReportBands& bands_;
    OrderExportFile* export_;
    Reads reads_;
    int ordersRead_ = 0;
    int ordersPrinted_ = 0;
    int orderItems_ = 0;  ///< items of the order being printed
    QStringList withoutItems_;
    bool nothingToPrint_ = false;
    bool selecting_ = false;
    bool partiesRead_ = false;
    std::vector<QStringList> rows_;

    // What the cached reads keep, by code.
    std::map<QString, QString> units_;
    std::map<QString, Real> rates_;
    /// What an item's source document gives: the quotation number, the requisition number and
    /// the requisition row read last.
    struct Sources {
        bool quotationFound = false;
        QString quotation;
        bool requisitionFound = false;
        QString requisition;
        std::vector<QVariant> requisitionRow;  ///< the RQU row read last
    };
    Sources sourcesOf(const QString& source, bool quotation);
    void requisitionsOf(const QString& cnsrqu, Sources& found);
    std::map<QString, Sources> bySource_;
};

}  // namespace norva::printing
