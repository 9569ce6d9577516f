// Output files written whole or not at all. The bytes go to a temporary file in the target's
// folder, which takes the target's name only once every write, the flush and the sync have
// succeeded; until then, and after any failure, the target stays as it was. The rename
// replaces the name itself, so a hard link or a symbolic link of that name is replaced and
// never written through. A name that is the database in use (or one of its companion files),
// known by device and inode whatever name or link leads to it, is refused before anything is
// written, as are names with control characters and names longer than the system takes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/core/export.h"

class QIODevice;

namespace norva {

/// Why `fileName` cannot be written as an output, in one Spanish message; empty when it can.
NORVA_CORE_API QString outputRefusal(const QString& fileName);

/// Whether `fileName` is the SQLite database in use or its -wal, -shm or -journal file (by
/// device and inode, following links). Always false on PostgreSQL.
NORVA_CORE_API bool isDatabaseFile(const QString& fileName);

/// The longest file name, in characters of a path, that outputs take: what the system takes
/// for a whole path.
NORVA_CORE_API int longestOutputName();

/// The user's documents folder (XDG_DOCUMENTS_DIR, made when missing), where outputs go unless
/// the user names another; the home folder when there is none.
NORVA_CORE_API QString documentsFolder();

class OutputDevice;

/// One output file. open() refuses the target (see outputRefusal) or makes the temporary;
/// device() takes the bytes; commit() puts the complete file in place. An output that is not
/// committed leaves nothing behind.
class NORVA_CORE_API OutputFile {
public:
    explicit OutputFile(const QString& target = {});
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void setFileName(const QString& target);
    QString fileName() const { return target_; }

    /// False with error() set when the target is refused or the temporary cannot be made.
    bool open();
    bool isOpen() const;
    /// Where the bytes go (buffered; a failed write makes every later one fail).
    QIODevice* device();
    /// Writes `bytes`; false once any write failed.
    bool write(const QByteArray& bytes);
    /// Whether finish() syncs the bytes to the disk (by default it does). A scratch file of a
    /// private folder, which only a synced copy leaves, may go without.
    void setSynced(bool synced) { synced_ = synced; }

    /// Writes out what is buffered, syncs and closes the temporary, without putting it in
    /// place yet (for a set of files that go in together); false with error() set.
    bool finish();
    /// Puts the finished temporary in place of the target; false with error() set.
    bool putInPlace();
    /// finish() and putInPlace().
    bool commit();
    /// Drops the temporary; the target stays as it was.
    void discard();

    /// "No se pudo escribir el archivo NAME: why" after a failure, or the refusal.
    QString error() const { return error_; }

private:
    bool fail(const QString& why);
    QString target_;
    QString temporary_;
    std::unique_ptr<OutputDevice> device_;
    QString error_;
    bool finished_ = false;
    bool synced_ = true;
};

/// Writes `bytes` as the whole file; empty when written, otherwise the message.
NORVA_CORE_API QString writeWholeFile(const QString& fileName, const QByteArray& bytes);

/// Puts a complete file another writer made (`temporary`, in the target's folder) in place of
/// `target` with the same care: the target is checked as outputRefusal does, the temporary
/// synced and renamed over the name. Empty when done, otherwise the message (the temporary is
/// then removed).
NORVA_CORE_API QString putFileInPlace(const QString& temporary, const QString& target);

/// A temporary file name in the folder of `target`, for a writer that opens files by name.
/// The file is created empty and private; the caller writes it and removes it on failure.
NORVA_CORE_API QString temporaryBeside(const QString& target, QString* error);

/// Removes `fileName` when it is a plain file or a link and not the database; false (and
/// nothing removed) otherwise.
NORVA_CORE_API bool removeOutput(const QString& fileName);

}  // namespace norva
