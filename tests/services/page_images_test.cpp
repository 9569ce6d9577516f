// A report's page images: numbered after the stem in page order, pages that do not open or are
// empty left out, the list file with its fixed first line, and failures that list nothing.
#include "services/pelmo/page_images.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// A file that does not open reads as empty, the same as an empty one, so tests that care about the
// difference ask QFile::exists.
QByteArray contents(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file or empties it first, and closes it on return. The ASSERT ends only this helper:
// the calling test is marked failed but goes on.
void write(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class PageImagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Only builds a name inside the temporary folder; nothing is created, which is how the tests
    // name pages that do not exist.
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

// Three digits are a minimum width: 42 becomes 042, while 1000 keeps its four.
TEST(PageImageName, IsTheStemWithThreeDigitsAndTheMetafileSuffix) {
    EXPECT_EQ(pelmo::pageImageName("orden", 1), "orden001.wmf");
    EXPECT_EQ(pelmo::pageImageName("dir/orden", 42), "dir/orden042.wmf");
    EXPECT_EQ(pelmo::pageImageName("orden", 999), "orden999.wmf");
    EXPECT_EQ(pelmo::pageImageName("orden", 1000), "orden1000.wmf");  // never cut to three
}

TEST_F(PageImagesTest, CopiesThePagesThatOpenAndAreNotEmptyAndListsThemInPageOrder) {
    write(path("p1"), "first");
    write(path("p3"), "");
    write(path("p4"), "second");
    write(path("p5"), "third");
    // A page image left by an earlier run is replaced.
    write(path("out002.wmf"), "stale");
    const QString stem = path("out");

    // The numbers count copied pages, not places in the input: p2-missing and p3 use none, so p4
    // becomes 002 and p5 becomes 003.
    const pelmo::PageImages result = pelmo::copyPageImages(
        {path("p1"), path("p2-missing"), path("p3"), path("p4"), path("p5")}, stem);

    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.images, QStringList({stem + "001.wmf", stem + "002.wmf", stem + "003.wmf"}));
    EXPECT_EQ(contents(stem + "001.wmf"), "first");
    EXPECT_EQ(contents(stem + "002.wmf"), "second");
    EXPECT_EQ(contents(stem + "003.wmf"), "third");
    EXPECT_FALSE(QFile::exists(stem + "004.wmf"));
    ASSERT_EQ(result.listFile, stem + ".wsy");
    // Every line ends in CRLF, the fixed first one and the last one included, and the images are
    // listed with the full stem as it was given.
    const QByteArray expected =
        "#REPORT,AT(250,938,7927,8792),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(,,,208)\r\n" +
        (stem + "001.wmf\r\n" + stem + "002.wmf\r\n" + stem + "003.wmf\r\n").toUtf8();
    EXPECT_EQ(contents(result.listFile), expected);
    // Reading back must drop the fixed line and the line ends and give the same names, so writer
    // and reader are checked against each other.
    QString error;
    EXPECT_EQ(pelmo::readPageList(result.listFile, &error), result.images);
    EXPECT_TRUE(error.isEmpty());
}

// Having nothing to copy is not a failure: ok() holds, and the empty listFile tells the caller
// that no list was written.
TEST_F(PageImagesTest, WritesNoListWhenNoPageWasCopied) {
    write(path("empty"), "");
    const pelmo::PageImages result =
        pelmo::copyPageImages({path("empty"), path("missing")}, path("out"));
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.images.isEmpty());
    EXPECT_TRUE(result.listFile.isEmpty());
    EXPECT_FALSE(QFile::exists(path("out.wsy")));
}

TEST_F(PageImagesTest, APageThatCannotBeWrittenListsNothing) {
    write(path("p1"), "first");
    // The folder is not made for the caller, so the very first image fails and the message names
    // it.
    const QString stem = path("no-such-folder/out");
    const pelmo::PageImages result = pelmo::copyPageImages({path("p1")}, stem);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.startsWith("No se pudo escribir el archivo " + stem + "001.wmf"))
        << result.error.toStdString();
    EXPECT_TRUE(result.images.isEmpty());
    EXPECT_TRUE(result.listFile.isEmpty());
}

TEST_F(PageImagesTest, PagesOfAnEarlierLongerRunGoSoTheListAndTheFilesAgree) {
    const QString stem = path("out");
    QStringList pages;
    // The first run leaves out001 to out004. With out005 added below, the numbers run unbroken to
    // 5, then 006 is absent and 007 stands alone.
    for (int i = 1; i <= 4; ++i) {
        write(path(QString("p%1").arg(i)), "old " + QByteArray::number(i));
        pages << path(QString("p%1").arg(i));
    }
    ASSERT_TRUE(pelmo::copyPageImages(pages, stem).ok());
    write(path("out005.wmf"), "another program's, after a gap");
    write(path("out007.wmf"), "not a page of the run");
    write(path("n1"), "new 1");
    write(path("n2"), "new 2");

    // Two pages replace 001 and 002; the clearing goes on from 003 through 005 and stops at the
    // first absent number, so 007 stays.
    const pelmo::PageImages result = pelmo::copyPageImages({path("n1"), path("n2")}, stem);

    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(pelmo::readPageList(stem + ".wsy"), result.images);
    QStringList onDisk = QDir(dir_.path()).entryList({"out*.wmf"}, QDir::Files, QDir::Name);
    EXPECT_EQ(onDisk, QStringList({"out001.wmf", "out002.wmf", "out007.wmf"}))
        << "pages 3 to 5 went; a page after a gap is not the run's";
    EXPECT_EQ(contents(stem + "002.wmf"), "new 2");
}

// A run must take effect whole or not at all: the first image could be written, but the second
// cannot, so neither it nor the list may change.
TEST_F(PageImagesTest, APageThatCannotTakeItsNameLeavesTheEarlierSetAsItWas) {
    const QString stem = path("out");
    write(path("p1"), "old 1");
    ASSERT_TRUE(pelmo::copyPageImages({path("p1")}, stem).ok());
    const QByteArray oldList = contents(stem + ".wsy");
    // The second page's name is a folder: no image of the new set may take its name.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("out002.wmf/dentro"));
    // The folder in the way is not empty, so a file cannot simply be renamed over it.
    write(path("n1"), "new 1");
    write(path("n2"), "new 2");

    const pelmo::PageImages result = pelmo::copyPageImages({path("n1"), path("n2")}, stem);

    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains("out002.wmf")) << result.error.toStdString();
    EXPECT_TRUE(result.images.isEmpty());
    EXPECT_TRUE(result.listFile.isEmpty());
    // The new first page was fine by itself, yet the old content must still be here, in step with
    // the old list.
    EXPECT_EQ(contents(stem + "001.wmf"), "old 1");
    EXPECT_EQ(contents(stem + ".wsy"), oldList);
    // Names that start with a dot are hidden, so without QDir::Hidden a leftover would go unseen
    // and the check would always pass.
    EXPECT_TRUE(QDir(dir_.path()).entryList({".norva-*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary left";
}

// The list holds one image name per line; a line break in the stem would make one entry read back
// as two.
TEST_F(PageImagesTest, AStemWithALineBreakIsRefusedAndWritesNothing) {
    write(path("p1"), "first");
    const QString stem = path("ordenes\nfalsas");
    const pelmo::PageImages result = pelmo::copyPageImages({path("p1")}, stem);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains("carácter de control")) << result.error.toStdString();
    // Looks at the whole folder, hidden files too: the page written above must be the only file
    // there.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p1"});
}

// Opening the link for writing would write through it into the other file. The link itself has to
// give way to a plain file.
TEST_F(PageImagesTest, ALinkNamedLikeAnImageIsReplacedAndWhatItLeadsToStays) {
    write(path("otro"), "someone else's file");
    ASSERT_TRUE(QFile::link(path("otro"), path("out001.wmf")));
    write(path("p1"), "first");
    ASSERT_TRUE(pelmo::copyPageImages({path("p1")}, path("out")).ok());
    EXPECT_FALSE(QFileInfo(path("out001.wmf")).isSymLink());
    EXPECT_EQ(contents(path("out001.wmf")), "first");
    EXPECT_EQ(contents(path("otro")), "someone else's file");
}

TEST_F(PageImagesTest, ReadingAListTakesEveryLineAfterTheFixedOneAndSaysWhenItCannot) {
    // Mixes the line ends LF and CRLF, a blank line and a last line with no end. The blank one
    // gives no name, and no carriage return may stay on "uno.wmf".
    write(path("list.wsy"), "#REPORT,AT(...)\nuno.wmf\r\n\r\ndos.wmf");
    EXPECT_EQ(pelmo::readPageList(path("list.wsy")), QStringList({"uno.wmf", "dos.wmf"}));
    // The error text is what tells a list that cannot be read from one without images, as both
    // give an empty result. The pointer may be left out, as in the call above.
    QString error;
    EXPECT_TRUE(pelmo::readPageList(path("missing.wsy"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
