// JOLDA1's look-ups: staff, third parties, currencies and commercial units.
#include "siblings/jolda1/lookups.h"

#include "siblings/lookup/lookup_window.h"
#include "suite/globals.h"
#include "suite/tables.h"

namespace siblings::jolda1 {

using norva::column;
using suite::FUNTable;
using suite::MNDTable;
using suite::PROTable;
using suite::UNCTable;

// Neither ranges nor a filter are set, so the list covers the other staff in FUN as well as the
// buyers its title names.
void SLCFUNCATG() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda1:SlcFunCatg");
    s.title = QStringLiteral("Compradores");
    s.table = column(&FUNTable::CODIGO);
    // The header of the first entry also becomes the locator's prompt, here "Código :", so putting
    // another column in front changes that label too.
    s.columns = {{"Código", column(&FUNTable::CODIGO), "@s20", 64},
                 {"Nombre", column(&FUNTable::NOMBRE), "@s30", 90},
                 {"Apellidos", column(&FUNTable::APELLIDOS), "@s30", 90},
                 {"Cargo", column(&FUNTable::CARGO), "@s30", 80}};
    // With a single order the window builds no tab bar, which is why the order's tab text can stay
    // empty.
    s.orders = {{FUNTable::FUNLLAVE}};
    runLookup(std::move(s));
}

void SLCPROCATG() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda1:SlcProCatg");
    s.title = QStringLiteral("Proveedores");
    s.table = column(&PROTable::IDTERCERO);
    s.columns = {{"Tercero", column(&PROTable::IDTERCERO), "@s20", 50},
                 {"Razón Social", column(&PROTable::RAZONSOCIAL), "@s40", 120},
                 {"NIT", column(&PROTable::NIT), "@s20", 50},
                 {"Teléfonos", column(&PROTable::TELEFONOS), "@s20", 60}};
    s.orders = {{PROTable::PROLLAVE}};
    runLookup(std::move(s));
}

// No range narrows this list, so the currencies shown do not depend on the working company. When
// opened to select, the value the caller left in the first column of MNDLLAVE, if not blank, is
// where the list starts.
void BRWMND() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda1:BrwMND");
    s.title = QStringLiteral("Monedas");
    s.table = column(&MNDTable::MONEDA);
    s.columns = {{"Moneda", column(&MNDTable::MONEDA), "@s3", 30},
                 {"Nombre", column(&MNDTable::NOMBRE), "@s40", 120}};
    s.orders = {{MNDTable::MNDLLAVE}};
    runLookup(std::move(s));
}

void BRWUNC() {
    LookupSpec s;
    s.procedure = QStringLiteral("Jolda1:BrwUNC");
    s.title = QStringLiteral("Unidades Comerciales");
    s.table = column(&UNCTable::UNIDAD);
    s.columns = {{"Unidad", column(&UNCTable::UNIDAD), "@s4", 30},
                 {"Und. Comercial", column(&UNCTable::UNDCIAL), "@s4", 50},
                 {"Descripción", column(&UNCTable::DESCRIPCION), "@s40", 120},
                 {"Factor", column(&UNCTable::FACTOR), "@n12.4", 50, Qt::AlignRight}};
    s.orders = {{UNCTable::UNCLLAVE}};
    // Both limits hold together: a unit is listed only if its company and its warehouse match the
    // session's. Key columns fixed here are passed over when the window looks for the caller's
    // primed value, so a company or warehouse left in the UNC buffer is never taken as the
    // starting position.
    s.ranges = {companyRange(column(&UNCTable::COMPANIA)),
                warehouseRange(column(&UNCTable::BODEGA))};
    runLookup(std::move(s));
}

}  // namespace siblings::jolda1
