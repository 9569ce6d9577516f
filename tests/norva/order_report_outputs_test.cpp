// The order report's outputs: its pages as Windows metafiles that libwmf draws with the orders'
// texts and their list file ("MetaFile"), the same pages and their PDF by mail to the supplier
// ("Email", against an SMTP sink on loopback), no mail when there is no one recipient or the
// report was cancelled, and the preview's "Exportacion" in the five formats, read back and
// compared with the export file's fields.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "norva/printing/order_export.h"
#include "norva/printing/order_report.h"
#include "norva/shell/module.h"
#include "printing_support.h"
#include "services/pelmo/page_images.h"
#include "services/pelmo/pelmo.h"
#include "services/pelmo/table_export.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/outputs.h"
#include "support/ui_harness.h"
#include "support/wmf_reader.h"

using namespace suite;
using norva::printing::RPTOCP;
using testsupport::csvFields;
using testsupport::sha256;
using testsupport::whileOpen;
using testsupport::WindowDriver;

namespace {

// Runs the order report through RPTOCP and checks what leaves it: files under a temporary stem,
// mails caught by a local sink, and the messages given. The fixture sets the session globals and
// moves the configuration folder into the temporary directory, so mail settings and export paths
// stay within the test. A test picks the output either through the unattended device or by driving
// the windows, then reads the last report outcome and the orders gathered in GLO.QTX. Device, mail
// mode and environment belong to the whole process, so TearDown puts them back before the next
// test.
class OrderReportOutputs : public testsupport::DemoSessionTest {
protected:
    void SetUp() override {
        DemoSessionTest::SetUp();
        // A skip or fatal failure in the base SetUp merely returns from that function, so it has
        // to be asked for here before the session is used.
        if (IsSkipped() || HasFatalFailure()) return;
        GLO.EMPRESA = "Distribuidora Andina S.A.S.";
        GLO.NIT = "900123456-7";
        GLO.USUARIO = "ADMIN";
        GLO.QTX.clear();
        GLO.SALTORPMTO = 1;  // one page per order
        norva::module::GLO.TIPIMPR = 0;
        PELMO.LOGO.clear();
        PELMO.COMPANIA.clear();
        ASSERT_TRUE(dir_.isValid());
        stem_ = dir_.filePath("orden");
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. TearDown relies on that difference to choose between unsetting and restoring.
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        // The path is worked out from XDG_CONFIG_HOME, so the variable must be set first. The
        // folder is new in each temporary directory and has to exist before "Norva.INI" or
        // "user-dirs.dirs" can be written beneath it.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        // Mail goes out without its dialog, which no one would answer here; the test of the dialog
        // itself turns this off again.
        pelmo::setUnattendedMail(true);
    }
    void TearDown() override {
        pelmo::setUnattendedDevice(std::nullopt);
        pelmo::setUnattendedMail(false);
        if (savedConfig_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig_);
        GLO.QTX.clear();
        GLO.SALTORPMTO = 0;
        DemoSessionTest::TearDown();
    }

    /// The mail server of "Norva.INI": the sink, without a login.
    void mailTo(const testsupport::SmtpSink& sink) {
        // Goes to the folder SetUp redirected, so it must be called from a test body, after the
        // sink exists and before the report runs.
        testsupport::writeMailSettings(
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                .filePath("Norva.INI"),
            sink);
    }
    // The texts in GLO.QTX, one for an order that came out and none after a cancel. SetUp empties
    // the queue, so the size counts this test's orders alone.
    QStringList collected() const {
        QStringList out;
        for (const QtxEntry& e : GLO.QTX) out << e.TEXT.str();
        return out;
    }

    QTemporaryDir dir_;
    // Path without an extension. The outputs add their own endings: "orden" becomes orden001.wmf,
    // orden.wsy, orden.pdf or orden.syt.
    QString stem_;
    QByteArray savedConfig_;
    testsupport::ScriptedMessages messages_;
};

TEST_P(OrderReportOutputs, MetaFileWritesThePagesAsMetafilesThatLibwmfDrawsAndListsThem) {
    norva::module::GLO.TIPIMPR = 1;  // the four printed orders, a page each
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"MetaFile", stem_});
    RPTOCP();
    const auto& outcome = norva::printing::lastReportOutcome();
    // Fatal, because the rest of the test takes four pages for granted, one for each order number.
    ASSERT_EQ(outcome.pages, 4);
    const QStringList images = {stem_ + "001.wmf", stem_ + "002.wmf", stem_ + "003.wmf",
                                stem_ + "004.wmf"};
    EXPECT_EQ(outcome.pageImages, images);
    EXPECT_EQ(outcome.pageList, stem_ + ".wsy");
    EXPECT_TRUE(outcome.delivered);
    QFile list(stem_ + ".wsy");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Lines end in CRLF, and the empty part after the last one is skipped. Four pages therefore
    // give five lines: the heading and then the image paths in page order.
    const QStringList lines = QString::fromUtf8(list.readAll()).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines, QStringList{pelmo::kPageListHeader} + images);

    const QStringList numbers = {"OC-1003", "OC-1004", "OC-1005", "OC-1006"};
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page + 1);
        const testsupport::Svg svg = testsupport::renderWithLibwmf(images[page]);
        EXPECT_TRUE(svg.hasLine("ORDEN DE COMPRA")) << svg.allLines().join('\n').toStdString();
        EXPECT_TRUE(svg.hasLine(numbers[page]));
        EXPECT_TRUE(svg.hasLine("Medellín"));
        EXPECT_TRUE(svg.hasLine("TOTAL A PAGAR"));
        EXPECT_TRUE(svg.hasLine("Vo. Bo. Dirección Comercial"));
        // The three other numbers must be missing, which shows that the page break between orders
        // works and that an image holds nothing of the pages before it.
        for (const QString& other : numbers) {
            if (other == numbers[page]) continue;
            EXPECT_FALSE(svg.hasLine(other));
        }
    }
    // A picture of the first page to look at.
    QProcess gd;
    // The picture goes to the system's temporary folder, not dir_, so that it outlives the test;
    // the engine in its name keeps one run from overwriting the other's.
    gd.start(NORVA_WMF2GD,
             {"-t", "png", "-o",
              QDir::temp().filePath(
                  QStringLiteral("norva_orden_wmf_%1.png").arg(isPostgres() ? "pg" : "sqlite")),
              images[0]});
    // QProcess kills a program still running when the object is destroyed, so the test has to wait
    // for the picture to be finished.
    EXPECT_TRUE(gd.waitForFinished(30000));
}

// A supplier's address longer than its box is clipped to it on the page image, as on the PDF,
// instead of running into the ship-to block beside it; and the supplier's name and address in
// Polish keep their letters (their font's charset is Central European).
TEST_P(OrderReportOutputs, APageImageClipsALongFieldToItsBoxAndKeepsItsLetters) {
    const QString name = QStringLiteral("Przedsiębiorstwo Handlowo-Usługowe Żółć Sp. z o.o.");
    const QString address = QStringLiteral(
        "ul. Księdza Józefa Poniatowskiego 123/45, Śródmieście, 90-001 Łódź, województwo łódzkie");
    // OC-1003 is the first of the four printed orders, so its supplier's texts land on 001.wmf,
    // the page read below.
    exec(QStringLiteral("UPDATE PRO SET RAZONSOCIAL = '%1', DIRECCION = '%2' WHERE IDTERCERO = "
                        "(SELECT IDTERCERO FROM OCP WHERE NRO_OC = 'OC-1003')")
             .arg(name, address));
    norva::module::GLO.TIPIMPR = 1;
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"MetaFile", stem_});
    RPTOCP();
    ASSERT_FALSE(norva::printing::lastReportOutcome().pageImages.isEmpty());
    QFile page(stem_ + "001.wmf");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const std::vector<testsupport::wmf::DrawnText> texts =
        testsupport::wmf::drawnTexts(page.readAll());
    // Matches the whole string as drawn: one lost or replaced letter, or a text cut short, makes
    // the search end at texts.end().
    const auto find = [&](const QString& text) {
        return std::find_if(texts.begin(), texts.end(),
                            [&](const auto& t) { return t.text == text; });
    };
    const auto drawnName = find(name);
    ASSERT_NE(drawnName, texts.end()) << "the name is not on the page with its letters";
    // 238 is the Windows charset for Central European. The bytes of a metafile text are read by
    // its font's charset, so the Polish letters depend on it.
    EXPECT_EQ(drawnName->charset, 238);
    EXPECT_FALSE(drawnName->clip.has_value()) << "a name that fits is drawn whole";
    const auto drawn = find(address);
    ASSERT_NE(drawn, texts.end()) << "the address is not on the page with its letters";
    EXPECT_EQ(drawn->charset, 238);
    ASSERT_TRUE(drawn->clip.has_value()) << "the address runs out of its box";
    EXPECT_LE(drawn->clip->left(), drawn->at.x());
    // Position plus advance is where the unclipped text would end. Drawn at 100 with an advance of
    // 500 it would reach 600, so a clip ending at 450 cuts it while one at 600 or beyond would
    // prove nothing.
    EXPECT_LT(drawn->clip->right(), drawn->at.x() + drawn->advance)
        << "the address must be longer than its box for this test";
    // The ship-to block's texts on that line start past the clip.
    int beside = 0;
    // Takes the texts on the same line that start further right. They are counted because the
    // comparison would pass unnoticed if there were none.
    for (const auto& t : texts) {
        if (t.at.y() != drawn->at.y() || t.at.x() <= drawn->at.x()) continue;
        ++beside;
        EXPECT_GT(t.at.x(), drawn->clip->right()) << t.text.toStdString();
    }
    EXPECT_GT(beside, 0) << "the ship-to block has no text beside the address";
}

TEST_P(OrderReportOutputs, EmailSendsTheImagesAndThePdfToTheSupplierOfTheOrdersPrinted) {
    testsupport::SmtpSink sink;
    mailTo(sink);
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Email", stem_});
    RPTOCP();  // the first printing: OC-1002 alone
    const auto& outcome = norva::printing::lastReportOutcome();
    EXPECT_TRUE(outcome.mailed);
    EXPECT_TRUE(outcome.delivered);
    ASSERT_FALSE(outcome.pageImages.isEmpty());
    // Mailing counts as printing: the order is gathered just as if it had gone to paper.
    EXPECT_EQ(collected().size(), 1) << "a mailed order was printed";

    const auto received = sink.messages();
    ASSERT_EQ(received.size(), 1u);
    const QJsonObject m = received[0];
    EXPECT_EQ(m["rcpt_tos"].toArray(), QJsonArray({"info@seguridadandina.co"}));
    EXPECT_EQ(m["subject"].toString(), "Orden de Compra OC-1002");
    EXPECT_EQ(m["from"].toString(), "\"Distribuidora Andina S.A.S.\" <compras@distriandina.co>");
    const QJsonArray files = m["attachments"].toArray();
    // The attachments are expected in this order, page images first and the PDF last. A single
    // page gives orden001.wmf and orden.pdf, and the message then speaks of 2 files.
    const QStringList sent = outcome.pageImages + QStringList{stem_ + ".pdf"};
    ASSERT_EQ(files.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        const QJsonObject a = files[i].toObject();
        EXPECT_EQ(a["filename"].toString(), QFileInfo(sent[i]).fileName());
        // Comparing hashes with the files on disk shows that the attachments came through the
        // mail's encoding byte for byte.
        EXPECT_EQ(a["sha256"].toString().toLatin1(), sha256(sent[i]));
    }
    EXPECT_EQ(files.last()["content_type"].toString(), "application/pdf");
    EXPECT_EQ(
        messages_.texts().last(),
        QStringLiteral("Se envió el correo a info@seguridadandina.co con %1 archivos adjuntos.")
            .arg(sent.size()));
}

TEST_P(OrderReportOutputs, EmailWithoutOneRecipientOrAfterACancelSendsNothingAndPrintsNothing) {
    testsupport::SmtpSink sink;
    mailTo(sink);
    // Four orders of three suppliers: no one recipient, and without a user no one to ask.
    norva::module::GLO.TIPIMPR = 1;
    pelmo::setUnattendedDevice(pelmo::UnattendedDevice{"Email", stem_});
    RPTOCP();
    // A copy rather than a reference, since the variable is assigned again after the second
    // report.
    auto outcome = norva::printing::lastReportOutcome();
    EXPECT_FALSE(outcome.mailed);
    EXPECT_FALSE(outcome.delivered);
    // No recipient counts as a failure, whereas the cancel further down is reported through its
    // own flag.
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.pageImages.size(), 4) << "the images are written all the same";
    EXPECT_EQ(messages_.texts().last(), "El correo no tiene destinatario.");
    EXPECT_TRUE(sink.messages().empty());

    // A cancelled first printing sends nothing, though its first pages exist.
    norva::module::GLO.TIPIMPR = 0;
    exec(
        "INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, Q_OC, PCIO_UNT, UNDCIAL, MONEDA) "
        "SELECT 'M', '0001', 'ACE-0001', 1, 10, 'UND', 'COP'");
    QString values;
    // Builds the rows of one INSERT, with a comma before all but the first. For i = 7 the row is
    // ,('M7', '01', '01', 'M-00007', '1', '830067890'). With 8000 orders the report is still
    // running when Cancel is clicked.
    for (int i = 0; i < 8000; ++i)
        values += QStringLiteral("%1('M%2', '01', '01', 'M-%3', '1', '830067890')")
                      .arg(i ? "," : "")
                      .arg(i)
                      .arg(i, 5, 10, QLatin1Char('0'));
    exec("INSERT INTO OCP (CNSOCP, COMPANIA, BODEGA, NRO_OC, TRAMITE, IDTERCERO) VALUES " + values);
    exec(
        "INSERT INTO OCPI (CNSOCP, ITEM_OC, ARTICULO, Q_OC, PCIO_UNT, UNDCIAL, MONEDA) "
        "SELECT CNSOCP, '0001', 'ACE-0001', 1, 10, 'UND', 'COP' FROM OCP WHERE CNSOCP LIKE 'M%'");
    GLO.SALTORPMTO = 0;
    // The Email device set above still applies, so without the cancel this run would go on to the
    // mail.
    WindowDriver()
        .then([](norva::WindowManager& w) { testsupport::click(w, "?Progress:Cancel"); })
        .run([] { RPTOCP(); });
    outcome = norva::printing::lastReportOutcome();
    EXPECT_TRUE(outcome.cancelled);
    // Pages were already made when the cancel came, so the missing mail is not explained by an
    // empty report.
    EXPECT_GT(outcome.pages, 0);
    EXPECT_FALSE(outcome.mailed);
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_TRUE(collected().isEmpty());
}

/// The report's progress window, which closes by itself: steps wait until it has.
bool progressWindow(norva::WindowManager& w) { return w.procedureName() == "norva:rptOCP"; }

TEST_P(OrderReportOutputs, InTheWindowTheMailDialogProposesTheSupplierAndTheOrderNumbers) {
    testsupport::SmtpSink sink;
    mailTo(sink);
    pelmo::setUnattendedMail(false);
    QString proposedTo, proposedSubject;
    // The first function handles the mail dialog once it opens, the second runs the report that
    // leads to it. The handler must be in place beforehand, because the report does not return
    // while its windows are open.
    whileOpen(
        "O_ENVIARMAIL",
        [&](QDialog& dialog) {
            // The proposals are copied out before Enviar is clicked, while the dialog and its
            // fields still exist.
            proposedTo = dialog.findChild<QLineEdit*>("?Para")->text();
            proposedSubject = dialog.findChild<QLineEdit*>("?Asunto")->text();
            dialog.findChild<QPushButton*>("?Enviar")->click();
        },
        [&] {
            // The steps run in order, one window each: choose Email and confirm, then close the
            // preview. Progress windows are passed over, as they would otherwise use up a step.
            WindowDriver()
                .skip(progressWindow)
                .then([&](norva::WindowManager& w) {
                    testsupport::typeText(w, "?Destino", "Email");
                    testsupport::typeText(w, "?Archivo", stem_);
                    testsupport::click(w, "?OK");
                })
                .then([](norva::WindowManager& w) { testsupport::click(w, "?Close"); })
                .run([] { RPTOCP(); });
        });
    EXPECT_EQ(proposedTo, "info@seguridadandina.co");
    EXPECT_EQ(proposedSubject, "Orden de Compra OC-1002");
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_TRUE(norva::printing::lastReportOutcome().mailed);
    EXPECT_EQ(collected().size(), 1) << "a mailed order was printed, though the preview was left";
}

TEST_P(OrderReportOutputs, ThePreviewsExportacionWritesTheFiveFormatsWithTheExportFilesFields) {
    norva::module::GLO.TIPIMPR = 1;
    GLO.SALTORPMTO = 0;
    // The exporter writes to the user's documents folder (XDG), not to the current folder.
    const QString documents = dir_.filePath("Documentos");
    {
        // Qt looks up the documents folder in this file under XDG_CONFIG_HOME. The inner block
        // closes the file, so its text is on disk before the export asks for the folder.
        QFile dirs(dir_.filePath("config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(("XDG_DOCUMENTS_DIR=\"" + documents + "\"\n").toUtf8());
    }
    const QString previous = QDir::currentPath();
    // With the temporary directory as current folder, a file written to the wrong place would turn
    // up there. The check below uses an absolute path because the old folder is restored first.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    const QString exportStem = QDir(documents).filePath("norva_rptOCP");
    QStringList destinations;
    const char* formats[] = {"HTML", "EXCEL", "WORD", "ASCII", "XML"};
    WindowDriver()
        .skip(progressWindow)
        .then([&](norva::WindowManager& w) {
            auto* box = qobject_cast<QComboBox*>(w.control("?Destino"));
            // If the control is not a combo box the loop does not run, and the checks for MetaFile
            // and Email fail later instead of the test crashing here.
            for (int i = 0; box && i < box->count(); ++i) destinations << box->itemText(i);
            // This output writes orden.syt, the file the five exports are compared with at the
            // end.
            testsupport::typeText(w, "?Destino", "Archivo");
            testsupport::typeText(w, "?Archivo", stem_);
            testsupport::click(w, "?OK");
        })
        .then([&](norva::WindowManager& w) {
            testsupport::saveScreenshot(w, QDir::temp().filePath("norva_vista_exportacion.png"));
            // The same preview is exported five times. The click on Exportacion opens the dialog,
            // and the handler picks the format by its visible name and confirms.
            for (const char* format : formats) {
                whileOpen(
                    "WINEXPEXCEL",
                    [&](QDialog& dialog) {
                        auto* box = dialog.findChild<QComboBox*>("?Formato");
                        box->setCurrentIndex(box->findText(format));
                        dialog.findChild<QPushButton*>("?Exportar")->click();
                    },
                    [&] { testsupport::click(w, "?Exportacion"); });
            }
            testsupport::click(w, "?Close");
        })
        .run([] { RPTOCP(); });
    QDir::setCurrent(previous);
    EXPECT_FALSE(QFile::exists(pelmo::exportFileName(QDir(dir_.path()).filePath("norva_rptOCP"),
                                                     pelmo::ExportFormat::Html)))
        << "nothing in the current folder";
    EXPECT_TRUE(destinations.contains("MetaFile"));
    EXPECT_TRUE(destinations.contains("Email"));

    // The export file's records, without its heading line: one row of the export each.
    QFile syt(stem_ + ".syt");
    ASSERT_TRUE(syt.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(syt.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // A heading and at least five records, so the row comparison has something to work on.
    ASSERT_GT(lines.size(), 5);
    // Taking the heading off leaves one line per record. The exports carry one column more than
    // the file, MONEDA, which is added at the end.
    const QStringList headings = csvFields(lines.takeFirst()) + QStringList{"MONEDA"};
    const struct {
        const char* reader;
        pelmo::ExportFormat format;
    } readers[] = {{"html", pelmo::ExportFormat::Html},
                   {"excel", pelmo::ExportFormat::Excel},
                   {"word", pelmo::ExportFormat::Word},
                   {"ascii", pelmo::ExportFormat::Ascii},
                   {"xml", pelmo::ExportFormat::Xml}};
    for (const auto& r : readers) {
        SCOPED_TRACE(r.reader);
        const QJsonObject back =
            testsupport::readExport(r.reader, pelmo::exportFileName(exportStem, r.format));
        QStringList gotHeadings;
        for (const QJsonValue& v : back["headings"].toArray()) gotHeadings << v.toString();
        EXPECT_EQ(gotHeadings, headings);
        const QJsonArray rows = back["rows"].toArray();
        ASSERT_EQ(rows.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList fields = csvFields(lines[i]);
            const QJsonArray cells = rows[i].toArray();
            for (int c = 0; c < fields.size(); ++c) {
                // The file's fields may be padded with blanks, which the exported cells do not
                // keep.
                const QString expected = fields[c].trimmed();
                const QJsonValue got = cells.at(c);
                // Some cells come back as numbers and are compared by value. The file's "1,234.50"
                // loses its comma and is read as 1234.5; the removal works on a copy because it
                // changes the string in place.
                if (got.isDouble())
                    EXPECT_DOUBLE_EQ(got.toDouble(), QString(expected).remove(',').toDouble())
                        << "row " << i << " column " << c;
                else
                    EXPECT_EQ(got.toString(), expected) << "row " << i << " column " << c;
            }
            // Cells past the file's last field, such as the added MONEDA column, must be empty.
            for (int c = fields.size(); c < cells.size(); ++c)
                EXPECT_EQ(cells.at(c).toString(), QString()) << "row " << i << " column " << c;
        }
    }
    // One message for each format exported.
    EXPECT_EQ(messages_.texts().filter("Se exportaron").size(), 5);
}

// TEST_P bodies run only once they are given parameters; here those are the database engines,
// which isPostgres() tells apart.
NORVA_ON_ENGINES(OrderReportOutputs);

}  // namespace
