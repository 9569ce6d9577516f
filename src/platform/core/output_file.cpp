// Output files through a temporary beside the target and a rename.
#include "platform/core/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/core/database.h"

namespace norva {

namespace {

// Paths reach the system calls as bytes in the file system's encoding, and outputRefusal()
// measures name lengths on those bytes too.
QByteArray encoded(const QString& name) { return QFile::encodeName(name); }

/// The system's reason, in the words the user reads.
QString reason(int error) {
    switch (error) {
        case ENOSPC:
            return QStringLiteral("no queda espacio en el disco");
        case EDQUOT:
            return QStringLiteral("se agotó la cuota de disco");
        case EFBIG:
            return QStringLiteral("el archivo supera el tamaño que el sistema admite");
        case EACCES:
        case EPERM:
            return QStringLiteral("no hay permiso para escribir allí");
        case EROFS:
            return QStringLiteral("el disco es de solo lectura");
        case ENOENT:
            return QStringLiteral("la carpeta no existe");
        case ENOTDIR:
            return QStringLiteral("una parte del camino no es una carpeta");
        case ENAMETOOLONG:
            return QStringLiteral("el nombre es más largo de lo que el sistema admite");
        case EISDIR:
            return QStringLiteral("es una carpeta");
        case EIO:
            return QStringLiteral("error de entrada o salida del disco");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString cannotWrite(const QString& file, int error) {
    return QStringLiteral("No se pudo escribir el archivo %1: %2").arg(file, reason(error));
}

// Covers U+0000 to U+001F, U+007F to U+009F, and the line and paragraph separators U+2028 and
// U+2029.
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

/// The name with its control characters shown as escapes, for a message on one line.
QString visible(const QString& name) {
    QString out;
    for (QChar c : name) {
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (isControl(c))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Inode numbers repeat from one device to another, so both fields must match.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Whether the file `st` describes is the database or one of its companion files.
bool isDatabase(const struct stat& st) {
    if (!Database::isConfigured()) return false;
    const DatabaseConfig& config = Database::config();
    if (config.engine != Engine::SQLite || config.path.isEmpty()) return false;
    // stat() follows links, so the comparison is between the files reached, not their names. A
    // companion that does not exist makes stat() fail and is passed over.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        struct stat db {};
        if (::stat(encoded(config.path + QLatin1String(suffix)).constData(), &db) == 0 &&
            sameFile(st, db))
            return true;
    }
    return false;
}

// A relative target is resolved against the current directory. Links are not resolved, so for a
// target that is a link this is the folder holding the link, where the rename happens.
QString folderOf(const QString& target) { return QFileInfo(target).absolutePath(); }

/// The permissions a new file gets: the process's mask applied to read and write for all.
mode_t newFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return static_cast<mode_t>(0666 & ~mask);
            }
        }
    }
    // umask() can report the mask only by setting one, so the old value is put back at once. A
    // mask of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

/// A new private temporary file in `folder`: its descriptor (-1 with errno set) and name.
int makeTemporary(const QString& folder, QString* name) {
    // The temporary shares the target's folder because rename() cannot cross file systems.
    // mkostemp() writes the unique name over the X's, so `path` must be a writable buffer.
    QByteArray path = encoded(QDir(folder).filePath(QStringLiteral(".norva-XXXXXX")));
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) *name = QFile::decodeName(path);
    return fd;
}

/// Gives the temporary the permissions of the file it replaces, or those of a new file.
void takePermissions(int fd, const QString& target) {
    struct stat st {};
    // lstat() does not follow a link: the rename will replace the link itself, so the mode of the
    // file behind it does not count and the output gets a new file's mode. Without this step
    // outputs would keep the owner-only mode mkostemp() gives.
    const bool existing = ::lstat(encoded(target).constData(), &st) == 0 && S_ISREG(st.st_mode);
    ::fchmod(fd, existing ? (st.st_mode & 07777) : newFileMode());
}

// A rename is a change to the folder, which syncing the file does not cover. Errors are passed
// over because the file is already in place when this runs.
void syncFolder(const QString& folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

/// The temporary's bytes: buffered here, written with the system's calls so that every failure
/// is seen with its reason.
class OutputDevice : public QIODevice {
public:
    // Takes ownership of the descriptor, which syncAndClose() or closeFile() later closes.
    explicit OutputDevice(int fd) : fd_(fd) { QIODevice::open(WriteOnly | Unbuffered); }
    ~OutputDevice() override { closeFile(); }

    int failure() const { return failure_; }
    // write() may take fewer bytes than asked, so the loop goes on from `done`. The first error
    // stays in failure_, which ends the loop and makes later writes fail.
    bool writeOut() {
        qsizetype done = 0;
        while (!failure_ && done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.constData() + done,
                                      static_cast<size_t>(buffer_.size() - done));
            if (n < 0 && errno == EINTR) continue;
            // A write of zero bytes sets no errno, so it is recorded as a full disk; otherwise the
            // loop would spin.
            if (n <= 0)
                failure_ = n < 0 ? errno : ENOSPC;
            else
                done += n;
        }
        buffer_.clear();
        return !failure_;
    }
    // When writeOut() fails the descriptor stays open here; OutputFile::finish() then calls
    // fail(), whose discard() closes it.
    bool syncAndClose(bool sync) {
        if (!writeOut()) return false;
        // EINVAL and EROFS mean the file does not support syncing, which is not taken as a lost
        // write.
        if (sync && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) failure_ = errno;
        // The member is cleared before the close so that closeFile() cannot close the same number
        // again after the system has reused it.
        const int fd = fd_;
        fd_ = -1;
        // close() can still report a delayed write error. An earlier failure keeps its own reason.
        if (::close(fd) != 0 && !failure_ && errno != EINTR) failure_ = errno;
        QIODevice::close();
        return !failure_;
    }
    // Drops buffered bytes without writing them, and does nothing on a second call.
    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (isOpen()) QIODevice::close();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (failure_ || fd_ < 0) return -1;
        buffer_.append(data, static_cast<qsizetype>(length));
        // Returning `length` means the bytes were accepted, not that they reached the disk; an
        // error may surface in a later write or in syncAndClose().
        if (buffer_.size() >= kChunk && !writeOut()) return -1;
        return length;
    }

private:
    static constexpr qsizetype kChunk = 1 << 16;
    int fd_;
    int failure_ = 0;
    QByteArray buffer_;
};

// PATH_MAX counts the terminating null byte, hence the minus one.
int longestOutputName() { return PATH_MAX - 1; }

bool isDatabaseFile(const QString& fileName) {
    struct stat st {};
    return ::stat(encoded(fileName).constData(), &st) == 0 && isDatabase(st);
}

// The checks run from the name alone to what exists on disk. Permission to write is not tested
// here; it shows when the temporary is made or renamed.
QString outputRefusal(const QString& fileName) {
    if (fileName.trimmed().isEmpty())
        return QStringLiteral("Falta el nombre del archivo de salida.");
    for (QChar c : fileName)
        if (isControl(c))
            return QStringLiteral(
                       "El nombre del archivo %1 tiene un carácter de control (un salto de línea, "
                       "un tabulador...): no se puede usar.")
                .arg(visible(fileName));
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    if (encoded(absolute).size() > longestOutputName())
        return QStringLiteral(
                   "El nombre del archivo %1 tiene %2 caracteres: el sistema admite hasta %3.")
            .arg(fileName)
            .arg(absolute.size())
            .arg(longestOutputName());
    // The limit for one path component is in bytes: in UTF-8, 200 letters "ñ" take 400 bytes and
    // exceed a NAME_MAX of 255.
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (encoded(part).size() > NAME_MAX)
            return QStringLiteral(
                       "El nombre %1 tiene más de %2 caracteres, que el sistema no admite en un "
                       "nombre de archivo.")
                .arg(part)
                .arg(NAME_MAX);
    const QFileInfo folder(folderOf(fileName));
    if (!folder.isDir())
        return QStringLiteral("No se pudo escribir el archivo %1: la carpeta %2 no existe.")
            .arg(fileName, folder.filePath());
    struct stat st {};
    // stat() follows links, so a link leading to a folder or to the database is refused too. A
    // target that does not exist passes.
    if (::stat(encoded(fileName).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("%1 es una carpeta: no se puede escribir como archivo.")
                .arg(fileName);
        if (isDatabase(st))
            return QStringLiteral("El archivo %1 es la base de datos: no se escribe sobre ella.")
                .arg(fileName);
    }
    return {};
}

OutputFile::OutputFile(const QString& target) : target_(target) {}

// After a successful putInPlace() temporary_ is empty, so this removes nothing.
OutputFile::~OutputFile() { discard(); }

void OutputFile::setFileName(const QString& target) {
    discard();
    target_ = target;
    error_.clear();
}

bool OutputFile::fail(const QString& why) {
    // Callers build `why` from errno or the device's failure before this runs, so the close and
    // unlink in discard() cannot change the reason.
    error_ = why;
    discard();
    return false;
}

bool OutputFile::open() {
    discard();
    error_.clear();
    finished_ = false;
    const QString refused = outputRefusal(target_);
    if (!refused.isEmpty()) return fail(refused);
    const int fd = makeTemporary(folderOf(target_), &temporary_);
    if (fd < 0) return fail(cannotWrite(target_, errno));
    takePermissions(fd, target_);
    device_ = std::make_unique<OutputDevice>(fd);
    return true;
}

bool OutputFile::isOpen() const { return device_ && device_->isOpen(); }

QIODevice* OutputFile::device() { return device_.get(); }

// A failure here leaves error_ alone; finish() turns the errno kept by the device into the
// message.
bool OutputFile::write(const QByteArray& bytes) {
    if (!isOpen()) return false;
    return device_->write(bytes) == bytes.size();
}

bool OutputFile::finish() {
    if (finished_) return true;
    // An earlier message is kept rather than replaced. EBADF covers a finish() with no open()
    // before it, or one after the output was already put in place.
    if (!device_) return error_.isEmpty() ? fail(cannotWrite(target_, EBADF)) : false;
    if (!device_->syncAndClose(synced_)) return fail(cannotWrite(target_, device_->failure()));
    finished_ = true;
    return true;
}

bool OutputFile::putInPlace() {
    if (!finished_) return false;
    // Checked again: the name may have changed since the file was opened.
    const QString refused = outputRefusal(target_);
    if (!refused.isEmpty()) return fail(refused);
    if (::rename(encoded(temporary_).constData(), encoded(target_).constData()) != 0)
        return fail(cannotWrite(target_, errno));
    // The temporary's name no longer exists after the rename; clearing it keeps discard() from
    // unlinking it.
    temporary_.clear();
    device_.reset();
    finished_ = false;
    if (synced_) syncFolder(folderOf(target_));
    return true;
}

bool OutputFile::commit() { return finish() && putInPlace(); }

// Can be called repeatedly and leaves error_ untouched, which fail() relies on.
void OutputFile::discard() {
    if (device_) device_->closeFile();
    device_.reset();
    if (!temporary_.isEmpty()) ::unlink(encoded(temporary_).constData());
    temporary_.clear();
    finished_ = false;
}

QString writeWholeFile(const QString& fileName, const QByteArray& bytes) {
    OutputFile file(fileName);
    if (file.open() && file.write(bytes) && file.commit()) return {};
    return file.error();
}

QString temporaryBeside(const QString& target, QString* error) {
    const QString refused = outputRefusal(target);
    if (!refused.isEmpty()) {
        if (error) *error = refused;
        return {};
    }
    QString name;
    const int fd = makeTemporary(folderOf(target), &name);
    if (fd < 0) {
        if (error) *error = cannotWrite(target, errno);
        return {};
    }
    // Set now because the rename carries the temporary's permissions over to the target, and
    // putFileInPlace() does not set them.
    takePermissions(fd, target);
    ::close(fd);
    return name;
}

QString putFileInPlace(const QString& temporary, const QString& target) {
    auto fail = [&](const QString& why) {
        ::unlink(encoded(temporary).constData());
        return why;
    };
    const QString refused = outputRefusal(target);
    if (!refused.isEmpty()) return fail(refused);
    // fsync() works on the file, not on what one descriptor wrote, so a read-only descriptor is
    // enough to sync another writer's bytes.
    const int fd = ::open(encoded(temporary).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(cannotWrite(target, errno));
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    // Saved before close(), which may overwrite errno.
    const int syncError = errno;
    ::close(fd);
    if (!synced) return fail(cannotWrite(target, syncError));
    if (::rename(encoded(temporary).constData(), encoded(target).constData()) != 0)
        return fail(cannotWrite(target, errno));
    syncFolder(folderOf(target));
    return {};
}

bool removeOutput(const QString& fileName) {
    struct stat st {};
    // lstat() describes a link itself, so a link to the database can be removed while the database
    // stays.
    if (::lstat(encoded(fileName).constData(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode) || isDatabase(st)) return false;
    return ::unlink(encoded(fileName).constData()) == 0;
}

QString documentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath() also succeeds when the folder already exists.
    if (!folder.isEmpty() && QDir().mkpath(folder)) return folder;
    return QDir::homePath();
}

}  // namespace norva
