// GANTO's look-up: the print templates of one kind.
#include "siblings/ganto/lookups.h"

#include "siblings/lookup/lookup_window.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace siblings::ganto {

using norva::column;
using suite::PLTTable;

void BRWPLT() {
    LookupSpec s;
    s.procedure = QStringLiteral("Ganto:Zemba:BrwPLT");
    s.title = QStringLiteral("Plantillas de Impresión");
    s.table = column(&PLTTable::CODIGO);
    s.columns = {{"Código", column(&PLTTable::CODIGO), "@s8", 40},
                 {"Nombre", column(&PLTTable::NOMBRE), "@s40", 120},
                 {"Archivo", column(&PLTTable::ARCHIVO), "@s40", 100}};
    s.orders = {{PLTTable::PLTLLAVE1}};
    // The kind named in GLO:TIPOPLT ("Documento"); with none (browsed from a menu), every kind.
    if (suite::GLO.TIPOPLT.str().trimmed().isEmpty())
        s.columns.insert(s.columns.begin(), {"Tipo", column(&PLTTable::TIPO), "@s20", 50});
    else
        s.ranges = {
            {column(&PLTTable::TIPO), [] { return QVariant(suite::GLO.TIPOPLT.str().trimmed()); }}};
    runLookup(std::move(s));
}

}  // namespace siblings::ganto
