// JOLDAC, the sibling library of payment-form and imputation look-ups: its entry points.
#pragma once

#include "siblings/sibling.h"

SIBLING_DECLARE_ENTRIES(JOLDAC, joldac)
