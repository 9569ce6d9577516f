// Mail of the rights service against an SMTP sink on loopback that each test starts and stops:
// the page images and the PDF arrive with the subject and recipient chosen; a refused login, a
// refused recipient, an unreachable server and unusable settings give one message each and
// send nothing; the password never comes from the INI and never shows. A cancel says whether
// the server may hold the message.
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
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "services/pelmo/page_images.h"
#include "services/pelmo/pelmo.h"
#include "support/outputs.h"
#include "support/ui_harness.h"

namespace {

using testsupport::sha256;
using testsupport::SmtpSink;
using testsupport::whileOpen;

// The user goes into the INI and to the sink's --user, and the refused-login message is expected
// to name it.
const QString kUser = QStringLiteral("norva");
// Reaches a send only through NORVA_SMTP_PASSWORD. The refusal test searches each message for this
// exact text, so it must not be a word that a message could hold for another reason.
const QString kPassword = QStringLiteral("s3cr3t-Clave");
// Compared whole with what a cancelled send says, not by its start, so a change of wording in the
// service must be made here too.
const QString kNotSent = QStringLiteral("Envío cancelado: el correo no se envió.");
const QString kMaybeSent = QStringLiteral(
    "Envío cancelado después de entregar el mensaje al servidor: el correo pudo haberse "
    "enviado; confírmelo con el destinatario antes de enviarlo de nuevo.");

/// Waits (a bounded while, as a precondition) until the sink holds a message it took whole.
bool waitTaken(const SmtpSink& sink) {
    // 3,000 turns of 20 ms give about 60 seconds at most. A sink that takes nothing makes the
    // function return false instead of hanging the test.
    for (int i = 0; i < 3000 && sink.taken() == 0; ++i) QThread::msleep(20);
    return sink.taken() > 0;
}

/// The settings of a send straight to the sink, without a login; the server's wait is long.
pelmo::MailSettings sinkSettings(const SmtpSink& sink, int wait) {
    // The fields are filled directly, so tests that call sendMail with these settings depend
    // neither on the INI nor on the dialog.
    pelmo::MailSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = sink.port();
    s.sender = QStringLiteral("compras@norva.test");
    s.security = pelmo::MailSecurity::None;
    s.wait = wait;
    return s;
}

// Gives each test its own configuration folder, INI and attachments, with the mail unattended
// unless the test says otherwise. The members are public because the refusal cases call settings()
// and loopbackSettings() through a MailTest reference, which protected access from the derived
// test class would not allow.
class MailTest : public ::testing::Test {
public:
    void SetUp() override {
        testsupport::ensureApplication();
        ASSERT_TRUE(home_.isValid());
        // Saved before anything is replaced. TearDown restores by index, so the order here
        // (configuration folder, password, bus address) must match its three calls.
        saved_ = {qgetenv("XDG_CONFIG_HOME"), qgetenv("NORVA_SMTP_PASSWORD"),
                  qgetenv("DBUS_SESSION_BUS_ADDRESS")};
        // Must come before the writableLocation call below, which derives the configuration folder
        // from this variable. In the other order the tests would write over the INI of whoever
        // runs them.
        qputenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");  // no secret store here
        qputenv("NORVA_SMTP_PASSWORD", kPassword.toUtf8());
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        ASSERT_TRUE(QDir().mkpath(folder));
        iniPath_ = QDir(folder).filePath("Norva.INI");
        // Without a dialog, send() returns by itself. The two tests that work with windows switch
        // this off first.
        pelmo::setUnattendedMail(true);

        // Two page images listed as the report lists them, and the PDF of the same pages.
        QStringList pages;
        // The page number is written into the contents, so the two files have different hashes and
        // swapped or repeated attachments would show in the comparison.
        for (int i = 1; i <= 2; ++i) {
            const QString page = home_.filePath(QStringLiteral("page%1").arg(i));
            QFile f(page);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\xD7\xCD\xC6\x9A page ") + QByteArray::number(i));
            pages << page;
        }
        // The sends use the copies, not the pages written above: images_ holds the paths whose
        // names and hashes are expected in the mail, and listFile_ is what send() hands over in
        // their place.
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
        // qgetenv gives a null array for a variable that was not set. Testing isNull, not isEmpty,
        // keeps that apart from a variable set to empty text, which is put back as empty.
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

    // Replaces the whole INI: clear() drops the keys of an earlier case, so a key left out of the
    // map is truly absent. The key "Servidor" is stored as "Correo/Servidor", that is, Servidor in
    // the section Correo. sync() writes the file before the send that follows reads it.
    void settings(const std::map<QString, QString>& values) {
        QSettings ini(iniPath_, QSettings::IniFormat);
        ini.clear();
        for (const auto& [key, value] : values) ini.setValue("Correo/" + key, value);
        ini.sync();
    }
    // With login false the key Usuario is left out, and the send then tries no login although the
    // password is still in the environment. Security "ninguna" together with a user is accepted
    // here because the server is on loopback; the refusal cases show it rejected for another host.
    void loopbackSettings(int port, bool login = true) {
        std::map<QString, QString> v = {{"Servidor", "127.0.0.1"},
                                        {"Puerto", QString::number(port)},
                                        {"Remitente", "compras@norva.test"},
                                        {"Seguridad", "ninguna"}};
        if (login) v["Usuario"] = kUser;
        settings(v);
    }
    // Three attachments go with each call: two images through the list file and the PDF through
    // the last argument. The result is true only for a mail that the server confirmed; a refusal,
    // a cancel or a missing answer gives false.
    bool send(const QString& to = QStringLiteral("proveedor@ejemplo.test"),
              const QString& subject = QStringLiteral("Orden de Compra 0001 0002")) {
        return pelmo::O_ENVIARMAIL(QStringLiteral("Compañía Demo S.A."), listFile_,
                                   QStringLiteral("norva:rptOCP"), to, subject, {pdf_});
    }

    QTemporaryDir home_;
    // Former values of the three environment variables, in the order SetUp reads them.
    std::array<QByteArray, 3> saved_;
    QString iniPath_, listFile_, pdf_;
    QStringList images_;
};

TEST_F(MailTest, TheImagesAndThePdfArriveWithTheSubjectAndRecipientChosen) {
    // The sink is started first because the INI needs its port.
    SmtpSink sink({"--user", kUser, "--password", kPassword});
    loopbackSettings(sink.port());
    testsupport::ScriptedMessages messages;

    ASSERT_TRUE(send());

    const auto received = sink.messages();
    // An ASSERT, because received[0] below must not be read from an empty list.
    ASSERT_EQ(received.size(), 1u);
    const QJsonObject m = received[0];
    EXPECT_EQ(m["mail_from"].toString(), "compras@norva.test");
    // The envelope recipients decide where the mail is delivered, while the "to" checked further
    // down is only the header the reader sees. Both are checked because one can be right and the
    // other wrong.
    EXPECT_EQ(m["rcpt_tos"].toArray(), QJsonArray({"proveedor@ejemplo.test"}));
    EXPECT_EQ(m["login"].toString(), kUser);
    EXPECT_EQ(m["subject"].toString(), "Orden de Compra 0001 0002");
    // The company name holds dots, and a display name with dots must stand in quotes in a mail
    // header.
    EXPECT_EQ(m["from"].toString(), "\"Compañía Demo S.A.\" <compras@norva.test>");
    EXPECT_EQ(m["to"].toString(), "proveedor@ejemplo.test");
    EXPECT_TRUE(m["body"].toString().contains("Orden de Compra 0001 0002"));
    const QJsonArray files = m["attachments"].toArray();
    ASSERT_EQ(files.size(), 3);
    // The expected order is that of the pages, then the PDF. Indexes 0 and 1 are therefore images
    // and index 2 is the PDF, which is what the i < 2 below relies on.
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

// Each case starts a sink with its own arguments, writes the INI for its port and sends once. The
// same checks then hold for all cases: false returned, nothing accepted by the sink, one message
// with the expected start, and no password in it.
TEST_F(MailTest, ARefusalGivesOneMessageAndSendsNothing) {
    struct Case {
        const char* name;
        QStringList sink;
        // Called after the sink is up, with the sink's port. It receives the fixture as an
        // argument because the lambdas capture nothing.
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
             // No user is set, so the refusal can only come from the missing STARTTLS and not from
             // a login.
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
             // The INI carries the very password the sink accepts, under three likely keys. If the
             // service read any of them, the login would succeed and the send would return true,
             // failing the case.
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
             // The password is available in the environment, so the case does not fail for lack of
             // one. The host is not loopback, and that is what makes "ninguna" unacceptable
             // together with a user.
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
             // The sink takes the message and never answers, so this case lasts as long as the
             // wait. Two seconds keeps it short, and the number appears again in the expected
             // text.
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
             // Zero is the first value below the accepted range of 1 to 3600.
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
        // Set again in each turn because one case removes it; without this the later cases would
        // run without a password.
        qputenv("NORVA_SMTP_PASSWORD", kPassword.toUtf8());
        SmtpSink sink(c.sink);
        c.setUp(*this, sink.port());
        testsupport::ScriptedMessages messages;
        EXPECT_FALSE(send(c.recipient));
        // messages() holds only mail that the sink confirmed. In the silent case the sink does
        // take the message, yet this list stays empty.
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
    // Each number, such as OC-2027-00001, has 13 characters. Eighty of them with 79 separators of
    // two make 1,198, and the 16 of "Orden de Compra " bring the subject to 1,214.
    const QString plain = "Orden de Compra " + numbers.join(", ");
    // The first letter is outside ASCII, so this subject needs encoding as well as folding, and no
    // character may be lost or doubled where the pieces join.
    const QString accented = "Órdenes de Compra " + numbers.join(", ");
    // A run of 120 letters has no blank inside where the line could be folded.
    const QString oneLongWord = "Orden " + QString(120, 'X');
    for (const QString& subject : {plain, accented, oneLongWord}) {
        SCOPED_TRACE(subject.left(20).toStdString());
        testsupport::ScriptedMessages messages;
        EXPECT_TRUE(send("proveedor@ejemplo.test", subject))
            << messages.texts().join(' ').toStdString();
    }
    const auto received = sink.messages();
    // One sink serves the three sends, so its list follows the order of the loop. The subjects are
    // compared whole: a blank added or lost at a fold would fail here.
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
    // send() does not return while its dialog is open, so the steps on the dialog are handed over
    // beforehand and the blocking call goes in the last argument.
    whileOpen(
        "O_ENVIARMAIL",
        [](QDialog& dialog) {
            auto* to = dialog.findChild<QLineEdit*>("?Para");
            auto* subject = dialog.findChild<QLineEdit*>("?Asunto");
            ASSERT_TRUE(to && subject);
            EXPECT_EQ(to->text(), "proveedor@ejemplo.test");
            EXPECT_EQ(subject->text(), "Orden de Compra 0001 0002");
            // Leaves a picture of the dialog in the temporary folder. The result of save() is not
            // checked, so a failed write does not fail the test.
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
    // The complaint about the address comes first and the success second, which shows that the
    // dialog went on after the wrong address. The success names the address typed in the dialog,
    // not the caller's.
    EXPECT_EQ(messages.texts(),
              QStringList({"Revise la dirección del destinatario.",
                           "Se envió el correo a ventas@otro.test con 3 archivos adjuntos."}));

    // Cancel sends nothing and says nothing.
    whileOpen(
        "O_ENVIARMAIL",
        [](QDialog& dialog) { dialog.findChild<QPushButton*>("?Cancelar")->click(); },
        [&] { sent = send(); });
    // The variable was true after the first send, so false comes from the cancelled one. The sink
    // and the message recorder are still those of the first send, hence the counts stay at 1 and
    // 2.
    EXPECT_FALSE(sent);
    EXPECT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(messages.texts().size(), 2);
}

// The sink takes each message whole and never confirms it; the server's wait is an hour, so a
// cancel that waited for the server would end only when the sink quits, with another message.
// Cancelled while the message goes, the server has nothing and the send says so; cancelled once
// the server holds all of it, the send ends and says it may have arrived. Neither is accepted.
TEST_F(MailTest, ACancelSaysWhetherTheServerMayHoldTheMessage) {
    // The three moments differ in who stops the send: the callback by returning false, this thread
    // while the callback holds the upload, or this thread once the sink has the whole message.
    enum class When { UploadByCallback, UploadByCancel, AfterUpload };
    struct Case {
        const char* name;
        When when;
        QString said;
        // Messages the sink took whole, whether or not it confirmed them; this is what separates
        // "not sent" from "may have been sent".
        int taken;
    };
    const Case cases[] = {
        {"the progress callback stops the upload", When::UploadByCallback, kNotSent, 0},
        {"a cancel from another thread during the upload", When::UploadByCancel, kNotSent, 0},
        {"a cancel once the server holds the message", When::AfterUpload, kMaybeSent, 1},
    };
    // An attachment large enough that the upload takes many steps and a cancel falls inside.
    const QString big = home_.filePath("anexo.pdf");
    {
        // 8 << 20 is 8,388,608 bytes, a multiple of 4, so the 2,097,152 random words fill the
        // uninitialized array completely. The fixed seed gives the same bytes in each run, and the
        // end of the block closes the file before it is attached.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(8 << 20, Qt::Uninitialized);
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        f.write(bytes);
    }
    pelmo::MailMessage message;
    message.to = {QStringLiteral("proveedor@ejemplo.test")};
    message.subject = QStringLiteral("Orden de Compra 0001");
    message.body = QStringLiteral("Cordial saludo,\n\nAdjuntamos la orden.\n");
    message.attachments = {big};
    using namespace std::chrono_literals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpSink sink({"--silent"});
        pelmo::MailCancel cancel;
        // Signals between the two threads: midway and ended go from the worker to the test,
        // cancelled goes from the test to the worker.
        std::promise<void> midway, cancelled, ended;
        std::shared_future<void> cancelledSeen = cancelled.get_future().share();
        // The callback writes these while the send runs on the worker, and the test reads them
        // from its own thread, hence the atomics.
        std::atomic<bool> inMiddle{false};
        std::atomic<qint64> lastSent{0}, lastTotal{0};
        // Written by the worker and read only after join(). The starting text matches no expected
        // result, so a send that set nothing would be noticed.
        QString said = QStringLiteral("(not ended)");
        std::thread worker([&] {
            said = pelmo::sendMail(
                sinkSettings(sink, 3600), {}, message,
                [&](qint64 sent, qint64 total) {
                    lastSent = sent;
                    lastTotal = total;
                    // Lets only the first report strictly inside the upload go further.
                    // exchange(true) returns the former value: false the first time, true
                    // afterwards. Were a second report to pass, midway.set_value() would run twice
                    // and throw.
                    if (sent <= 0 || sent >= total || inMiddle.exchange(true)) return true;
                    if (c.when == When::UploadByCallback) return false;  // the send ends alone
                    if (c.when == When::UploadByCancel) {
                        midway.set_value();
                        // Holds the upload halfway until the test has cancelled, so the cancel
                        // surely falls inside it. The limit of 60 seconds keeps a failed test from
                        // blocking for good.
                        cancelledSeen.wait_for(60s);
                    }
                    return true;
                },
                &cancel);
            ended.set_value();
        });
        // Waits for the end before cancel() is called below; otherwise that call could stop the
        // send and hide that returning false was not enough.
        if (c.when == When::UploadByCallback) {
            EXPECT_EQ(ended.get_future().wait_for(60s), std::future_status::ready);
        }
        if (c.when == When::UploadByCancel) {
            EXPECT_EQ(midway.get_future().wait_for(60s), std::future_status::ready);
        }
        if (c.when == When::AfterUpload) {
            EXPECT_TRUE(waitTaken(sink));
        }
        // Cancelled in any case, so that a failed step does not leave the send waiting.
        cancel.cancel();
        // Given after cancel(), so that when the held callback goes on, the cancel is already in
        // place.
        cancelled.set_value();
        // The worker uses locals of this turn by reference, so it must end before they are
        // destroyed; the join also makes said ready to read.
        worker.join();

        EXPECT_EQ(said.toStdString(), c.said.toStdString());
        EXPECT_EQ(sink.taken(), c.taken);
        EXPECT_TRUE(sink.messages().empty());
        // The total covers the whole message, which is larger than its attachment because of the
        // headers, the text and the encoding.
        EXPECT_GT(lastTotal, 8 << 20) << "the size of the message was not known";
        if (c.when == When::AfterUpload) {
            EXPECT_GE(lastSent, lastTotal);
        } else {
            EXPECT_TRUE(inMiddle) << "no cancel fell inside the upload";
        }
    }
}

// The progress window's "Cancelar", pressed once the server holds the message, ends the send
// with one message saying it may have arrived, and the send is not reported as done.
TEST_F(MailTest, CancellingTheProgressWindowAfterTheServerTookTheMessage) {
    pelmo::setUnattendedMail(false);
    SmtpSink sink({"--silent"});
    // With a wait of an hour, a send that ends soon has ended by the cancel and not by the
    // server's time limit.
    settings({{"Servidor", "127.0.0.1"},
              {"Puerto", QString::number(sink.port())},
              {"Remitente", "compras@norva.test"},
              {"Seguridad", "ninguna"},
              {"Espera", "3600"}});
    testsupport::ScriptedMessages messages;
    bool pressed = false;
    QTimer watch;
    // Runs from the event loop that turns while send() waits on this same thread. Each tick does
    // nothing until the sink holds the message, then looks for the visible progress window by its
    // object name, since the test has no pointer to it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (pressed || sink.taken() == 0) return;
        for (QWidget* w : QApplication::allWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (!progress || progress->objectName() != "?Progreso:Correo" || !progress->isVisible())
                continue;
            auto* button = progress->findChild<QPushButton*>();
            if (!button || button->text() != "Cancelar") continue;
            // Set before the click, so that a tick arriving while the click is being handled does
            // not press again.
            pressed = true;
            button->click();
            return;
        }
    });
    watch.start(20);
    // Starts as true, so the false expected below has to come from the send.
    bool sent = true;
    whileOpen(
        "O_ENVIARMAIL", [](QDialog& dialog) { dialog.findChild<QPushButton*>("?Enviar")->click(); },
        [&] { sent = send(); });
    EXPECT_TRUE(pressed) << "the progress window was not there to cancel";
    EXPECT_FALSE(sent);
    // Joining the texts checks wording and count at once: a second message would add " | " and
    // break the equality.
    EXPECT_EQ(messages.texts().join(" | ").toStdString(), kMaybeSent.toStdString());
    EXPECT_EQ(sink.taken(), 1);
    EXPECT_TRUE(sink.messages().empty());
}

// The text of the mail arrives as written: accents, signs, long lines, a line of a lone dot,
// blanks at the end of a line.
TEST_F(MailTest, TheTextArrivesAsWritten) {
    SmtpSink sink;
    // The second body is a single line of 30 times 15 characters plus 80 accented letters, 530 in
    // all. In the third, a line of a lone dot would end the message in SMTP unless the sender
    // doubles the dot, and the line of two dots must not come back with one.
    const QString bodies[] = {
        QStringLiteral("Cordial saludo,\n\nAdjuntamos la Orden de Compra Nº 0001 — año "
                       "2027.\n\nCompañía Demo S.A.\n"),
        QStringLiteral("Total = 1.000; ").repeated(30) + QStringLiteral("ñ").repeated(80) +
            QStringLiteral("\n"),
        QStringLiteral(
            ".\nArriba, una línea de un punto.\n..\nBlancos al final   \n\tTabulada\t\n"),
    };
    for (const QString& body : bodies) {
        pelmo::MailMessage message;
        message.to = {QStringLiteral("proveedor@ejemplo.test")};
        message.subject = QStringLiteral("Orden de Compra 0001");
        message.body = body;
        // sendMail returns the text of the failure, so an empty string means the mail was
        // accepted.
        EXPECT_EQ(pelmo::sendMail(sinkSettings(sink, 60), {}, message), QString());
    }
    const auto received = sink.messages();
    ASSERT_EQ(received.size(), 3u);
    // Lines end in CRLF in the mail, as its text form asks.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(received[i]["body"].toString().replace("\r\n", "\n").toStdString(),
                  bodies[i].toStdString())
            << i;
}

// The recipient given to setUnattendedMail takes the place of the one the caller passes; the
// subject and attachments are not affected by it.
TEST_F(MailTest, BatchRunsSendToThePresetRecipient) {
    SmtpSink sink;
    loopbackSettings(sink.port(), false);
    pelmo::setUnattendedMail(true, "compras@cliente.test");
    testsupport::ScriptedMessages messages;
    ASSERT_TRUE(send("proveedor@ejemplo.test"));
    const auto received = sink.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["rcpt_tos"].toArray(), QJsonArray({"compras@cliente.test"}));
    // The password is in the environment here too, so it is the missing Usuario that decides
    // against a login.
    EXPECT_TRUE(received[0]["login"].isNull()) << "a login was tried without a user";
}

// The result is all or nothing: one entry that is not a plain address empties the whole list, so
// an empty list can mean either no address or a bad one.
TEST(MailAddresses, TakesPlainAddressesOnly) {
    EXPECT_EQ(pelmo::mailAddresses("a@b.co"), QStringList({"a@b.co"}));
    // Both ";" and "," separate, blanks around an address are dropped, and the comma at the end
    // adds no empty entry.
    EXPECT_EQ(pelmo::mailAddresses(" a@b.co ; c.d+e@f-g.com,"),
              QStringList({"a@b.co", "c.d+e@f-g.com"}));
    EXPECT_TRUE(pelmo::mailAddresses("").isEmpty());
    EXPECT_TRUE(pelmo::mailAddresses("Juan <a@b.co>").isEmpty());
    // The first address is good, yet it is not returned, so a caller cannot send to part of a list
    // by mistake.
    EXPECT_TRUE(pelmo::mailAddresses("a@b.co, sin-arroba").isEmpty());
    EXPECT_TRUE(pelmo::mailAddresses("a@b.co\nBcc: x@y.z").isEmpty());
}

}  // namespace
