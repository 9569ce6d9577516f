// Mail of the rights service against an SMTP sink on loopback that each test starts and stops:
// the page images and the PDF arrive with the subject and recipient chosen; a refused login, a
// refused recipient, an unreachable server and unusable settings give one message each and
// send nothing; the password never comes from the INI and never shows.
#include "services/pelmo/mail.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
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
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <functional>
#include <map>

#include "services/pelmo/page_images.h"
#include "services/pelmo/pelmo.h"
#include "support/outputs.h"
#include "support/ui_harness.h"

namespace {

using testsupport::sha256;
using testsupport::SmtpSink;
using testsupport::whileOpen;

const QString kUser = QStringLiteral("norva");
const QString kPassword = QStringLiteral("s3cr3t-Clave");

class MailTest : public ::testing::Test {
public:
    void SetUp() override {
        testsupport::ensureApplication();
        ASSERT_TRUE(home_.isValid());
        saved_ = {qgetenv("XDG_CONFIG_HOME"), qgetenv("NORVA_SMTP_PASSWORD"),
                  qgetenv("DBUS_SESSION_BUS_ADDRESS")};
        qputenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");  // no secret store here
        qputenv("NORVA_SMTP_PASSWORD", kPassword.toUtf8());
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        ASSERT_TRUE(QDir().mkpath(folder));
        iniPath_ = QDir(folder).filePath("Norva.INI");
        pelmo::setUnattendedMail(true);

        // Two page images listed as the report lists them, and the PDF of the same pages.
        QStringList pages;
        for (int i = 1; i <= 2; ++i) {
            const QString page = home_.filePath(QStringLiteral("page%1").arg(i));
            QFile f(page);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\xD7\xCD\xC6\x9A page ") + QByteArray::number(i));
            pages << page;
        }
        const pelmo::PageImages images =
            pelmo::copyPageImages(pages, home_.filePath("norva_rptOCP"));
        ASSERT_TRUE(images.ok());
        images_ = images.images;
        listFile_ = images.listFile;
        pdf_ = home_.filePath("norva_rptOCP.pdf");
        QFile pdf(pdf_);
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n% a page\n%%EOF\n");
    }
    void TearDown() override {
        pelmo::setUnattendedMail(false);
        auto restore = [](const char* name, const QByteArray& value) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        restore("XDG_CONFIG_HOME", saved_[0]);
        restore("NORVA_SMTP_PASSWORD", saved_[1]);
        restore("DBUS_SESSION_BUS_ADDRESS", saved_[2]);
    }

    void settings(const std::map<QString, QString>& values) {
        QSettings ini(iniPath_, QSettings::IniFormat);
        ini.clear();
        for (const auto& [key, value] : values) ini.setValue("Correo/" + key, value);
        ini.sync();
    }
    void loopbackSettings(int port, bool login = true) {
        std::map<QString, QString> v = {{"Servidor", "127.0.0.1"},
                                        {"Puerto", QString::number(port)},
                                        {"Remitente", "compras@norva.test"},
                                        {"Seguridad", "ninguna"}};
        if (login) v["Usuario"] = kUser;
        settings(v);
    }
    bool send(const QString& to = QStringLiteral("proveedor@ejemplo.test"),
              const QString& subject = QStringLiteral("Orden de Compra 0001 0002")) {
        return pelmo::O_ENVIARMAIL(QStringLiteral("Compañía Demo S.A."), listFile_,
                                   QStringLiteral("norva:rptOCP"), to, subject, {pdf_});
    }

    QTemporaryDir home_;
    std::array<QByteArray, 3> saved_;
    QString iniPath_, listFile_, pdf_;
    QStringList images_;
};

TEST_F(MailTest, TheImagesAndThePdfArriveWithTheSubjectAndRecipientChosen) {
    SmtpSink sink({"--user", kUser, "--password", kPassword});
    loopbackSettings(sink.port());
    testsupport::ScriptedMessages messages;

    ASSERT_TRUE(send());

    const auto received = sink.messages();
    ASSERT_EQ(received.size(), 1u);
    const QJsonObject m = received[0];
    EXPECT_EQ(m["mail_from"].toString(), "compras@norva.test");
    EXPECT_EQ(m["rcpt_tos"].toArray(), QJsonArray({"proveedor@ejemplo.test"}));
    EXPECT_EQ(m["login"].toString(), kUser);
    EXPECT_EQ(m["subject"].toString(), "Orden de Compra 0001 0002");
    EXPECT_EQ(m["from"].toString(), "\"Compañía Demo S.A.\" <compras@norva.test>");
    EXPECT_EQ(m["to"].toString(), "proveedor@ejemplo.test");
    EXPECT_TRUE(m["body"].toString().contains("Orden de Compra 0001 0002"));
    const QJsonArray files = m["attachments"].toArray();
    ASSERT_EQ(files.size(), 3);
    const QStringList sent = {images_[0], images_[1], pdf_};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject a = files[i].toObject();
        EXPECT_EQ(a["filename"].toString(), QFileInfo(sent[i]).fileName());
        EXPECT_EQ(a["content_type"].toString(), i < 2 ? "image/wmf" : "application/pdf");
        EXPECT_EQ(a["sha256"].toString().toLatin1(), sha256(sent[i])) << i;
    }
    EXPECT_EQ(
        messages.texts(),
        QStringList({"Se envió el correo a proveedor@ejemplo.test con 3 archivos adjuntos."}));
}

TEST_F(MailTest, ARefusalGivesOneMessageAndSendsNothing) {
    struct Case {
        const char* name;
        QStringList sink;
        std::function<void(MailTest&, int port)> setUp;
        QString recipient;
        QString expected;  ///< the message starts with it
    };
    const Case cases[] = {
        {"refused login",
         {"--user", kUser, "--password", "otra"},
         [](MailTest& t, int port) { t.loopbackSettings(port); },
         "proveedor@ejemplo.test",
         "El servidor de correo 127.0.0.1:%1 rechazó el usuario o la contraseña de norva."},
        {"refused recipient",
         {"--refuse", "rechazado.test"},
         [](MailTest& t, int port) { t.loopbackSettings(port, false); },
         "nadie@rechazado.test",
         "El servidor de correo rechazó el destinatario nadie@rechazado.test. El servidor "
         "respondió: 550 5.1.1 Destinatario desconocido"},
        {"one refused recipient among others",
         {"--refuse", "rechazado.test"},
         [](MailTest& t, int port) { t.loopbackSettings(port, false); },
         "uno@ejemplo.test; nadie@rechazado.test",
         "El servidor de correo rechazó el destinatario nadie@rechazado.test."},
        {"no secure connection offered",
         {},
         [](MailTest& t, int port) {
             t.settings({{"Servidor", "127.0.0.1"},
                         {"Puerto", QString::number(port)},
                         {"Remitente", "compras@norva.test"},
                         {"Seguridad", "starttls"}});
         },
         "proveedor@ejemplo.test",
         "El servidor de correo 127.0.0.1:%1 no ofrece conexión segura (STARTTLS)."},
        {"unreachable server",
         {},
         [](MailTest& t, int) {
             QTcpServer closed;  // a port that was free a moment ago and has no listener now
             closed.listen(QHostAddress::LocalHost);
             const int port = closed.serverPort();
             closed.close();
             t.loopbackSettings(port, false);
         },
         "proveedor@ejemplo.test",
         "No se pudo conectar con el servidor de correo 127.0.0.1:"},
        {"no password anywhere but the INI",
         {"--user", kUser, "--password", kPassword},
         [](MailTest& t, int port) {
             qunsetenv("NORVA_SMTP_PASSWORD");
             t.settings({{"Servidor", "127.0.0.1"},
                         {"Puerto", QString::number(port)},
                         {"Remitente", "compras@norva.test"},
                         {"Usuario", kUser},
                         {"Clave", kPassword},
                         {"Contrasena", kPassword},
                         {"Password", kPassword},
                         {"Seguridad", "ninguna"}});
         },
         "proveedor@ejemplo.test",
         "No hay contraseña para el usuario de correo norva: defina NORVA_SMTP_PASSWORD"},
        {"a password in the clear to another machine",
         {},
         [](MailTest& t, int) {
             t.settings({{"Servidor", "correo.ejemplo.test"},
                         {"Remitente", "compras@norva.test"},
                         {"Usuario", kUser},
                         {"Seguridad", "ninguna"}});
         },
         "proveedor@ejemplo.test",
         "Con Seguridad \"ninguna\" la contraseña viajaría sin cifrar hasta correo.ejemplo.test"},
        {"no server",
         {},
         [](MailTest& t, int) {
             t.settings({{"Remitente", "compras@norva.test"}});
         },
         "proveedor@ejemplo.test",
         "Falta el servidor de correo (Norva.INI, sección Correo, clave Servidor)."},
        {"an unknown security",
         {},
         [](MailTest& t, int port) {
             t.settings({{"Servidor", "127.0.0.1"},
                         {"Remitente", "compras@norva.test"},
                         {"Seguridad", "ssl3"}});
         },
         "proveedor@ejemplo.test",
         "La seguridad del correo debe ser \"ninguna\", \"starttls\" o \"tls\""},
        {"a recipient that would add a header",
         {},
         [](MailTest& t, int port) { t.loopbackSettings(port, false); },
         "proveedor@ejemplo.test\r\nBcc: otro@ejemplo.test",
         "La dirección del destinatario proveedor@ejemplo.test\r\nBcc: otro@ejemplo.test no es "
         "válida."},
        {"no recipient",
         {},
         [](MailTest& t, int port) { t.loopbackSettings(port, false); },
         "",
         "El correo no tiene destinatario."},
        {"a server that goes silent after taking the message",
         {"--silent"},
         [](MailTest& t, int port) {
             t.settings({{"Servidor", "127.0.0.1"},
                         {"Puerto", QString::number(port)},
                         {"Remitente", "compras@norva.test"},
                         {"Seguridad", "ninguna"},
                         {"Espera", "2"}});
         },
         "proveedor@ejemplo.test",
         "El servidor de correo no confirmó el envío: 127.0.0.1:%1 recibió el mensaje y no "
         "respondió en 2 segundos"},
        {"a server that hangs up after taking the message",
         {"--hang-up"},
         [](MailTest& t, int port) { t.loopbackSettings(port, false); },
         "proveedor@ejemplo.test",
         "El servidor de correo no confirmó el envío: 127.0.0.1:%1 recibió el mensaje y cerró "
         "la conexión sin responder"},
        {"an unusable wait",
         {},
         [](MailTest& t, int port) {
             t.settings({{"Servidor", "127.0.0.1"},
                         {"Puerto", QString::number(port)},
                         {"Remitente", "compras@norva.test"},
                         {"Espera", "0"}});
         },
         "proveedor@ejemplo.test",
         "La espera del correo va de 1 a 3600 segundos (Norva.INI, sección Correo, clave "
         "Espera)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("NORVA_SMTP_PASSWORD", kPassword.toUtf8());
        SmtpSink sink(c.sink);
        c.setUp(*this, sink.port());
        testsupport::ScriptedMessages messages;
        EXPECT_FALSE(send(c.recipient));
        EXPECT_TRUE(sink.messages().empty());
        ASSERT_EQ(messages.texts().size(), 1);
        const QString expected =
            c.expected.contains("%1") ? c.expected.arg(sink.port()) : c.expected;
        EXPECT_TRUE(messages.texts()[0].startsWith(expected)) << messages.texts()[0].toStdString();
        EXPECT_FALSE(messages.texts()[0].contains(kPassword)) << "the password was shown";
    }
}

TEST_F(MailTest, ASubjectOfManyOrdersIsFoldedAndArrivesWhole) {
    SmtpSink sink;
    loopbackSettings(sink.port(), false);
    QStringList numbers;
    // More than the 1,000 characters a line of a mail may hold, were it on one line.
    for (int i = 1; i <= 80; ++i) numbers << QStringLiteral("OC-2027-%1").arg(i, 5, 10, QChar('0'));
    const QString plain = "Orden de Compra " + numbers.join(", ");
    const QString accented = "Órdenes de Compra " + numbers.join(", ");
    const QString oneLongWord = "Orden " + QString(120, 'X');
    for (const QString& subject : {plain, accented, oneLongWord}) {
        SCOPED_TRACE(subject.left(20).toStdString());
        testsupport::ScriptedMessages messages;
        EXPECT_TRUE(send("proveedor@ejemplo.test", subject))
            << messages.texts().join(' ').toStdString();
    }
    const auto received = sink.messages();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0]["subject"].toString(), plain);
    EXPECT_EQ(received[1]["subject"].toString(), accented);
    EXPECT_EQ(received[2]["subject"].toString(), oneLongWord);
}

TEST_F(MailTest, TheDialogAsksForTheRecipientAndTheSubjectFilledWithTheCallersOnes) {
    pelmo::setUnattendedMail(false);
    SmtpSink sink({"--user", kUser, "--password", kPassword});
    loopbackSettings(sink.port());
    testsupport::ScriptedMessages messages;

    bool sent = false;
    whileOpen(
        "O_ENVIARMAIL",
        [](QDialog& dialog) {
            auto* to = dialog.findChild<QLineEdit*>("?Para");
            auto* subject = dialog.findChild<QLineEdit*>("?Asunto");
            ASSERT_TRUE(to && subject);
            EXPECT_EQ(to->text(), "proveedor@ejemplo.test");
            EXPECT_EQ(subject->text(), "Orden de Compra 0001 0002");
            dialog.grab().save(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                   .filePath("norva_mail_dialog.png"));
            // A wrong address keeps the dialog open with a message.
            to->setText("no es una dirección");
            dialog.findChild<QPushButton*>("?Enviar")->click();
            EXPECT_TRUE(dialog.isVisible());
            to->setText("ventas@otro.test");
            subject->setText("Orden de Compra 0001");
            dialog.findChild<QPushButton*>("?Enviar")->click();
        },
        [&] { sent = send(); });
    EXPECT_TRUE(sent);
    const auto received = sink.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["rcpt_tos"].toArray(), QJsonArray({"ventas@otro.test"}));
    EXPECT_EQ(received[0]["subject"].toString(), "Orden de Compra 0001");
    EXPECT_EQ(messages.texts(),
              QStringList({"Revise la dirección del destinatario.",
                           "Se envió el correo a ventas@otro.test con 3 archivos adjuntos."}));

    // Cancel sends nothing and says nothing.
    whileOpen(
        "O_ENVIARMAIL",
        [](QDialog& dialog) { dialog.findChild<QPushButton*>("?Cancelar")->click(); },
        [&] { sent = send(); });
    EXPECT_FALSE(sent);
    EXPECT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(messages.texts().size(), 2);
}

TEST_F(MailTest, BatchRunsSendToThePresetRecipient) {
    SmtpSink sink;
    loopbackSettings(sink.port(), false);
    pelmo::setUnattendedMail(true, "compras@cliente.test");
    testsupport::ScriptedMessages messages;
    ASSERT_TRUE(send("proveedor@ejemplo.test"));
    const auto received = sink.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["rcpt_tos"].toArray(), QJsonArray({"compras@cliente.test"}));
    EXPECT_TRUE(received[0]["login"].isNull()) << "a login was tried without a user";
}

TEST(MailAddresses, TakesPlainAddressesOnly) {
    EXPECT_EQ(pelmo::mailAddresses("a@b.co"), QStringList({"a@b.co"}));
    EXPECT_EQ(pelmo::mailAddresses(" a@b.co ; c.d+e@f-g.com,"),
              QStringList({"a@b.co", "c.d+e@f-g.com"}));
    EXPECT_TRUE(pelmo::mailAddresses("").isEmpty());
    EXPECT_TRUE(pelmo::mailAddresses("Juan <a@b.co>").isEmpty());
    EXPECT_TRUE(pelmo::mailAddresses("a@b.co, sin-arroba").isEmpty());
    EXPECT_TRUE(pelmo::mailAddresses("a@b.co\nBcc: x@y.z").isEmpty());
}

}  // namespace
