// The print request: its opening, the switches and the globals they set, the criteria, the
// selection globals handed to external formats, printing through the report or a format library
// (found, missing, refused by name, without its procedure, not loadable, the demo's OCPSTD), and
// the orders printed for the first time moving to "Impresas".
#include "norva/printing/print_request.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <future>
#include <iostream>

#include "norva/printing/classification.h"
#include "norva/printing/print_formats.h"
#include "norva/printing/printed_orders.h"
#include "norva/shell/module.h"
#include "platform/core/errors.h"
#include "platform/ui/queue_list.h"
#include "platform/ui/report/report_preview.h"
#include "platform/ui/window_description.h"
#include "printing_support.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/other_session.h"
#include "support/rights_rows.h"
#include "support/small_disk.h"
#include "support/ui_harness.h"

using namespace suite;
using norva::printing::PrintRequest;
using testsupport::click;
using testsupport::typeText;
using testsupport::WindowDriver;

namespace {

/// The report's progress window runs by itself: the steps wait for it.
bool progressWindow(norva::WindowManager& w) { return w.procedureName() == "norva:rptOCP"; }

// Each test gets its own temporary folder holding the configuration file, the report's export and
// the format library's output. The configuration pointer, the unattended device and GLO belong to
// the whole process, so SetUp sets them and TearDown puts back the first and clears the second.
class PrintRequestTest : public testsupport::DemoSessionTest {
protected:
    void SetUp() override {
        DemoSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GLO.EMPRESA = "Distribuidora Andina S.A.S.";
        // The globals outlive a test: orders collected, the page-break box or a reprint choice
        // left by the one before would change what the next window shows and prints.
        GLO.QTX.clear();
        GLO.STRING.clear();
        GLO.SALTORPMTO = 0;
        norva::module::GLO.TIPIMPR = 0;
        // The configuration in use names the test formats' folder.
        ini_.init(dir_.filePath("Norva.INI"));
        ini_.update("Formatos", "Carpeta", NORVA_TEST_FORMATS);
        // The pointer in use is kept before it is replaced. ini_ dies with the fixture, so
        // TearDown must put the old one back or the module would go on holding a dangling pointer.
        saved_ = norva::module::iniInUse();
        norva::module::setIniInUse(&ini_);
        // With an unattended device the print goes straight to an export file and no device dialog
        // takes up a step. The name has no extension; the report's file is then read as rpt.syt.
        pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Archivo", dir_.filePath("rpt")});
        // formatOutput() reads this file back, so what a format library saw of the globals can be
        // compared once its call is over.
        qputenv("NORVA_TEST_FORMAT_OUT", dir_.filePath("formato.txt").toUtf8());
    }
    /// The orders of the export file the report wrote, each once, in order.
    QStringList exportedOrders() {
        QFile f(dir_.filePath("rpt.syt"));
        // The marker makes a report that wrote no file differ from one that wrote a file without
        // orders, which gives an empty list.
        if (!f.open(QIODevice::ReadOnly)) return {"(no file)"};
        QStringList orders;
        // The heading line is dropped. An order takes several lines when it has several items, so
        // a number already taken is passed over; the empty piece after the last line break has no
        // eighth field and falls out at the prefix test.
        for (const QString& line : QString::fromUtf8(f.readAll()).split("\r\n").mid(1)) {
            // Field 7, counted from 0, is the one headed "ORDEN DE COMPRA NRO".
            const QString number = testsupport::csvFields(line).value(7);
            if (number.startsWith("OC-") && !orders.contains(number)) orders << number;
        }
        return orders;
    }
    QString formatOutput() {
        QFile f(dir_.filePath("formato.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void TearDown() override {
        norva::module::setIniInUse(saved_);
        pelmo::setUnattendedDevice(std::nullopt);
        GLO.QTX.clear();
        DemoSessionTest::TearDown();
    }
    // The state is read from the table, not from the window: '1' is an order to print, '2' a
    // printed one, and blank a generated one. A NULL also reads as an empty string.
    QString state(const QString& number) {
        return scalar("SELECT TRAMITE FROM OCP WHERE NRO_OC = '" + number + "'").toString();
    }
    // False also stands for a control that is absent or is no button.
    static bool isChecked(norva::WindowManager& w, const QString& name) {
        auto* b = qobject_cast<QAbstractButton*>(w.control(name));
        return b && b->isChecked();
    }
    /// Steps that open the criteria and give one classification a priority and bounds.
    static void criterion(WindowDriver& d, int row, int priority, const QString& from,
                          const QString& to) {
        // Two windows have a ?Button2: in the list it opens the form of the current row, in the
        // form it accepts the entries. The steps run later, inside run(), when this function has
        // returned, so they capture the row, the priority and the bounds by value.
        d.then([row](norva::WindowManager& w) {
             w.findChildren<norva::QueueList*>().front()->setCurrentRow(row);
             click(w, "?Button2");
         }).then([=](norva::WindowManager& w) {
            typeText(w, "?QCL:CNS", QString::number(priority));
            // Bounds typed without leaving the entries: no look-up is asked for.
            w.setText("?QCL:DESDE", from);
            w.setText("?QCL:HASTA", to);
            click(w, "?Button2");
        });
    }

    // Declared before ini_, so it is destroyed after it and the folder is still there as long as
    // the configuration object is.
    QTemporaryDir dir_;
    norva::IniManager ini_;
    norva::IniManager* saved_ = nullptr;
    // Collects the message boxes of the test instead of showing them; texts() gives them in order
    // and service().records() adds caption and icon.
    testsupport::ScriptedMessages messages_;
};

TEST_P(PrintRequestTest, ItOpensWithTheFormatOnAndTheDefaultFormatAndTheReprintSwitchSetsTheState) {
    // A criterion left over from an earlier use: opening the window has to remove it, which is
    // checked after the run.
    GLO.QCL.push_back({});
    QString format, title, status1, status2;
    bool formatOn = false, formatShown = false, hiddenAfter = true;
    QStringList queue;
    PrintRequest window;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            title = w.title();
            format = w.text("?LOC:FORMATO");
            formatOn = isChecked(w, "?LOC:RPRFORMATO");
            formatShown = w.isVisible("?LOC:FORMATO") && w.isVisible("?CallLookup") &&
                          w.isVisible("?LOC:FORMATO:PROMPT");
            testsupport::saveScreenshot(
                w,
                QDir::temp().filePath(
                    QStringLiteral("norva_impresion_%1.png").arg(isPostgres() ? "pg" : "sqlite")));
            // The switch is clicked twice and both globals are read after each click, joined in
            // one string. To reprint gives status "2" and PRCIMP 1, so "21"; back to a first print
            // gives "1" and 0, so "10".
            click(w, "?GLO:TIPIMPR");
            status2 = norva::module::GLO.STATUS.clip() + QString::number(GLO.PRCIMP);
            click(w, "?GLO:TIPIMPR");
            status1 = norva::module::GLO.STATUS.clip() + QString::number(GLO.PRCIMP);
            click(w, "?LOC:RPRFORMATO");
            // The entry, its look-up button and its prompt go together: one of them left visible
            // makes this false.
            hiddenAfter = !w.isVisible("?LOC:FORMATO") && !w.isVisible("?CallLookup") &&
                          !w.isVisible("?LOC:FORMATO:PROMPT");
        })
        .close()
        .run(window);
    EXPECT_EQ(title, "Impresión Ordenes de Compra");
    EXPECT_EQ(format, "OCPSTD");
    EXPECT_TRUE(formatOn);
    EXPECT_TRUE(formatShown);
    EXPECT_TRUE(GLO.QCL.empty()) << "the criteria queue starts empty";
    EXPECT_EQ(status2, "21");
    EXPECT_EQ(status1, "10");
    EXPECT_TRUE(hiddenAfter);
    EXPECT_EQ(window.description()->ruledControls(),
              (QStringList{"?loc:formato", "?CallLookup", "?Close", "?Button4"}));
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('|').toStdString();
}

// The two checks at opening differ in outcome. Missing parameters give a message and turn the
// format switch off, but the window opens; without orders it gives a message and run() returns
// RequestCancelled.
TEST_P(PrintRequestTest, IncompleteParametersAreSaidAndWithoutOrdersTheWindowDoesNotOpen) {
    exec("UPDATE VCO SET FORMATO2 = ''");
    bool formatOn = true;
    PrintRequest window;
    WindowDriver()
        .then([&](norva::WindowManager& w) { formatOn = isChecked(w, "?LOC:RPRFORMATO"); })
        .close()
        .run(window);
    EXPECT_FALSE(formatOn) << "the switch is turned off";
    EXPECT_EQ(messages_.texts(), QStringList{"Parametros Generales no diligenciados - Revise"});
    EXPECT_EQ(messages_.service().records()[0].caption, "Revise");
    EXPECT_EQ(messages_.service().records()[0].icon, norva::Icon::Question);

    // Cleared so that the next list holds the second window's messages alone.
    messages_.service().clear();
    exec("UPDATE VCO SET FORMATO = ''");
    for (const char* table : {"OCPI", "OCPC", "RMRI", "RMR", "OCP"})
        exec(QString("DELETE FROM ") + table);
    PrintRequest empty;
    // No driver is needed, since the window ends before a step could run. The parameters are
    // checked before the orders, hence the sequence of the two messages.
    EXPECT_EQ(empty.run(), norva::RequestCancelled);
    EXPECT_EQ(messages_.texts(), (QStringList{"Parametros Generales no diligenciados - Revise",
                                              "No hay ordenes de compra DISPONIBLES"}));
}

// The second click on ?Button4 is the real check of the mark: OC-1002 was the order in state '1',
// so once it is '2' the same request has nothing left to print.
TEST_P(PrintRequestTest, AFirstPrintThroughTheReportMarksThePrintedOrdersAndASecondFindsNone) {
    PrintRequest window;
    // Without the skip, the progress window that opens while printing would be handed the next
    // step, which is meant for the request.
    WindowDriver()
        .skip(progressWindow)
        .then([](norva::WindowManager& w) {
            click(w, "?LOC:RPRFORMATO");  // the report, not a format
            click(w, "?Button4");
        })
        .then([](norva::WindowManager& w) { click(w, "?Button4"); })
        .close()
        .run(window);
    EXPECT_EQ(state("OC-1002"), "2");
    EXPECT_EQ(state("OC-1001"), "") << "a generated order is not printed";
    EXPECT_EQ(messages_.texts(), QStringList{"No hay Registros disponibles para Imprimir"});
    // The filter is kept as an expression on names, not on values: company, warehouse and state
    // are resolved when it is evaluated, so glo:status must still hold the chosen state then.
    EXPECT_EQ(GLO.FILTRADO.str(),
              "(Upper(clip(OCP:COMPANIA)) = Upper(clip(glo:ciausr)) AND Upper(clip(OCP:BODEGA)) = "
              "Upper(clip(glo:BODEGA)) AND OCP:tramite = glo:status)");
    EXPECT_EQ(GLO.ORDEN.str(), "OCP:COMPANIA,OCP:bODEGA");
    // The report collects the orders it prints in this queue, and marking them empties it.
    EXPECT_TRUE(GLO.QTX.empty());
}

TEST_P(PrintRequestTest,
       CriteriaBuildTheSortOrderAndFilterInQueueOrderAndACancelledOneIsDiscarded) {
    WindowDriver d;
    // The classification is cancelled, which gives the first message; printing with the box still
    // ticked and no criterion chosen gives the second.
    d.then([](norva::WindowManager& w) { click(w, "?LOC:CRITERIOS"); })
        .then([](norva::WindowManager& w) { click(w, "?Cancel"); })
        .then([](norva::WindowManager& w) { click(w, "?Button4"); });  // criteria asked, none
    // The box stayed ticked after the cancel, so one click would merely untick it; the second
    // click is what opens the classification.
    d.then([](norva::WindowManager& w) {
        click(w, "?LOC:CRITERIOS");  // off
        click(w, "?LOC:CRITERIOS");  // on again: the classification opens
    });
    // The apostrophe in the upper bound has to stay part of the value: 899' OR 1=1 -- must reach
    // the filter as the literal '899'' OR 1=1 --'. The supplier gets priority 1 and the order
    // number 2, the reverse of their places in the list, so the expected sort order can come from
    // the priorities alone.
    criterion(d, 4, 1, "800", "899' OR 1=1 --");  // Proveedor
    criterion(d, 0, 2, "OC-1000", "OC-1003");     // NroOrdenCompra, now after Proveedor
    QString filterUnticked;
    QStringList printedUnticked, keptPriorities;
    // ?Button3 accepts the classification and returns to the print request, where the next step
    // goes on.
    d.then([](norva::WindowManager& w) { click(w, "?Button3"); })
        .then([&](norva::WindowManager& w) {
            // Unticked, the criteria limit nothing: the report prints every order to reprint.
            click(w, "?LOC:CRITERIOS");
            click(w, "?GLO:TIPIMPR");
            click(w, "?LOC:RPRFORMATO");  // the report, not a format
            click(w, "?Button4");
        })
        .skip(progressWindow)
        .then([&](norva::WindowManager& w) {
            // Read here, between the two prints, because the format print further on writes its
            // own filter into the same global.
            filterUnticked = GLO.FILTRADO.str();
            printedUnticked = exportedOrders();
            click(w, "?LOC:CRITERIOS");  // ticked again: the classification shows them
        })
        .then([&](norva::WindowManager& w) {
            // The list the classification window shows.
            for (const QclEntry& e : GLO.QCL)
                if (e.CNS > 0)
                    keptPriorities << QString::number(e.CNS) + " " + norva::clip(e.CLASIFICA);
            click(w, "?Button3");
        })
        .then([](norva::WindowManager& w) {
            click(w, "?LOC:RPRFORMATO");  // a format again
            w.setText("?LOC:FORMATO", "TSTFMT");
            click(w, "?Button4");
        })
        .close();
    PrintRequest window;
    d.run(window);
    const QStringList texts = messages_.texts();
    // Stops the test before texts[0] and texts[1] are read from a shorter list.
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[0], "Proceso no Continuado ");
    EXPECT_EQ(messages_.service().records()[0].caption, "Cancelado en Clasificacion");
    EXPECT_EQ(texts[1], "Indique Criterios");
    EXPECT_EQ(filterUnticked,
              "(Upper(clip(OCP:COMPANIA)) = Upper(clip(glo:ciausr)) AND Upper(clip(OCP:BODEGA)) = "
              "Upper(clip(glo:BODEGA)) AND OCP:tramite = glo:status)");
    EXPECT_EQ(printedUnticked, (QStringList{"OC-1003", "OC-1004", "OC-1005", "OC-1006"}));
    EXPECT_EQ(keptPriorities, (QStringList{"1 Proveedor", "2 NroOrdenCompra"}));
    // Company and warehouse come first in any case; the criteria's fields follow by priority,
    // supplier before order number.
    EXPECT_EQ(GLO.ORDEN.str(), "OCP:COMPANIA,OCP:bODEGA,OCP.IDTERCERO,OCP.NRO_OC");
    const QString filter =
        "(Upper(clip(OCP:COMPANIA)) = Upper(clip(glo:ciausr)) AND Upper(clip(OCP:BODEGA)) = "
        "Upper(clip(glo:BODEGA)) AND OCP:tramite = glo:status And OCP.IDTERCERO >= '800' AND "
        "OCP.IDTERCERO <= '899'' OR 1=1 --' And OCP.NRO_OC >= 'OC-1000' AND OCP.NRO_OC <= "
        "'OC-1003')";
    EXPECT_EQ(GLO.FILTRADO.str(), filter) << "an apostrophe in a bound is doubled";
    // The format library writes sort order, filter and state parted by bars. The last part is 2
    // because the reprint switch is still on from the report print.
    EXPECT_EQ(formatOutput(), GLO.ORDEN.str() + "|" + filter + "|2")
        << "the format library read the globals and glo:status";
    EXPECT_EQ(state("OC-1003"), "2") << "a reprint through a format changes nothing";
}

TEST_P(PrintRequestTest, AFormatLibraryFoundMissingRefusedWithoutItsProcedureOrBrokenAsItIs) {
    // A text file under a library's name passes the check that the file exists and fails in the
    // loader, a different path from a missing file. It is written when the test runs and removed
    // at its end, as the formats folder is shared with other tests.
    QFile broken(QStringLiteral(NORVA_TEST_FORMATS) + "/ROTO.so");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("esto no es una biblioteca");
    broken.close();
    const QString folder = norva::printing::formatFolder(&ini_);
    EXPECT_EQ(folder, QDir::cleanPath(NORVA_TEST_FORMATS) + "/");
    // A relative folder is the configuration file's own folder's.
    norva::IniManager relative;
    // The configuration file is in otra, so "formatos" becomes otra/formatos/ and does not depend
    // on the process's working folder.
    relative.init(dir_.filePath("otra/Norva.INI"));
    relative.update("Formatos", "Carpeta", "formatos");
    EXPECT_EQ(norva::printing::formatFolder(&relative), dir_.filePath("otra/formatos/"));
    norva::Long result = 0;
    PrintRequest window;
    WindowDriver d;
    // One window takes the five names in turn, so a refused format must leave it usable. TSTFMT
    // comes first because its result is the one the later messages show.
    for (const char* name : {"TSTFMT", "NOEXISTE", "../TST", "SINPROC", "ROTO"}) {
        d.then([name](norva::WindowManager& w) {
            w.setText("?LOC:FORMATO", name);
            click(w, "?Button4");
        });
    }
    d.then([&](norva::WindowManager& w) { result = static_cast<PrintRequest&>(w).formatResult(); })
        .close()
        .run(window);
    const auto records = messages_.service().records();
    // Four messages for five names: TSTFMT prints without one.
    ASSERT_EQ(records.size(), 4u) << messages_.texts().join('\n').toStdString();
    // The 42 is the result of the TSTFMT call. The names after it never reach a call, so the
    // number stays as it was and appears in each of their messages.
    const QString head = "Error de Ejecución del DLL : 42 ";
    EXPECT_EQ(records[0].text, head + folder + "NOEXISTE.so: no existe el archivo");
    // The name is refused for its characters before a file is looked for: the text speaks of
    // letters, digits and _, not of a missing file.
    EXPECT_EQ(records[1].text,
              head + folder + "../TST.so: el nombre del formato solo admite letras, dígitos y _");
    EXPECT_EQ(records[2].text, head + folder + "SINPROC.so: no exporta el procedimiento SINPROC@F");
    // The reason comes from the system's loader and varies between systems, so its wording is not
    // compared, just that some text follows the file name.
    EXPECT_TRUE(records[3].text.startsWith(head + folder + "ROTO.so: "))
        << records[3].text.toStdString();
    EXPECT_GT(records[3].text.size(), (head + folder + "ROTO.so: ").size())
        << "the loader's reason";
    for (const auto& r : records) {
        EXPECT_EQ(r.caption, "");
        EXPECT_EQ(r.icon, norva::Icon::Question);
    }
    EXPECT_EQ(result, 42) << "the result of the call made is kept";
    EXPECT_EQ(state("OC-1002"), "1")
        << "formats collect nothing here; an order not found is skipped";
    QFile::remove(broken.fileName());
}

TEST_P(PrintRequestTest, TheDemoFormatOcpstdPrintsTheOrdersOfTheFilterOnPagesOfItsOwn) {
    ini_.update("Formatos", "Carpeta", "");  // the install's own folder
    QStringList numbers;
    QString title;
    PrintRequest window;
    WindowDriver()
        .then([](norva::WindowManager& w) {
            // The format switch and the name OCPSTD are left as the window opens with them; the
            // one change is to reprint.
            click(w, "?GLO:TIPIMPR");
            click(w, "?Button4");
        })
        .then([&](norva::WindowManager& w) {
            title = w.title();
            // The format shows its pages in the same preview class as the report, so the cast
            // holds and the order numbers are read from the pages themselves, in page order.
            auto& preview = static_cast<norva::report::ReportPreview&>(w);
            for (int page = 0; page < 4; ++page)
                for (const QString& t : preview.document().texts(page))
                    if (t.startsWith("OC-")) numbers << t;
            testsupport::saveScreenshot(
                w, QDir::temp().filePath(
                       QStringLiteral("norva_ocpstd_%1.png").arg(isPostgres() ? "pg" : "sqlite")));
            click(w, "?Close");
        })
        .close()
        .run(window);
    EXPECT_EQ(title, "Orden de Compra - OCPSTD");
    EXPECT_EQ(numbers, (QStringList{"OC-1006", "OC-1003"}))
        << "ties in the sort order go by the key";
    // The result counts the orders printed. The report's own reprint exports four, OC-1003 to
    // OC-1006, while the format applies tramite = glo:status literally and finds the two in state
    // '2'.
    EXPECT_EQ(window.formatResult(), 2) << "the orders in state 2: the filter compares the state";
    EXPECT_EQ(state("OC-1003"), "2");
    EXPECT_EQ(state("OC-1002"), "1");
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('|').toStdString();
}

TEST_P(PrintRequestTest, AnOrderIsMarkedPrintedWhenItsOutputWasWrittenWholeToTheChosenDestination) {
    // The device dialog and the preview, as a user has them.
    pelmo::setUnattendedDevice(std::nullopt);
    QTemporaryDir config;
    // Settings saved under the user's configuration folder go to a temporary one, so the device
    // dialog neither reads nor changes those of whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // None means that no preview step is scripted, for the case whose print ends before a preview
    // opens.
    enum class Preview { None, Leave, PrintAll, PrintSecondPage };
    struct Case {
        const char* name;
        const char* destination;
        QString file;
        Preview preview;
        bool firstPageMarked, secondPageMarked;
    };
    const QString pdf = dir_.filePath("ordenes.pdf");
    // Outputs that fail while they are written: the device takes their names, the full disk
    // refuses their bytes.
    testsupport::SmallDisk disk(64);
    // The destination decides when the output exists. The export file and the page images are
    // written before the preview, so leaving it still marks the orders; a PDF is written by the
    // preview's Print, so leaving it marks nothing and printing one page marks the order on that
    // page.
    std::vector<Case> cases = {
        {"the export file, the preview left", "Archivo", dir_.filePath("exportado"), Preview::Leave,
         true, true},
        {"the page images, the preview left", "MetaFile", dir_.filePath("paginas"), Preview::Leave,
         true, true},
        {"a PDF whose preview was left", "Disco", pdf, Preview::Leave, false, false},
        {"a PDF of every page", "Disco", pdf, Preview::PrintAll, true, true},
        {"a PDF of the second page only", "Disco", pdf, Preview::PrintSecondPage, false, true},
    };
    // Where the small disk cannot be set up, its two cases are left out with a note on the error
    // output and the others still run.
    if (disk.mounted() && disk.fill()) {
        cases.push_back({"an export file on a full disk", "Archivo", disk.filePath("exportado"),
                         Preview::None, false, false});
        cases.push_back({"a PDF on a full disk", "Disco", disk.filePath("ordenes.pdf"),
                         Preview::PrintAll, false, false});
    } else {
        std::cerr << "the full-disk cases need a small tmpfs: " << disk.why() << '\n';
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two orders to print, a page each.
        exec("UPDATE OCP SET TRAMITE = '1' WHERE NRO_OC IN ('OC-1002', 'OC-1003')");
        GLO.SALTORPMTO = 0;  // the window opens with the box as the last print left it
        QStringList onPage;
        WindowDriver d;
        d.skip(progressWindow)
            .then([](norva::WindowManager& w) {
                click(w, "?LOC:RPRFORMATO");  // the report, not a format
                // A page break per order gives each its own page, without which printing the
                // second page alone could not part the two.
                click(w, "?GLO:SALTORPMTO");
                click(w, "?Button4");
            })
            .then([&](norva::WindowManager& w) {
                testsupport::typeText(w, "?Destino", c.destination);
                testsupport::typeText(w, "?Archivo", c.file);
                click(w, "?OK");
            });
        if (c.preview != Preview::None)
            d.then([&](norva::WindowManager& w) {
                auto& preview = static_cast<norva::report::ReportPreview&>(w);
                // The first order number on a page is taken and the rest of its texts passed over,
                // so onPage[0] and onPage[1] are the orders of the first and second page, whatever
                // order they print in.
                for (int page = 0; page < preview.document().pageCount(); ++page)
                    for (const QString& t : preview.document().texts(page))
                        if (t.startsWith("OC-")) {
                            onPage << t;
                            break;
                        }
                if (c.preview == Preview::Leave) {
                    click(w, "?Close");
                    return;
                }
                // Pages start ticked; unticking index 0 leaves the second page to print.
                if (c.preview == Preview::PrintSecondPage) preview.setTicked(0, false);
                click(w, "?Print");
            });
        d.close();
        PrintRequest window;
        d.run(window);
        // The write failed before the preview, so onPage is empty and the orders are looked up by
        // number.
        if (c.preview == Preview::None) {
            EXPECT_EQ(state("OC-1002"), "1");
            EXPECT_EQ(state("OC-1003"), "1");
            continue;
        }
        ASSERT_EQ(onPage.size(), 2);
        EXPECT_EQ(state(onPage[0]), c.firstPageMarked ? "2" : "1");
        EXPECT_EQ(state(onPage[1]), c.secondPageMarked ? "2" : "1");
    }
    // The folder named by the variable is deleted when the test returns, so the variable must not
    // outlive it.
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_P(PrintRequestTest, AFirstPrintNeedsTheChangeRightAViewOnlyUserPreviewsItAndReprints) {
    testsupport::addUserRow("LECTOR", "LEC");
    // This row covers the whole application with viewing alone; the row added further on gives the
    // change right for one procedure, and that is enough for a first print. SetUp logs ADMIN in
    // again for the next test.
    testsupport::addRightsRow("LECTOR", "NORVA", "*", {0, 0, 0, 1});
    PELMO.USUARIO = "LECTOR";
    // With the unattended device gone, a request for a device would open its dialog where the next
    // step expects the preview.
    pelmo::setUnattendedDevice(std::nullopt);
    bool printEnabled = true, fileWritten = true;
    QStringList previewed;
    WindowDriver d;
    d.skip(progressWindow)
        .then([](norva::WindowManager& w) {
            click(w, "?LOC:RPRFORMATO");  // the report, not a format
            click(w, "?Button4");
        })
        .then([&](norva::WindowManager& w) {
            // No device is asked for: the preview, which prints nothing.
            auto& preview = static_cast<norva::report::ReportPreview&>(w);
            // Read inside the step, while the preview is open; the checks come after the run, when
            // it is closed.
            printEnabled = w.control("?Print")->isEnabled();
            previewed = preview.document().texts(0).filter("OC-");
            fileWritten = QFile::exists(dir_.filePath("rpt.syt"));
            click(w, "?Close");
        })
        .then([&](norva::WindowManager& w) {
            // A reprint needs no change right.
            pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Archivo", dir_.filePath("rpt")});
            click(w, "?GLO:TIPIMPR");
            click(w, "?Button4");
        })
        .close();
    PrintRequest viewOnly;
    d.run(viewOnly);
    EXPECT_FALSE(printEnabled);
    EXPECT_EQ(previewed.value(0), "OC-1002");
    EXPECT_FALSE(fileWritten);
    // One message for two prints: the refused first print gives it and the reprint adds none.
    EXPECT_EQ(messages_.texts(), QStringList{norva::printing::firstPrintRefused()});
    EXPECT_EQ(state("OC-1002"), "1");
    EXPECT_EQ(exportedOrders(), (QStringList{"OC-1003", "OC-1004", "OC-1005", "OC-1006"}));

    // The change right on the print request, whatever the report's rights.
    testsupport::addRightsRow("LECTOR", "NORVA", "Norva:WinRptOCP", {0, 1, 0, 0});
    messages_.service().clear();
    norva::module::GLO.TIPIMPR = 0;  // the window opens as the reprint left it
    PrintRequest withRight;
    WindowDriver()
        .skip(progressWindow)
        .then([](norva::WindowManager& w) {
            click(w, "?LOC:RPRFORMATO");
            click(w, "?Button4");
        })
        .close()
        .run(withRight);
    EXPECT_EQ(state("OC-1002"), "2");
    // The same file held four orders after the reprint; it now holds one, so it was written
    // afresh.
    EXPECT_EQ(exportedOrders(), QStringList{"OC-1002"});
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('|').toStdString();
}

TEST_P(PrintRequestTest, AnOrderHeldByAnotherUserWhileItPrintsEndsThePrintWithOneMessage) {
    // A short wait for this test; the session's own setting on each engine.
    exec(isPostgres() ? QStringLiteral("SET lock_timeout = '200ms'")
                      : QStringLiteral("PRAGMA busy_timeout = 200"));
    // The other session keeps its update uncommitted until release is set, so the row, or on
    // SQLite the database, stays locked through the whole run. The promise is declared first and
    // so outlives the session waiting on it.
    std::promise<void> release;
    testsupport::OtherSession receiving(
        QStringLiteral("UPDATE OCP SET OBSERVACIONES = 'recibiendo' WHERE NRO_OC = 'OC-1002'"),
        release.get_future().share());
    ASSERT_TRUE(receiving.error().isEmpty()) << receiving.error().toStdString();
    PrintRequest window;
    WindowDriver()
        .skip(progressWindow)
        .then([](norva::WindowManager& w) {
            click(w, "?LOC:RPRFORMATO");  // the report, not a format
            click(w, "?Button4");
        })
        .close()
        .run(window);
    // Set after the run, so both the print and the attempt to mark took place under the lock.
    // Reading the order is not blocked, which is why the export is complete and only the mark
    // fails.
    release.set_value();
    EXPECT_EQ(exportedOrders(), QStringList{"OC-1002"}) << "the order printed";
    EXPECT_EQ(messages_.texts(),
              QStringList{"Las órdenes se imprimieron, pero no se marcaron como impresas (otro "
                          "usuario tiene bloqueada la base de datos o una de ellas): siguen A "
                          "Impresion"});
    EXPECT_EQ(state("OC-1002"), "1");
}

// GoogleTest runs a TEST_P only once its suite is instantiated; this makes each test above run on
// each engine.
NORVA_ON_ENGINES(PrintRequestTest);

}  // namespace
