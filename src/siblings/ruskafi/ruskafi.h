// RUSKAFI, the sibling library of existence checks: its entry points and VEREXIST.
#pragma once

#include "platform/core/values.h"
#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(RUSKAFI, ruskafi)

/// The cost dimensions of an order line that an existence check is asked about (texts, UTF-8).
struct RuskafiPlaces {
    const char* UBICACION;
    const char* CCOSTO;
    const char* AREA;
    const char* DPTO;
    const char* GRUPO;
    const char* SUBGRUPO;
    const char* SECCION;
    const char* SUCURSAL;
};

/// "RUSKAFI:VEREXIST": the existence check of an article in a warehouse of the working company
/// (GLO:CIAUSR) for a period: `warehouse` (OCP:BODEGA), `article`, `year` ("2024", picture n04),
/// `month` ("07", n02) and the line's dimensions (may be null). Returns 1 when the warehouse
/// holds the article, 0 otherwise; it changes no row and leaves the caller's ART buffer as it was.
extern "C" {
SUITE_LIBRARY_API norva::Long RUSKAFI_VEREXIST(
    const char* warehouse, const char* article, const char* year, const char* month,
    const RuskafiPlaces* places) __asm__("\"RUSKAFI:VEREXIST\"");
}
