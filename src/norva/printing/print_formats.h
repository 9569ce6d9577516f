// External print formats: a library file per format in the format folder, named after the format
// and exporting one procedure of the format's name in capitals under the version node "F".
#pragma once

#include <QString>

#include "platform/core/values.h"

namespace norva {
class IniManager;
}

namespace norva::printing {

/// The format folder: "Carpeta" of section "Formatos" in the configuration (a relative folder is
/// taken from the configuration file's folder), or the install's own "formatos" folder beside
/// the module's library; always absolute and ending with a separator.
QString formatFolder(const IniManager* ini);

/// The platform's suffix of library files (".so").
QString librarySuffix();

struct FormatCall {
    bool called = false;
    Long result = 0;  ///< the procedure's result when called
    QString path;     ///< the library file
    QString reason;   ///< why it was not called
};

/// Calls format `name` from `folder`. The name must be letters, digits and "_" only, so that it
/// names a file of the folder and nothing else. The folder and the file must be owned by root or
/// by the user running NORVA and writable by nobody else, and the file must not be a symbolic
/// link; the file checked is the file loaded. A format that crashes or calls exit() while it
/// loads or runs is told as "El formato NAME terminó con error" (on the standard error and in a
/// message) and the host then ends with exit status 1.
FormatCall callFormat(const QString& folder, const QString& name);

}  // namespace norva::printing
