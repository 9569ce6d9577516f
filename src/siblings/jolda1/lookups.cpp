// JOLDA1's look-ups: staff, third parties, currencies and commercial units.
#include "siblings/jolda1/lookups.h"

#include "siblings/lookup/lookup_window.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace siblings::jolda1 {

void SLCFUNCATG() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda1:SlcFunCatg");
    s.title = QStringLiteral("Compradores");
    s.buffer = &suite::FUN;
    s.columns = {{"Código", "CODIGO", "@s20", 64},
                 {"Nombre", "NOMBRE", "@s30", 90},
                 {"Apellidos", "APELLIDOS", "@s30", 90},
                 {"Cargo", "CARGO", "@s30", 80}};
    s.orders = {{suite::FUNTable::FUNLLAVE.index, QString()}};
    runLookup(std::move(s));
}

void SLCPROCATG() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda1:SlcProCatg");
    s.title = QStringLiteral("Proveedores");
    s.buffer = &suite::PRO;
    s.columns = {{"Tercero", "IDTERCERO", "@s20", 50},
                 {"Razón Social", "RAZONSOCIAL", "@s40", 120},
                 {"NIT", "NIT", "@s20", 50},
                 {"Teléfonos", "TELEFONOS", "@s20", 60}};
    s.orders = {{suite::PROTable::PROLLAVE.index, QString()}};
    runLookup(std::move(s));
}

void BRWMND() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda1:BrwMND");
    s.title = QStringLiteral("Monedas");
    s.buffer = &suite::MND;
    s.columns = {{"Moneda", "MONEDA", "@s3", 30}, {"Nombre", "NOMBRE", "@s40", 120}};
    s.orders = {{suite::MNDTable::MNDLLAVE.index, QString()}};
    runLookup(std::move(s));
}

void BRWUNC() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda1:BrwUNC");
    s.title = QStringLiteral("Unidades Comerciales");
    s.buffer = &suite::UNC;
    s.columns = {{"Unidad", "UNIDAD", "@s4", 30},
                 {"Und. Comercial", "UNDCIAL", "@s4", 50},
                 {"Descripción", "DESCRIPCION", "@s40", 120},
                 {"Factor", "FACTOR", "@n12.4", 50, Qt::AlignRight}};
    s.orders = {{suite::UNCTable::UNCLLAVE.index, QString()}};
    s.ranges = {companyRange(), warehouseRange()};
    runLookup(std::move(s));
}

}  // namespace siblings::jolda1
