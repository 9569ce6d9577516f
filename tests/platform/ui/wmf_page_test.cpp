// Pages recorded as Windows metafiles: the file's own structure, and what libwmf (wmf2svg) draws
// from it: the texts at the places the painter put them, lines, rectangles, ellipses and images.
#include "platform/ui/wmf/wmf_page.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <map>
#include <optional>

#include "platform/ui/wmf/wmf_records.h"
#include "support/outputs.h"
#include "support/ui_harness.h"
#include "support/wmf_reader.h"

namespace {

// Margins of 36 points are half an inch. With painter units of 1440 to the inch, a point drawn at
// x lands x / 1440 + 0.5 inches from the sheet's edge, which is where the 0.5 in the expected
// positions below comes from.
QPageLayout letterWithHalfInchMargins() {
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                       QMarginsF(36, 36, 36, 36), QPageLayout::Point);
}

using testsupport::wmf::DrawnText;
using testsupport::wmf::drawnTexts;
using testsupport::wmf::dword;
using testsupport::wmf::Record;
using testsupport::wmf::records;
using testsupport::wmf::sword;
using testsupport::wmf::word;

using testsupport::renderWithLibwmf;
using testsupport::Svg;

class WmfPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureApplication();
        ASSERT_TRUE(dir_.isValid());
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(WmfPageTest, TheFileIsAPlaceableMetafileWhoseHeadersMatchItsRecords) {
    norva::WmfPage page(letterWithHalfInchMargins());
    {
        // The block ends the painter before the page is read: the destructor of QPainter finishes
        // the painting, so data() sees a complete page.
        QPainter painter(&page);
        painter.setFont(QFont(QStringLiteral("Arial"), 12));
        painter.drawText(QPointF(100, 400), QStringLiteral("ORDEN DE COMPRA"));
        painter.drawLine(0, 500, 5000, 500);
        painter.setBrush(Qt::gray);
        painter.drawRect(0, 600, 2000, 300);
        QImage logo(8, 4, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        painter.drawImage(QRectF(3000, 600, 800, 400), logo);
    }
    const QByteArray file = page.data();
    ASSERT_GT(file.size(), 40);

    // Placeable header: the key, the sheet in twips, the checksum of its first ten words.
    EXPECT_EQ(dword(file, 0), 0x9AC6CDD7u);
    EXPECT_EQ(sword(file, 6), 0);
    EXPECT_EQ(sword(file, 8), 0);
    // The sheet is measured whole, margins included, at 1440 units to the inch: 8.5 × 1440 = 12240
    // and 11 × 1440 = 15840.
    EXPECT_EQ(sword(file, 10), 12240);  // 8.5 in
    EXPECT_EQ(sword(file, 12), 15840);  // 11 in
    EXPECT_EQ(word(file, 14), 1440);
    quint16 checksum = 0;
    // The loop takes the words at offsets 0 to 18. The checksum itself sits at 20, so the
    // placeable header is 22 bytes long and the metafile header starts right after it.
    for (int i = 0; i < 20; i += 2) checksum ^= word(file, i);
    EXPECT_EQ(word(file, 20), checksum);

    // Metafile header: a file metafile of version 3, its size in words, its largest record.
    EXPECT_EQ(word(file, 22), 1);
    // Nine words are the 18 bytes from offset 22 to 40, so the records start at 40, which is why
    // the file must be longer than that.
    EXPECT_EQ(word(file, 24), 9);
    EXPECT_EQ(word(file, 26), 0x0300);
    EXPECT_EQ(dword(file, 28) * 2, static_cast<quint32>(file.size() - 22));
    const std::vector<Record> all = records(file);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().function, 0) << "no end-of-file record";
    quint32 largest = 0;
    std::map<quint16, int> count;
    int highestSlot = -1;
    for (const Record& r : all) {
        largest = std::max(largest, r.words);
        ++count[r.function];
        // 0x012D and 0x01F0 are SelectObject and DeleteObject, whose first parameter is a slot of
        // the object table. Slots count from zero, so the table size checked below must be greater
        // than the highest slot found here.
        if (r.function == 0x012D || r.function == 0x01F0)
            highestSlot = std::max(highestSlot, static_cast<int>(word(file, r.offset)));
    }
    EXPECT_EQ(dword(file, 34), largest);
    EXPECT_GT(static_cast<int>(word(file, 32)), highestSlot) << "object table too small";
    EXPECT_EQ(count[0x0A32], 1) << "text";
    EXPECT_EQ(count[0x0325], 1) << "line";
    // The painter drew one rectangle; the other is the paper, which the page lays down itself. One
    // more drawRect above would raise this to three.
    EXPECT_EQ(count[0x041B], 2) << "paper and rectangle";
    EXPECT_EQ(count[0x0F43], 1) << "image";
}

TEST_F(WmfPageTest, ChangingPensBrushesAndFontsReusesTheObjectTable) {
    norva::WmfPage page(letterWithHalfInchMargins());
    {
        QPainter painter(&page);
        // The 200 rounds set 600 pens, brushes and fonts, with a new pen and brush colour in each
        // round. If slots were not freed and reused, the table would grow with them; the limit of
        // six below is two slots for each of the three kinds.
        for (int i = 0; i < 200; ++i) {
            painter.setPen(QPen(QColor(i, 0, 0), 1 + i % 7));
            painter.setBrush(QColor(0, i, 0));
            painter.setFont(QFont(QStringLiteral("Arial"), 6 + i % 9));
            painter.drawRect(10 * i, 10, 50, 50);
            painter.drawText(QPointF(10 * i, 200), QStringLiteral("x"));
        }
    }
    const QByteArray file = page.data();
    records(file);
    // One pen, brush and font selected and one more while it replaces the old one.
    EXPECT_LE(word(file, 32), 6);
}

TEST_F(WmfPageTest, LibwmfDrawsTheTextsWhereThePainterPutThem) {
    norva::WmfPage page(letterWithHalfInchMargins());
    {
        QPainter painter(&page);
        painter.setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
        painter.drawText(QPointF(1440, 1440), QStringLiteral("ORDEN DE COMPRA"));
        painter.setFont(QFont(QStringLiteral("Arial"), 9));
        painter.drawText(QRectF(1440, 2000, 8000, 400), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("Dirección: Carrera 7 Nº 45-10, Bogotá"));
        // The report draws in its own units: a transform the metafile must carry.
        painter.translate(720, 4320);
        // With this transform the point (360, 0) goes to 720 + 2 × 360 = 1440 across and 4320
        // down, that is 1 inch and 3 inches before the margin.
        painter.scale(2, 2);
        painter.setFont(QFont(QStringLiteral("Arial"), 5));
        painter.drawText(QPointF(360, 0), QStringLiteral("TOTAL A PAGAR"));
        // Thousandths of an inch with fonts in pixels of that unit, as reports draw.
        painter.resetTransform();
        // Without the reset before it, this scale would multiply the earlier factor of 2. Now 1000
        // × 1.44 = 1440 and 5000 × 1.44 = 7200, one inch across and five down.
        painter.scale(1.44, 1.44);
        QFont pixels(QStringLiteral("Arial"));
        // 139 thousandths of an inch times 72 points to the inch is 10.008 points.
        pixels.setPixelSize(139);  // 10 pt
        painter.setFont(pixels);
        painter.drawText(QPointF(1000, 5000), QStringLiteral("Vo. Bo. Dirección Comercial"));
    }
    const QString file = path(QStringLiteral("page001.wmf"));
    ASSERT_TRUE(page.save(file));
    const Svg svg = renderWithLibwmf(file);
    ASSERT_GT(svg.width, 0);

    // The picture is the whole sheet; positions are compared as fractions of it.
    EXPECT_NEAR(svg.width / svg.height, 8.5 / 11.0, 0.01);
    double x = 0, y = 0;
    ASSERT_TRUE(svg.hasLine(QStringLiteral("ORDEN DE COMPRA"), &y, &x)) << svg.source.toStdString();
    // Fractions spare the test from knowing the unit of the SVG: 1.5 of 8.5 inches is 0.176 of the
    // width, and the tolerance of 0.01 is about 0.085 inches.
    EXPECT_NEAR(x / svg.width, (0.5 + 1.0) / 8.5, 0.01);
    EXPECT_NEAR(y / svg.height, (0.5 + 1.0) / 11.0, 0.01);
    EXPECT_TRUE(svg.hasLine(QStringLiteral("Dirección: Carrera 7 Nº 45-10, Bogotá")));
    ASSERT_TRUE(svg.hasLine(QStringLiteral("TOTAL A PAGAR"), &y, &x));
    EXPECT_NEAR(x / svg.width, (0.5 + 0.5 + 0.5) / 8.5, 0.01);
    EXPECT_NEAR(y / svg.height, (0.5 + 3.0) / 11.0, 0.01);
    ASSERT_TRUE(svg.hasLine(QStringLiteral("Vo. Bo. Dirección Comercial"), &y, &x));
    EXPECT_NEAR(x / svg.width, (0.5 + 1.0) / 8.5, 0.01);
    EXPECT_NEAR(y / svg.height, (0.5 + 5.0) / 11.0, 0.01);
    // Five points at twice the scale print as ten.
    static const QRegularExpression size(QStringLiteral("font-size:([0-9.]+)[^>]*>\\s*>?T</text>"));
    // The expression looks for a text element that holds a lone capital T. Of the four texts only
    // "TOTAL A PAGAR" has that letter, so the match comes from the line drawn at 5 points and
    // scale 2. A capital T in a text drawn before it would make this measure the wrong font.
    const auto m = size.match(svg.source);
    ASSERT_TRUE(m.hasMatch());
    // Ten points are 10 / 72 of an inch, or 0.0126 of the sheet's 11 inches. Five points left
    // unscaled would give 0.0063, outside the tolerance of 0.002.
    EXPECT_NEAR(m.captured(1).toDouble() / svg.height, 10.0 / 72 / 11.0, 0.002);

    // A picture of the page to look at.
    const QString png = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                            .filePath(QStringLiteral("norva_wmf_page.png"));
    QProcess gd;
    gd.start(QStringLiteral(NORVA_WMF2GD),
             {QStringLiteral("-t"), QStringLiteral("png"), QStringLiteral("-o"), png, file});
    EXPECT_TRUE(gd.waitForFinished(30000));
}

TEST_F(WmfPageTest, LibwmfDrawsTheLinesRectanglesEllipsesAndImages) {
    norva::WmfPage page(letterWithHalfInchMargins());
    {
        QPainter painter(&page);
        painter.setPen(QPen(Qt::black, 20));
        // The line starts at 0 across and 1 inch down, which the margin moves to 0.5 and 1.5
        // inches on the sheet.
        painter.drawLine(0, 1440, 11520, 1440);
        painter.setBrush(QColor(255, 255, 0));
        painter.drawRect(QRect(1440, 2880, 2880, 1440));
        painter.drawEllipse(QRectF(5760, 2880, 1440, 1440));
        QImage logo(40, 20, QImage::Format_ARGB32);
        logo.fill(QColor(200, 0, 0));
        painter.drawImage(QRectF(8640, 2880, 1440, 720), logo);
    }
    const QString file = path(QStringLiteral("shapes.wmf"));
    ASSERT_TRUE(page.save(file));
    const Svg svg = renderWithLibwmf(file);

    // Captures the first point of the first polyline only, so the line has to stay the first
    // polyline in the SVG.
    static const QRegularExpression line(
        QStringLiteral("<polyline points=\"([-0-9.]+),([-0-9.]+)"));
    auto m = line.match(svg.source);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble() / svg.width, 0.5 / 8.5, 0.005);
    EXPECT_NEAR(m.captured(2).toDouble() / svg.height, 1.5 / 11.0, 0.005);

    // The paper is a rectangle as well, so the expression asks for the yellow fill that tells the
    // painter's rectangle from it. The ellipse shares the brush but is another element.
    static const QRegularExpression rect(
        QStringLiteral("<rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([-0-9.]+)\" "
                       "height=\"([-0-9.]+)\"[^>]*fill:yellow"));
    m = rect.match(svg.source);
    ASSERT_TRUE(m.hasMatch()) << svg.source.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble() / svg.width, 1.5 / 8.5, 0.005);
    // 2880 / 1440 = 2 inches. A width takes no margin, unlike the position above.
    EXPECT_NEAR(m.captured(3).toDouble() / svg.width, 2.0 / 8.5, 0.005);
    EXPECT_NEAR(m.captured(4).toDouble() / svg.height, 1.0 / 11.0, 0.005);

    EXPECT_TRUE(svg.source.contains(QStringLiteral("<ellipse")));
    static const QRegularExpression image(
        QStringLiteral("<image x=\"([-0-9.]+)\"[^>]*xlink:href=\"([^\"]+)\""));
    m = image.match(svg.source);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble() / svg.width, 6.5 / 8.5, 0.005);
    const QImage drawn(QFileInfo(file).dir().filePath(m.captured(2)));
    ASSERT_FALSE(drawn.isNull()) << "libwmf wrote no picture of the image";
    // The image is one flat colour, so its centre pixel can stand for it whatever size libwmf
    // wrote.
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(200, 0, 0));
}

TEST_F(WmfPageTest, SavesEachPageOfADrawingAsAMetafileOfItsOwn) {
    QString error;
    const QStringList files = norva::saveWmfPages(
        letterWithHalfInchMargins(), 3,
        [](QPainter& painter, int page) {
            painter.setFont(QFont(QStringLiteral("Arial"), 10));
            painter.drawText(QPointF(720, 720), QStringLiteral("Pagina %1").arg(page));
        },
        dir_.path(), &error);
    ASSERT_EQ(files,
              QStringList({path("page0001.wmf"), path("page0002.wmf"), path("page0003.wmf")}))
        << error.toStdString();
    for (int page = 1; page <= 3; ++page) {
        const Svg svg = renderWithLibwmf(files[page - 1]);
        EXPECT_TRUE(svg.hasLine(QStringLiteral("Pagina %1").arg(page))) << page;
        // page % 3 + 1 is the next page in a ring, 1 to 2, 2 to 3 and 3 to 1, so this checks that
        // the text of another page did not end up in the file.
        EXPECT_FALSE(svg.hasLine(QStringLiteral("Pagina %1").arg(page % 3 + 1))) << page;
    }
    EXPECT_TRUE(norva::saveWmfPages(
                    letterWithHalfInchMargins(), 2, [](QPainter&, int) {},
                    path(QStringLiteral("missing")), &error)
                    .isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(WmfPageTest, ATextLongerThanItsBoxIsClippedToItAsOnThePdf) {
    const QString longName =
        QStringLiteral("Distribuidora Internacional de Papelería y Suministros de Oficina S.A.S.");
    // The two boxes touch: 1440 + 2000 = 3440. A name drawn past its box would therefore run into
    // the number beside it.
    const QRectF nameBox(1440, 2000, 2000, 300), nitBox(3440, 2000, 1500, 300);
    norva::WmfPage page(letterWithHalfInchMargins());
    {
        QPainter painter(&page);
        painter.setFont(QFont(QStringLiteral("Arial"), 9));
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignTop, longName);
        painter.drawText(nitBox, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("800.123.456-7"));
        painter.drawLine(QPointF(1440, 2400), QPointF(9000, 2400));
    }
    const QByteArray data = page.data();
    const std::vector<DrawnText> texts = drawnTexts(data);
    ASSERT_EQ(texts.size(), 2u);
    const QPoint origin = page.origin();
    // The clip is compared in the coordinates of the file, which lie page.origin() away from those
    // of the painter.
    const QRect expectedClip = nameBox.toRect().translated(origin);
    EXPECT_EQ(texts[0].text, longName);
    ASSERT_TRUE(texts[0].clip.has_value()) << "the long name is drawn without a clip";
    EXPECT_EQ(*texts[0].clip, expectedClip);
    EXPECT_GT(texts[0].at.x() + texts[0].advance, expectedClip.right())
        << "the name must be longer than its box for this test";
    EXPECT_EQ(texts[1].text, "800.123.456-7");
    EXPECT_FALSE(texts[1].clip.has_value()) << "a text that fits is drawn as it is";

    // The file's own structure still adds up, and libwmf draws it.
    const QString file = path(QStringLiteral("clip.wmf"));
    ASSERT_TRUE(page.save(file));
    const Svg svg = renderWithLibwmf(file);
    EXPECT_TRUE(svg.hasLine(QStringLiteral("800.123.456-7")));
}

TEST_F(WmfPageTest, TextsBeyondWindows1252KeepTheirLettersInTheCodePageOfTheirFont) {
    struct Case {
        QString text;
        // Charset numbers of Windows fonts: 0 goes with code page 1252, 238 with 1250, 204 with
        // 1251 and 161 with 1253.
        std::vector<int> charsets;  // of the runs it is written in
    };
    const Case cases[] = {
        {QStringLiteral("Papelería Müller & Söhne €"), {0}},
        {QStringLiteral("Łódź, Wrocław: Dostawca Żółw Sp. z o.o."), {238}},
        {QStringLiteral("ООО «Ромашка», Москва № 5"), {204}},
        {QStringLiteral("Αθήνα Προμήθειες ΑΕ"), {161}},
        // Greek and Cyrillic in one text: a run in each code page.
        {QStringLiteral("Ελλάδα – Москва"), {161, 204}},
        // Latin letters no one code page holds together ("ñ" 1252 only, "ő" 1250 only).
        {QStringLiteral("Señor Kővári"), {0, 238}},
    };
    norva::WmfPage page(letterWithHalfInchMargins());
    {
        QPainter painter(&page);
        painter.setFont(QFont(QStringLiteral("Arial"), 10));
        // The cases land at y = 1000, 1400 and so on to 3000, and the text after them at 4000. No
        // two share a height, which the grouping below needs.
        for (size_t i = 0; i < std::size(cases); ++i)
            painter.drawText(QPointF(1000, 1000 + 400 * static_cast<double>(i)), cases[i].text);
        painter.drawText(QPointF(1000, 4000), QStringLiteral("中a"));
    }
    const std::vector<DrawnText> texts = drawnTexts(page.data());
    std::map<int, std::vector<DrawnText>> byLine;
    // Grouping by height gathers the runs of one text again, in the order they were read. The map
    // sorts the heights, so the groups come in the order of `cases`, with the text at 4000 last.
    for (const DrawnText& t : texts) byLine[t.at.y()].push_back(t);
    ASSERT_EQ(byLine.size(), std::size(cases) + 1);
    auto line = byLine.begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::vector<DrawnText>& runs = (line++)->second;
        QString joined;
        std::vector<int> charsets;
        for (size_t i = 0; i < runs.size(); ++i) {
            joined += runs[i].text;
            charsets.push_back(runs[i].charset);
            // Each run starts where the one before it ended (within a point: Qt may shape the
            // scripts as items of their own, kerned as its engine places them).
            if (i > 0) {
                EXPECT_NEAR(runs[i].at.x(), runs[i - 1].at.x() + runs[i - 1].advance, 20);
            }
        }
        EXPECT_EQ(joined, c.text);
        EXPECT_EQ(charsets, c.charsets);
    }
    QString marked;
    for (const DrawnText& t : line->second) marked += t.text;
    EXPECT_EQ(marked, "?a") << "a letter no code page has is marked";
}

// The middle value of a run is where it starts in the text: in "Я 1 λ" the λ is at index 4, after
// a letter, a space, a digit and a space. The literal "\x8A" stands apart from "a\xF1" because a
// hex escape takes every hex digit that follows, so "\x8Aa" would be read as one number.
TEST(CodePages, EachTextGoesToTheFirstCodePageThatHoldsItWhole) {
    using norva::wmf::CodePage;
    using norva::wmf::encodeText;
    using norva::wmf::TextRun;
    // "Š" is in 1252 and 1250 alike: a text that 1252 holds stays in it.
    EXPECT_EQ(encodeText(QStringLiteral("Šañ")), (std::vector<TextRun>{{CodePage::Windows1252, 0,
                                                                        "\x8A"
                                                                        "a\xF1"}}));
    // "ő" only in 1250: the whole text goes there, "Š" included.
    EXPECT_EQ(encodeText(QStringLiteral("Šő")),
              (std::vector<TextRun>{{CodePage::Windows1250, 0, "\x8A\xF5"}}));
    // Digits and spaces stay in the run they are in.
    EXPECT_EQ(encodeText(QStringLiteral("Я 1 λ")),
              (std::vector<TextRun>{{CodePage::Windows1251, 0, "\xDF 1 "},
                                    {CodePage::Windows1253, 4, "\xEB"}}));
    // An empty text gives no run at all, not one empty run.
    EXPECT_TRUE(encodeText(QString()).empty());
}

// The bytes 0x80 to 0x9F are where Windows-1252 departs from Latin-1, so the case with "€", curly
// quotes and a dash would fail if the text were converted as Latin-1.
TEST(Windows1252, KeepsTheCharactersItHasAndMarksTheOthers) {
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("ORDEN 12"), QByteArray("ORDEN 12")},
        {QStringLiteral("ñÑáéíóúü"), QByteArray("\xF1\xD1\xE1\xE9\xED\xF3\xFA\xFC")},
        {QStringLiteral("€ “x” – …"), QByteArray("\x80 \x93x\x94 \x96 \x85")},
        {QStringLiteral("中a😀b"), QByteArray("?a?b")},  // one mark per character, not per unit
    };
    for (const Case& c : cases)
        EXPECT_EQ(norva::wmf::toWindows1252(c.text), c.bytes) << c.text.toStdString();
}

}  // namespace
