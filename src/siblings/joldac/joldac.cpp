// JOLDAC:INIT and JOLDAC:KILL.
#include "siblings/joldac/joldac.h"

SIBLING_DEFINE_ENTRIES(JOLDAC, joldac)
