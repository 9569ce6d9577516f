// Loading the module library with the system loader.
#include "host/module_library.h"

#include <QCoreApplication>

#include <dlfcn.h>

#include <QFile>

namespace host {

// Keeps one dlopen handle: open first drops whatever was loaded, symbol gives null while nothing
// is, and close can be repeated because it resets the handle. Addresses taken from symbol must not
// be called after close.
QString modulePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libnorva.so");
}

bool ModuleLibrary::open(const QString& path, QString* error) {
    close();
    // RTLD_NOW resolves the library's undefined symbols here, so a missing one fails the load with
    // a reason and not some later call.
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
