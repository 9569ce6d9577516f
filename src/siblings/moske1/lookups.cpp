// MOSKE1's look-up: the articles of the working company and warehouse with their price.
#include "siblings/moske1/lookups.h"

#include <QStringList>

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "siblings/lookup/lookup_window.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace siblings::moske1 {

using norva::column;
using suite::ARTTable;
using suite::RLPTable;

namespace {

// The row fields the row filling sets from the article's price-list row.
const char* const kListField = "RLP:LISTA";
const char* const kPriceField = "RLP:PRECIO";
const char* const kCurrencyField = "RLP:MONEDA";

/// "RLP.LISTA": a column as a statement names it.
QString qualified(const norva::ColumnRef& c) {
    return c.tableName() + QLatin1Char('.') + c.columnName();
}

/// Reads into RLP the price-list row of the article in ART: of `list` when given, else its first
/// list. Returns false (RLP cleared) when the article has none.
bool readPrice(const QString& list) {
    const norva::Dialect d = norva::Database::dialect();
    auto equals = [&](const norva::ColumnRef& c, const QString& value) {
        return qualified(c) + QStringLiteral(" = ") + d.textLiteral(value);
    };
    QStringList conditions = {equals(column(&RLPTable::COMPANIA), suite::ART.COMPANIA.str()),
                              equals(column(&RLPTable::BODEGA), suite::ART.BODEGA.str()),
                              equals(column(&RLPTable::ARTICULO), suite::ART.ARTICULO.str())};
    if (!list.isEmpty()) conditions << equals(column(&RLPTable::LISTA), list);
    // One pass of arg(): a value holding "%2" stays as it is.
    const QString statement = QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3")
                                  .arg(suite::RLP.name(), conditions.join(QStringLiteral(" AND ")),
                                       qualified(column(&RLPTable::LISTA)));
    suite::RLP.sql(statement);
    const bool found = suite::RLP.next() == norva::errc::NoError;
    suite::RLP.access().close();
    if (!found) suite::RLP.clear();
    return found;
}

}  // namespace

void SLCARTRLP1(const char* list) {
    const QString priceList = QString::fromUtf8(list ? list : "").trimmed();
    // The row filling moves RLP; a look-up left without a choice gives it back.
    std::vector<QVariant> savedPrice;
    for (int i = 0; i < suite::RLP.columnCount(); ++i) savedPrice.push_back(suite::RLP.value(i));

    LookupSpec s;
    s.procedure = QStringLiteral("Moske1:SlcARTRLP1");
    s.title = QStringLiteral("Artículos");
    s.table = column(&ARTTable::ARTICULO);
    s.columns = {{"Artículo", column(&ARTTable::ARTICULO), "@s16", 50},
                 {"Descripción", column(&ARTTable::DESCRIPCION), "@s50", 140},
                 {"Unidad", column(&ARTTable::UNIDAD), "@s4", 30},
                 rowField("Lista", kListField, "@s4", 24),
                 rowField("Precio", kPriceField, "@n14.2", 50, Qt::AlignRight),
                 rowField("Moneda", kCurrencyField, "@s3", 30)};
    s.orders = {{ARTTable::ARTLLAVE}};
    s.ranges = {companyRange(column(&ARTTable::COMPANIA)),
                warehouseRange(column(&ARTTable::BODEGA))};
    s.fillRow = [priceList](norva::BrowseRow& row) {
        if (!readPrice(priceList)) return;
        row.setField(kListField, suite::RLP.LISTA.str());
        row.setField(kPriceField, double(suite::RLP.PRECIO));
        row.setField(kCurrencyField, suite::RLP.MONEDA.str());
    };
    s.chosen = [priceList] { readPrice(priceList); };
    if (runLookup(std::move(s)) != norva::RequestCompleted)
        for (int i = 0; i < suite::RLP.columnCount(); ++i)
            suite::RLP.setValue(i, savedPrice[static_cast<size_t>(i)]);
}

}  // namespace siblings::moske1
