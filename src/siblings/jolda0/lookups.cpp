// JOLDA0's look-ups: the values of one cost dimension, shared or of the working company.
#include "siblings/jolda0/lookups.h"

#include "siblings/lookup/lookup_window.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace siblings::jolda0 {

namespace {

/// The values of the dimension named in GLO:INDICE; with no name (the table browsed from a
/// menu), those of every dimension, the dimension shown first.
void narrowToDimension(LookupSpec& s) {
    if (suite::GLO.INDICE.str().trimmed().isEmpty()) {
        s.columns.insert(s.columns.begin(), {"Dimensión", "INDICE", "@s20", 50});
        return;
    }
    s.ranges.push_back(
        {QStringLiteral("INDICE"), [] { return QVariant(suite::GLO.INDICE.str().trimmed()); }});
}

const std::vector<LookupColumn> kColumns = {{"Código", "CODIGO", "@s20", 50},
                                            {"Descripción", "DESCRIPCION", "@s60", 160}};

}  // namespace

void BRWDTS() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda0:BrwDTS");
    s.title = QStringLiteral("Valores de Dimensión");
    s.buffer = &suite::DTS;
    s.columns = kColumns;
    s.orders = {{suite::DTSTable::DTSLLAVE.index, QString()}};
    narrowToDimension(s);
    runLookup(std::move(s));
}

void BRWDTX() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda0:BrwDTX");
    s.title = QStringLiteral("Valores de Dimensión");
    s.buffer = &suite::DTX;
    s.columns = kColumns;
    s.orders = {{suite::DTXTable::DTXLLAVE.index, QString()}};
    s.ranges = {companyRange()};
    narrowToDimension(s);
    runLookup(std::move(s));
}

}  // namespace siblings::jolda0
