// Folders of the program's files, relative to the running program.
#include "platform/core/install_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace norva::layout {

namespace {

// The layout below the prefix, as the build and the installation lay it out (set by the build).
#ifndef NORVA_BIN_TO_PREFIX
#define NORVA_BIN_TO_PREFIX ".."
#endif
#ifndef NORVA_LIBRARY_DIR
#define NORVA_LIBRARY_DIR "lib/norva"
#endif
#ifndef NORVA_DATA_DIR
#define NORVA_DATA_DIR "share/norva"
#endif
#ifndef NORVA_SHARE_DIR
#define NORVA_SHARE_DIR "share"
#endif

QString prefixed(const char* relative) {
    return QDir::cleanPath(programFolder() + QStringLiteral("/" NORVA_BIN_TO_PREFIX "/") +
                           QLatin1String(relative));
}

}  // namespace

QString programFolder() {
    // The kernel's link names the program's file itself, whatever link or folder started it.
    static const QString folder = [] {
        const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        return program.isEmpty() ? QDir::currentPath() : QFileInfo(program).absolutePath();
    }();
    return folder;
}

QString shareFolder() { return prefixed(NORVA_SHARE_DIR); }
QString libraryFolder() { return prefixed(NORVA_LIBRARY_DIR); }
QString dataFolder() { return prefixed(NORVA_DATA_DIR); }

QString modulePath() { return libraryFolder() + QStringLiteral("/libnorva.so"); }
QString formatFolder() { return libraryFolder() + QStringLiteral("/formatos"); }
QString helpFolder() { return dataFolder() + QStringLiteral("/help"); }
QString manualFolder() { return dataFolder() + QStringLiteral("/manual"); }

QString iconFile(int size) {
    return shareFolder() + QStringLiteral("/icons/hicolor/%1x%1/apps/norva.png").arg(size);
}

}  // namespace norva::layout
