/*
 * Loads the module with dlopen, calls its init and kill exports at either end of its life, and
 * fills in the session globals and first user that a test needs.
 */
#include "support/loaded_module.h"

#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/lifecycle.h"

namespace testsupport {

bool LoadedModule::load(const char* path, QString* error) {
    // A module still held is ended first, so its handle is not lost when the new one overwrites
    // it.
    unload();
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        if (error) *error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    auto init = procedure<suite::InitEntry>("NORVA:INIT");
    if (!init) {
        if (error) *error = QStringLiteral("NORVA:INIT is not exported");
        unload();
        return false;
    }
    init(nullptr, nullptr);
    return true;
}

void LoadedModule::unload() {
    if (!handle_) return;
    // Must run before dlclose, which may unmap the code it calls.
    if (auto kill = procedure<suite::KillEntry>("NORVA:KILL")) kill();
    dlclose(handle_);
    handle_ = nullptr;
}

bool startAdminSession(QString* error) {
    suite::GLO.CIAUSR = "01";
    suite::GLO.BODEGA = "01";
    suite::PELMO.APLICACION = "NORVA";
    suite::PELMO.USUARIO = "ADMIN";
    suite::PELMO.GRUPO = "ADM";
    return pelmo::addUser("ADMIN", "ADM", "secreta", error);
}

}  // namespace testsupport
