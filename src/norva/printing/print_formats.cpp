// Finding, loading and calling an external print format.
#include "norva/printing/print_formats.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/core/errors.h"
#include "platform/core/install_layout.h"
#include "platform/core/interaction.h"

namespace norva::printing {

namespace {

QString withSeparator(const QString& folder) {
    QString f = QDir::cleanPath(folder);
    return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
}

/// Why code from a folder or file may not run in NORVA: empty when it may. Only root or the
/// user running NORVA may own it, and nobody else may write it.
QString untrusted(const struct stat& st, bool folder) {
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return folder ? QStringLiteral(
                            "la carpeta de formatos no es de root ni del usuario que "
                            "ejecuta NORVA")
                      : QStringLiteral("el archivo no es de root ni del usuario que ejecuta NORVA");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return folder ? QStringLiteral("otros usuarios pueden escribir en la carpeta de formatos")
                      : QStringLiteral("otros usuarios pueden escribir en el archivo");
    return {};
}

/// A descriptor that closes itself unless it is kept.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int keep() { return std::exchange(fd, -1); }
};

/// The libraries loaded, by file identity. A library is loaded through the descriptor of the
/// file that was checked (/proc/self/fd/N), so that the file loaded is the file checked; that
/// name stays the library's in the loader, so its descriptor stays open and a second call of
/// the same file takes the library already loaded.
struct Loaded {
    void* handle = nullptr;
    int fd = -1;
};
std::map<std::pair<dev_t, ino_t>, Loaded>& loadedLibraries() {
    static std::map<std::pair<dev_t, ino_t>, Loaded> loaded;
    return loaded;
}

// ---- The guard around a format's code: a crash or an exit() is told before the host ends.

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = std::size(kGuardedSignals);

struct Guard {
    sigjmp_buf jump;
    volatile sig_atomic_t active = 0;
    pid_t thread = 0;  ///< the thread running the format
    char line[512] = {};
    size_t lineSize = 0;
    QString text;  ///< the message, for the window
    struct sigaction previous[kSignalCount] = {};
    stack_t previousStack{};
    bool ownStack = false;
};
Guard guard;
alignas(16) char signalStack[64 * 1024];

pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

/// Tells the failure in the window and ends the host: what the format left behind (memory,
/// locks, half-done output) cannot be trusted.
[[noreturn]] void reportAndEnd() {
    message(guard.text, QStringLiteral("Norva"), Icon::Hand, button::Ok, button::Ok);
    halt(EXIT_FAILURE);
}

void onSignal(int signal, siginfo_t* info, void* context) {
    if (!guard.active || threadId() != guard.thread) {
        // Not the format's: handled as it would be without the guard.
        for (size_t i = 0; i < kSignalCount; ++i) {
            if (kGuardedSignals[i] != signal) continue;
            const struct sigaction& before = guard.previous[i];
            if (before.sa_flags & SA_SIGINFO) {
                before.sa_sigaction(signal, info, context);
                return;
            }
            if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
                before.sa_handler(signal);
                return;
            }
        }
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    guard.active = 0;
    // The line goes out first, in case the window cannot show any more.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, guard.line, guard.lineSize);
    siglongjmp(guard.jump, signal);
}

void onExit() {
    if (!guard.active) return;
    guard.active = 0;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, guard.line, guard.lineSize);
    reportAndEnd();
}

void arm(const QString& format) {
    static const bool exitWatched = std::atexit(onExit) == 0;
    (void)exitWatched;
    guard.text = QStringLiteral("El formato %1 terminó con error").arg(format);
    const QByteArray line = (guard.text + QLatin1Char('\n')).toUtf8();
    guard.lineSize = std::min(static_cast<size_t>(line.size()), sizeof guard.line);
    std::memcpy(guard.line, line.constData(), guard.lineSize);
    guard.thread = threadId();
    // Its own stack, so that a format that overflows its stack is caught too.
    stack_t own{};
    own.ss_sp = signalStack;
    own.ss_size = sizeof signalStack;
    guard.ownStack = ::sigaltstack(&own, &guard.previousStack) == 0;
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_ONSTACK | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kGuardedSignals[i], &action, &guard.previous[i]);
    guard.active = 1;
}

void disarm() {
    guard.active = 0;
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kGuardedSignals[i], &guard.previous[i], nullptr);
    if (guard.ownStack) ::sigaltstack(&guard.previousStack, nullptr);
}

/// Loads the library and calls its procedure under the guard; when the library does not load or
/// has no procedure, `reason` says why.
void loadAndCall(int fd, const struct stat& st, const QString& format, FormatCall& call) {
    const QByteArray symbol = format.toUpper().toLatin1();
    const auto id = std::make_pair(st.st_dev, st.st_ino);
    auto& loaded = loadedLibraries();
    const bool nested = guard.active;
    if (!nested) {
        arm(format);
        if (sigsetjmp(guard.jump, 1) != 0) {
            disarm();
            reportAndEnd();
        }
    }
    void* handle = nullptr;
    if (const auto it = loaded.find(id); it != loaded.end()) {
        handle = it->second.handle;
    } else {
        const QByteArray name = "/proc/self/fd/" + QByteArray::number(fd);
        handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (!nested) disarm();
            QString why = QString::fromLocal8Bit(dlerror());
            // The loader names the file first; the message names it already.
            const QString prefix = QString::fromLatin1(name) + QStringLiteral(": ");
            if (why.startsWith(prefix)) why = why.mid(prefix.size());
            call.reason = why;
            return;
        }
        loaded[id] = {handle, fd};
    }
    void* procedure = dlvsym(handle, symbol.constData(), "F");
    // A library without version nodes answers any version with its plain symbol: only a
    // procedure defined under F itself is the format's.
    if (procedure && dlvsym(handle, symbol.constData(), "NORVA_NO_SUCH_VERSION") == procedure)
        procedure = nullptr;
    if (!procedure) {
        if (!nested) disarm();
        call.reason = QStringLiteral("no exporta el procedimiento %1@F").arg(format.toUpper());
        return;
    }
    // The library stays loaded: what it left behind (windows, objects of its own) may still run.
    call.result = reinterpret_cast<Long (*)()>(procedure)();
    if (!nested) disarm();
    call.called = true;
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
    // The program's own: formatos in its library folder, beside the module.
    return withSeparator(layout::formatFolder());
}

FormatCall callFormat(const QString& folder, const QString& name) {
    FormatCall call;
    const QString format = clip(name);
    const QString dir = clip(folder);
    call.path = dir + format + librarySuffix();
    // A NUL would end the name the system sees, which would then be another file's.
    if (format.contains(QChar(u'\0')) || dir.contains(QChar(u'\0'))) {
        call.path.replace(QChar(u'\0'), QStringLiteral("\\0"));
        call.reason = QStringLiteral("el nombre no admite el carácter nulo");
        return call;
    }
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plain.match(format).hasMatch()) {
        call.reason = QStringLiteral("el nombre del formato solo admite letras, dígitos y _");
        return call;
    }
    Descriptor folderFd(
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (folderFd.fd < 0 || ::fstat(folderFd.fd, &st) != 0) {
        call.reason = errno == ENOENT ? QStringLiteral("no existe la carpeta de formatos")
                                      : QStringLiteral("no se puede abrir la carpeta de formatos");
        return call;
    }
    if (const QString why = untrusted(st, true); !why.isEmpty()) {
        call.reason = why;
        return call;
    }
    const QByteArray file = QFile::encodeName(format + librarySuffix());
    Descriptor fileFd(::openat(folderFd.fd, file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fileFd.fd < 0) {
        call.reason = errno == ENOENT  ? QStringLiteral("no existe el archivo")
                      : errno == ELOOP ? QStringLiteral("el archivo es un enlace simbólico")
                                       : QStringLiteral("no se puede abrir el archivo");
        return call;
    }
    if (::fstat(fileFd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        call.reason = QStringLiteral("no existe el archivo");
        return call;
    }
    if (const QString why = untrusted(st, false); !why.isEmpty()) {
        call.reason = why;
        return call;
    }
    const bool known = loadedLibraries().count({st.st_dev, st.st_ino}) > 0;
    loadAndCall(fileFd.fd, st, format, call);
    // A library loaded through this descriptor keeps it (see loadedLibraries).
    if (!known && loadedLibraries().count({st.st_dev, st.st_ino}) > 0) fileFd.keep();
    return call;
}

}  // namespace norva::printing
