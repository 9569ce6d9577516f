// The framework's error manager (file errors reported under the running procedure's name) and
// the configuration manager over an INI file.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

#include "platform/core/export.h"

namespace norva {

struct ErrorStatus;

class NORVA_CORE_API ErrorManager {
public:
    ErrorManager() = default;
    virtual ~ErrorManager() = default;
    /// Binds the manager to the status object of a thread (the loading thread's).
    void init(ErrorStatus* status) { status_ = status; }
    ErrorStatus* status() const { return status_; }
    /// Names the procedure whose window is open on this thread; empty clears it.
    void setProcedureName(const QString& name = QString());
    QString procedureName() const;
    /// Reports a failed file operation on a table to the user.
    virtual void throwFile(const QString& table, const QString& operation, int code,
                           const QString& text, const QString& fileError);

private:
    ErrorStatus* status_ = nullptr;
};

/// Configuration manager over an INI file ("Norva.INI"), in the user's configuration folder
/// unless the name carries a folder.
class NORVA_CORE_API IniManager {
public:
    IniManager() = default;
    virtual ~IniManager();
    void init(const QString& fileName);
    void kill();
    bool isOpen() const { return settings_ != nullptr; }
    QString fileName() const;
    QString fetch(const QString& section, const QString& name, const QString& fallback = {}) const;
    void update(const QString& section, const QString& name, const QString& value);

private:
    std::unique_ptr<QSettings> settings_;
    int haltStep_ = 0;  ///< writes the settings when the program halts
};

}  // namespace norva
