// A small disk for tests of a disk that fills: a tmpfs of a few pages mounted on a temporary
// folder (root, or CAP_SYS_ADMIN, is needed to mount it; without it the test skips and says
// so), unmounted when the object goes. fill() takes all but `free` bytes of it.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace testsupport {

class SmallDisk {
public:
    /// Mounts a tmpfs of `kib` KiB; check mounted() (and why()) before use.
    explicit SmallDisk(int kib = 64) {
        if (!dir_.isValid()) {
            why_ = "no temporary folder";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0777";
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            why_ = std::string("mounting a small tmpfs needs root or CAP_SYS_ADMIN: ") +
                   std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    QString filePath(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    /// Fills the disk with a file of its own until at most `free` bytes are left (whole pages).
    bool fill(qint64 free = 0) {
        const QByteArray name = QFile::encodeName(filePath(".relleno"));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return false;
        const QByteArray block(4096, 'x');
        qint64 size = 0;
        while (::write(fd, block.constData(), static_cast<size_t>(block.size())) == block.size())
            size += block.size();
        const bool ok = errno == ENOSPC && ::ftruncate(fd, std::max<qint64>(0, size - free)) == 0;
        ::close(fd);
        return ok;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace testsupport
