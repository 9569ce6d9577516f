// The output device dialog driven offscreen on each engine: a file name of any length the
// system takes is kept whole; a name with a control character, one longer than the system
// takes, or one of the database is refused with one message and the dialog stays open.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/request.h"
#include "platform/ui/report/report_output.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

namespace {

using testsupport::WindowDriver;

class OutputDeviceDialog : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testsupport::ensureApplication();
        ASSERT_TRUE(dir_.isValid());
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        suite::PELMO = suite::PelmoGlobals{};
        suite::PELMO.PROCESO = "norva:rptOCP";
        pelmo::setUnattendedDevice(std::nullopt);
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", savedConfig_);
        DbTest::TearDown();
    }

    /// Chooses the destination and the file and accepts; when the dialog is to stay, cancels it
    /// then. Gives the messages shown.
    QStringList choose(const QString& destination, const QString& file, bool stays) {
        testsupport::ScriptedMessages messages;
        WindowDriver driver;
        driver.then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?Destino", destination);
            testsupport::typeText(w, "?Archivo", file);
            testsupport::click(w, "?OK");
        });
        if (stays) driver.then([](norva::WindowManager& w) { testsupport::click(w, "?Cancel"); });
        driver.run([] { pelmo::O_GETDEV(); }, 20000);
        EXPECT_EQ(norva::GlobalRequest, stays ? norva::RequestCancelled : 0);
        return messages.texts();
    }

    QTemporaryDir dir_;
    QByteArray savedConfig_;
};

TEST_P(OutputDeviceDialog, ListsThePrintersDefaultFirstSaysWhenThereAreNoneAndProposesDocuments) {
    // The user's documents folder, as the desktop's user-dirs file names it.
    const QString documents = dir_.filePath("Documentos");
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("config")));
    {
        QFile dirs(dir_.filePath("config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(("XDG_DOCUMENTS_DIR=\"" + documents + "\"\n").toUtf8());
    }
    const QStringList printers = norva::report::availablePrinters();
    QStringList destinations;
    QString file;
    bool noneSaid = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            auto* box = qobject_cast<QComboBox*>(w.control("?Destino"));
            for (int i = 0; box && i < box->count(); ++i) destinations << box->itemText(i);
            noneSaid = testsupport::windowTexts(w).contains("No hay impresoras instaladas");
            testsupport::typeText(w, "?Destino", "Disco");
            file = w.text("?Archivo");
            testsupport::click(w, "?Cancel");
        })
        .run([] { pelmo::O_GETDEV(); }, 20000);
    EXPECT_EQ(destinations.mid(0, printers.size()), printers);
    EXPECT_EQ(destinations.mid(printers.size()),
              (QStringList{"Disco", "Archivo", "MetaFile", "Email"}));
    EXPECT_EQ(noneSaid, printers.isEmpty());
    EXPECT_EQ(file, QDir(documents).filePath("norva_rptOCP.pdf"));
}

TEST_P(OutputDeviceDialog, AFileOfAnyLengthTheSystemTakesIsKeptWhole) {
    QString folder = dir_.path();
    while (folder.size() < 300) folder += "/" + QString(50, 'c');
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + "/ordenes.pdf";
    const QStringList said = choose("Disco", pdf, false);
    EXPECT_TRUE(said.isEmpty()) << said.join(' ').toStdString();
    EXPECT_EQ(suite::PELMO.TMPFILE.str(), pdf) << "never cut";
}

TEST_P(OutputDeviceDialog, ANameTheOutputsCannotTakeIsRefusedAndTheDialogStays) {
    QString tooLong = dir_.path();
    while (tooLong.size() < 4200) tooLong += "/" + QString(200, 'l');
    struct Case {
        const char* name;
        QString destination;
        QString file;
        QString said;
    };
    std::vector<Case> cases = {
        {"a line break", "MetaFile", dir_.filePath("ordenes\nfalsas"), "carácter de control"},
        {"a tab", "Archivo", dir_.filePath("a\tb"), "carácter de control"},
        {"longer than the system takes", "Disco", tooLong + ".pdf", "el sistema admite hasta"},
        {"no such folder", "Disco", dir_.filePath("no/hay/x.pdf"), "no existe"},
    };
    if (!isPostgres()) {
        cases.push_back({"the database", "Disco", config_.path, "es la base de datos"});
        const QString stem = config_.path.chopped(QString(".sqlite").size());
        ASSERT_TRUE(QFile::link(config_.path, stem + "001.wmf"));
        cases.push_back(
            {"the database as the first page image", "MetaFile", stem, "es la base de datos"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        suite::PELMO.TMPFILE.clear();
        const QStringList said = choose(c.destination, c.file, true);
        ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
        EXPECT_TRUE(said[0].contains(c.said)) << said[0].toStdString();
        EXPECT_TRUE(suite::PELMO.TMPFILE.str().isEmpty());
    }
}

NORVA_ON_ENGINES(OutputDeviceDialog);

}  // namespace
