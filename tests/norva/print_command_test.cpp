// The batch command print run as users run it, on each engine: first printing to the export
// file marks the orders printed and a second run finds none; a reprint to a PDF changes no
// state; criteria by label in priority order with dates as typed; refusals and bad use.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "host_command_support.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "support/rights_rows.h"

namespace {

using testsupport::HostRun;

// Runs the host's print command as a separate process against the demo company and judges it by
// its exit code, its output lines, the files it leaves and the TRAMITE column read back from the
// database. SetUp loads the demo orders and adds the user ADMIN, print() starts the host, and
// state() and exportedOrders() read the results. In the demo data a first printing finds OC-1002,
// at TRAMITE 1, and moves it to 2, while a reprint finds OC-1003 to OC-1006. The tests expect exit
// code 0 when something was printed, 2 when there was nothing to print and 1 for a refusal. Runs
// within one test share the database, so their order matters.
class PrintCommand : public testsupport::HostCommandTest {
protected:
    void SetUp() override {
        HostCommandTest::SetUp();
        // A skip or a fatal failure inside the base SetUp only returns from that function, so
        // without this check the demo would be loaded into a fixture that was never made ready.
        if (IsSkipped() || HasFatalFailure()) return;
        loadDemo();
        suite::PELMO.APLICACION = "NORVA";
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));  // every right
    }

    /// The command needs no display of its own.
    HostRun print(const QStringList& arguments, const QString& user = "ADMIN") {
        // Company, warehouse and user go before the word print, as options of the host; the test's
        // own arguments follow it.
        return runHost(
            QStringList{"--company", "01", "--warehouse", "01", "--user", user, "print"} +
                arguments,
            {"QT_QPA_PLATFORM", "DISPLAY"});
    }
    // The number goes into the SQL text unescaped, so pass only plain order numbers without
    // quotes.
    QString state(const QString& number) {
        return scalar("SELECT TRAMITE FROM OCP WHERE NRO_OC = '" + number + "'").toString();
    }
    QStringList exportedOrders(const QString& file) {
        QFile f(file);
        // A file that cannot be opened gives a value no order list equals, so a missing export is
        // not taken for an empty one.
        if (!f.open(QIODevice::ReadOnly)) return {"(no file)"};
        QStringList orders;
        // mid(1) drops the heading. The text after the last CRLF is an empty string, which the OC-
        // test below discards.
        for (const QString& line : QString::fromUtf8(f.readAll()).split("\r\n").mid(1)) {
            // The order number is the eighth field, index 7. Commas are counted blindly, so a
            // quoted comma in an earlier field would shift it.
            const QString number = line.section(',', 7, 7);
            // Only neighbouring repeats are merged: the three item lines of OC-1002 give one
            // entry, but an order whose lines were split by another order would appear twice and
            // fail the comparison. Lines without an order number in that field are passed over.
            if (number.startsWith("OC-") && (orders.isEmpty() || orders.back() != number))
                orders << number;
        }
        return orders;
    }
};

TEST_P(PrintCommand, AFirstPrintToTheExportFileMarksTheOrdersAndASecondFindsNothing) {
    const QString stem = home_.filePath("primera");
    HostRun r = print({"--dest", "Archivo", "--out", stem});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // value() gives an empty string when the line is missing, so short output fails the comparison
    // instead of stopping the test program.
    EXPECT_EQ(r.out.value(0), "órdenes impresas: 1");
    EXPECT_EQ(r.out.value(2), "archivo: " + stem + ".syt");
    EXPECT_EQ(exportedOrders(stem + ".syt"), QStringList{"OC-1002"});
    QFile file(stem + ".syt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Each line ends in CRLF, the last one too, so the count equals the number of lines: 1 + 3 + 1
    // + 1 = 6.
    EXPECT_EQ(bytes.count("\r\n"), 6) << "heading, three items, totals, one imputation";
    EXPECT_FALSE(bytes.contains("\n\n"));
    EXPECT_TRUE(bytes.contains("Medellín")) << "UTF-8";
    EXPECT_EQ(state("OC-1002"), "2");

    // The arguments are the same as before; only the state left by the first run, OC-1002 at 2,
    // makes this one find nothing.
    r = print({"--dest", "Archivo", "--out", stem});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("No hay Registros disponibles para Imprimir"))
        << r.err.toStdString();
    // Qt's windowless platform plugins write this word in a warning when a window is shown, so its
    // absence indicates that the message did not open one.
    EXPECT_FALSE(r.err.contains("propagateSizeHints"));
}

TEST_P(PrintCommand, AReprintToAPdfWritesTheFileAndChangesNoState) {
    const QString pdf = home_.filePath("reimpresion.pdf");
    const HostRun r = print({"--reprint", "--dest", "Disco", "--out", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(0), "órdenes impresas: 4");
    // The size of a missing file is 0, so this also fails when no PDF was written.
    EXPECT_TRUE(QFile(pdf).size() > 1000);
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    // This is false when pdftotext cannot be started as well as on a timeout, so the tool has to
    // be installed for the test to pass.
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    // The orders share their pages, each with its own heading and its items.
    for (const char* number : {"OC-1003", "OC-1004", "OC-1005", "OC-1006"})
        EXPECT_TRUE(shown.contains(number)) << number;
    for (const char* article : {"PAP-0002", "TOR-0001", "ALI-0002", "ACE-0001"})
        EXPECT_TRUE(shown.contains(article)) << article;
    // OC-1002 has not been printed yet, so a reprint must neither include it nor move it on.
    EXPECT_EQ(state("OC-1002"), "1");
    EXPECT_EQ(state("OC-1003"), "2");
}

TEST_P(PrintCommand, SaltoPutsEachOrderOnAPageOfItsOwn) {
    const HostRun help = runHost({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.join('\n').contains("--salto")) << help.out.join('\n').toStdString();

    const QStringList orders = {"OC-1003", "OC-1004", "OC-1005", "OC-1006"};
    // The layout option pads with blanks, hence the \s+ between the label and the number; the
    // group captures the number alone.
    const QRegularExpression numberLine(QStringLiteral("Orden de Compra Nro\\.:\\s+(OC-\\d+)"));
    for (const bool salto : {false, true}) {
        SCOPED_TRACE(salto ? "--salto" : "without --salto");
        const QString pdf = home_.filePath(salto ? "salto.pdf" : "seguido.pdf");
        QStringList arguments = {"--reprint", "--dest", "Disco", "--out", pdf};
        if (salto) arguments.prepend("--salto");
        const HostRun r = print(arguments);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.value(1), QStringLiteral("páginas: %1").arg(salto ? 4 : 2));
        QStringList pages;  // the orders named on each page
        for (int page = 1; page <= (salto ? 4 : 2); ++page) {
            QProcess text;
            // The same number as first and last page extracts just that page, which ties each
            // order to the page it stands on.
            text.start("pdftotext", {"-f", QString::number(page), "-l", QString::number(page),
                                     "-layout", pdf, "-"});
            ASSERT_TRUE(text.waitForFinished(30000));
            QStringList named;
            auto it = numberLine.globalMatch(QString::fromUtf8(text.readAllStandardOutput()));
            while (it.hasNext()) {
                const QString number = it.next().captured(1);
                // An order named more than once on a page counts once for that page, but it would
                // count again on the next page.
                if (!named.contains(number)) named << number;
            }
            pages << named.join(' ');
        }
        // Each element stands for one page: with --salto four elements of one order each, without
        // it two elements of two orders, joined by a blank.
        EXPECT_EQ(pages, salto ? orders : (QStringList{"OC-1003 OC-1004", "OC-1005 OC-1006"}))
            << "without --salto the orders share their pages";
    }
}

TEST_P(PrintCommand, AnOrderWithoutItemsIsNamedNeitherPrintedNorMarked) {
    // An order saved before its items: it sorts after OC-1002.
    exec(
        "INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, IDTERCERO, TRAMITE) VALUES "
        "('010101SINITEMS', '01', '01', 'OC-1008', '830067890', '1')");
    const QString stem = home_.filePath("sin_items");
    HostRun r = print({"--dest", "Archivo", "--out", stem});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(0), "órdenes impresas: 1");
    EXPECT_TRUE(r.err.contains("OC-1008 no tiene items: no se imprimió")) << r.err.toStdString();
    EXPECT_EQ(exportedOrders(stem + ".syt"), QStringList{"OC-1002"});
    EXPECT_EQ(state("OC-1002"), "2");
    EXPECT_EQ(state("OC-1008"), "1");

    // Alone in the selection it prints nothing: nothing to print, and said why.
    r = print({"--dest", "Archivo", "--out", stem});
    // The first run moved OC-1002 to 2 and left OC-1008 at 1, so the same command now selects
    // OC-1008 alone.
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("OC-1008 no tiene items: no se imprimió")) << r.err.toStdString();
    EXPECT_EQ(state("OC-1008"), "1");
}

TEST_P(PrintCommand, NothingToPrintToAPdfLeavesTheFileAsItWas) {
    const QString earlier = home_.filePath("anterior.pdf");
    {
        // The inner block closes the file, and so flushes it, before the host runs.
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 the orders printed yesterday");
    }
    const QString fresh = home_.filePath("nueva.pdf");
    for (const QString& pdf : {earlier, fresh}) {
        SCOPED_TRACE(pdf.toStdString());
        // No demo order number lies in the range ZZ to ZZ, so the selection is empty for both the
        // existing and the new path.
        const HostRun r =
            print({"--range", "NroOrdenCompra:ZZ:ZZ", "--dest", "Disco", "--out", pdf});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("No hay Registros disponibles para Imprimir"));
    }
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4 the orders printed yesterday"));
    EXPECT_FALSE(QFile::exists(fresh)) << "no blank page";
}

TEST_P(PrintCommand, AnOutputThatIsTheDatabaseItselfIsRefusedAndTheDatabaseStays) {
    if (isPostgres()) GTEST_SKIP() << "a file of its own only on SQLite";
    const QString link = home_.filePath("enlace.pdf");
    ASSERT_TRUE(QFile::link(config_.path, link));
    // The link has another name and a .pdf ending, so comparing the path text alone would miss
    // that it leads to the database.
    for (const QString& out : {config_.path, link}) {
        SCOPED_TRACE(out.toStdString());
        const HostRun r = print({"--dest", "Disco", "--out", out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("es la base de datos")) << r.err.toStdString();
        EXPECT_EQ(state("OC-1002"), "1") << "the database is still there, unchanged";
    }
}

TEST_P(PrintCommand, CriteriaGoByLabelInTheOrderGivenWithDatesAsTyped) {
    const QString stem = home_.filePath("criterios");
    // Both ranges must hold at once: of the four reprintable orders only OC-1004 and OC-1006 are
    // from this supplier and dated in February 2025.
    HostRun r =
        print({"--reprint", "--range", "Proveedor:860002536:860002536", "--range",
               "Fecha de Emision:01.02.2025:28.02.2025", "--dest", "Archivo", "--out", stem});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(exportedOrders(stem + ".syt"), (QStringList{"OC-1004", "OC-1006"}));
    // The label is in lower case here and still has to match. OC-1004 drops out, being dated
    // before 20.02.2025, and OC-1003 comes in. The stem is the same, so the new export must
    // replace the earlier one.
    r = print({"--reprint", "--range", "fecha de emision:20.02.2025:", "--dest", "Archivo", "--out",
               stem});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(exportedOrders(stem + ".syt"), (QStringList{"OC-1003", "OC-1006"}))
        << "an empty date bound leaves its side open";
}

TEST_P(PrintCommand, RefusalsAndBadUseExitWithOneAndPrintNothing) {
    const QString stem = home_.filePath("nada");
    struct Case {
        const char* name;
        QStringList arguments;
        QString user;
        const char* said;
    };
    // The cases run in turn on one database and one stem, so a file or a state change left by one
    // would also fail those after it. The overlong bound has 24 characters; cut to 20 it would
    // read OC-1002-Y-LAS-SIGUIE.
    const std::vector<Case> cases = {
        {"unknown user", {"--dest", "Archivo", "--out", stem}, "NADIE", "no se imprimió"},
        {"unknown label",
         {"--range", "Bodega:01:02", "--dest", "Archivo", "--out", stem},
         "ADMIN",
         "No hay una clasificación Bodega"},
        {"bad date",
         {"--range", "Fecha de Emision:mañana:", "--dest", "Archivo", "--out", stem},
         "ADMIN",
         "no se lee como dd.mm.aaaa"},
        {"no destination", {"--out", stem}, "ADMIN", "uso: norva print"},
        {"another destination", {"--dest", "Nube", "--out", stem}, "ADMIN", "uso: norva print"},
        {"a recipient without mail",
         {"--dest", "Archivo", "--to", "a@b.co", "--out", stem},
         "ADMIN",
         "uso: norva print"},
        {"a range without bounds",
         {"--range", "Via", "--dest", "Archivo", "--out", stem},
         "ADMIN",
         "CAMPO:DESDE:HASTA"},
        // Cut to the 20 characters a bound holds, this one would start below OC-1003.
        {"a bound longer than a bound holds",
         {"--range", "NroOrdenCompra:OC-1002-Y-LAS-SIGUIENTES:OC-1002", "--dest", "Archivo",
          "--out", stem},
         "ADMIN",
         "--range NroOrdenCompra:OC-1002-Y-LAS-SIGUIENTES:OC-1002: el límite "
         "OC-1002-Y-LAS-SIGUIENTES tiene más de 20 caracteres"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun r = print(c.arguments, c.user);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(stem + ".syt"));
        EXPECT_EQ(state("OC-1002"), "1");
    }
}

TEST_P(PrintCommand, AFirstPrintNeedsTheChangeRightOnThePrintRequestAndAReprintDoesNot) {
    testsupport::addUserRow("LECTOR", "LEC");
    // With this row LECTOR may reprint but not make a first printing.
    testsupport::addRightsRow("LECTOR", "NORVA", "*", {0, 0, 0, 1});
    const QString stem = home_.filePath("lector");
    const QString refused = "La primera impresión pasa las órdenes a Impresas";
    HostRun r = print({"--dest", "Archivo", "--out", stem}, "LECTOR");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.count(refused), 1) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("no se imprimió")) << "one message: " << r.err.toStdString();
    // This has to be checked before the reprint below, which writes that very file.
    EXPECT_FALSE(QFile::exists(stem + ".syt"));
    EXPECT_EQ(state("OC-1002"), "1");

    r = print({"--reprint", "--dest", "Archivo", "--out", stem}, "LECTOR");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(exportedOrders(stem + ".syt"),
              (QStringList{"OC-1003", "OC-1004", "OC-1005", "OC-1006"}));

    // The second flag, on the print request itself, is what the first printing was lacking; the
    // same command as at the start now succeeds and marks the order.
    testsupport::addRightsRow("LECTOR", "NORVA", "Norva:WinRptOCP", {0, 1, 0, 0});
    r = print({"--dest", "Archivo", "--out", stem}, "LECTOR");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(state("OC-1002"), "2");
}

// Tests written with TEST_P run only once their suite is instantiated with parameters, so a new
// fixture class needs a line like this too.
NORVA_ON_ENGINES(PrintCommand);

}  // namespace
