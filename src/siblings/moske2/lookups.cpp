// MOSKE2's look-ups: order annexes and transport means.
#include "siblings/moske2/lookups.h"

#include "siblings/lookup/lookup_window.h"
#include "suite/tables.h"

namespace siblings::moske2 {

using norva::column;
using suite::ANXTable;
using suite::VIATable;

// Sets no range, unlike the article and asset look-ups of the sibling libraries, so the list is
// not narrowed to the working company or warehouse.
void BRWANX() {
    LookupSpec s;
    s.procedure = QStringLiteral("Moske2:BrwANX");
    s.title = QStringLiteral("Anexos");
    s.table = column(&ANXTable::ANEXO);
    s.columns = {{"Anexo", column(&ANXTable::ANEXO), "@s2", 30},
                 {"Descripción", column(&ANXTable::DESCRIPCION), "@s40", 120},
                 {"Texto", column(&ANXTable::TEXTO), "@s60", 160}};
    s.orders = {{ANXTable::ANXLLAVE}};
    runLookup(std::move(s));
}

// Same shape as BRWANX, on VIA and with two columns. The answer of runLookup is dropped, because
// nothing was saved beforehand that a cancelled window would have to restore.
void BRWVIA() {
    LookupSpec s;
    s.procedure = QStringLiteral("Moske2:BrwVIA");
    s.title = QStringLiteral("Medios de Transporte");
    s.table = column(&VIATable::VIA);
    s.columns = {{"Vía", column(&VIATable::VIA), "@s3", 30},
                 {"Descripción", column(&VIATable::DESCRIPCION), "@s40", 120}};
    s.orders = {{VIATable::VIALLAVE}};
    runLookup(std::move(s));
}

}  // namespace siblings::moske2
