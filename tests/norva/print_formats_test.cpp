// External print formats: only a folder and a file that root or the user running NORVA owns and
// nobody else may write are loaded, a NUL in a name is refused, and a format that crashes or
// calls exit() while it loads or runs is told before the host ends.
#include "norva/printing/print_formats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/interaction.h"
#include "support/ui_harness.h"

using norva::printing::callFormat;
using norva::printing::FormatCall;

namespace {

const QString kFormats = QStringLiteral(NORVA_TEST_FORMATS) + QLatin1Char('/');

/// A folder of its own holding a copy of the test format TSTFMT (which answers 42).
class FormatFolder {
public:
    FormatFolder() {
        folder_ = dir_.path() + QStringLiteral("/formatos/");
        EXPECT_TRUE(QDir().mkpath(folder_));
        EXPECT_TRUE(QFile::copy(kFormats + QStringLiteral("TSTFMT.so"), file()));
        mode(folder_, 0755);
        mode(file(), 0644);
    }
    QString folder() const { return folder_; }
    QString file() const { return folder_ + QStringLiteral("TSTFMT.so"); }
    static void mode(const QString& path, mode_t m) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0);
    }
    static void owner(const QString& path, uid_t uid) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, static_cast<gid_t>(-1)), 0);
    }

private:
    QTemporaryDir dir_;
    QString folder_;
};

TEST(PrintFormats, OnlyAFolderAndFileOfRootOrTheUserThatNobodyElseMayWriteAreLoaded) {
    testsupport::ScriptedMessages messages;
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
        bool link;           // the format's file is a symbolic link to the real one
        const char* reason;  // empty: the format is called
    };
    const Case cases[] = {
        {"owner's own, 0755 and 0644", 0755, 0644, false, ""},
        {"read-only for the owner too", 0555, 0444, false, ""},
        {"folder writable by the group", 0775, 0644, false,
         "otros usuarios pueden escribir en la carpeta de formatos"},
        {"folder writable by others", 0757, 0644, false,
         "otros usuarios pueden escribir en la carpeta de formatos"},
        {"file writable by the group", 0755, 0664, false,
         "otros usuarios pueden escribir en el archivo"},
        {"file writable by others", 0755, 0646, false,
         "otros usuarios pueden escribir en el archivo"},
        {"symbolic link", 0755, 0644, true, "el archivo es un enlace simbólico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatFolder f;
        QString name = QStringLiteral("TSTFMT");
        if (c.link) {
            ASSERT_TRUE(QFile::link(f.file(), f.folder() + QStringLiteral("ENLACE.so")));
            name = QStringLiteral("ENLACE");
        }
        FormatFolder::mode(f.file(), c.fileMode);
        FormatFolder::mode(f.folder(), c.folderMode);
        const FormatCall call = callFormat(f.folder(), name);
        EXPECT_EQ(call.path, f.folder() + name + QStringLiteral(".so"));
        EXPECT_EQ(call.reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(call.called, *c.reason == '\0');
        if (call.called) {
            EXPECT_EQ(call.result, 42);
        }
        FormatFolder::mode(f.folder(), 0755);
    }
    // The same file called again is the library already loaded.
    FormatFolder f;
    EXPECT_EQ(callFormat(f.folder(), "TSTFMT").result, 42);
    EXPECT_EQ(callFormat(f.folder(), "TSTFMT").result, 42);
}

TEST(PrintFormats, AFolderOrFileOfAnotherUserIsNotLoaded) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    testsupport::ScriptedMessages messages;
    const uid_t other = 65534;
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        FormatFolder f;
        FormatFolder::owner(folder ? f.folder() : f.file(), other);
        const FormatCall call = callFormat(f.folder(), "TSTFMT");
        EXPECT_FALSE(call.called);
        EXPECT_EQ(call.reason,
                  folder ? "la carpeta de formatos no es de root ni del usuario que ejecuta NORVA"
                         : "el archivo no es de root ni del usuario que ejecuta NORVA");
    }
}

TEST(PrintFormats, ANameOrFolderHoldingANulIsRefused) {
    testsupport::ScriptedMessages messages;
    FormatFolder f;
    // "TSTFMT\0X" would load TSTFMT.so if the name were cut at the NUL.
    const QString name = QStringLiteral("TSTFMT") + QChar(u'\0') + QStringLiteral("X");
    const QString folder = f.folder() + QChar(u'\0') + QStringLiteral("otra/");
    for (const auto& [dir, format] :
         {std::pair{f.folder(), name}, std::pair{folder, QStringLiteral("TSTFMT")}}) {
        const FormatCall call = callFormat(dir, format);
        EXPECT_FALSE(call.called);
        EXPECT_EQ(call.reason, "el nombre no admite el carácter nulo");
        EXPECT_FALSE(call.path.contains(QChar(u'\0'))) << "the NUL is shown as \\0";
    }
}

// A format that crashes or calls exit(), in its procedure or its constructor, is told on the
// standard error and in the window's message, and the host then ends with status 1 (an exit(0)
// of the format does not end it as if it had succeeded).
class PrintFormatsDeathTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PrintFormatsDeathTest, AFailingFormatIsToldBeforeTheHostEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString format = QString::fromLatin1(GetParam());
    const std::string told = "El formato " + format.toStdString() + " termin.* con error";
    EXPECT_EXIT(
        {
            norva::ScriptedInteraction echo(/*echo=*/true);
            norva::Interaction::install(&echo);
            callFormat(kFormats, format);
            std::fprintf(stderr, "the host went on\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), told + ".*Norva: " + told);
}

INSTANTIATE_TEST_SUITE_P(Failing, PrintFormatsDeathTest,
                         ::testing::Values("CAESEG", "CAESAL", "CARSEG", "CARSAL"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
