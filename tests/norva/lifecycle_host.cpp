// A stand-in host for the lifecycle tests: loads libnorva by file name and walks it through one
// scenario (named on the command line), marking its own steps in the lifecycle trace. Exits 0
// when every check of the scenario held, 3 after printing the first that failed.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "siblings/jolda1/jolda1.h"
#include "suite/globals.h"
#include "suite/lifecycle.h"
#include "suite/registry.h"
#include "suite/vandu55.h"

namespace {

// A failure ends the process at once through std::exit, so main's locals are not destroyed and
// neither KILL nor dlclose is called from here. The text goes to stderr, the stream the test
// attaches to its own failure message.
void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "FAILED: %s\n", what);
    std::exit(3);
}

// The "host:" prefix tells the host's steps from the module's in the one trace, which the test
// compares line by line. Each mark is therefore made before the call it announces.
void mark(const char* step) { suite::lifecycle::record(std::string("host:") + step); }

/// Whether every table's file managers report to `errors`.
bool tablesReportTo(const norva::ErrorManager* errors) {
    for (const suite::TableEntry& entry : suite::tables())
        if (norva::FileManager::errorsFor(entry.definition()) != errors) return false;
    // With no tables the loop finds nothing wrong, so an empty registry has to count as a failure
    // here.
    return !suite::tables().empty();
}

// There is no destructor: closing the library is an explicit step, which lets one scenario return
// with it still loaded. After unload() the two entry pointers are stale and must not be called.
struct Module {
    void* handle = nullptr;
    suite::InitEntry init = nullptr;
    suite::KillEntry kill = nullptr;

    void load() {
        mark("load");
        // RTLD_NOW resolves every function symbol here, so a missing one fails the load and not a
        // later call. RTLD_LOCAL keeps the module's symbols out of the global scope, so they are
        // looked up through the handle.
        handle = dlopen(NORVA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        // Printed before the check, because the check exits.
        if (!handle) std::fprintf(stderr, "%s\n", dlerror());
        check(handle != nullptr, "libnorva loads by file name");
        // The exported names contain a colon, which no C++ identifier can, so they are reachable
        // only as strings.
        init = reinterpret_cast<suite::InitEntry>(dlsym(handle, "NORVA:INIT"));
        kill = reinterpret_cast<suite::KillEntry>(dlsym(handle, "NORVA:KILL"));
        check(init && kill, "NORVA:INIT and NORVA:KILL are exported");
    }
    void unload() {
        mark("unload");
        dlclose(handle);
        handle = nullptr;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    // Two pairs of managers, so that a second INIT with the other pair would show if it rebound
    // anything.
    norva::ErrorManager hostErrors, otherErrors;
    norva::IniManager hostIni, otherIni;
    Module module;
    module.load();

    if (scenario == "init-kill" || scenario == "exit-without-unload") {
        mark("INIT");
        module.init(&hostErrors, &hostIni);
        check(tablesReportTo(&hostErrors), "every table reports to the host's error manager");
        check(siblings::jolda1::state().errors == &hostErrors &&
                  siblings::jolda1::state().ini == &hostIni,
              "JOLDA1 gets the host's managers");
        check(suite::dataLibraryState().errors == &hostErrors &&
                  suite::dataLibraryState().ini == &hostIni,
              "VANDU55 gets the host's managers");
        mark("KILL");
        module.kill();
        check(!siblings::jolda1::state().initialised, "JOLDA1 is shut down");
        if (scenario == "exit-without-unload") {
            mark("exit");
            return 0;
        }
    } else if (scenario == "init-null") {
        mark("INIT");
        module.init(nullptr, nullptr);
        // The host has no pointer to the module's own manager, so the first table's serves as the
        // reference for the others.
        const norva::ErrorManager* bound =
            norva::FileManager::errorsFor(suite::tables().front().definition());
        check(bound != nullptr, "the tables report to the module's own error manager");
        check(tablesReportTo(bound), "every table reports to the same error manager");
        check(siblings::jolda1::state().initialised && !siblings::jolda1::state().errors &&
                  !siblings::jolda1::state().ini,
              "JOLDA1 is started with the same null managers");
        mark("KILL");
        module.kill();
    } else if (scenario == "init-twice") {
        mark("INIT");
        module.init(&hostErrors, &hostIni);
        mark("INIT");
        module.init(&otherErrors, &otherIni);
        check(tablesReportTo(&hostErrors), "the second INIT leaves the tables bound as they were");
        check(siblings::jolda1::state().errors == &hostErrors,
              "the second INIT does not reach the siblings");
        mark("KILL");
        module.kill();
    } else if (scenario == "kill-twice") {
        mark("INIT");
        module.init(&hostErrors, &hostIni);
        mark("KILL");
        module.kill();
        mark("KILL");
        // Nothing is checked here; that the second KILL adds no steps shows in the trace, where
        // "host:KILL" is followed directly by "host:unload".
        module.kill();
    } else if (scenario == "shared-globals") {
        // The module's suite globals are the ones the data library exports: the same session
        // the host has, not a copy of the module's own.
        void* moduleSession = dlsym(module.handle, "_ZN5suite11GLO_SESSIONE");
        // The string looked up is the mangled name of suite::GLO_SESSION. Equal addresses prove
        // one shared object, where equal contents would not.
        check(moduleSession == static_cast<void*>(&suite::GLO_SESSION),
              "the module sees the host's session of suite::GLO");
    } else {
        std::fprintf(stderr, "unknown scenario: %s\n", scenario.c_str());
        return 2;
    }
    module.unload();
    // Marked after dlclose, so the trace shows that the module's unload step ran during the call
    // and not at process exit.
    mark("end");
    return 0;
}
