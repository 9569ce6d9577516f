// Finding, loading and calling an external print format.
#include "norva/printing/print_formats.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/core/errors.h"

namespace norva::printing {

namespace {

/// The folder of the file this code was loaded from (the module's library, or a program).
QString imageFolder() {
    Dl_info where{};
    if (dladdr(reinterpret_cast<void*>(&formatFolder), &where) == 0 || !where.dli_fname)
        return QDir::currentPath();
    return QFileInfo(QFile::decodeName(where.dli_fname)).absolutePath();
}

QString withSeparator(const QString& folder) {
    QString f = QDir::cleanPath(folder);
    return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
}

}  // namespace

QString librarySuffix() { return QStringLiteral(".so"); }

QString formatFolder(const IniManager* ini) {
    const QString configured =
        ini ? ini->fetch(QStringLiteral("Formatos"), QStringLiteral("Carpeta")).trimmed()
            : QString();
    if (!configured.isEmpty()) {
        if (QDir::isAbsolutePath(configured)) return withSeparator(configured);
        return withSeparator(QFileInfo(ini->fileName()).absoluteDir().absoluteFilePath(configured));
    }
    // Beside the module: lib/formatos (a program in bin/ reaches the same folder).
    return withSeparator(QDir(imageFolder()).absoluteFilePath(QStringLiteral("../lib/formatos")));
}

FormatCall callFormat(const QString& folder, const QString& name) {
    FormatCall call;
    const QString format = clip(name);
    call.path = clip(folder) + format + librarySuffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plain.match(format).hasMatch()) {
        call.reason = QStringLiteral("el nombre del formato solo admite letras, dígitos y _");
        return call;
    }
    if (!QFileInfo(call.path).isFile()) {
        call.reason = QStringLiteral("no existe el archivo");
        return call;
    }
    void* handle = dlopen(QFile::encodeName(call.path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        QString why = QString::fromLocal8Bit(dlerror());
        // The loader names the file first; the message names it already.
        if (why.startsWith(call.path + QStringLiteral(": "))) why = why.mid(call.path.size() + 2);
        call.reason = why;
        return call;
    }
    const QByteArray symbol = format.toUpper().toLatin1();
    void* procedure = dlvsym(handle, symbol.constData(), "F");
    // A library without version nodes answers any version with its plain symbol: only a
    // procedure defined under F itself is the format's.
    if (procedure && dlvsym(handle, symbol.constData(), "NORVA_NO_SUCH_VERSION") == procedure)
        procedure = nullptr;
    if (!procedure) {
        call.reason = QStringLiteral("no exporta el procedimiento %1@F").arg(format.toUpper());
        dlclose(handle);
        return call;
    }
    // The library stays loaded: what it left behind (windows, objects of its own) may still run.
    call.result = reinterpret_cast<Long (*)()>(procedure)();
    call.called = true;
    return call;
}

}  // namespace norva::printing
