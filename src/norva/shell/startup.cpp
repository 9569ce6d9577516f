// The module's start and stop: take the host's managers, hand the error manager to every table
// and start, then stop, the sibling libraries.
#include "norva/shell/startup.h"

#include <QString>

#include "norva/shell/module.h"
#include "platform/core/context.h"
#include "platform/core/file_manager.h"
#include "services/ruska/ruska_entry.h"
#include "siblings/ganto/ganto.h"
#include "siblings/jolda0/jolda0.h"
#include "siblings/jolda1/jolda1.h"
#include "siblings/joldac/joldac.h"
#include "siblings/moske1/moske1.h"
#include "siblings/moske2/moske2.h"
#include "siblings/ruskafi/ruskafi.h"
#include "siblings/westo5/westo5.h"
#include "suite/lifecycle.h"
#include "suite/registry.h"
#include "suite/vandu55.h"

namespace {

struct Sibling {
    suite::InitEntry init;
    suite::KillEntry kill;
};

// The libraries NORVA starts and stops, in order; PELMO55 is used but not started here.
const Sibling startOrder[] = {
    {JOLDA1_INIT, JOLDA1_KILL},   {MOSKE2_INIT, MOSKE2_KILL}, {VANDU55_INIT, VANDU55_KILL},
    {RUSKA_INIT, RUSKA_KILL},     {WESTO5_INIT, WESTO5_KILL}, {JOLDAC_INIT, JOLDAC_KILL},
    {GANTO_INIT, GANTO_KILL},     {JOLDA0_INIT, JOLDA0_KILL}, {MOSKE1_INIT, MOSKE1_KILL},
    {RUSKAFI_INIT, RUSKAFI_KILL},
};

// Plain flags: the host calls INIT and KILL from one thread.
bool initDone = false;
bool killDone = false;

}  // namespace

namespace norva::module {

void initialise(ErrorManager* errors, IniManager* ini) {
    if (initDone) return;
    initDone = true;
    suite::lifecycle::record("NORVA:INIT");
    if (errors) setErrorsInUse(errors);
    if (ini) setIniInUse(ini);

    const auto& tables = suite::tables();
    for (const suite::TableEntry& entry : tables)
        FileManager::bindErrors(entry.definition(), errorsInUse());
    suite::lifecycle::record("NORVA:SetErrors " + QString::number(tables.size()).toStdString());

    for (const Sibling& sibling : startOrder) sibling.init(errors, ini);
}

void shutDown() {
    if (killDone) return;
    killDone = true;
    // Windows still waiting in their contexts end first (their transactions roll back, their
    // files close), whichever host unloads the module.
    if (!Context::inContext()) Context::unwindAll();
    suite::lifecycle::record("NORVA:KILL");
    for (const Sibling& sibling : startOrder) sibling.kill();
}

}  // namespace norva::module
