// Output files written whole or not at all: the target keeps its old bytes until the commit and
// after any failure, a link of the name is replaced and never written through, nothing is left
// beside the target, and names that are the database, hold a control character or are longer
// than the system takes are refused. A disk that fills (a small tmpfs, or a file size limit)
// fails the commit with the reason.
#include "platform/core/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <csignal>

#include "support/db_fixture.h"
#include "support/small_disk.h"

namespace {

// Writes go through norva::OutputFile, as open, write and commit, or through writeWholeFile, which
// does it in one call and returns an empty text on success or the reason for failure. The helpers
// use plain QFile and QDir, so what is on disk is judged apart from the code under test. A file
// that cannot be opened reads as "(no file)", which keeps a missing target from passing for an
// empty one. Most cases then compare both the target's bytes and the folder's listing.
QByteArray contents(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

// Writes straight into the target, cutting off what was there. The QFile closes on return, so the
// bytes are on disk for the step that follows.
void put(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

/// The names in a folder, hidden ones included.
QStringList entries(const QString& folder) {
    // Without the Hidden flag, a leftover temporary whose name begins with a dot would go unseen.
    // Sorting by name makes the list comparable with a fixed one.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(OutputFileTest, TheTargetKeepsItsBytesUntilTheCommitAndWhenDiscarded) {
    const QString target = path("salida.txt");
    put(target, "anterior");
    {
        norva::OutputFile file(target);
        ASSERT_TRUE(file.open()) << file.error().toStdString();
        ASSERT_TRUE(file.write("nuevo "));
        // The device and write feed the same pending file, so their pieces join in call order as
        // "nuevo contenido".
        file.device()->write("contenido");
        EXPECT_EQ(contents(target), "anterior") << "nothing shows before the commit";
        ASSERT_TRUE(file.commit()) << file.error().toStdString();
    }
    EXPECT_EQ(contents(target), "nuevo contenido");
    EXPECT_EQ(entries(dir_.path()), QStringList{"salida.txt"}) << "no temporary left";

    {
        norva::OutputFile file(target);
        ASSERT_TRUE(file.open());
        file.write("a medias");
        file.discard();
    }
    {
        // Neither committed nor discarded: leaving the scope has to drop the pending bytes and the
        // temporary by itself.
        norva::OutputFile dropped(target);
        ASSERT_TRUE(dropped.open());
        dropped.write("sin terminar");
    }  // never committed
    EXPECT_EQ(contents(target), "nuevo contenido");
    EXPECT_EQ(entries(dir_.path()), QStringList{"salida.txt"});

    // A file replaced keeps its permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    EXPECT_TRUE(norva::writeWholeFile(target, "otra vez").isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // st_mode also carries the file type, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(contents(target), "otra vez");
}

TEST_F(OutputFileTest, ALinkOfTheNameIsReplacedAndTheFileItLeadsToStays) {
    const QString other = path("otro.dat");
    put(other, "datos de otro programa");
    const QString hard = path("duro.pdf");
    const QString soft = path("simbolico.pdf");
    // A hard link shares its data with the other name, so writing in place would change otro.dat
    // as well. Only putting a new file under the name keeps the two apart.
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QFile::link(other, soft));
    for (const QString& target : {hard, soft}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_TRUE(norva::writeWholeFile(target, "%PDF nuevo").isEmpty());
        EXPECT_EQ(contents(target), "%PDF nuevo");
        // The symbolic link itself must be gone, with an ordinary file under its name.
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(contents(other), "datos de otro programa") << "never written through";
    }
}

TEST_F(OutputFileTest, NamesTheSystemCannotTakeOrThatBreakALineAreRefusedAndNothingIsWritten) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("carpeta"));
    const QString longName = path(QString(300, 'n'));
    // Adds folders of 200 characters, each short enough on its own, until the whole path is over
    // the limit. None of them exists, so the length has to be judged before the missing folder is.
    QString deep = dir_.path();
    while (deep.size() < norva::longestOutputName() + 10) deep += "/" + QString(200, 'd');
    struct Case {
        const char* name;
        QString file;
        const char* said;
    };
    // Each case is recognised by a fragment of its message, so the reasons must stay distinct. The
    // 0x7F character counts as a control character although it lies above the printable ASCII
    // range.
    const Case cases[] = {
        {"line break", path("ordenes\nfalsas.wsy"), "carácter de control"},
        {"carriage return", path("ordenes\r.wsy"), "carácter de control"},
        {"tab", path("a\tb.syt"), "carácter de control"},
        {"delete", path(QString("a") + QChar(0x7F) + "b"), "carácter de control"},
        {"empty", QString(), "Falta el nombre"},
        {"a name over 255 bytes", longName, "no admite en un nombre"},
        {"a path over the system's", deep + "/x.pdf", "el sistema admite hasta 4095"},
        {"no folder", path("no/hay/carpeta.pdf"), "la carpeta"},
        {"a folder", path("carpeta"), "es una carpeta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This reason is the reference: open and writeWholeFile must both refuse with exactly the
        // same text.
        const QString refusal = norva::outputRefusal(c.file);
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.said))) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains('\n')) << "a message of one line";
        norva::OutputFile file(c.file);
        EXPECT_FALSE(file.open());
        EXPECT_EQ(file.error(), refusal);
        EXPECT_EQ(norva::writeWholeFile(c.file, "x"), refusal);
    }
    // Checked after all the refusals together, so a temporary left by any of them would show up
    // here.
    EXPECT_EQ(entries(dir_.path()), QStringList{"carpeta"}) << "nothing written";
    // The longest a component may be is taken.
    EXPECT_TRUE(norva::writeWholeFile(path(QString(255, 'n')), "x").isEmpty());
}

TEST_F(OutputFileTest, AFileOverTheSizeLimitFailsTheCommitAndLeavesTheOldFile) {
    // The limit stands in for a full disk wherever no small disk can be mounted.
    const QString target = path("grande.pdf");
    put(target, "anterior");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write goes over the limit. Ignored, it lets
    // the write fail with an error that can be reported.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the saved value can be
    // restored without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    norva::OutputFile file(target);
    const bool opened = file.open();
    bool wrote = opened;
    // The write stands before the && so that all ten run even after one has failed. Together they
    // offer 1,000,000 bytes against a limit of 4096.
    for (int i = 0; opened && i < 10; ++i) wrote = file.write(QByteArray(100000, 'p')) && wrote;
    const bool committed = opened && file.commit();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the signal apply to the whole process, so both are restored before anything is
    // asserted; an early return would leave them in force for later tests.
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(opened) << file.error().toStdString();
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(committed);
    EXPECT_TRUE(file.error().startsWith("No se pudo escribir el archivo " + target +
                                        ": el archivo supera el tamaño"))
        << file.error().toStdString();
    EXPECT_EQ(contents(target), "anterior");
    EXPECT_EQ(entries(dir_.path()), QStringList{"grande.pdf"});
}

TEST_F(OutputFileTest, AFullDiskFailsTheCommitWithItsReasonAndLeavesTheOldFile) {
    testsupport::SmallDisk disk(64);
    // Mounting depends on what the machine allows, so the case is skipped with its reason where
    // that fails.
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const QString target = disk.filePath("ordenes.syt");
    put(target, "anterior");
    ASSERT_TRUE(disk.fill(4096));
    // Each way a write meets the full disk: past the buffer, and at the flush of the last bytes.
    for (const int size : {200000, 6000}) {
        SCOPED_TRACE(size);
        norva::OutputFile file(target);
        ASSERT_TRUE(file.open()) << file.error().toStdString();
        // The result is not checked, since a small write may sit in the buffer and seem to
        // succeed. The commit is where the failure must show in either case.
        file.write(QByteArray(size, 'l'));
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.error(),
                  "No se pudo escribir el archivo " + target + ": no queda espacio en el disco");
        EXPECT_EQ(contents(target), "anterior");
        // The listing is that of the small disk, which holds .relleno beside the target; anything
        // more would be a leftover temporary.
        EXPECT_EQ(entries(QFileInfo(target).path()), QStringList({".relleno", "ordenes.syt"}));
    }
}

/// The database of the case, by every name that leads to it.
class OutputOverDatabase : public testsupport::DbTest {};

TEST_P(OutputOverDatabase, EveryNameOfTheDatabaseOrItsCompanionsIsRefusedAndTheDatabaseStays) {
    if (isPostgres()) GTEST_SKIP() << "a file of its own only on SQLite";
    exec("CREATE TABLE IF NOT EXISTS PRUEBA (N INTEGER)");
    exec("INSERT INTO PRUEBA VALUES (7)");
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // Gives the same file a second name in another folder, often with an output extension.
    // Comparing paths would not recognise it, so the check has to identify the file itself.
    auto hardLink = [&](const QString& from, const QString& name) {
        const QString to = elsewhere.filePath(name);
        EXPECT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
            << name.toStdString();
        return to;
    };
    auto symLink = [&](const QString& from, const QString& name) {
        const QString to = elsewhere.filePath(name);
        EXPECT_TRUE(QFile::link(from, to)) << name.toStdString();
        return to;
    };
    const QString db = config_.path;
    ASSERT_TRUE(QFile::exists(db + "-wal")) << "the database keeps a write-ahead log";
    // The write-ahead log and shared memory files are covered too, since overwriting them could
    // damage the database as surely as overwriting its main file.
    const QStringList names = {db,
                               hardLink(db, "x.pdf"),
                               hardLink(db, "z001.wmf"),
                               symLink(db, "o001.wmf"),
                               hardLink(db, "h.syt"),
                               symLink(db + "-wal", "w.wsy"),
                               hardLink(db + "-shm", "s.pdf")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(norva::isDatabaseFile(name));
        EXPECT_EQ(norva::outputRefusal(name),
                  "El archivo " + name + " es la base de datos: no se escribe sobre ella.");
        EXPECT_FALSE(norva::writeWholeFile(name, "%PDF").isEmpty());
        // Removal is tried only on names that are the file itself. A symbolic link is an entry of
        // its own, and removing it would leave the database in place.
        if (!QFileInfo(name).isSymLink()) {
            EXPECT_FALSE(norva::removeOutput(name)) << "the database is never removed";
            EXPECT_TRUE(QFile::exists(name));
        }
    }
    // Every SQLite database begins with these 15 characters, so they show that the start of the
    // file was not overwritten; the query after it shows that the row can still be read.
    EXPECT_EQ(contents(db).left(15), "SQLite format 3");
    EXPECT_EQ(scalar("SELECT N FROM PRUEBA").toInt(), 7);
    // A new name in the same folder as the links is accepted, so the refusal depends on the file
    // and not on where it lies.
    EXPECT_FALSE(norva::isDatabaseFile(elsewhere.filePath("nuevo.pdf")));
    EXPECT_TRUE(norva::writeWholeFile(elsewhere.filePath("nuevo.pdf"), "%PDF").isEmpty());
}

NORVA_ON_ENGINES(OutputOverDatabase);

}  // namespace
