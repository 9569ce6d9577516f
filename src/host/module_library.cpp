// Loading the module library with the system loader.
#include "host/module_library.h"

#include <dlfcn.h>

#include <QFile>

#include "platform/core/install_layout.h"

namespace host {

// Keeps at most one library loaded: open drops the previous handle before loading the next, and a
// null handle, as before open or after close, makes symbol return null.
QString modulePath() { return norva::layout::modulePath(); }

bool ModuleLibrary::open(const QString& path, QString* error) {
    close();
    // RTLD_NOW resolves undefined functions here, so an unmet one fails the load, not a later
    // call.
    handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_ && error) *error = QString::fromLocal8Bit(dlerror());
    return handle_ != nullptr;
}

void* ModuleLibrary::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

void ModuleLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace host
