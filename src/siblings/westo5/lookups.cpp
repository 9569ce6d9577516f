// WESTO5's look-up: the assets of the working company.
#include "siblings/westo5/lookups.h"

#include "siblings/lookup/lookup_window.h"
#include "suite/tables.h"

namespace siblings::westo5 {

using norva::column;
using suite::MAQTable;

void SLCMAQ() {
    LookupSpec s;
    s.procedure = QStringLiteral("Westo5:SlcMAQ");
    s.title = QStringLiteral("Activos");
    s.table = column(&MAQTable::ACTIVO);
    s.columns = {{"Activo", column(&MAQTable::ACTIVO), "@s16", 50},
                 {"Descripción", column(&MAQTable::DESCRIPCION), "@s50", 140},
                 {"Ubicación", column(&MAQTable::UBICACION), "@s20", 50}};
    s.orders = {{MAQTable::MAQLLAVE}};
    // Narrows the list by company only; no warehouse range is set, so the assets of the working
    // company appear together whichever warehouse is current.
    s.ranges = {companyRange(column(&MAQTable::COMPANIA))};
    // The spec is moved out here, so nothing may read s afterwards.
    runLookup(std::move(s));
}

}  // namespace siblings::westo5
