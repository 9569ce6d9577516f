// The report renderer: bands into pages with header and footer, fields read when their band
// prints through their pictures, page counter, page breaks, landscape, fonts, images, and the
// outputs that replay the same pages (PDF, the preview's accepted pages, recorded pictures).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ui/report/report_document.h"
#include "platform/ui/report/report_layout.h"
#include "platform/ui/report/report_output.h"
#include "platform/ui/report/report_preview.h"
#include "platform/ui/report/report_writer.h"
#include "support/ui_harness.h"

using namespace norva::report;

namespace {

/// A small report: a header with a title and the page counter, a detail band of a number and a
/// text, a footer with the value a field held.
struct Sample {
    // The field lambdas below capture this and read number and word only when their band prints. A
    // Sample must therefore stay at its address while its layout is printing; a copy's fields
    // would go on reading the original's values.
    int number = 0;
    QString word;
    ReportLayout layout;

    Sample() {
        // Units are thousandths of an inch: 8500 by 11000 is the 612 x 792 point page the PDF test
        // finds.
        layout.paper = QSize(8500, 11000);
        layout.header.height = 500;
        layout.header.text(QRect(0, 0, 4000, 200), QStringLiteral("LISTADO")).bold();
        // The three < and the # hold four digit places, so page 1 gives the literal "Pagina "
        // followed by three blanks and the 1.
        layout.header.pageCounter(QRect(6000, 0, 2000, 200), QStringLiteral("@pPagina <<<#p"))
            .right();
        layout.footer.height = 300;
        layout.footer.field(QRect(0, 0, 4000, 200), QStringLiteral("@s20"),
                            [this] { return QVariant(QStringLiteral("pie ") + word); });
        ReportBand& line = layout.detail(QStringLiteral("?LINE"), 1000);
        line.field(QRect(0, 0, 1500, 200), QStringLiteral("@n12.2"),
                   [this] { return QVariant(number * 1000.5); })
            .right();
        line.field(QRect(2000, 0, 2000, 200), QStringLiteral("@s5"),
                   [this] { return QVariant(word); });
        // Constant zero, there only to show that the trailing b of the picture blanks it.
        line.field(QRect(4500, 0, 1500, 200), QStringLiteral("@n10.2b"),
                   [] { return QVariant(0.0); });
        // Each detail band draws exactly one rule, so counting Line operations counts the bands on
        // a page.
        line.line(QPoint(0, 250), QPoint(8000, 250));
    }
};

/// Pages of the sample: `lines` detail bands, numbered from 1, with the word "w<number>".
ReportDocument printLines(Sample& s, int lines, bool landscape = false) {
    ReportWriter writer(s.layout);
    writer.setLandscape(landscape);
    for (int i = 1; i <= lines; ++i) {
        // Number and word must be set before print, which reads the fields during the call. The
        // word is seven characters or more, so it is cut in the @s5 column but whole in the @s20
        // footer.
        s.number = i;
        s.word = QStringLiteral("w%1xxxxx").arg(i);
        writer.print(QStringLiteral("?LINE"));
    }
    return writer.finish();
}

// Runs a program to its end and returns its standard output. A program that cannot start, takes
// over 30 seconds or exits with a nonzero code records a failure without ending the test; the
// empty result then makes the caller's text checks fail as well.
QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ReportWriter, BandsFillPagesBetweenTheHeaderAndTheFooterAndFieldsReadWhenTheyPrint) {
    Sample s;
    // 11000 - 250 - 500 - 250 - 300 = 9700: nine bands of 1000 fit on a page.
    ReportDocument doc = printLines(s, 20);
    // Twenty lines at nine to a page split 9, 9 and 2. This is an ASSERT because the checks below
    // index pages 0 to 2.
    ASSERT_EQ(doc.pageCount(), 3);
    EXPECT_EQ(doc.pageSize(), QSize(8500, 11000));
    // Texts come in print order: title, page counter, then the fields of each band, and the footer
    // last. The fixed positions below depend on it.
    const QStringList first = doc.texts(0);
    EXPECT_EQ(first.front(), "LISTADO");
    EXPECT_EQ(first.at(1), "Pagina    1") << "the picture keeps the places of the digits";
    EXPECT_EQ(first.at(2), "1,000.50") << "a number through its picture";
    EXPECT_EQ(first.at(3), "w1xxx") << "a text cut to its picture";
    EXPECT_FALSE(first.contains("0.00")) << "@n10.2b shows nothing for zero";
    EXPECT_EQ(first.back(), "pie w9xxxxx") << "the footer shows what the page's last band left";
    EXPECT_EQ(doc.texts(1).at(1), "Pagina    2");
    EXPECT_EQ(doc.texts(1).at(2), "10,005.00");
    EXPECT_EQ(doc.texts(2).back(), "pie w20xxxxx");
    int lines = 0;
    // The comparison yields 0 or 1, so the sum is the number of rules on the page.
    for (const PageOp& op : doc.ops(0)) lines += op.kind == PageOp::Kind::Line;
    EXPECT_EQ(lines, 9);
}

TEST(ReportWriter, APageBreakStartsANewPageOnlyAfterSomethingPrintedAndLandscapeTurnsThePaper) {
    Sample s;
    ReportWriter writer(s.layout);
    writer.setLandscape(true);
    writer.pageBreak();  // nothing printed yet: no empty page
    s.number = 1;
    writer.print(QStringLiteral("?LINE"));
    writer.pageBreak();
    writer.pageBreak();  // twice is once
    s.number = 2;
    writer.print(QStringLiteral("?LINE"));
    // The break alone opens no page; the second band does, and its page is still open when the
    // number is read here.
    EXPECT_EQ(writer.pageNumber(), 2);
    const ReportDocument doc = writer.finish();
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_TRUE(doc.landscape());
    EXPECT_EQ(doc.pageSize(), QSize(11000, 8500));
    // 8500 - 250 - 500 - 250 - 300 = 7200: seven bands to a landscape page.
    EXPECT_EQ(printLines(s, 15, true).pageCount(), 3);
    // The first finish handed over both pages and reset the writer, so a second call returns an
    // empty document instead of the same pages again.
    EXPECT_EQ(writer.finish().pageCount(), 0) << "a finished writer starts empty";
}

TEST(ReportWriter, AGroupHeadingKeepsWithWhatFollowsAndRepeatsOnThePagesTheGroupRunsOnto) {
    Sample s;
    ReportBand heading;
    heading.height = 1500;
    heading.field(QRect(0, 0, 3000, 200), QStringLiteral("@s20"),
                  [&s] { return QVariant(QStringLiteral("grupo ") + s.word); });
    ReportBand continued;
    continued.height = 400;
    continued.text(QRect(0, 0, 3000, 200), QStringLiteral("sigue"));
    ReportWriter writer(s.layout);
    // 9700 high: eight lines, then a heading that fits (9500) but not with a line after it.
    for (int i = 1; i <= 8; ++i) {
        s.number = i;
        writer.print(QStringLiteral("?LINE"));
    }
    s.word = QStringLiteral("B");
    // The second argument is the room that must remain below the heading: 8000 used + 1500 + 1000
    // = 10500 exceeds 9700, so the heading moves to page 2 although it would fit alone.
    writer.print(heading, 1000);
    EXPECT_EQ(writer.pageNumber(), 2) << "the heading goes with its first line";
    // Set after the heading has printed, because the heading itself opens page 2 and that page
    // must not begin with the continuation.
    writer.setContinuation(&continued);
    // 1500 + eight lines fill the page; the ninth line's page starts with the continuation.
    for (int i = 1; i <= 9; ++i) {
        s.number = 100 + i;
        writer.print(QStringLiteral("?LINE"));
    }
    // Cleared before the next band opens page 4; otherwise that page, which is outside the group,
    // would start with "sigue" too.
    writer.setContinuation(nullptr);
    writer.pageBreak();
    s.number = 200;
    writer.print(QStringLiteral("?LINE"));
    const ReportDocument doc = writer.finish();
    ASSERT_EQ(doc.pageCount(), 4);
    EXPECT_FALSE(doc.texts(0).contains("grupo B"));
    EXPECT_TRUE(doc.texts(1).contains("grupo B"));
    EXPECT_FALSE(doc.texts(1).contains("sigue")) << "the page the group starts on";
    EXPECT_EQ(doc.texts(2).at(2), "sigue") << "under the page header, before the lines";
    // The ninth line of the group has number 109, and 109 * 1000.5 = 109,054.50: it is the first
    // line after the continuation band.
    EXPECT_EQ(doc.texts(2).at(3), "109,054.50");
    EXPECT_FALSE(doc.texts(3).contains("sigue")) << "after the group, no continuation";
}

TEST(ReportDocument, TextsDrawAlignedInTheirBoxesAndClippedToThemEveryTimeTheyAreDrawn) {
    // Drawing text into an image needs Qt's GUI application to exist first.
    testsupport::ensureApplication();
    ReportLayout layout;
    layout.paper = QSize(8500, 11000);
    ReportBand& band = layout.detail(QStringLiteral("?B"), 1000);
    // A text far wider than its box, and a short one at the right of a wide box.
    band.text(QRect(0, 0, 1000, 300), QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"))
        .sized(20);
    band.text(QRect(0, 500, 6000, 300), QStringLiteral("WW")).sized(20).right();
    ReportWriter writer(layout);
    writer.print(QStringLiteral("?B"));
    writer.print(QStringLiteral("?B"));
    const ReportDocument doc = writer.finish();
    ASSERT_EQ(doc.pageCount(), 1);
    // Twice, so that the second drawing comes from what the first laid out.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const QImage img = doc.image(0, 100);  // a tenth of a unit per pixel
        // Counts the pixels darker than mid-grey in a rectangle whose right and bottom limits are
        // excluded.
        const auto darkIn = [&img](int x0, int x1, int y0, int y1) {
            int dark = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) dark += qGray(img.pixel(x, y)) < 128;
            return dark;
        };
        // Margins of 250: the bands start at (25, 25) pixels.
        for (const int top : {25, 125}) {
            // The first box is 1000 by 300 units, which is 100 by 30 pixels, so it spans x 25 to
            // 125. The second band lies 1000 units lower, hence the tops 25 and 125.
            EXPECT_GT(darkIn(25, 125, top, top + 30), 50) << "the long text inside its box";
            // Starts two pixels past the box's edge at 125, leaving a little tolerance at the
            // border itself.
            EXPECT_EQ(darkIn(127, 400, top, top + 30), 0) << "and nothing of it beyond";
            // The second box is 6000 wide and 500 down: x 25 to 625, 50 pixels under the band's
            // top. "WW" must leave ink in its last 100 pixels and none in its first 450.
            EXPECT_GT(darkIn(25 + 500, 25 + 600, top + 50, top + 80), 20) << "right-aligned";
            EXPECT_EQ(darkIn(25, 25 + 450, top + 50, top + 80), 0);
        }
    }
}

TEST(ReportWriter, AFontForTheWholeReportReplacesEveryItemsFontAndImagesDrawWhenTheirFileExists) {
    QTemporaryDir dir;
    const QString logo = dir.filePath("logo.png");
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(logo));
    Sample s;
    s.layout.header.image(QRect(4000, 0, 1000, 400), logo);
    // A file that does not exist adds no image operation and raises no error, so the page ends up
    // with one image, not two.
    s.layout.header.image(QRect(5000, 0, 1000, 400), dir.filePath("missing.png"));
    ReportWriter writer(s.layout);
    writer.setFont(ReportFont{"Courier New", 11, fontstyle::Italic | fontstyle::Bold, 0x0000ff});
    writer.print(QStringLiteral("?LINE"));
    const ReportDocument doc = writer.finish();
    int images = 0;
    for (const PageOp& op : doc.ops(0)) {
        // Images are counted before the continue below skips whatever is not text.
        images += op.kind == PageOp::Kind::Image;
        if (op.kind != PageOp::Kind::Text) continue;
        // A text operation stores its font as an index into the document's font table, not the
        // font itself.
        const ReportFont& f = doc.fonts().at(static_cast<size_t>(op.font)).font;
        EXPECT_EQ(f.typeface, "Courier New") << op.text.toStdString();
        EXPECT_EQ(f.size, 11);
        EXPECT_EQ(f.style, fontstyle::Italic | fontstyle::Bold);
    }
    EXPECT_EQ(images, 1);
    ASSERT_EQ(doc.images().size(), 1u);
    const DocumentFont& used = doc.fonts().front();
    EXPECT_TRUE(used.qfont().italic());
    EXPECT_TRUE(used.qfont().bold());
    EXPECT_EQ(used.color(), QColor(255, 0, 0)) << "the runtime's colours are 0x00BBGGRR";
}

TEST(ReportOutput, APdfHoldsTheChosenPagesAsManyTimesAsCopiesWithTheirTexts) {
    testsupport::ensureApplication();
    Sample s;
    const ReportDocument doc = printLines(s, 20);
    QTemporaryDir dir;
    const QString all = dir.filePath("all.pdf");
    QString error;
    // An empty page list stands for every page, which is why the file has all three.
    ASSERT_TRUE(writePdf(doc, all, {}, 1, &error)) << error.toStdString();
    EXPECT_TRUE(run("pdfinfo", {all}).contains(QRegularExpression("Pages:\\s+3\\b")));
    EXPECT_TRUE(run("pdfinfo", {all}).contains("612 x 792 pts")) << "letter paper";
    // The "-" sends the extracted text to standard output, where run collects it.
    const QString text = run("pdftotext", {"-layout", all, "-"});
    EXPECT_TRUE(text.contains("LISTADO"));
    EXPECT_TRUE(text.contains(QRegularExpression("Pagina\\s+3")));
    EXPECT_TRUE(text.contains("10,005.00"));

    const QString two = dir.filePath("two.pdf");
    PrinterSetup setup;
    setup.printer = genericPrinterName();
    setup.toFile = true;
    setup.fileName = two;
    setup.copies = 2;
    // Page numbers in the list count from zero: {2} is the page that prints "Pagina 3", and two
    // copies of it make a two-page file.
    ASSERT_TRUE(printPages(doc, {2}, setup, &error)) << error.toStdString();
    EXPECT_TRUE(run("pdfinfo", {two}).contains(QRegularExpression("Pages:\\s+2\\b")));
    EXPECT_TRUE(
        run("pdftotext", {"-layout", two, "-"}).contains(QRegularExpression("Pagina\\s+3")));

    // The parent folders do not exist, so writing must fail. Only the start of the message is
    // compared, since the reason after the colon is left open.
    setup.fileName = dir.filePath("no/such/folder/x.pdf");
    EXPECT_FALSE(printPages(doc, {}, setup, &error));
    EXPECT_TRUE(error.startsWith("No se pudo escribir el archivo " + setup.fileName + ": "))
        << error.toStdString();

    // The default printer, on a machine without any: said so, not by an empty name.
    if (availablePrinters().isEmpty()) {
        // A default setup names neither a printer nor a file. This branch runs only where no
        // printer is installed, so elsewhere the message goes unchecked.
        PrinterSetup none;
        error.clear();
        EXPECT_FALSE(printPages(doc, {}, none, &error));
        EXPECT_EQ(error, "no hay ninguna impresora instalada");
    }

    // The recorded picture of a page replays the same drawing at its size in points.
    const QPicture picture = doc.picture(0);
    EXPECT_GT(picture.size(), 0u);
    EXPECT_LE(picture.boundingRect().right(), 612);
}

TEST(ReportPreview, ThePagesTheUserLeavesTickedAreAcceptedAndClosingAcceptsNone) {
    testsupport::ensureApplication();
    Sample s;
    const ReportDocument doc = printLines(s, 20);
    QString shown;
    ReportPreview preview(doc);
    const norva::Long response =
        testsupport::WindowDriver()
            .then([&](norva::WindowManager& w) {
                // Steps run while the preview is open, and run returns its response once it
                // closes. The preview starts on page 1, so one click on ?Next shows page 2 of 3.
                testsupport::click(w, "?Next");
                shown = w.text("?Page");
                // The index counts from zero: this unticks the second page, leaving 0 and 2
                // accepted.
                static_cast<ReportPreview&>(w).setTicked(1, false);
                testsupport::saveScreenshot(w, QDir::temp().filePath("norva_preview_sample.png"));
                testsupport::click(w, "?Print");
            })
            .run(preview);
    EXPECT_EQ(response, norva::RequestCompleted);
    EXPECT_EQ(shown, "Página 2 de 3");
    EXPECT_EQ(preview.accepted(), (std::vector<int>{0, 2}));

    bool extra = false;
    ReportPreview declined(doc);
    // An added button runs its callback and leaves the window open, so the second step can still
    // press ?Close.
    declined.addButton("?Extra", "Otra", [&] { extra = true; });
    EXPECT_EQ(testsupport::WindowDriver()
                  .then([](norva::WindowManager& w) { testsupport::click(w, "?Extra"); })
                  .then([](norva::WindowManager& w) { testsupport::click(w, "?Close"); })
                  .run(declined),
              norva::RequestCancelled);
    EXPECT_TRUE(extra);
    // All pages were still ticked on closing, so the empty list comes from how the window was
    // closed and not from the ticks.
    EXPECT_TRUE(declined.accepted().empty());
}

}  // namespace
