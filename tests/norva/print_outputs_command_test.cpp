// The batch command print to page images and by mail, run as users run it on each engine: the
// page images libwmf draws with the orders' texts and their list file; the images and the PDF
// by mail to the supplier of the orders printed, or to --to; no one recipient is refused with
// exit 1, nothing sent and no order marked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "host_command_support.h"
#include "services/pelmo/page_images.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "support/outputs.h"

namespace {

using testsupport::HostRun;

class PrintOutputsCommand : public testsupport::HostCommandTest {
protected:
    void SetUp() override {
        HostCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        loadDemo();
        suite::PELMO.APLICACION = "NORVA";
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));
    }

    /// The mail server of the host's "Norva.INI": the sink, without a login.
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
        return scalar("SELECT TRAMITE FROM OCP WHERE NRO_OC = '" + number + "'").toString();
    }
};

TEST_P(PrintOutputsCommand, MetaFileWritesPageImagesThatLibwmfDrawsWithTheOrdersAndTheirList) {
    const QString stem = home_.filePath("ordenes");
    const HostRun r = print({"--reprint", "--dest", "MetaFile", "--out", stem});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(0), "órdenes impresas: 4");
    EXPECT_EQ(r.out.value(2), "archivo: " + stem + ".wsy");
    const QStringList images = pelmo::readPageList(stem + ".wsy");
    ASSERT_FALSE(images.isEmpty());
    EXPECT_EQ(images.first(), stem + "001.wmf");
    QFile list(stem + ".wsy");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readLine().startsWith(pelmo::kPageListHeader.toUtf8()));

    QStringList drawn;
    for (const QString& image : images) drawn << testsupport::renderWithLibwmf(image).allLines();
    const QString all = drawn.join('\n');
    // The four orders on their pages: the page header names the first order of its page.
    for (const char* text : {"ORDEN DE COMPRA", "OC-1003", "Papelería Continental Ltda.",
                             "PAP-0001", "ACE-0002", "ALI-0001", "ACE-0001", "TOTAL A PAGAR"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(state("OC-1003"), "2") << "a reprint changes no state";
    EXPECT_EQ(state("OC-1002"), "1");
}

TEST_P(PrintOutputsCommand, EmailSendsTheImagesAndThePdfToTheSupplierAndMarksTheOrderPrinted) {
    testsupport::SmtpSink sink;
    mailTo(sink);
    const QString stem = home_.filePath("correo");
    const HostRun r = print({"--dest", "Email", "--out", stem});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Se envió el correo a info@seguridadandina.co"))
        << r.err.toStdString();
    const auto received = sink.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["rcpt_tos"].toArray(), QJsonArray({"info@seguridadandina.co"}));
    EXPECT_EQ(received[0]["subject"].toString(), "Orden de Compra OC-1002");
    const QJsonArray files = received[0]["attachments"].toArray();
    const QStringList images = pelmo::readPageList(stem + ".wsy");
    ASSERT_EQ(files.size(), images.size() + 1);
    EXPECT_EQ(files.first()["filename"].toString(), "correo001.wmf");
    EXPECT_EQ(files.last()["filename"].toString(), "correo.pdf");
    EXPECT_EQ(files.last()["content_type"].toString(), "application/pdf");
    EXPECT_EQ(state("OC-1002"), "2");
}

TEST_P(PrintOutputsCommand, EmailWithoutOneRecipientIsRefusedAndToGivesOne) {
    testsupport::SmtpSink sink;
    mailTo(sink);
    const QString stem = home_.filePath("varios");
    // Four orders of three suppliers.
    HostRun r = print({"--reprint", "--dest", "Email", "--out", stem});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("El correo no tiene destinatario.")) << r.err.toStdString();
    EXPECT_TRUE(sink.messages().empty());

    r = print({"--reprint", "--dest", "Email", "--to", "compras@cliente.test", "--out", stem});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto received = sink.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["rcpt_tos"].toArray(), QJsonArray({"compras@cliente.test"}));
    EXPECT_EQ(received[0]["subject"].toString(),
              "Orden de Compra OC-1003, OC-1004, OC-1005, OC-1006");

    // A first print whose mail cannot go marks nothing.
    r = print({"--dest", "Email", "--to", "no es correo", "--out", stem});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("La dirección del destinatario no es correo no es válida."))
        << r.err.toStdString();
    EXPECT_EQ(state("OC-1002"), "1");
}

NORVA_ON_ENGINES(PrintOutputsCommand);

}  // namespace
