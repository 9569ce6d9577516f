// JOLDAC, the sibling library of payment-form and imputation look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(JOLDAC, joldac)

// The look-up windows. Each opened with GlobalRequest = SelectRecord leaves the chosen row in its
// table's buffer and answers in GlobalResponse; opened otherwise it browses the table.

/// "JOLDAC:SLCFPF": payment forms (FPF); `kind` non-empty shows only the forms of that TIPO ("P").
extern "C" {
SUITE_LIBRARY_API void JOLDAC_SLCFPF(const char* kind = nullptr) __asm__("\"JOLDAC:SLCFPF\"");
}

/// "JOLDAC:SLCIPFCT": imputation codes of the working company (IPF).
SIBLING_DECLARE_PROCEDURE(JOLDAC_SLCIPFCT, "JOLDAC:SLCIPFCT")
