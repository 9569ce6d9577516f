// JOLDAC:INIT, JOLDAC:KILL and the look-up exports; they only forward to the
// look-up code: GCC cannot assemble the split-off cold part of a function whose name holds a colon.
#include "siblings/joldac/joldac.h"

#include "siblings/joldac/lookups.h"

SIBLING_DEFINE_ENTRIES(JOLDAC, joldac)

void JOLDAC_SLCFPF(const char* kind) { siblings::joldac::SLCFPF(kind); }
void JOLDAC_SLCIPFCT() { siblings::joldac::SLCIPFCT(); }
