// MOSKE1, the sibling library of article look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(MOSKE1, moske1)

// The look-up windows. Each opened with GlobalRequest = SelectRecord leaves the chosen row in its
// table's buffer and answers in GlobalResponse; opened otherwise it browses the table.

/// "MOSKE1:SLCARTRLP1": articles of the working company and warehouse with their price (ART, RLP);
/// on a choice ART holds the article and RLP its price-list row (the list `list` when given, else
/// its first list; cleared when it has none).
extern "C" {
SUITE_LIBRARY_API void MOSKE1_SLCARTRLP1(const char* list = nullptr) __asm__(
    "\"MOSKE1:SLCARTRLP1\"");
}
