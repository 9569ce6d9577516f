// JOLDAC's look-ups: payment forms and imputation codes.
#include "siblings/joldac/lookups.h"

#include "platform/core/database.h"
#include "siblings/lookup/lookup_window.h"
#include "suite/tables.h"

namespace siblings::joldac {

using norva::column;
using suite::FPFTable;
using suite::IPFTable;

// Unlike the session ranges, the kind is a plain argument: it is turned into filter text once,
// before the window is built, and stays the same while the window is open.
void SLCFPF(const char* kind) {
    LookupSpec s;
    s.procedure = QStringLiteral("Joldac:SlcFPF");
    s.title = QStringLiteral("Formas de Pago");
    s.table = column(&FPFTable::CODIGO);
    s.columns = {{"Código", column(&FPFTable::CODIGO), "@s16", 50},
                 {"Descripción", column(&FPFTable::DESCRIPCION), "@s40", 120},
                 {"Días", column(&FPFTable::DIAS), "@n4", 24, Qt::AlignRight}};
    s.orders = {{FPFTable::FPFLLAVE}};
    // The export's default argument is a null pointer, replaced here by empty text. Trimming makes
    // a kind of only spaces count as no kind, and " P " count as "P".
    const QString k = QString::fromUtf8(kind ? kind : "").trimmed();
    // The filter is handed on as SQL text, so the value must go through the dialect's textLiteral;
    // kind "P" gives a condition ending in = 'P'. A blank kind leaves the filter empty and shows
    // all forms.
    if (!k.isEmpty())
        s.filter = column(&FPFTable::TIPO).columnName() + QStringLiteral(" = ") +
                   norva::Database::dialect().textLiteral(k);
    runLookup(std::move(s));
}

void SLCIPFCT() {
    LookupSpec s;
    s.procedure = QStringLiteral("Joldac:SlcIPFCt");
    s.title = QStringLiteral("Códigos de Imputación");
    s.table = column(&IPFTable::CODIGO);
    s.columns = {{"Código", column(&IPFTable::CODIGO), "@s20", 50},
                 {"Imputación", column(&IPFTable::IMPUTACION), "@s20", 50},
                 {"Descripción", column(&IPFTable::DESCRIPCION), "@s40", 120},
                 {"Tasa", column(&IPFTable::TASA), "@n7.2", 30, Qt::AlignRight},
                 {"Cuenta", column(&IPFTable::CUENTA), "@s20", 50}};
    s.orders = {{IPFTable::IPFLLAVE}};
    s.ranges = {companyRange(column(&IPFTable::COMPANIA))};
    runLookup(std::move(s));
}

}  // namespace siblings::joldac
