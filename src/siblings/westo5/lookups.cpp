// WESTO5's look-up: the assets of the working company.
#include "siblings/westo5/lookups.h"

#include "siblings/lookup/lookup_window.h"
#include "suite/tables.h"

namespace siblings::westo5 {

void SLCMAQ() {
    LookupSpec s;
    s.procedure = QStringLiteral("Westo5:SlcMAQ");
    s.title = QStringLiteral("Activos");
    s.buffer = &suite::MAQ;
    s.columns = {{"Activo", "ACTIVO", "@s16", 50},
                 {"Descripción", "DESCRIPCION", "@s50", 140},
                 {"Ubicación", "UBICACION", "@s20", 50}};
    s.orders = {{suite::MAQTable::MAQLLAVE.index, QString()}};
    s.ranges = {companyRange()};
    runLookup(std::move(s));
}

}  // namespace siblings::westo5
