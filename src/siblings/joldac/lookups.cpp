// JOLDAC's look-ups: payment forms and imputation codes.
#include "siblings/joldac/lookups.h"

#include "platform/core/database.h"
#include "siblings/lookup/lookup_window.h"
#include "suite/tables.h"

namespace siblings::joldac {

void SLCFPF(const char* kind) {
    LookupSpec s;
    s.procedure = QStringLiteral("Joldac:SlcFPF");
    s.title = QStringLiteral("Formas de Pago");
    s.buffer = &suite::FPF;
    s.columns = {{"Código", "CODIGO", "@s16", 50},
                 {"Descripción", "DESCRIPCION", "@s40", 120},
                 {"Días", "DIAS", "@n4", 24, Qt::AlignRight}};
    s.orders = {{suite::FPFTable::FPFLLAVE.index, QString()}};
    const QString k = QString::fromUtf8(kind ? kind : "").trimmed();
    if (!k.isEmpty())
        s.filter = QStringLiteral("TIPO = ") + norva::Database::dialect().textLiteral(k);
    runLookup(std::move(s));
}

void SLCIPFCT() {
    LookupSpec s;
    s.procedure = QStringLiteral("Joldac:SlcIPFCt");
    s.title = QStringLiteral("Códigos de Imputación");
    s.buffer = &suite::IPF;
    s.columns = {{"Código", "CODIGO", "@s20", 50},
                 {"Imputación", "IMPUTACION", "@s20", 50},
                 {"Descripción", "DESCRIPCION", "@s40", 120},
                 {"Tasa", "TASA", "@n7.2", 30, Qt::AlignRight},
                 {"Cuenta", "CUENTA", "@s20", 50}};
    s.orders = {{suite::IPFTable::IPFLLAVE.index, QString()}};
    s.ranges = {companyRange()};
    runLookup(std::move(s));
}

}  // namespace siblings::joldac
