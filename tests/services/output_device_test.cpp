// The output device dialog driven offscreen on each engine: a file name of any length the
// system takes is kept whole; a name with a control character, one longer than the system
// takes, or one of the database is refused with one message and the dialog stays open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "platform/core/request.h"
#include "platform/ui/report/report_output.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

namespace {

using testsupport::WindowDriver;

// Each test starts with fresh PELMO globals and its own configuration folder, queues steps on a
// WindowDriver and lets O_GETDEV open the dialog they act on. What the dialog decided is read
// afterwards from GlobalRequest and PELMO.TMPFILE.
class OutputDeviceDialog : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be looked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        testsupport::ensureApplication();
        ASSERT_TRUE(dir_.isValid());
        // Kept before the next line replaces it, for TearDown to put back; the environment belongs
        // to the whole process.
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        suite::PELMO = suite::PelmoGlobals{};
        // The proposed file name comes from this process name, with the colon turned into an
        // underscore: norva_rptOCP.pdf.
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
        // Steps are only queued here and play once run() has the dialog open. The destination goes
        // before the file because choosing one can propose a name; the typed name must be the last
        // to fill the entry.
        driver.then([&](norva::WindowManager& w) {
            testsupport::typeText(w, "?Destino", destination);
            testsupport::typeText(w, "?Archivo", file);
            testsupport::click(w, "?OK");
        });
        // A refused OK leaves the window open, and it needs this step to close. After an accepted
        // one there is no window left to click.
        if (stays) driver.then([](norva::WindowManager& w) { testsupport::click(w, "?Cancel"); });
        driver.run([] { pelmo::O_GETDEV(); }, 20000);
        // This also proves that the dialog stayed: had a refused name been accepted, the request
        // would be 0 and not RequestCancelled.
        EXPECT_EQ(norva::GlobalRequest, stays ? norva::RequestCancelled : 0);
        return messages.texts();
    }

    QTemporaryDir dir_;
    QByteArray savedConfig_;
};

TEST_P(OutputDeviceDialog, ListsThePrintersDefaultFirstSaysWhenThereAreNoneAndProposesDocuments) {
    // The user's documents folder, as the desktop's user-dirs file names it.
    const QString documents = dir_.filePath("Documentos");
    // QFile::open makes no folders, so this one must exist before the file is written in it.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("config")));
    {
        // The inner block closes the file at its end, so its bytes are on disk before the dialog
        // looks up the documents folder.
        QFile dirs(dir_.filePath("config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(("XDG_DOCUMENTS_DIR=\"" + documents + "\"\n").toUtf8());
    }
    // The expected list comes from the machine itself, so the checks hold with or without printers
    // installed.
    const QStringList printers = norva::report::availablePrinters();
    QStringList destinations;
    QString file;
    bool noneSaid = false;
    WindowDriver()
        .then([&](norva::WindowManager& w) {
            // If the control is not a combo box the cast gives null, the list stays empty and the
            // comparison below fails without a crash.
            auto* box = qobject_cast<QComboBox*>(w.control("?Destino"));
            for (int i = 0; box && i < box->count(); ++i) destinations << box->itemText(i);
            noneSaid = testsupport::windowTexts(w).contains("No hay impresoras instaladas");
            testsupport::typeText(w, "?Destino", "Disco");
            file = w.text("?Archivo");
            testsupport::click(w, "?Cancel");
        })
        .run([] { pelmo::O_GETDEV(); }, 20000);
    // With two printers, mid(0, 2) must be those two in the same order and mid(2) the four fixed
    // destinations.
    EXPECT_EQ(destinations.mid(0, printers.size()), printers);
    EXPECT_EQ(destinations.mid(printers.size()),
              (QStringList{"Disco", "Archivo", "MetaFile", "Email"}));
    EXPECT_EQ(noneSaid, printers.isEmpty());
    EXPECT_EQ(file, QDir(documents).filePath("norva_rptOCP.pdf"));
}

// The window's "..." buttons open the file and font choosers over the window, and what is chosen
// fills the entry.
TEST_P(OutputDeviceDialog, TheChoosersOpenOverTheWindowAndFillItsEntries) {
    const QString logo = dir_.filePath("logo.png");
    {
        QFile f(logo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    const QString pdf = dir_.filePath("salida.pdf");
    struct Case {
        const char* button;
        const char* chooser;
        // Only fills the chooser in; the poll below accepts it.
        std::function<void(QDialog&)> answer;
        const char* entry;
        QString shown;  // what the entry shows afterwards (its end)
    };
    // "fileNameEdit" is the object name of the name entry in Qt's own file dialog, so these
    // answers need that dialog and not the desktop's native one. The font case changes the size
    // alone and checks the end " 14", whatever the family is.
    const Case cases[] = {
        {"?BuscarArchivo", "?Archivo:Guardar",
         [&](QDialog& d) { d.findChild<QLineEdit*>("fileNameEdit")->setText(pdf); }, "?Archivo",
         pdf},
        {"?BuscarLogo", "?Archivo:Abrir",
         [&](QDialog& d) { d.findChild<QLineEdit*>("fileNameEdit")->setText(logo); }, "?Logo",
         logo},
        {"?ElegirFuente", "?Fuente:Elegir",
         [](QDialog& d) {
             auto& chooser = static_cast<QFontDialog&>(d);
             QFont bigger = chooser.currentFont();
             bigger.setPointSize(14);
             chooser.setCurrentFont(bigger);
         },
         "?Letra", " 14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        bool answered = false;
        QWidget* window = nullptr;
        QTimer poll;  // answers the chooser once it shows over the window
        poll.setInterval(5);
        // The click on the button does not return while the chooser is open, so the next line of
        // the step cannot answer it. The timer fires inside the chooser's event loop and does.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* chooser = qobject_cast<QDialog*>(w);
                // The answered flag keeps a later tick from answering twice; the object name tells
                // the wanted chooser from the report dialog, which is also a visible top-level
                // dialog.
                if (answered || !chooser || !chooser->isVisible() || w->objectName() != c.chooser)
                    continue;
                answered = true;
                EXPECT_EQ(chooser->parentWidget(), window);
                c.answer(*chooser);
                // Closing the chooser lets the click return, so the entry is read after it was
                // filled.
                chooser->accept();
            }
        });
        poll.start();
        QString shown;
        WindowDriver()
            .then([&](norva::WindowManager& w) {
                window = w.dialog();
                testsupport::typeText(w, "?Destino", "Disco");
                testsupport::click(w, c.button);
                shown = w.text(c.entry);
                testsupport::click(w, "?Cancel");
            })
            .run([] { pelmo::O_GETDEV(); }, 20000);
        EXPECT_TRUE(answered) << "no chooser " << c.chooser << " opened";
        EXPECT_TRUE(shown.endsWith(c.shown)) << shown.toStdString();
    }
}

// Each round adds 51 characters, a slash and a 50-letter folder, so the path passes 300 while each
// added name stays short enough to be created.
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
    // Grows by 201 characters a round until the whole path has at least 4200. These folders are
    // never made: the length alone must be refused.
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
    // Only an engine that keeps its database in a file has a path that could be typed as the
    // output.
    if (!isPostgres()) {
        cases.push_back({"the database", "Disco", config_.path, "es la base de datos"});
        const QString stem = config_.path.chopped(QString(".sqlite").size());
        // With MetaFile the entry is a stem and the first page goes to stem + "001.wmf". The link
        // gives the database that name, so a check of the typed text alone would not notice it.
        ASSERT_TRUE(QFile::link(config_.path, stem + "001.wmf"));
        cases.push_back(
            {"the database as the first page image", "MetaFile", stem, "es la base de datos"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the last check shows that this refusal stored no name.
        suite::PELMO.TMPFILE.clear();
        const QStringList said = choose(c.destination, c.file, true);
        // Fatal on purpose: said[0] below needs an entry.
        ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
        EXPECT_TRUE(said[0].contains(c.said)) << said[0].toStdString();
        EXPECT_TRUE(suite::PELMO.TMPFILE.str().isEmpty());
    }
}

// Runs the TEST_P cases above once per engine; without an instantiation they would have no
// parameter to run with.
NORVA_ON_ENGINES(OutputDeviceDialog);

}  // namespace
