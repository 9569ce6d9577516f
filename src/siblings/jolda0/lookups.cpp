// JOLDA0's look-ups: the values of one cost dimension, shared or of the working company.
#include "siblings/jolda0/lookups.h"

#include "siblings/lookup/lookup_window.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace siblings::jolda0 {

using norva::column;

namespace {

/// A dimension table's (DTS, DTX) look-up: its code and description, narrowed to the dimension
/// named in GLO:INDICE; with no name (the table browsed from a menu), those of every dimension,
/// the dimension shown first.
template <class T>
void describeDimension(LookupSpec& s) {
    s.table = column(&T::CODIGO);
    s.columns = {{"Código", column(&T::CODIGO), "@s20", 50},
                 {"Descripción", column(&T::DESCRIPCION), "@s60", 160}};
    if (suite::GLO.INDICE.str().trimmed().isEmpty()) {
        s.columns.insert(s.columns.begin(), {"Dimensión", column(&T::INDICE), "@s20", 50});
        return;
    }
    s.ranges.push_back(
        {column(&T::INDICE), [] { return QVariant(suite::GLO.INDICE.str().trimmed()); }});
}

}  // namespace

void BRWDTS() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda0:BrwDTS");
    s.title = QStringLiteral("Valores de Dimensión");
    s.orders = {{suite::DTSTable::DTSLLAVE}};
    describeDimension<suite::DTSTable>(s);
    runLookup(std::move(s));
}

void BRWDTX() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda0:BrwDTX");
    s.title = QStringLiteral("Valores de Dimensión");
    s.orders = {{suite::DTXTable::DTXLLAVE}};
    s.ranges = {companyRange(column(&suite::DTXTable::COMPANIA))};
    describeDimension<suite::DTXTable>(s);
    runLookup(std::move(s));
}

}  // namespace siblings::jolda0
