// Where the program's own files are: the libraries, the print formats, the help pages, the manual
// and the icons. Every folder is found at run time from the running program's own file, so the
// build tree, an installation under any prefix and the Debian package resolve alike: the build
// tree has the installed layout (bin/, lib/norva/, share/norva/).
#pragma once

#include <QString>

#include "platform/core/export.h"

namespace norva::layout {

/// The folder of the running program's file (links resolved): bin/ of the build or the prefix.
NORVA_CORE_API QString programFolder();
/// The shared folder beside the program's: PREFIX/share.
NORVA_CORE_API QString shareFolder();
/// The private library folder, PREFIX/lib/norva: the module, the suite's libraries.
NORVA_CORE_API QString libraryFolder();
/// The private data folder, PREFIX/share/norva.
NORVA_CORE_API QString dataFolder();

/// The module's library file, libnorva.so in the library folder.
NORVA_CORE_API QString modulePath();
/// The folder of the print formats that ship with the program: formatos in the library folder.
NORVA_CORE_API QString formatFolder();
/// The window documentation pages: help in the data folder.
NORVA_CORE_API QString helpFolder();
/// The user manual (HTML, index.html, and its PDF): manual in the data folder.
NORVA_CORE_API QString manualFolder();
/// The program's icon as a PNG of `size` pixels, from the shared icon theme (hicolor).
NORVA_CORE_API QString iconFile(int size);

}  // namespace norva::layout
