// GANTO's look-up: the print templates of one kind.
#include "siblings/ganto/lookups.h"

#include "siblings/lookup/lookup_window.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace siblings::ganto {

void BRWPLT() {
    LookupSpec s;
    s.procedure = QStringLiteral("Ganto:Zemba:BrwPLT");
    s.title = QStringLiteral("Plantillas de Impresión");
    s.buffer = &suite::PLT;
    s.columns = {{"Código", "CODIGO", "@s8", 40},
                 {"Nombre", "NOMBRE", "@s40", 120},
                 {"Archivo", "ARCHIVO", "@s40", 100}};
    s.orders = {{suite::PLTTable::PLTLLAVE1.index, QString()}};
    // The kind named in GLO:TIPOPLT ("Documento"); with none (browsed from a menu), every kind.
    if (suite::GLO.TIPOPLT.str().trimmed().isEmpty())
        s.columns.insert(s.columns.begin(), {"Tipo", "TIPO", "@s20", 50});
    else
        s.ranges = {
            {QStringLiteral("TIPO"), [] { return QVariant(suite::GLO.TIPOPLT.str().trimmed()); }}};
    runLookup(std::move(s));
}

}  // namespace siblings::ganto
