// The order report: which orders it prints and collects, the totals and their rounding, the
// numbers behind each item, the export file line by line, the same file whether the look-ups are
// read for every item or once, the company's city, refused statements, the device dialog, the
// access check, cancelling and the preview.
#include "norva/printing/order_report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "norva/printing/classification.h"
#include "norva/printing/order_export.h"
#include "norva/shell/module.h"
#include "platform/core/picture.h"
#include "platform/ui/report/report_output.h"
#include "platform/ui/report/report_preview.h"
#include "printing_support.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/rights_rows.h"
#include "support/ui_harness.h"

using namespace suite;
using norva::printing::OrderReportRun;
using norva::printing::RPTOCP;
using testsupport::csvFields;
using testsupport::WindowDriver;

namespace {

// Returns the SELECT statement, not the key itself: callers hand it to scalar() to get the CNSOCP.
// The number goes between quotes as it is, so pass one without a quote in it.
QString orderKey(const QString& number) {
    return QStringLiteral("SELECT CNSOCP FROM OCP WHERE NRO_OC = '%1'").arg(number);
}

// Fixture over the demo session. It sets the global variables that a report run reads, gives the
// output a temporary folder and records the messages, so a test has to set just what differs from
// a first print without forced page breaks.
class OrderReportTest : public testsupport::DemoSessionTest {
protected:
    void SetUp() override {
        DemoSessionTest::SetUp();
        // A skip or a fatal failure inside the base SetUp returns from that call alone, so this
        // one has to look for it before it goes on.
        if (IsSkipped() || HasFatalFailure()) return;
        GLO.EMPRESA = "Distribuidora Andina S.A.S.";
        GLO.NIT = "900123456-7";
        GLO.USUARIO = "ADMIN";
        // This queue is where a run leaves the keys of the orders it collected. It is global, so
        // entries of an earlier test would show up in collected().
        GLO.QTX.clear();
        GLO.SALTORPMTO = 0;
        norva::module::GLO.TIPIMPR = 0;
        PELMO.LOGO.clear();
        // A path without extension: the report adds ".syt" to it for the export file, and the
        // tests add the same when they look for the file.
        stem_ = dir_.filePath("rpt");
    }
    void TearDown() override {
        // The device is global too. Left set, it would answer in place of the device dialog in the
        // tests that drive that dialog through WindowDriver.
        pelmo::setUnattendedDevice(std::nullopt);
        GLO.QTX.clear();
        DemoSessionTest::TearDown();
    }

    /// Runs the report without a user to the export file; its lines without their line ends.
    QStringList exportLines(int reprint,
                            OrderReportRun::Reads reads = OrderReportRun::Reads::Cached,
                            const QString& stem = QString()) {
        const QString file = (stem.isEmpty() ? stem_ : stem);
        // With a device set beforehand the report asks nobody where to print; "Archivo" sends it
        // to the export file.
        pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Archivo", file});
        // The value stays set after the call: 0 is a first print, 1 a reprint. A test that goes on
        // to run the report directly gets the last one used here unless it sets its own.
        norva::module::GLO.TIPIMPR = reprint;
        RPTOCP(reads);
        QFile f(file + ".syt");
        // No file gives an empty list, which tests read as "nothing was exported". A file of the
        // same stem from an earlier run would be read instead, so a test that expects none after a
        // successful export removes it first.
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n")) << "every line ends with CRLF";
        QStringList lines = text.split("\r\n");
        // The CRLF after the last line makes split() return one empty piece more: "a\r\nb\r\n"
        // gives "a", "b" and "". An empty file gives a single empty piece and so ends as an empty
        // list.
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        return lines;
    }
    // Runs the report through exportLines() and then reads the file again raw, since the split
    // lines no longer show the line ends that a byte comparison has to cover.
    QByteArray exportBytes(int reprint, OrderReportRun::Reads reads, const QString& stem) {
        exportLines(reprint, reads, stem);
        QFile f(stem + ".syt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    /// A test order of company 01, warehouse 01 with lines of (article, quantity, price).
    void order(const QString& cns, const QString& number, const QString& state,
               const QString& cargod, const QString& source,
               const std::vector<std::tuple<QString, double, double>>& lines, double discount = 0) {
        // The supplier and the ship-to party are fixed; a test that needs others updates the row
        // afterwards. CARGOD decides how the source is read: with "1" it is a requisition's key,
        // with an empty text a quotation's. The four-argument arg() fills %1 to %4 in one pass,
        // which leaves %5 for the discount.
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, "
                            "DESPACHAR, TRAMITE, CARGOD, PORC_DSCTO, ANX2, F_EMISION) VALUES "
                            "('%1', '01', '01', '%2', '860002536', '900123456', '%3', '%4', %5, "
                            "'02', NULL)")
                 .arg(cns, number, state, cargod)
                 .arg(discount));
        // Counts on over the whole order, so the items are numbered 0001, 0002 and so on. An empty
        // list of lines inserts no item at all, which is how the tests make an order without
        // items.
        int n = 0;
        for (const auto& [article, quantity, price] : lines)
            exec(QStringLiteral("INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, Q_OC, PCIO_UNT, "
                                "UNDCIAL, MONEDA, CNSCTZ) VALUES ('%1', '%2', '%3', %4, %5, 'UND', "
                                "'COP', '%6')")
                     .arg(cns, QString::number(++n).rightJustified(4, '0'), article)
                     .arg(quantity)
                     .arg(price)
                     .arg(source));
    }
    QStringList totalsOf(const QStringList& lines) {
        QStringList out;
        for (const QString& line : lines)
            if (csvFields(line).size() == 4 && !csvFields(line).at(0).trimmed().isEmpty() &&
                csvFields(line).at(0).contains('.'))
                out << csvFields(line).join('|');
        return out;
    }
    // The collected keys in queue order, as plain strings that compare directly with a
    // QStringList.
    QStringList collected() const {
        QStringList out;
        for (const QtxEntry& e : GLO.QTX) out << e.TEXT.str();
        return out;
    }

    QTemporaryDir dir_;
    QString stem_;
    // Takes the messages a run would show and keeps their texts and the clipboard, so no one has
    // to answer them and the tests can compare them.
    testsupport::ScriptedMessages messages_;
};

// In the demo data OC-1002 is the one order waiting for its first print, with three items. The
// test pins the place, width and padding of the fields, because whoever reads the export file
// finds them by position.
TEST_P(OrderReportTest, AFirstPrintTakesTheOrdersToPrintAndTheExportFileHasItsLinesAndFields) {
    const QStringList lines = exportLines(0);
    // Six lines: the heading, three items, the totals and one tax line. The indexes used below
    // rest on this count, hence the ASSERT.
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], norva::printing::exportHeading());
    // The number of fields tells the kinds of line apart throughout these tests: 39 for the
    // heading, 40 for an item, 4 for a totals or a tax line.
    EXPECT_EQ(csvFields(lines[0]).size(), 39);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(csvFields(lines[i]).size(), 40) << i;
    EXPECT_EQ(csvFields(lines[4]).size(), 4);
    EXPECT_EQ(csvFields(lines[5]).size(), 4);

    const QStringList item = csvFields(lines[1]);
    EXPECT_EQ(item[0], "900123456-7");
    EXPECT_EQ(item[3], "05001");
    EXPECT_EQ(item[4], "Medellín") << "the company's city, not the ship-to party's";
    EXPECT_EQ(item[5], "RQ-000507");
    EXPECT_EQ(item[6], "") << "an order from a requisition has no quotation number";
    EXPECT_EQ(item[7], "OC-1002");
    EXPECT_EQ(item[8], "Seguridad Industrial Andina S.A.S.");
    EXPECT_EQ(item[10], "Bogotá D.C.");
    EXPECT_EQ(item[11], "11001");
    EXPECT_EQ(item[16], "01.03.2025");
    EXPECT_EQ(item[17], "Distribuidora Andina S.A.S.");
    EXPECT_EQ(item[19], "Medellín");
    EXPECT_EQ(item[21], "21.02.2025") << "the need date of the requisition";
    EXPECT_EQ(item[25], "01");
    EXPECT_EQ(item[26], "Bodega Principal");
    EXPECT_EQ(item[27], "0001");
    EXPECT_EQ(item[29], "EPP-0001");
    EXPECT_EQ(item[31], "UND") << "the inventory unit of the commercial unit CJ";
    EXPECT_EQ(item[32], "CJ");
    EXPECT_EQ(item[33], "       10.00") << "@N12.2 right-aligned in 12";
    EXPECT_EQ(item[35], "          19.00");
    EXPECT_EQ(item[36], "  2.0");
    EXPECT_EQ(item[37], "    45,000.00");
    // Quantity times price, before tax and discount: 10.00 x 45,000.00.
    EXPECT_EQ(item[38], "     450,000.00");
    EXPECT_EQ(item[39], "COP");
    EXPECT_TRUE(lines[1].contains("\"    45,000.00\"")) << "a thousands separator is quoted";
    // 1,844,000 + 19% tax 350,360 - 2% discounts 36,880 = 2,157,480, rounded.
    EXPECT_EQ(csvFields(lines[4]),
              (QStringList{"   1,844,000.00", " 36,880.00", "350,360.00", "   2,157,480.00"}));
    // A tax line has four fields like the totals line, but its first field is a bare "1" without a
    // decimal point. The other tests look for that point to pick out the totals.
    EXPECT_EQ(csvFields(lines[5]),
              (QStringList{"1", "IVA19", "IVA descontable 19%", "  350,360.00"}));

    // What is collected is the order's internal key (CNSOCP), not the number that is printed, so
    // the expected value is looked up.
    EXPECT_EQ(collected(), QStringList{scalar(orderKey("OC-1002")).toString()});
    EXPECT_EQ(norva::printing::lastReportOutcome().ordersPrinted, 1);
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('|').toStdString();
}

// A reprint leaves out OC-1002, which is still in state 1, and takes the four demo orders in later
// states.
TEST_P(OrderReportTest, AReprintTakesEveryStateFromTwoUpInOrderNumberOrderAndCollectsNothing) {
    const QStringList lines = exportLines(1);
    QStringList orders, quotations, requisitions;
    for (const QString& line : lines.mid(1)) {
        const QStringList f = csvFields(line);
        // Passes over the totals and tax lines, which have four fields and so no f[7] to read.
        if (f.size() != 40) continue;
        // An order has one line per item and its lines stand together, so comparing with the last
        // number kept is enough to list it once. An order that came back later in the file would
        // be listed twice and fail the comparison.
        if (orders.isEmpty() || orders.back() != f[7]) {
            orders << f[7];
            quotations << f[6];
            requisitions << f[5];
        }
    }
    EXPECT_EQ(orders, (QStringList{"OC-1003", "OC-1004", "OC-1005", "OC-1006"}));
    // A requisition-based order shows only its requisition; a quotation-based one its quotation
    // and the requisition reached through the quotation's items.
    EXPECT_EQ(quotations, (QStringList{"", "", "", "CT-000201"}));
    EXPECT_EQ(requisitions, (QStringList{"RQ-000508", "RQ-000509", "RQ-000510", "RQ-000513"}));
    // One heading, nine items, and for the four orders one totals line and one tax line apiece: 18
    // lines.
    EXPECT_EQ(lines.size(), 1 + 9 + 4 + 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(collected().isEmpty()) << "no order of a reprint is at most '1'";
    EXPECT_EQ(norva::printing::lastReportOutcome().ordersPrinted, 4);
}

// Orders without items are placed first, in the middle and last, because leaving one out could
// disturb the totals or the numbers of its neighbours in a different way at each place.
TEST_P(OrderReportTest,
       OrdersWithoutItemsAreLeftOutAndNamedUntaxedOrdersRoundingAndNumbersOfEachOrderItsOwn) {
    const QString requisition =
        scalar("SELECT CNSRQU FROM RQU WHERE NRO_RQU = 'RQ-000501'").toString();
    order("T0", "OC-0001", "1", "1", requisition, {});  // before any item
    order("T1", "OC-0002", "1", "1", requisition, {{"ACE-0001", 1, 100.45}});
    order("T2", "OC-0003", "1", "1", "NO-EXISTE", {{"ALI-0003", 2, 10.25}});  // untaxed
    order("T4", "OC-0004", "1", "1", requisition, {});  // between orders with items
    order("T3", "OC-2000", "1", "", "", {});            // the last one
    // The same orders run twice with only the rounding setting changed. The second pass also shows
    // that a run reads the setting afresh and does not add to the queue of the run before.
    for (const bool rounding : {true, false}) {
        SCOPED_TRACE(rounding ? "rounded" : "as computed");
        // The recorded messages add up over runs; without this the second pass would find those of
        // the first as well.
        messages_.service().clear();
        exec(QStringLiteral("UPDATE VSV SET VALOR = '%1' WHERE IDVARIABLE = 'NORVA:REDONDEO'")
                 .arg(rounding ? "1" : "0"));
        const QStringList lines = exportLines(0);
        QStringList items, totals;
        for (const QString& line : lines.mid(1)) {
            // Keeps what could leak from one order to the next: the order number, the requisition,
            // the need date and the tax rate.
            const QStringList f = csvFields(line);
            if (f.size() == 40) items << f[7] + "|" + f[5] + "|" + f[21] + "|" + f[35];
            // The point in the first field separates a totals line such as "100.00" from a tax
            // line, which begins with "1".
            if (f.size() == 4 && f[0].contains('.')) totals << f.join('|');
        }
        EXPECT_EQ(items, (QStringList{"OC-0002|RQ-000501|18.03.2025|          19.00",
                                      // no requisition found: neither its number nor its need
                                      // date is the order before's
                                      "OC-0003|||           0.00",
                                      "OC-1002|RQ-000507|21.02.2025|          19.00",
                                      "OC-1002|RQ-000507|21.02.2025|          19.00",
                                      "OC-1002|RQ-000507|21.02.2025|          19.00"}));
        // Six orders are selected, three of them without items. The ASSERT also guards the indexes
        // below.
        ASSERT_EQ(totals.size(), 3) << "no totals for an order without items";
        if (rounding) {
            // 100.45 + 19.0855 = 119.5355: the total to pay rounds on its own to 120.
            EXPECT_EQ(totals[0], "         100.00|      0.00|     19.00|         120.00");
            // Two at 10.25 make 20.50, which rounds up to 21; without tax or discount the total to
            // pay is the same amount.
            EXPECT_EQ(totals[1], "          21.00|      0.00|      0.00|          21.00");
        } else {
            // Without the setting the amounts keep two decimals: the tax of 19.0855 shows as 19.09
            // and the total of 119.5355 as 119.54.
            EXPECT_EQ(totals[0], "         100.45|      0.00|     19.09|         119.54");
            EXPECT_EQ(totals[1], "          20.50|      0.00|      0.00|          20.50");
        }
        // The keys come in the order of the order numbers, OC-0002, OC-0003 and OC-1002.
        EXPECT_EQ(collected(), (QStringList{"T1", "T2", scalar(orderKey("OC-1002")).toString()}))
            << "an order without items is not collected, wherever it stands";
        EXPECT_EQ(norva::printing::lastReportOutcome().ordersPrinted, 3);
        // One single message names all the orders left out, with "|" between the lines, so the
        // expected list has one element.
        EXPECT_EQ(messages_.texts(), QStringList{"OC-0001 no tiene items: no se imprimió|"
                                                 "OC-0004 no tiene items: no se imprimió|"
                                                 "OC-2000 no tiene items: no se imprimió"});
    }
}

TEST_P(OrderReportTest, EachOrderPrintsItsOwnSourceNumbersDeliveryDateAndReceivedQuantities) {
    // After the quotation-based OC-1006 (CT-000201, RQ-000513), a quotation-based order whose
    // quotation is not found, and a direct one whose requisition is not found.
    order("T1", "OC-1107", "2", "", "NO-EXISTE", {{"ACE-0001", 1, 100}});
    order("T2", "OC-1108", "2", "1", "NO-EXISTE", {{"ACE-0001", 1, 100}});
    // Each line its own received quantity; the order's total stays in the export file.
    const QString oc1003 = scalar(orderKey("OC-1003")).toString();
    // Different quantities within one order, so that a column repeating the first line's value, or
    // showing a total, would not match.
    exec(
        "UPDATE OCPI SET Q_RECIBIDA = CASE ITEM_OC WHEN '0001' THEN 3 ELSE 7.5 END WHERE "
        "CNSOCP = '" +
        oc1003 + "'");
    // 42 is on purpose not the sum of the lines, so the printed column and the export field cannot
    // be taken for one another.
    exec("UPDATE OCP SET QT_RECIBIDA = 42 WHERE CNSOCP = '" + oc1003 + "'");
    // One page per order, which lets the checks below name an order by its page index.
    GLO.SALTORPMTO = 1;
    norva::module::GLO.TIPIMPR = 1;
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Disco", dir_.filePath("propios.pdf")});
    // The report object is used directly, not RPTOCP(), because its document and its export rows
    // are needed after the run.
    norva::printing::OrderReport report;
    EXPECT_EQ(report.run(), norva::RequestCompleted);
    const norva::report::ReportDocument& doc = report.document();
    // The four demo orders of a reprint and the two added above.
    ASSERT_EQ(doc.pageCount(), 6);

    // The first line of each order from OC-1006 on: number, quotation, requisition, need date.
    QStringList numbers;
    // Keeps the first item row of each order from OC-1006 on; later rows are dropped because their
    // number already stands in the list. The numbers have equal length, so comparing them as text
    // gives their order.
    for (const QStringList& f : report.data().exportRows())
        if (f.size() == 40 && f[7] >= "OC-1006" && !numbers.join(' ').contains(f[7]))
            numbers << f[7] + "|" + f[6] + "|" + f[5] + "|" + f[21];
    ASSERT_EQ(numbers.size(), 3);
    // The fourth part of "number|quotation|requisition|date". The date is taken from OC-1006's own
    // row and then searched for on the pages of the orders after it.
    const QString needDate = numbers[0].section('|', 3);
    // An empty date would make the search for it on the later pages prove nothing.
    EXPECT_FALSE(needDate.isEmpty());
    EXPECT_EQ(numbers,
              (QStringList{"OC-1006|CT-000201|RQ-000513|" + needDate, "OC-1107|||", "OC-1108|||"}));
    // Pages count from 0, so 4 and 5 are the fifth and sixth: the two orders whose source is not
    // found. What OC-1006 printed just before must not appear there.
    for (const int page : {4, 5}) {
        SCOPED_TRACE(page);
        const QStringList texts = doc.texts(page);
        EXPECT_TRUE(texts.contains(page == 4 ? "OC-1107" : "OC-1108"));
        for (const QString& earlier :
             {QStringLiteral("CT-000201"), QStringLiteral("RQ-000513"), needDate})
            EXPECT_FALSE(texts.contains(earlier)) << earlier.toStdString();
    }

    // The "Recibida" column of OC-1003's page: the quantity of each line.
    QStringList received;
    // The column is recognised by the left edge of its texts, which its heading shares and is
    // therefore left out by its wording. If the column moves in the layout, this position has to
    // move with it.
    for (const norva::report::PageOp& op : doc.ops(0))
        if (op.kind == norva::report::PageOp::Kind::Text && op.rect.left() == 250 + 3420 &&
            op.text != "Recibida")
            received << op.text;
    const int lines = scalar("SELECT COUNT(*) FROM OCPI WHERE CNSOCP = '" + oc1003 + "'").toInt();
    // With a single line the order's first quantity alone would satisfy the check.
    ASSERT_GE(lines, 2);
    QStringList expected{"3.00"};
    for (int i = 1; i < lines; ++i) expected << "7.50";
    EXPECT_EQ(received, expected);
    QStringList exported;  // the export file's received quantity of OC-1003's lines
    for (const QStringList& f : report.data().exportRows())
        if (f.size() == 40 && f[7] == "OC-1003") exported << f[34];
    // The export file repeats the order's 42 on all its lines, unlike the printed column: as many
    // copies are expected as the order has items.
    EXPECT_EQ(exported, QStringList(lines, "         42.00"));
}

// The data is changed around company 01, warehouse 01, and the results of OC-1002 must stay what
// they were. The articles and the tax code keep their names in the other company or warehouse, so
// a look-up that left out part of the key could pick the wrong row.
TEST_P(OrderReportTest, TaxRatesAndArticlesAreThoseOfTheOrdersCompanyAndWarehouse) {
    // Each change alone would give OC-1002 (company 01, warehouse 01) another rate.
    const char* changes[] = {
        "UPDATE IPF SET TASA = 16 WHERE COMPANIA = '02' AND IMPUTACION = 'G19'",
        "INSERT INTO ART (COMPANIA, BODEGA, ARTICULO, IMPUTACION, DESCRIPCION) SELECT '02', '01', "
        "ARTICULO, 'EXC', DESCRIPCION FROM ART WHERE COMPANIA = '01' AND BODEGA = '01' AND "
        "ARTICULO LIKE 'EPP-%'",
        "INSERT INTO ART (COMPANIA, BODEGA, ARTICULO, IMPUTACION, DESCRIPCION) SELECT '01', '02', "
        "ARTICULO, 'G05', DESCRIPCION FROM ART WHERE COMPANIA = '01' AND BODEGA = '01' AND "
        "ARTICULO LIKE 'EPP-%'",
    };
    // The changes are not undone between passes, so the second runs with the first in place and
    // the third with both.
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        exec(change);
        // Both ways of reading the look-ups have to tell companies and warehouses apart, so each
        // change is tried with either one.
        for (const auto reads : {OrderReportRun::Reads::Cached, OrderReportRun::Reads::EveryItem}) {
            const QStringList lines = exportLines(0, reads);
            ASSERT_EQ(lines.size(), 6);
            // value() gives an empty string when a line has too few fields, so a short line fails
            // the comparison and does not stop the test program.
            for (int i = 1; i <= 3; ++i)
                EXPECT_EQ(csvFields(lines[i]).value(35), "          19.00");
            EXPECT_EQ(csvFields(lines[4]).value(2), "350,360.00");
            EXPECT_EQ(csvFields(lines[4]).value(3), "   2,157,480.00");
            EXPECT_EQ(csvFields(lines[5]).value(2), "IVA descontable 19%");
        }
    }
}

// The logo setting is found by its name without regard to case, so there can be no row, one or
// two. The number of rows must affect neither how often the report runs nor how often an order
// prints.
TEST_P(OrderReportTest, TheReportRunsOnceWhateverTheLogoRowsAndTheRowChoosesTheLogo) {
    QImage logo(60, 30, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    const QString logoFile = dir_.filePath("logo_vsv.png");
    ASSERT_TRUE(logo.save(logoFile));
    struct Case {
        const char* name;
        QStringList rows;  ///< the "Rpt:Logo" rows, as IDVARIABLE
        int images;
    };
    const Case cases[] = {
        {"no row: no logo", {}, 0},
        {"one row", {"Rpt:Logo"}, 1},
        {"two rows", {"Rpt:Logo", "RPT:LOGO"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the rows in either spelling, those of the case before included, so that a case
        // has exactly the rows it lists.
        exec("DELETE FROM VSV WHERE UPPER(IDVARIABLE) = 'RPT:LOGO'");
        for (const QString& row : c.rows)
            exec(QStringLiteral("INSERT INTO VSV (IDVARIABLE, DESCRIPCION, TIPO, VALOR) VALUES "
                                "('%1', 'Logo de los reportes', 'S', '%2')")
                     .arg(row, logoFile));
        // The export file shows a repeated run most plainly: a second pass would add lines to the
        // six or a second key to the queue.
        const QStringList lines = exportLines(0);
        EXPECT_EQ(lines.size(), 6) << "the heading once, OC-1002 once";
        EXPECT_EQ(collected(), QStringList{scalar(orderKey("OC-1002")).toString()});
        EXPECT_EQ(norva::printing::lastReportOutcome().ordersPrinted, 1);

        const QString pdf = dir_.filePath("logo.pdf");
        pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Disco", pdf});
        // A second run, now to a PDF, because the images are seen in the document.
        norva::printing::OrderReport report;
        report.run();
        EXPECT_EQ(report.document().images().size(), static_cast<size_t>(c.images));
        EXPECT_EQ(report.document().pageCount(), 1);
        int numbers = 0;
        // Adds 1 for each text equal to the number, so an order printed twice on the page would
        // give 2.
        for (const QString& t : report.document().texts(0)) numbers += t == "OC-1002";
        EXPECT_EQ(numbers, 1) << "the order printed once";
        EXPECT_TRUE(report.outcome().delivered);
        EXPECT_TRUE(QFile::exists(pdf));
        // The next case uses the same name; a file left here would satisfy its check even if that
        // run wrote none.
        QFile::remove(pdf);
    }
}

TEST_P(OrderReportTest, TelephonesAndCityCodesPrintWholeInsideTheirBoxes) {
    GLO.SALTORPMTO = 1;
    norva::module::GLO.TIPIMPR = 1;
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Disco", dir_.filePath("telefonos.pdf")});
    norva::printing::OrderReport report;
    report.run();
    const norva::report::ReportDocument& doc = report.document();
    ASSERT_GE(doc.pageCount(), 1);
    // OC-1003: Papelería Continental, shipped to Distribuidora Andina, the company's own phone.
    // The supplier's, and the ship-to party's that is also the company's (page header).
    // And the whole city code (Medellín) of the company, the supplier and the ship-to party.
    const std::map<QString, int> phones = {
        {"(604) 511 4455", 1}, {"(604) 444 1234", 2}, {"05001", 3}};
    std::map<QString, int> found;
    for (const norva::report::PageOp& op : doc.ops(0)) {
        // Texts are matched whole. One that was cut or printed through too short a picture is not
        // counted and shows up as missing in the comparison of the two maps.
        if (op.kind != norva::report::PageOp::Kind::Text || !phones.count(op.text)) continue;
        ++found[op.text];
        // Measured with the font of that very text, since the width it needs depends on the font
        // and size it is drawn with.
        const QFontMetricsF metrics(doc.fonts()[static_cast<size_t>(op.font)].qfont());
        EXPECT_LE(metrics.horizontalAdvance(op.text), op.rect.width()) << op.text.toStdString();
    }
    EXPECT_EQ(found, phones) << doc.texts(0).join(" / ").toStdString();
}

// The report is checked from the PDF itself: its text is cut into pieces by order, and each
// order's collected text must hold its own supplier, ship-to party, notes and total and none of
// another order's.
TEST_P(OrderReportTest, APdfOfTheReprintShowsEachOrderWithItsOwnBlocksTotalsAndNotesPageByPage) {
    // The four printed orders (three suppliers), each with a ship-to party and notes of its own
    // so that a block printed under another order shows.
    const QStringList orders = {"OC-1003", "OC-1004", "OC-1005", "OC-1006"};
    const QStringList shipTo = {"800145678", "890100456", "900112233", "900321654"};
    // Gives the four orders different ship-to parties and numbered notes, from "puerta 1" to
    // "puerta 4", so each text points to a single order.
    for (int i = 0; i < orders.size(); ++i)
        exec(QStringLiteral("UPDATE OCP SET DESPACHAR = '%1', OBSERVACIONES = 'Entregar por la "
                            "puerta %2' WHERE NRO_OC = '%3'")
                 .arg(shipTo[i])
                 .arg(i + 1)
                 .arg(orders[i]));
    // What an order should show in the PDF, put together from the database and the export file.
    struct Own {
        QString supplier, shipTo, notes, total;
    };
    std::map<QString, Own> own;
    // The totals to pay, as the export file of the same selection has them.
    QStringList totals;
    // Has to run after the updates above, so that the file and the PDF come from the same data.
    // Its totals stand in order-number order, which is why totals[i] belongs to orders[i].
    for (const QString& line : exportLines(1)) {
        const QStringList f = csvFields(line);
        if (f.size() == 4 && f[0].contains('.')) totals << f[3].trimmed();
    }
    ASSERT_EQ(totals.size(), 4) << totals.join('|').toStdString();
    QSet<QString> suppliers;
    for (int i = 0; i < orders.size(); ++i) {
        // Still holds its %1: arg() returns a new string, so the same text serves for the supplier
        // and for the ship-to party.
        const QString name = QStringLiteral("SELECT RAZONSOCIAL FROM PRO WHERE IDTERCERO = '%1'");
        const QString supplier =
            scalar(name.arg(scalar("SELECT IDTERCERO FROM OCP WHERE NRO_OC = '" + orders[i] + "'")
                                .toString()))
                .toString();
        suppliers << supplier;
        own[orders[i]] = {supplier, scalar(name.arg(shipTo[i])).toString(),
                          QStringLiteral("Entregar por la puerta %1").arg(i + 1), totals[i]};
    }
    // Four orders but three suppliers, so two orders share one. The comparison at the end allows
    // for that.
    ASSERT_EQ(suppliers.size(), 3);

    GLO.SALTORPMTO = 0;
    norva::module::GLO.TIPIMPR = 1;
    const QString pdf = dir_.filePath("reimpresion.pdf");
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Disco", pdf});
    RPTOCP();
    ASSERT_TRUE(norva::printing::lastReportOutcome().delivered);
    const int pages = norva::printing::lastReportOutcome().pages;
    ASSERT_GE(pages, 2) << "four orders share fewer pages than four";
    ASSERT_LT(pages, 4);

    // Each page's text cut where an order's number line starts ("Orden de Compra Nro.:", also at
    // the top of a page an order runs onto); each piece belongs to the order it names.
    const QRegularExpression numberLine(QStringLiteral("Orden de Compra Nro\\.:\\s+(OC-\\d+)"));
    // Pieces are added to the text under their order's number, so an order that runs over two
    // pages ends up in one text.
    std::map<QString, QString> shown;
    QStringList sequence;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        QProcess text;
        // Asks for one page at a time, because otherwise the text would not show on which page a
        // number line or page number stands. The tool must be installed: if it does not start, the
        // wait below returns false and the test fails.
        text.start("pdftotext",
                   {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString all = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(all.contains("ORDEN DE COMPRA")) << "the company's page header";
        // The word boundary keeps page 1 from matching "Pagina 10".
        EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("Pagina\\s+%1\\b").arg(page))));
        QRegularExpressionMatchIterator it = numberLine.globalMatch(all);
        // Checked before next(), which needs a match to return.
        ASSERT_TRUE(it.hasNext()) << "every page names its order: " << all.toStdString();
        QRegularExpressionMatch match = it.next();
        // Walks the number lines two at a time: a piece goes from one number line to the start of
        // the next, and the last runs to the end of the page. What stands before the first one,
        // the page header, belongs to no order.
        for (;;) {
            const QString number = match.captured(1);
            // A page that continues an order names it again; the number is added only when it
            // changes, so the sequence holds one entry per run of the same order.
            if (sequence.isEmpty() || sequence.back() != number) sequence << number;
            const bool more = it.hasNext();
            const QRegularExpressionMatch next = more ? it.next() : QRegularExpressionMatch();
            const qsizetype end = more ? next.capturedStart() : all.size();
            shown[number] += all.mid(match.capturedStart(), end - match.capturedStart());
            if (!more) break;
            match = next;
        }
    }
    EXPECT_EQ(sequence, orders);
    // A copy to look at.
    const QString copy = QDir::temp().filePath(
        QStringLiteral("norva_reimpresion_%1.pdf").arg(isPostgres() ? "pg" : "sqlite"));
    // QFile::copy() does not overwrite, so a copy from an earlier run has to go first.
    QFile::remove(copy);
    QFile::copy(pdf, copy);
    for (const QString& number : orders) {
        SCOPED_TRACE(number.toStdString());
        const QString& text = shown[number];
        const Own& mine = own[number];
        EXPECT_TRUE(text.contains(mine.supplier)) << text.toStdString();
        EXPECT_TRUE(text.contains(mine.shipTo));
        EXPECT_TRUE(text.contains(mine.notes));
        // The total has points in it, which mean any character in a regular expression unless
        // escaped. It was trimmed above because in the PDF it follows the dotted line and a
        // varying number of blanks.
        EXPECT_TRUE(text.contains(
            QRegularExpression("TOTAL A PAGAR\\.+\\s+" + QRegularExpression::escape(mine.total))))
            << mine.total.toStdString();
        EXPECT_TRUE(text.contains("Vo. Bo. Dirección Comercial"));
        for (const auto& [other, theirs] : own) {
            if (other == number) continue;
            // The two orders with a common supplier rightly show the same name, so the name counts
            // as foreign only when it differs.
            if (theirs.supplier != mine.supplier) {
                EXPECT_FALSE(text.contains(theirs.supplier));
            }
            EXPECT_FALSE(text.contains(theirs.shipTo)) << other.toStdString();
            EXPECT_FALSE(text.contains(theirs.notes)) << other.toStdString();
        }
    }
}

// Reads::EveryItem serves as the yardstick here: whatever data the tests add, Reads::Cached has to
// give the same file and collect the same keys.
TEST_P(OrderReportTest, ReadingTheLookUpsOnceGivesTheSameExportFileByteForByte) {
    // The odd cases too: an order without items after one with items, a requisition that is not
    // found, a quotation-based order, orders of other providers and ship-to parties.
    const QString requisition =
        scalar("SELECT CNSRQU FROM RQU WHERE NRO_RQU = 'RQ-000503'").toString();
    order("T1", "OC-0002", "2", "1", requisition, {{"CAB-0001", 3, 10}, {"TOR-0001", 2, 4.5}}, 5);
    order("T2", "OC-0003", "2", "", "NO-EXISTE", {{"ALI-0001", 2, 10.25}});
    order("T3", "OC-0004", "3", "1", "", {});
    // Changes T2 between two orders of the usual supplier, so a name kept from the order before
    // would show in the comparison.
    exec("UPDATE OCP SET IDTERCERO = '890100456', DESPACHAR = '800145678' WHERE CNSOCP = 'T2'");
    for (const int reprint : {0, 1}) {
        SCOPED_TRACE(reprint ? "reprint" : "first print");
        // The two runs write to files of different names, so neither can be compared with what the
        // other left behind.
        const QByteArray every =
            exportBytes(reprint, OrderReportRun::Reads::EveryItem, dir_.filePath("every"));
        // Taken before the second run, which puts its own keys in the queue.
        const QStringList everyQueue = collected();
        const QByteArray cached =
            exportBytes(reprint, OrderReportRun::Reads::Cached, dir_.filePath("cached"));
        // Two missing or empty files would be equal as well; more than four line ends shows that
        // there is something to compare.
        EXPECT_GT(every.count("\r\n"), 4);
        EXPECT_EQ(every, cached);
        EXPECT_EQ(everyQueue, collected());
    }
}

// The order in hand changes from page to page, while the city in the header is the company's and
// must stay the same on all four pages.
TEST_P(OrderReportTest, TheCompanysCityStaysInThePageHeaderAndPagesBreakPerOrderWhenAsked) {
    GLO.SALTORPMTO = 1;
    norva::module::GLO.TIPIMPR = 1;
    const QString pdf = dir_.filePath("ordenes.pdf");
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Disco", pdf});
    norva::printing::OrderReport report;
    EXPECT_EQ(report.run(), norva::RequestCompleted);
    const norva::report::ReportDocument& doc = report.document();
    ASSERT_EQ(doc.pageCount(), 4) << "one page per order";
    QStringList numbers;
    for (int page = 0; page < doc.pageCount(); ++page) {
        const QStringList texts = doc.texts(page);
        EXPECT_TRUE(texts.contains("Medellín")) << "page " << page;
        EXPECT_TRUE(texts.contains("ORDEN DE COMPRA"));
        EXPECT_TRUE(texts.contains("Ref - Norva:RptOCP"));
        EXPECT_TRUE(texts.contains(QStringLiteral("Pagina    %1").arg(page + 1)));
        // Collects the order numbers over all pages; the comparison after the loop then fails on a
        // missing, repeated or misplaced order.
        for (const QString& t : texts)
            if (t.startsWith("OC-")) numbers << t;
    }
    EXPECT_EQ(numbers, (QStringList{"OC-1003", "OC-1004", "OC-1005", "OC-1006"}));
    EXPECT_EQ(report.pageFiles().size(), 4);
    EXPECT_EQ(pelmo::countedPages("norva:rptOCP").counted, 4);
    EXPECT_TRUE(report.outcome().delivered);
    // The same content is looked for in the PDF's text, so the file that was delivered is checked
    // and not just the document in memory.
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(shown.contains("Papelería Continental Ltda.")) << shown.left(2000).toStdString();
    EXPECT_TRUE(shown.contains("TOTAL A PAGAR"));
    EXPECT_TRUE(shown.contains("Vo. Bo. Dirección Comercial"));
    EXPECT_TRUE(shown.contains("Medellín"));
}

TEST_P(OrderReportTest, AnOrderThatRunsOntoANewPageRepeatsItsNumberAndTheColumnHeadingsThere) {
    std::vector<std::tuple<QString, double, double>> lines;
    // Many short lines of one article: enough to fill more than a page, whatever exactly fits on
    // one.
    for (int i = 0; i < 70; ++i) lines.emplace_back("ACE-0001", 1, 10);
    // OC-0001 sorts before OC-1002, so the long order begins on the first page and the demo order
    // follows it on the last.
    order("T1", "OC-0001", "1", "1", "", lines);
    GLO.SALTORPMTO = 0;
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Disco", dir_.filePath("larga.pdf")});
    norva::printing::OrderReport report;
    EXPECT_EQ(report.run(), norva::RequestCompleted);
    const norva::report::ReportDocument& doc = report.document();
    ASSERT_GE(doc.pageCount(), 3) << "70 lines, then OC-1002";
    const QStringList headings = {"Item",     "Articulo", "Descripcion", "Pedida",
                                  "Recibida", "Unitario", "Total",       "IVA%"};
    int continuations = 0;
    for (int page = 0; page < doc.pageCount(); ++page) {
        SCOPED_TRACE(page + 1);
        const QStringList texts = doc.texts(page);
        EXPECT_TRUE(texts.contains("ORDEN DE COMPRA")) << "the company's page header";
        for (const QString& heading : headings) EXPECT_TRUE(texts.contains(heading));
        // The order's number line opens every page after the page header.
        const qsizetype at = texts.indexOf("Orden de Compra Nro.:");
        // indexOf() gives -1 when the text is missing, and the checks below use the position, so
        // the test stops here in that case.
        ASSERT_GE(at, 0);
        EXPECT_GT(at, texts.indexOf(QStringLiteral("Pagina    %1").arg(page + 1)));
        const bool continued = texts.contains("(continuación)");
        // The number is the text right after its label. A page is a continuation when it is not
        // the first and its first number is still OC-0001; a page that opens with another order is
        // not marked.
        if (page == 0 || texts.value(at + 1) != "OC-0001") {
            EXPECT_FALSE(continued) << "a page that starts with an order's heading";
        } else {
            EXPECT_TRUE(continued);
            ++continuations;
        }
        // The provider's block is the order heading's, printed where an order starts.
        EXPECT_EQ(texts.count("Proveedor :"),
                  texts.count("Orden de Compra Nro.:") - (continued ? 1 : 0));
    }
    // Without a page that continues an order, the checks for the mark inside the loop would not
    // have run at all.
    EXPECT_GE(continuations, 1);
    EXPECT_TRUE(doc.texts(doc.pageCount() - 1).contains("OC-1002"));
}

// The page break setting is off here, and yet this destination starts a page per order; with the
// same setting the reprint to PDF puts the four orders on fewer than four pages.
TEST_P(OrderReportTest, PageImagesPutEachOrderOnAPageOfItsOwnWithoutThePageBreak) {
    GLO.SALTORPMTO = 0;
    norva::module::GLO.TIPIMPR = 1;
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"MetaFile", stem_});
    norva::printing::OrderReport report;
    EXPECT_EQ(report.run(), norva::RequestCompleted);
    const norva::report::ReportDocument& doc = report.document();
    const QStringList orders = {"OC-1003", "OC-1004", "OC-1005", "OC-1006"};
    ASSERT_EQ(doc.pageCount(), 4);
    EXPECT_EQ(report.outcome().pageImages.size(), 4);
    for (int page = 0; page < 4; ++page) {
        QStringList named;
        for (const QString& t : doc.texts(page))
            if (t.startsWith("OC-")) named << t;
        // Comparing with a list of one element checks both things: the right order is on the page
        // and no other number is.
        EXPECT_EQ(named, QStringList{orders[page]}) << page;
    }
}

TEST_P(OrderReportTest, ARefusedCountStopsWithItsStatementOnTheClipboardAndNothingPrints) {
    // Renaming the table makes the database refuse the count, a real error of the engine in use
    // and not a simulated one.
    exec("ALTER TABLE OCP RENAME TO OCP_APARTE");
    const QStringList lines = exportLines(0);
    // Put back before the first ASSERT, which would leave the test at once and the table under the
    // other name.
    exec("ALTER TABLE OCP_APARTE RENAME TO OCP");
    const auto records = messages_.service().records();
    // At least the refused statement and the message that there is nothing to print; the two
    // indexes below need both.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].kind, norva::ScriptedInteraction::Record::Kind::Stop);
    // The statement is left on the clipboard, and the message must quote the same text, so what
    // the user can paste is what was refused.
    const QString statement = messages_.service().clipboard();
    EXPECT_TRUE(
        statement.startsWith(" SELECT COUNT(*)  FROM OCP  WHERE  OCP.COMPANIA =  '01' AND  "
                             "OCP.BODEGA   =  '01' AND OCP.TRAMITE  =  '1'"))
        << statement.toStdString();
    EXPECT_TRUE(records[0].text.contains(" WDUM " + statement + " "))
        << records[0].text.toStdString();
    // Going on, the count is none: the report says so.
    EXPECT_EQ(records[1].text, "No hay Registros disponibles para Imprimir");
    EXPECT_EQ(records[1].caption, "Revise");
    EXPECT_TRUE(lines.isEmpty()) << "no export file of a heading alone";
    EXPECT_FALSE(QFile::exists(stem_ + ".syt"));
    EXPECT_TRUE(collected().isEmpty());
}

TEST_P(OrderReportTest, NoOrderToPrintIsSaidAndARefusedUserPrintsNothingAndHearsNothingFromIt) {
    // Leaves no order in state 1, so a first print finds nothing, while a reprint would still have
    // orders to print.
    exec("UPDATE OCP SET TRAMITE = '2' WHERE TRAMITE = '1'");
    exportLines(0);
    EXPECT_EQ(messages_.texts(), QStringList{"No hay Registros disponibles para Imprimir"});
    EXPECT_TRUE(norva::printing::lastReportOutcome().nothingToPrint);

    messages_.service().clear();
    testsupport::addUserRow("LECTOR", "LEC");
    testsupport::addRightsRow("LECTOR", "NORVA", "*", {1, 1, 1, 0});
    // This row is for the report itself and has no rights, while the general row "*" before it
    // does; the refusal checked below shows that the report's own row decides.
    testsupport::addRightsRow("LECTOR", "NORVA", "norva:rptOCP", {0, 0, 0, 0}, 1);
    // The access check goes by this user; GLO.USUARIO stays ADMIN from SetUp.
    PELMO.USUARIO = "LECTOR";
    QFile::remove(stem_ + ".syt");
    // A reprint on purpose: there are orders for it, so the missing file comes from the refusal
    // and not from an empty selection, which would also have given a message.
    exportLines(1);
    EXPECT_TRUE(norva::printing::lastReportOutcome().refused);
    EXPECT_FALSE(QFile::exists(stem_ + ".syt"));
    EXPECT_TRUE(messages_.texts().isEmpty());
}

// Three runs with the windows open and no device set beforehand: one accepted in the dialog and
// printed from the preview, one cancelled in the dialog and one closed in the preview.
TEST_P(OrderReportTest, TheDeviceDialogChoosesThePdfAndThePreviewPrintsTheAcceptedPages) {
    // The user's configuration folder of this test.
    QTemporaryDir config;
    // Settings are read and written below this folder, so the test neither depends on nor changes
    // those of the user who runs it.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString pdf = dir_.filePath("desde_vista.pdf");
    norva::module::GLO.TIPIMPR = 1;
    GLO.SALTORPMTO = 1;  // four pages, one per order
    QString title, pages;
    std::vector<int> accepted;
    // Recognises the report's own progress window by its procedure name, so the driver can pass
    // over it whenever it appears.
    const auto progress = [](norva::WindowManager& w) {
        return w.procedureName() == "norva:rptOCP";
    };
    // The steps are met by the windows in the order they open: the device dialog first, then the
    // preview. They run inside RPTOCP(), so the variables they fill are ready once run() returns.
    WindowDriver()
        .skip(progress)
        .then([&](norva::WindowManager& w) {
            title = w.title();
            testsupport::typeText(w, "?Destino", "Disco");
            testsupport::typeText(w, "?Archivo", pdf);
            testsupport::typeText(w, "?Copias", "2");
            testsupport::click(w, "?OK");
        })
        .then([&](norva::WindowManager& w) {
            pages = w.text("?Page");
            testsupport::saveScreenshot(
                w, QDir::temp().filePath(QStringLiteral("norva_vista_previa_%1.png")
                                             .arg(isPostgres() ? "pg" : "sqlite")));
            // Unticks the first page, so three of the four are printed. The cast holds because
            // this step meets the preview window.
            static_cast<norva::report::ReportPreview&>(w).setTicked(0, false);
            testsupport::click(w, "?Print");
        })
        .run([] { RPTOCP(); });
    EXPECT_EQ(title, "Dispositivo de Salida");
    EXPECT_EQ(PELMO.DESTINO.str(), "Disco");
    EXPECT_EQ(PELMO.TMPFILE.str(), pdf);
    EXPECT_EQ(PELMO.NCOPIAS, 2);
    EXPECT_EQ(pages, "Página 1 de 4");
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const int printed = norva::printing::lastReportOutcome().pages;
    const QString shown = QString::fromUtf8(info.readAllStandardOutput());
    // Of four pages three stay ticked, and two copies are asked for: (4 - 1) x 2 = 6 pages in the
    // file. The word boundary keeps 6 from matching 60.
    EXPECT_TRUE(shown.contains(
        QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg((printed - 1) * 2))))
        << "the pages left ticked, twice: " << printed << " " << shown.toStdString();
    // The file printer was this report's: what prints next (a format's preview) does not
    // write over its PDF.
    const norva::report::PrinterSetup& after = norva::report::PrinterSetup::current();
    EXPECT_FALSE(after.toFile);
    EXPECT_TRUE(after.fileName.isEmpty()) << after.fileName.toStdString();
    EXPECT_NE(after.printer, norva::report::genericPrinterName());

    // Cancelling the dialog ends the report at once, without a word.
    messages_.service().clear();
    // Removes the file of the accepted run, so the checks after the next two runs can only find
    // one that those runs wrote.
    QFile::remove(pdf);
    WindowDriver().then([](norva::WindowManager& w) { testsupport::click(w, "?Cancel"); }).run([] {
        RPTOCP();
    });
    EXPECT_EQ(norva::GlobalRequest, norva::RequestCancelled);
    // A cancelled dialog gives the same outcome as a refused user: the report did not start.
    EXPECT_TRUE(norva::printing::lastReportOutcome().refused);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(messages_.texts().isEmpty());

    // A preview left without printing prints nothing and collects nothing.
    norva::module::GLO.TIPIMPR = 0;
    WindowDriver()
        .skip(progress)
        .then([](norva::WindowManager& w) { testsupport::click(w, "?OK"); })
        .then([](norva::WindowManager& w) { testsupport::click(w, "?Close"); })
        .run([] { RPTOCP(); });
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(collected().isEmpty());
    EXPECT_FALSE(norva::printing::lastReportOutcome().delivered);
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_P(OrderReportTest, CancellingWhileItPrintsDeliversNothingAndCollectsNothing) {
    // Enough orders that printing takes longer than one slice of the progress window.
    exec(
        "INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, Q_OC, PCIO_UNT, UNDCIAL, MONEDA) "
        "SELECT 'M', '0001', 'ACE-0001', 1, 10, 'UND', 'COP'");
    QString values;
    // Builds one INSERT with 8000 rows, much faster than as many statements. The first row takes
    // no comma, and the number is filled to five digits: 7 becomes key M7 and number M-00007.
    for (int i = 0; i < 8000; ++i) {
        values += QStringLiteral("%1('M%2', '01', '01', 'M-%3', '1')")
                      .arg(i ? "," : "")
                      .arg(i)
                      .arg(i, 5, 10, QLatin1Char('0'));
    }
    exec("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, TRAMITE) VALUES " + values);
    // Gives each of the new orders one item, since orders without items are left out and would not
    // be printed.
    exec(
        "INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, Q_OC, PCIO_UNT, UNDCIAL, MONEDA) "
        "SELECT CNSOCP, '0001', 'ACE-0001', 1, 10, 'UND', 'COP' FROM OCP WHERE CNSOCP LIKE 'M%'");
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Archivo", stem_});
    // Stays -1 if the window has no progress bar under that name, which then fails the check that
    // it is above 0.
    int percent = -1;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            auto* bar = qobject_cast<QProgressBar*>(w.control("?Progress:Thermometer"));
            percent = bar ? bar->value() : -1;
            testsupport::click(w, "?Progress:Cancel");
        })
        .run([] { RPTOCP(); });
    const auto& outcome = norva::printing::lastReportOutcome();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.delivered);
    // Strictly between 0 and 100: the click came while the report was under way, neither before
    // the first order nor after the last.
    EXPECT_GT(percent, 0);
    EXPECT_LT(percent, 100);
    // Some orders had already been laid out when the report was cancelled, and still none is in
    // the queue: the keys count only for a report carried through.
    EXPECT_GT(outcome.ordersPrinted, 0);
    EXPECT_TRUE(collected().isEmpty()) << "a cancelled report printed nothing";
}

TEST_P(OrderReportTest, AnAmountTooWideForItsPictureIsWrittenInFullNotAsHashes) {
    struct Case {
        double value;
        const char* picture;
        const char* shown;
    };
    // A picture's width counts separators, point and sign. "350,360.00" has exactly ten characters
    // and fits @n10.2; "1,948,972.50" has twelve and is written in full. A zero under a picture
    // ending in b gives blanks over the full width, and 12 under @n5.1 is padded on the left to
    // five.
    const Case cases[] = {
        {350360, "@n10.2", "350,360.00"},       // fits: as the picture has it
        {1948972.5, "@n10.2", "1,948,972.50"},  // would be ##########
        {-123456789.5, "@n-12.2b", "-123,456,789.50"},
        {0, "@n15.2b", "               "},
        {12, "@n5.1", " 12.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(norva::printing::fitNumber(c.value, c.picture), c.shown) << c.picture;

    // 100 at 1,000,000 is 100,000,000, and 19% of that is 19,000,000.00: thirteen characters, more
    // than the tax field's ten.
    order("T1", "OC-0001", "1", "1", "", {{"ACE-0001", 100, 1000000}});
    const QStringList lines = exportLines(0);
    ASSERT_GE(lines.size(), 3);
    // OC-0001 comes first and has a single item, so the lines are the heading, that item and then
    // its totals at index 2.
    const QStringList totals = csvFields(lines[2]);
    ASSERT_EQ(totals.size(), 4) << lines[2].toStdString();
    EXPECT_EQ(totals[2], "19,000,000.00") << "the tax of a large order";
    EXPECT_FALSE(lines.join('\n').contains("##"));
}

TEST_P(OrderReportTest, DestinationsLogoAndLandscapeAsTheDeviceGivesThem) {
    // "Archivo" is taken in any case, "Disco" only as written.
    for (const char* destination : {"ARCHIVO", "archivo"}) {
        // Both spellings write to the same file name, so the file of the pass before must go or it
        // would hide a run that wrote nothing.
        QFile::remove(stem_ + ".syt");
        pelmo::setUnattendedDevice(pelmo::UnattendedDevice{destination, stem_});
        RPTOCP();
        EXPECT_TRUE(QFile::exists(stem_ + ".syt")) << destination;
    }
    const QString pdf = dir_.filePath("disco.pdf");
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"disco", pdf});
    RPTOCP();
    EXPECT_FALSE(QFile::exists(pdf)) << "\"disco\" is no destination: printing only";
    EXPECT_FALSE(norva::printing::lastReportOutcome().delivered);

    // The logo named in the settings, and landscape pages.
    QTemporaryDir config;
    // Must come before the folder is asked for below: on Linux, Qt works out the settings folder
    // from this variable at the moment of the call.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QImage logo(60, 30, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(dir_.filePath("logo.png")));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The temporary folder is empty, and opening a file for writing does not create the folders
    // above it.
    QDir().mkpath(folder);
    QFile ini(folder + "/Norva.INI");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[Impresion]\nLogo=" + dir_.filePath("logo.png") + "\n").toUtf8());
    // Closing writes out what is still buffered, so the report reads the whole file.
    ini.close();
    pelmo::UnattendedDevice device{"Disco", pdf};
    device.landscape = true;
    pelmo::setUnattendedDevice(device);
    norva::printing::OrderReport report;
    report.run();
    qunsetenv("XDG_CONFIG_HOME");
    // SetUp left this empty, so the path can only have come from the settings file.
    EXPECT_EQ(PELMO.LOGO.str(), dir_.filePath("logo.png"));
    ASSERT_EQ(report.document().pageCount(), 1);
    EXPECT_TRUE(report.document().landscape());
    EXPECT_EQ(report.document().images().size(), 1u);
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    // A letter page on its side: 11 x 8.5 inches at 72 points to the inch is 792 x 612.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("792 x 612 pts"));
}

// A TEST_P body runs only for the parameters it is instantiated with. This gives the whole suite
// its database engines, which isPostgres() tells apart where file names would otherwise collide.
NORVA_ON_ENGINES(OrderReportTest);

}  // namespace
