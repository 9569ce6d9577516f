// The batch command print writes its files whole or not at all, run as users run it on each
// engine: a name that leads to the database is refused and the database stays; a disk that
// fills fails the run with its reason, marks nothing, mails nothing and leaves the earlier
// files as they were; a print with nothing to print leaves them too; names with a control
// character are refused; a long name is taken whole; and the page images of a shorter run
// replace those of a longer one, so the list and the files agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <map>

#include "host_command_support.h"
#include "services/pelmo/page_images.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "support/outputs.h"
#include "support/small_disk.h"

namespace {

using testsupport::HostRun;

// Gives "(no file)" when the file cannot be opened, so a missing file compares as different from
// an empty one.
QByteArray contents(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

// Returns nothing because the ASSERT macros need a void function: a failed one leaves put and is
// recorded as fatal.
void put(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

/// Every file under a folder, hidden ones included, with its bytes.
std::map<QString, QByteArray> filesIn(const QString& folder) {
    // Keyed by bare name, so two snapshots of a folder compare directly. Subfolders are not
    // entered. QDir::System matters for symbolic links whose target is absent: they are listed
    // only with it, and their contents then read as "(no file)".
    std::map<QString, QByteArray> files;
    for (const QString& name :
         QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        files[name] = contents(QDir(folder).filePath(name));
    return files;
}

// A std::map iterates in key order, so two of these lists are equal exactly when the folders hold
// the same names.
QStringList names(const std::map<QString, QByteArray>& files) {
    QStringList out;
    for (const auto& [name, bytes] : files) out << name;
    return out;
}

// Runs the host's print against the demo's orders with the outputs in a folder apart from home_. A
// snapshot of that folder thus shows just what the runs and the test itself put there. The tests
// rely on OC-1002 starting in state 1, to print, and OC-1003 in state 2, printed.
class PrintOutputsWhole : public testsupport::HostCommandTest {
protected:
    void SetUp() override {
        HostCommandTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it has to be
        // checked here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        loadDemo();
        suite::PELMO.APLICACION = "NORVA";
        // The user that print() names with --user.
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));
        ASSERT_TRUE(out_.isValid());
    }
    void mailTo(const testsupport::SmtpSink& sink) {
        QDir().mkpath(home_.filePath("config/norva"));
        testsupport::writeMailSettings(home_.filePath("config/norva/Norva.INI"), sink);
    }
    HostRun print(const QStringList& arguments) {
        return runHost(
            QStringList{"--company", "01", "--warehouse", "01", "--user", "ADMIN", "print"} +
                arguments,
            {"QT_QPA_PLATFORM", "DISPLAY"});
    }
    QString state(const QString& number) {
        // TRAMITE goes from 1 to 2 when a first print succeeds; a reprint leaves it alone.
        return scalar("SELECT TRAMITE FROM OCP WHERE NRO_OC = '" + number + "'").toString();
    }
    QString path(const QString& name) const { return out_.filePath(name); }
    /// Gives the order `count` more lines, so that its reprint runs over more pages.
    void lengthen(const QString& number, int count) {
        // The lines in OCPI hang from the order's CNSOCP, not from its visible number, so that key
        // is read first.
        const QString cns =
            scalar("SELECT CNSOCP FROM OCP WHERE NRO_OC = '" + number + "'").toString();
        // Every line gets its own ITEM_OC: a count of 80 gives 9001 to 9080.
        for (int i = 1; i <= count; ++i)
            exec(QStringLiteral("INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, Q_OC, PCIO_UNT, "
                                "UNDCIAL, MONEDA) VALUES ('%1', '%2', 'PAP-0001', 1, 100, 'UND', "
                                "'COP')")
                     .arg(cns, QString::number(9000 + i)));
    }

    QTemporaryDir out_;  ///< where the outputs go
};

TEST_P(PrintOutputsWhole, EveryFileThatLeadsToTheDatabaseIsRefusedAndTheDatabaseStays) {
    if (isPostgres()) GTEST_SKIP() << "a file of its own only on SQLite";
    const QString db = config_.path;
    // A hard link is a second name of the same file, with no target path to resolve, so comparing
    // names or resolved paths would not reveal the database. link() works only within one file
    // system.
    auto hardLink = [&](const QString& to, const QString& name) {
        EXPECT_EQ(
            ::link(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()), 0)
            << name.toStdString();
    };
    // A symbolic link may point to a file that does not exist at that moment, which lets the cases
    // name the write-ahead log whether or not it is there.
    auto symLink = [&](const QString& to, const QString& name) {
        EXPECT_TRUE(QFile::link(to, path(name))) << name.toStdString();
    };
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QStringList arguments;
    };
    // Each link carries the name the run derives from --out: Archivo turns "h" into h.syt,
    // MetaFile turns "z" into z001.wmf and "w" into w.wsy, Email turns "e" into e.pdf, while Disco
    // takes the name as given. The stems differ because the links of earlier cases stay in the
    // folder.
    const std::vector<Case> cases = {
        {"a hard link as the PDF",
         [&] { hardLink(db, "x.pdf"); },
         {"--dest", "Disco", "--out", path("x.pdf")}},
        {"the database as the PDF", [] {}, {"--dest", "Disco", "--out", db}},
        {"a hard link as the export file",
         [&] { hardLink(db, "h.syt"); },
         {"--dest", "Archivo", "--out", path("h")}},
        {"the database named as the first page image",
         [&] { hardLink(db, "z001.wmf"); },
         {"--dest", "MetaFile", "--out", path("z")}},
        {"a symbolic link as the first page image",
         [&] { symLink(db, "o001.wmf"); },
         {"--dest", "MetaFile", "--out", path("o")}},
        {"the write-ahead log as the list file",
         [&] { symLink(db + "-wal", "w.wsy"); },
         {"--dest", "MetaFile", "--out", path("w")}},
        {"the write-ahead log as the mail's PDF",
         [&] { symLink(db + "-wal", "e.pdf"); },
         {"--dest", "Email", "--to", "compras@cliente.test", "--out", path("e")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        // Taken after setUp, so the case's own link counts as already there. Only names are
        // compared below, since the links read as the bytes of live database files.
        const auto before = filesIn(out_.path());
        const HostRun r = print(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("es la base de datos: no se escribe sobre ella"))
            << r.err.toStdString();
        EXPECT_EQ(names(filesIn(out_.path())), names(before)) << "no file made";
        // These 15 characters open every SQLite file; an output written over the database would
        // have replaced them.
        EXPECT_EQ(contents(db).left(15), "SQLite format 3");
        EXPECT_EQ(state("OC-1002"), "1") << "the database answers, and nothing is marked";
    }
}

TEST_P(PrintOutputsWhole, ALaterPageThatIsTheDatabaseFailsTheWholeSetAndTheDatabaseStays) {
    if (isPostgres()) GTEST_SKIP() << "a file of its own only on SQLite";
    // The reprint runs over more than one page; the second page's name is the database.
    lengthen("OC-1003", 80);
    ASSERT_EQ(::link(QFile::encodeName(config_.path).constData(),
                     QFile::encodeName(path("y002.wmf")).constData()),
              0);
    const HostRun r = print({"--reprint", "--dest", "MetaFile", "--out", path("y")});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("El archivo " + path("y002.wmf") + " es la base de datos"))
        << r.err.toStdString();
    // The one name left is the link made above. y001.wmf, which is not the database, must be
    // absent too: one refused page refuses the set.
    EXPECT_EQ(names(filesIn(out_.path())), QStringList{"y002.wmf"}) << "no page, no list";
    EXPECT_EQ(contents(config_.path).left(15), "SQLite format 3");
    EXPECT_EQ(state("OC-1003"), "2");
}

TEST_P(PrintOutputsWhole, AFullDiskFailsThePrintMarksAndMailsNothingAndLeavesTheEarlierFiles) {
    testsupport::SmtpSink sink;
    mailTo(sink);
    struct Case {
        const char* destination;
        QStringList earlier;  ///< files of an earlier print of the same name
    };
    // The names follow from the stem "ordenes"; Disco adds no extension, so its earlier file is
    // plain "ordenes".
    const Case cases[] = {
        {"Archivo", {"ordenes.syt"}},
        {"Disco", {"ordenes"}},
        {"MetaFile", {"ordenes001.wmf", "ordenes.wsy"}},
        {"Email", {"ordenes001.wmf", "ordenes.wsy", "ordenes.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        // Made anew for each case, so neither the filling nor the files of one destination reach
        // the next.
        testsupport::SmallDisk disk(256);
        if (!disk.mounted()) GTEST_SKIP() << disk.why();
        // The earlier files go in before the disk is filled, as they would not fit afterwards.
        // Each holds its own name, so one file written over another would show.
        for (const QString& name : c.earlier) put(disk.filePath(name), "anterior " + name.toUtf8());
        ASSERT_TRUE(disk.fill(0));
        // Taken after the filling, so whatever that leaves on the disk belongs to both snapshots.
        const auto before = filesIn(disk.filePath("."));
        QStringList arguments = {"--dest", c.destination, "--out", disk.filePath("ordenes")};
        if (QLatin1String(c.destination) == QLatin1String("Email"))
            arguments << "--to"
                      << "compras@cliente.test";
        const HostRun r = print(arguments);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("no queda espacio en el disco")) << r.err.toStdString();
        EXPECT_EQ(filesIn(disk.filePath(".")), before) << "the earlier files as they were";
        EXPECT_EQ(state("OC-1002"), "1") << "nothing marked";
    }
    // Checked once after the loop, as the sink gathers the mail of all the runs.
    EXPECT_TRUE(sink.messages().empty()) << "nothing mailed";
}

TEST_P(PrintOutputsWhole, NothingToPrintLeavesTheEarlierFilesAsTheyWereAndMakesNone) {
    struct Case {
        const char* destination;
        QStringList earlier;
    };
    const Case cases[] = {
        {"Archivo", {"anterior.syt"}},
        {"MetaFile", {"anterior001.wmf", "anterior.wsy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        for (const QString& name : c.earlier) put(path(name), "anterior " + name.toUtf8());
        const auto before = filesIn(out_.path());
        // One stem has earlier files, which must stay, and the other has none, so none may appear.
        for (const QString& stem : {path("anterior"), path("nueva")}) {
            // No demo order lies in the range ZZ to ZZ. Having nothing to print exits with 2,
            // unlike the 1 of a refusal or a failure.
            const HostRun r =
                print({"--range", "NroOrdenCompra:ZZ:ZZ", "--dest", c.destination, "--out", stem});
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("No hay Registros disponibles para Imprimir"));
        }
        EXPECT_EQ(filesIn(out_.path()), before);
    }
}

TEST_P(PrintOutputsWhole, ANameWithAControlCharacterIsRefusedAndWritesNothing) {
    for (const char* destination : {"Archivo", "Disco", "MetaFile"}) {
        // A line feed and a tab lie below 0x20, but 0x7F lies above the printable ASCII
        // characters, so a check of the low range alone would let the third name through.
        for (const QString& name :
             {QString("ordenes\nfalsas.wmf"), QString("a\tb"), QString("c") + QChar(0x7F)}) {
            SCOPED_TRACE(std::string(destination) + " " + name.toStdString());
            const HostRun r = print({"--dest", destination, "--out", path(name)});
            EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("carácter de control")) << r.err.toStdString();
        }
    }
    EXPECT_TRUE(filesIn(out_.path()).empty());
    EXPECT_EQ(state("OC-1002"), "1");
}

TEST_P(PrintOutputsWhole, ALongNameIsTakenWholeAndOneLongerThanTheSystemTakesIsRefused) {
    // 282 characters: more than the 255 a name was once cut to.
    QString folder = out_.path();
    while (folder.size() < 260) folder += "/" + QString(40, 'c');
    ASSERT_TRUE(QDir().mkpath(folder));
    QString pdf = folder + "/";
    // Pads the file name to reach the exact total: with a folder of 265 characters, pdf holds 266
    // with the slash, and 282 - 266 - 4 gives 12 letters before ".pdf".
    pdf += QString(282 - pdf.size() - 4, 'o') + ".pdf";
    ASSERT_EQ(pdf.size(), 282);
    HostRun r = print({"--reprint", "--dest", "Disco", "--out", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(2), "archivo: " + pdf);
    EXPECT_EQ(contents(pdf).left(5), "%PDF-");
    EXPECT_FALSE(QFile::exists(pdf.left(255)));

    // Each folder name has 200 characters, within the usual limit of 255 for one name, so it is
    // the length of the whole path that is refused. The folders are never created.
    QString tooLong = out_.path();
    while (tooLong.size() < 4200) tooLong += "/" + QString(200, 'l');
    r = print({"--dest", "Disco", "--out", tooLong + ".pdf"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("el sistema admite hasta 4095")) << r.err.toStdString();
    EXPECT_EQ(state("OC-1002"), "1");
}

TEST_P(PrintOutputsWhole, TheImagesOfAShorterRunReplaceALongerOnesSoTheListAndTheFilesAgree) {
    const QString stem = path("paginas");
    lengthen("OC-1003", 80);
    HostRun r = print({"--reprint", "--dest", "MetaFile", "--out", stem});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList longer = pelmo::readPageList(stem + ".wsy");
    // Without --reprint this prints OC-1002 alone. It has to come second: run first, it would mark
    // OC-1002 as printed and add it to the reprint.
    r = print({"--dest", "MetaFile", "--out", stem});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList shorter = pelmo::readPageList(stem + ".wsy");
    // With no fewer pages than before there would be no leftover images to detect, and the
    // comparison below would prove nothing.
    ASSERT_LT(shorter.size(), longer.size()) << "one short order against four, one long";
    QStringList onDisk;
    for (const QString& name :
         QDir(out_.path()).entryList({"paginas*.wmf"}, QDir::Files, QDir::Name))
        onDisk << path(name);
    // The page numbers are padded with zeros, so sorting by name gives the page order of the list.
    // An image left from the longer run would make onDisk the longer of the two.
    EXPECT_EQ(onDisk, shorter);
    EXPECT_EQ(state("OC-1002"), "2");
}

// The TEST_P bodies run only once the suite is instantiated, here for the engines that
// isPostgres() tells apart.
NORVA_ON_ENGINES(PrintOutputsWhole);

}  // namespace
