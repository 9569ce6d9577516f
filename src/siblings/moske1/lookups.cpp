// MOSKE1's look-up: the articles of the working company and warehouse with their price.
#include "siblings/moske1/lookups.h"

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "siblings/lookup/lookup_window.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace siblings::moske1 {

namespace {

/// Reads into RLP the price-list row of the article in ART: of `list` when given, else its first
/// list. Returns false (RLP cleared) when the article has none.
bool readPrice(const QString& list) {
    const norva::Dialect d = norva::Database::dialect();
    QString statement =
        QStringLiteral("SELECT * FROM RLP WHERE RLP.COMPANIA = ") +
        d.textLiteral(suite::ART.COMPANIA.str()) + QStringLiteral(" AND RLP.BODEGA = ") +
        d.textLiteral(suite::ART.BODEGA.str()) + QStringLiteral(" AND RLP.ARTICULO = ") +
        d.textLiteral(suite::ART.ARTICULO.str());
    if (!list.isEmpty()) statement += QStringLiteral(" AND RLP.LISTA = ") + d.textLiteral(list);
    statement += QStringLiteral(" ORDER BY RLP.LISTA");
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
    s.buffer = &suite::ART;
    s.columns = {{"Artículo", "ARTICULO", "@s16", 50},
                 {"Descripción", "DESCRIPCION", "@s50", 140},
                 {"Unidad", "UNIDAD", "@s4", 30},
                 {"Lista", "RLP:LISTA", "@s4", 24},
                 {"Precio", "RLP:PRECIO", "@n14.2", 50, Qt::AlignRight},
                 {"Moneda", "RLP:MONEDA", "@s3", 30}};
    s.orders = {{suite::ARTTable::ARTLLAVE.index, QString()}};
    s.ranges = {companyRange(), warehouseRange()};
    s.fillRow = [priceList](norva::BrowseRow& row) {
        if (!readPrice(priceList)) return;
        row.setField(QStringLiteral("RLP:LISTA"), suite::RLP.LISTA.str());
        row.setField(QStringLiteral("RLP:PRECIO"), double(suite::RLP.PRECIO));
        row.setField(QStringLiteral("RLP:MONEDA"), suite::RLP.MONEDA.str());
    };
    s.chosen = [priceList] { readPrice(priceList); };
    if (runLookup(std::move(s)) != norva::RequestCompleted)
        for (int i = 0; i < suite::RLP.columnCount(); ++i)
            suite::RLP.setValue(i, savedPrice[static_cast<size_t>(i)]);
}

}  // namespace siblings::moske1
