// The module library, loaded by file name and reached through its exported names.
#pragma once

#include <QString>

namespace host {

/// The module's file in the program's library folder: ../lib/norva/libnorva.so from bin/.
QString modulePath();

class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary() { close(); }
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    /// Loads the library file; false with the loader's reason in `error`.
    bool open(const QString& path, QString* error);
    /// The address of an exported name ("NORVA:INIT"), or null.
    void* symbol(const char* name) const;
    void close();

private:
    void* handle_ = nullptr;
};

}  // namespace host
