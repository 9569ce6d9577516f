// The exports of the rights service, each read back by a reader of its own kind (html.parser,
// openpyxl, unrtf, csv, ElementTree) and compared with the table: headings, every field, the
// spreadsheet's numbers and dates; and the export dialog over the report's queues.
#include "services/pelmo/table_export.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "support/outputs.h"
#include "support/small_disk.h"
#include "support/ui_harness.h"

namespace {

using testsupport::whileOpen;

/// The headings of the report's export file and the pictures of its fields, plus the fortieth.
const QStringList kHeadings = {"NIT",
                               "DIRECCION",
                               "TELEFONO",
                               "MUNICIPIO",
                               "NOMBRE",
                               "REQUISICION NRO",
                               "COTIZACION NRO",
                               "ORDEN DE COMPRA NRO",
                               "PROVEEDOR",
                               "NIT PROVEEDOR",
                               "CIUDAD PROVEEDOR",
                               "COD CIUDAD",
                               "IDTERCERO",
                               "DIRECCION PROVEEDOR",
                               "TELEFONO PROVEEDOR",
                               "FAX PROVEEDOR",
                               "FECHA PEDIDO",
                               "DESPACHAR A",
                               "CODIGO DESTINO",
                               "CIUDAD DESTINO",
                               "CODIGO CIUDAD",
                               "FECHA DE ENTREGA",
                               "DIRECCION DESTINO",
                               "TELELFONO DESTINO",
                               "FAX DESTINO",
                               "BODEGA",
                               "DESCRIPCION",
                               "ITEM",
                               "CCOSTO",
                               "ARTICULO",
                               "DESCRIPCION",
                               "UNIDAD",
                               "UNIDAD CCIAL",
                               "CANTIDAD PEDIDA",
                               "CANTIDAD RECIBIDA",
                               "IVA",
                               "PORC_DSCTO",
                               "PRECIO UNITARIO",
                               "PRECIO TOTAL",
                               "MONEDA"};

// The numbers are positions in kHeadings: 16 and 21 are the two dates, 33 to 38 the quantities,
// percentages and prices. dataQueue and the read-back test use the same range 33 to 38, so moving
// a heading means changing all three.
QString pictureOf(int column) {  // 0-based
    switch (column) {
        case 16:
        case 21:
            return "@D6.";
        case 33:
            return "@N12.2";
        case 34:
            return "@N14.2";
        case 35:
            return "@N15.2";
        case 36:
            return "@N5.1";
        case 37:
            return "@N13.2";
        case 38:
            return "@N15.2";
        default:
            return "@s20";
    }
}

/// An item line, a totals line and an imputation line as the report fills them, with the
/// characters each format must escape.
const std::vector<QStringList> kRows = {
    {"900123456-7",
     "Calle 10 # 5-20",
     "6012345678",
     "11001",
     "Bogotá",
     "RQ-0007",
     "",
     "OC-0001",
     "Tuercas y Tornillos, S.A.",
     "800111222",
     "Medellín",
     "05001",
     "PRO001",
     "Cra. 50 \"Sur\" {local 2}",
     "6044445566",
     "",
     "24.12.2024",
     "Almacén <Norte> & Cía",
     "PRO002",
     "Cali",
     "76001",
     "",
     "Av. 3N; 45-10 \\ bodega",
     "",
     "",
     "01",
     "Bodega Central",
     "1",
     "CC01",
     "ART-001",
     "Tuerca M8; acero 😀",
     "UND",
     "CAJ",
     "1,000.00",
     "0.00",
     "19.00",
     "5.0",
     "1,234.56",
     "1,234,560.00",
     "COP"},
    {"1,234,560.00", "61,728.00", "234,566.40", "1,407,398.40"},
    {"1", "IMP-01", "Gastos de oficina", "-1,234,560.00"},
};

// Builds the column queue as the report would: one entry per heading, in order, with its picture.
pelmo::QHLQUEUE headingQueue() {
    pelmo::QHLQUEUE q;
    for (int c = 0; c < kHeadings.size(); ++c) {
        pelmo::QhlEntry e;
        // IDs count from 1, while the headings and pictures are indexed from 0.
        e.ID = static_cast<norva::Short>(c + 1);
        e.NOMBRE = kHeadings[c];
        e.LONGITUD = 15;
        e.PICT = pictureOf(c);
        q.push_back(e);
    }
    return q;
}

// Pads the number columns on the left to 15 characters, so "5.0" arrives with 12 blanks before it.
// kRows keeps the bare values, which lets the tests compare against it directly.
pelmo::QDATQUEUE dataQueue() {
    pelmo::QDATQUEUE q;
    // The second and third rows fill only four cells. The remaining ones stay as a new QdatEntry
    // has them, and the tests expect them to be exported empty.
    for (const QStringList& row : kRows) {
        pelmo::QdatEntry e;
        // Pictures right-align numbers: the padding is not part of the value.
        for (int c = 0; c < row.size(); ++c)
            e.C[c] = c >= 33 && c <= 38 ? row[c].rightJustified(15) : row[c];
        q.push_back(e);
    }
    return q;
}

// The kind names the reader, not the file's extension. The separator matters to the separated text
// and defaults to the semicolon.
QJsonObject readBack(const QString& kind, const QString& file, const QString& separator = ";") {
    return testsupport::readExport(kind, file, separator);
}

// toString gives an empty string for a JSON value that is not a string, so a heading read back as
// a number would show up as a difference.
QStringList strings(const QJsonValue& array) {
    QStringList out;
    for (const QJsonValue& v : array.toArray()) out << v.toString();
    return out;
}

// Each test gets its own temporary folder, removed with the fixture, so file names can repeat
// between tests.
class TableExportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(TableExportTest, TheQueuesGiveOneColumnPerHeadingAndCellsWithoutPadding) {
    const pelmo::ExportTable table = pelmo::exportTable(headingQueue(), dataQueue());
    EXPECT_EQ(table.headings, kHeadings);
    EXPECT_EQ(table.columns(), 40);
    ASSERT_EQ(table.rows.size(), 3u);
    // Equal to the bare values, so the padding added by dataQueue is gone.
    EXPECT_EQ(table.rows[0], kRows[0]);
    // kRows[1] has four values, so the table's row also ends after its last filled cell rather
    // than running to 40. The formats fill up the rest when they write.
    EXPECT_EQ(table.rows[1], kRows[1]);
    EXPECT_EQ(table.pictures[33], "@N12.2");
}

// Writes the same table in each of the five formats and compares every cell with kRows, after a
// separate reader has parsed the file. A character that is escaped wrongly changes a cell or
// breaks the parsing.
TEST_F(TableExportTest, EachFormatReadsBackWithEveryField) {
    const pelmo::ExportTable table = pelmo::exportTable(headingQueue(), dataQueue());
    pelmo::ExportOptions options;
    options.title = "Report the VSV";
    struct Case {
        pelmo::ExportFormat format;
        const char* reader;
    } cases[] = {
        {pelmo::ExportFormat::Html, "html"},   {pelmo::ExportFormat::Word, "word"},
        {pelmo::ExportFormat::Ascii, "ascii"}, {pelmo::ExportFormat::Xml, "xml"},
        {pelmo::ExportFormat::Excel, "excel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        // exportFileName adds the format's extension to the stem, so the formats don't overwrite
        // one another.
        const QString file = pelmo::exportFileName(path("norva_rptOCP"), c.format);
        // An empty string means success and anything else is the error text. ASSERT, because there
        // is nothing to read back when the write failed.
        ASSERT_EQ(pelmo::writeExport(c.format, table, file, options), QString());
        const QJsonObject back = readBack(c.reader, file);
        EXPECT_EQ(strings(back["headings"]), kHeadings);
        const QJsonArray rows = back["rows"].toArray();
        ASSERT_EQ(rows.size(), 3);
        for (int r = 0; r < 3; ++r) {
            const QJsonArray cells = rows[r].toArray();
            for (int col = 0; col < 40; ++col) {
                // Cells past the end of a short row must come back empty, not be missing or
                // shifted.
                const QString expected = col < kRows[r].size() ? kRows[r][col] : QString();
                const QJsonValue got = cells.at(col);
                SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(col).toStdString());
                // Only the first row has values in the number columns; the totals and imputation
                // lines put theirs in columns 0 to 3, whose picture is text, so they stay text in
                // the spreadsheet too.
                if (c.format == pelmo::ExportFormat::Excel && r == 0 && col >= 33 && col <= 38) {
                    // Numbers of number columns are numbers in the spreadsheet.
                    ASSERT_TRUE(got.isDouble());
                    // The thousands commas have to go before the conversion: "1,234.56" is
                    // compared as 1234.56. The copy is needed because remove() changes the string
                    // it is called on.
                    EXPECT_DOUBLE_EQ(got.toDouble(), QString(expected).remove(',').toDouble());
                } else {
                    EXPECT_EQ(got.toString(), expected);
                }
            }
        }
        // The title is checked in the four formats other than the separated text.
        if (c.format != pelmo::ExportFormat::Ascii) {
            EXPECT_EQ(back["title"].toString(), "Report the VSV");
        }
    }
}

TEST_F(TableExportTest, XmlNamesItsElementsAfterTheHeadingsAndTheSheetAfterTheData) {
    const pelmo::ExportTable table = pelmo::exportTable(headingQueue(), dataQueue());
    pelmo::ExportOptions options;
    // One option serves two formats: it names the root element of the XML and the sheet of the
    // spreadsheet.
    options.name = "REPORT";
    ASSERT_EQ(pelmo::writeExport(pelmo::ExportFormat::Xml, table, path("t.xml"), options),
              QString());
    const QJsonObject xml = readBack("xml", path("t.xml"));
    EXPECT_EQ(xml["root"].toString(), "REPORT");
    const QStringList elements = strings(xml["elements"]);
    ASSERT_EQ(elements.size(), 40);
    // Blanks can't stand in an XML element name, so they become underscores.
    EXPECT_EQ(elements[7], "ORDEN_DE_COMPRA_NRO");
    EXPECT_EQ(elements[26], "DESCRIPCION");
    // Columns 26 and 30 are both headed DESCRIPCION. The second gets a suffix so that each element
    // name belongs to one column.
    EXPECT_EQ(elements[30], "DESCRIPCION_2");
    EXPECT_EQ(elements[36], "PORC_DSCTO");

    ASSERT_EQ(pelmo::writeExport(pelmo::ExportFormat::Excel, table, path("t.xlsx"), options),
              QString());
    EXPECT_EQ(readBack("excel", path("t.xlsx"))["sheet"].toString(), "REPORT");
}

TEST_F(TableExportTest, AsciiUsesTheSeparatorGivenAndQuotesFieldsThatHoldIt) {
    const pelmo::ExportTable table = pelmo::exportTable(headingQueue(), dataQueue());
    pelmo::ExportOptions options;
    options.separator = "|";
    // The first line of the file is then the first data row.
    options.headings = false;
    ASSERT_EQ(pelmo::writeExport(pelmo::ExportFormat::Ascii, table, path("t.txt"), options),
              QString());
    QFile file(path("t.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting after the last line end leaves an empty fourth piece. The carriage returns stay on
    // the lines, which is checked below.
    ASSERT_EQ(lines.size(), 4);  // three lines, each ending in CRLF
    // The commas inside the numbers need no quotes, since the separator here is the bar. The bar
    // after the fourth value shows that the empty cells which follow are written too.
    EXPECT_TRUE(lines[1].startsWith("1,234,560.00|61,728.00|234,566.40|1,407,398.40|"));
    EXPECT_TRUE(lines[1].endsWith("\r"));
    const QJsonObject back = readBack("ascii", path("t.txt"), "|");
    // Without a headings row the reader takes the first line as headings.
    EXPECT_EQ(strings(back["headings"]).mid(0, 3), QStringList(kRows[0].mid(0, 3)));
}

TEST_F(TableExportTest, AFileThatCannotBeWrittenSaysWhy) {
    const pelmo::ExportTable table = pelmo::exportTable(headingQueue(), dataQueue());
    for (pelmo::ExportFormat f : {pelmo::ExportFormat::Html, pelmo::ExportFormat::Excel}) {
        // The folder of this path does not exist, so the file can't be created and the answer must
        // be a message instead of the empty string of a success.
        const QString error = pelmo::writeExport(
            f, table, pelmo::exportFileName(path("no-such-folder/x"), f), pelmo::ExportOptions{});
        EXPECT_FALSE(error.isEmpty()) << pelmo::exportFormatName(f).toStdString();
    }
}

// Checks two effects of replacing the target as a whole: a link is swapped for a real file without
// touching what it pointed to, and a write that fails half way leaves the earlier file complete.
TEST_F(TableExportTest, EveryFormatIsWrittenWholeOrLeavesTheEarlierFileAsItWas) {
    const pelmo::ExportTable table = pelmo::exportTable(headingQueue(), dataQueue());
    const pelmo::ExportFormat formats[] = {pelmo::ExportFormat::Html, pelmo::ExportFormat::Excel,
                                           pelmo::ExportFormat::Word, pelmo::ExportFormat::Ascii,
                                           pelmo::ExportFormat::Xml};
    // A link of the file's name is replaced; the file it led to stays.
    for (pelmo::ExportFormat f : formats) {
        SCOPED_TRACE(pelmo::exportFormatName(f).toStdString());
        const QString other = path("otro-" + pelmo::exportFormatName(f));
        const QString file = pelmo::exportFileName(path("enlace"), f);
        {
            QFile o(other);
            ASSERT_TRUE(o.open(QIODevice::WriteOnly));
            o.write("someone else's");
        }
        // The export's name is now a link to the other file. Opening it for writing in the usual
        // way would follow the link and overwrite that file.
        ASSERT_TRUE(QFile::link(other, file));
        EXPECT_EQ(pelmo::writeExport(f, table, file, pelmo::ExportOptions{}), QString());
        // The name must now belong to a regular file; together with the unchanged content of the
        // other file, this shows that the link was replaced and not followed.
        EXPECT_FALSE(QFileInfo(file).isSymLink());
        QFile o(other);
        ASSERT_TRUE(o.open(QIODevice::ReadOnly));
        EXPECT_EQ(o.readAll(), "someone else's");
    }
    // A disk that fills: the message says so and the earlier export stays.
    testsupport::SmallDisk disk(64);
    // The part above has already run by now, so a machine that can't mount the small disk skips
    // only the full-disk checks.
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    // The earlier files have to be written before the disk is filled. Each QFile closes at the end
    // of its turn, which puts its content on the disk.
    for (pelmo::ExportFormat f : formats) {
        const QString file = pelmo::exportFileName(disk.filePath("export"), f);
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("anterior");
    }
    ASSERT_TRUE(disk.fill(0));
    for (pelmo::ExportFormat f : formats) {
        SCOPED_TRACE(pelmo::exportFormatName(f).toStdString());
        const QString file = pelmo::exportFileName(disk.filePath("export"), f);
        const QString error = pelmo::writeExport(f, table, file, pelmo::ExportOptions{});
        // Only the start of the message, with the full path, is fixed; the reason that follows is
        // left open.
        EXPECT_TRUE(error.startsWith("No se pudo escribir el archivo " + file))
            << error.toStdString();
        QFile back(file);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), "anterior");
    }
    // The temporaries' names start with a dot, so they are listed only with the Hidden flag.
    EXPECT_EQ(QDir(disk.filePath(".")).entryList({".norva-*"}, QDir::Files | QDir::Hidden),
              QStringList())
        << "no temporary left";
}

// The parameters are known by their position in the queue, so blank entries must stay. The eighth
// lists the formats on offer, divided by bars; the bar after XML adds no sixth format to the
// dialog.
pelmo::QQUEUE reportParameters() {
    pelmo::QQUEUE q;
    for (const char* p :
         {"", ";", "Spanish", "", "1", "", "", "HTML|EXCEL|WORD|ASCII|XML|", "REPORT"})
        q.push_back({p});
    return q;
}

TEST_F(TableExportTest, TheDialogOffersTheFormatsGivenAndWritesTheChosenOneToTheStem) {
    // Widgets need a QApplication, which the tests above do without; the dialog tests ask for one
    // themselves.
    testsupport::ensureApplication();
    testsupport::ScriptedMessages messages;
    const QString stem = path("norva_rptOCP");
    // Lives outside the lambdas because WINEXPEXCEL gives its answer only after the dialog has
    // closed.
    bool written = false;
    whileOpen(
        "WINEXPEXCEL",
        [&](QDialog& dialog) {
            auto* format = dialog.findChild<QComboBox*>("?Formato");
            auto* file = dialog.findChild<QLineEdit*>("?Archivo");
            ASSERT_TRUE(format && file);
            QStringList offered;
            for (int i = 0; i < format->count(); ++i) offered << format->itemText(i);
            EXPECT_EQ(offered, QStringList({"HTML", "EXCEL", "WORD", "ASCII", "XML"}));
            // The name offered is the stem plus the extension of the first format in the list.
            EXPECT_EQ(file->text(), stem + ".html");
            EXPECT_TRUE(dialog.findChild<QCheckBox*>("?Titulos")->isChecked());
            // Index 1 is EXCEL. Choosing another format changes the extension in the file field
            // straight away.
            format->setCurrentIndex(1);
            EXPECT_EQ(file->text(), stem + ".xlsx");
            // Leaves a picture of the dialog in the temporary folder for a person to look at; no
            // check depends on it.
            dialog.grab().save(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                   .filePath("norva_export_dialog.png"));
            // Writes the file and closes the dialog, so WINEXPEXCEL returns true.
            dialog.findChild<QPushButton*>("?Exportar")->click();
        },
        [&] {
            // The title is passed padded with blanks to 100 characters, like a fixed-length field;
            // the file must hold it without them.
            written = pelmo::WINEXPEXCEL(headingQueue(), dataQueue(), reportParameters(), stem,
                                         QString("Report the VSV").leftJustified(100));
        });
    EXPECT_TRUE(written);
    // The 3 counts the data rows and leaves out the headings. The whole list is compared, so
    // writing a new file must not have asked anything.
    EXPECT_EQ(messages.texts(), QStringList({"Se exportaron 3 filas a " + stem + ".xlsx."}));
    const QJsonObject back = readBack("excel", stem + ".xlsx");
    EXPECT_EQ(strings(back["headings"]), kHeadings);
    EXPECT_EQ(back["title"].toString(), "Report the VSV");

    // Writing over it asks first; "No" leaves the file and the dialog.
    messages.service().answerNext(norva::button::No);
    whileOpen(
        "WINEXPEXCEL",
        [&](QDialog& dialog) {
            dialog.findChild<QComboBox*>("?Formato")->setCurrentIndex(1);
            dialog.findChild<QPushButton*>("?Exportar")->click();
            // Refusing to replace the file returns to the dialog, so the user can still choose
            // another name. Only the cancel button then ends it, with false as the result.
            EXPECT_TRUE(dialog.isVisible());
            dialog.findChild<QPushButton*>("?Cancelar")->click();
        },
        [&] {
            written = pelmo::WINEXPEXCEL(headingQueue(), dataQueue(), reportParameters(), stem,
                                         "Report the VSV");
        });
    EXPECT_FALSE(written);
    // The list still holds the message of the first export, so the question is the last entry.
    EXPECT_EQ(messages.texts().last(),
              "El archivo " + stem + ".xlsx ya existe. ¿Desea reemplazarlo?");
}

TEST_F(TableExportTest, NothingToExportSaysSo) {
    testsupport::ensureApplication();
    testsupport::ScriptedMessages messages;
    // Called without whileOpen: with no rows the function must answer before it shows a dialog, as
    // nothing here would close one.
    EXPECT_FALSE(pelmo::WINEXPEXCEL(headingQueue(), {}, reportParameters(), path("x"), "t"));
    EXPECT_EQ(messages.texts(), QStringList({"No hay datos para exportar."}));
}

}  // namespace
