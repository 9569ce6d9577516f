// The module as the host runs it: loaded by file name, started with NORVA:INIT, and at the end
// ended with NORVA:KILL and unloaded. For the tests that reach the windows through the library's
// exports rather than by linking the module's code.
#pragma once

#include <dlfcn.h>

#include <QString>

namespace testsupport {

class LoadedModule {
public:
    LoadedModule() = default;
    ~LoadedModule() { unload(); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    /// Loads the library and starts it; false (with the loader's reason) when either fails.
    bool load(const char* path, QString* error);
    /// Ends and unloads the module (nothing when it was not loaded).
    void unload();
    bool isLoaded() const { return handle_ != nullptr; }

    /// An export by name ("NORVA:SLCOCP"), or null.
    void* symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
    template <class F>
    F procedure(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }

private:
    void* handle_ = nullptr;
};

/// The session the host sets up after the login: company and warehouse "01", the application
/// "NORVA" and the user ADMIN of group ADM, who as the first user holds every right. Call after
/// the module started (its start resets the globals).
bool startAdminSession(QString* error);

}  // namespace testsupport
