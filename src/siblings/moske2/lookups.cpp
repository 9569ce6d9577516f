// MOSKE2's look-ups: order annexes and transport means.
#include "siblings/moske2/lookups.h"

#include "siblings/lookup/lookup_window.h"
#include "suite/tables.h"

namespace siblings::moske2 {

void BRWANX() {
    LookupSpec s;
    s.procedure = QStringLiteral("Moske2:BrwANX");
    s.title = QStringLiteral("Anexos");
    s.buffer = &suite::ANX;
    s.columns = {{"Anexo", "ANEXO", "@s2", 30},
                 {"Descripción", "DESCRIPCION", "@s40", 120},
                 {"Texto", "TEXTO", "@s60", 160}};
    s.orders = {{suite::ANXTable::ANXLLAVE.index, QString()}};
    runLookup(std::move(s));
}

void BRWVIA() {
    LookupSpec s;
    s.procedure = QStringLiteral("Moske2:BrwVIA");
    s.title = QStringLiteral("Medios de Transporte");
    s.buffer = &suite::VIA;
    s.columns = {{"Vía", "VIA", "@s3", 30}, {"Descripción", "DESCRIPCION", "@s40", 120}};
    s.orders = {{suite::VIATable::VIALLAVE.index, QString()}};
    runLookup(std::move(s));
}

}  // namespace siblings::moske2
