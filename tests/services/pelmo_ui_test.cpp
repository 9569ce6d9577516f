// PELMO55's windows driven offscreen: the rights editor stores each change at once, the calendar
// gives the date back on cancel, the documentation window shows a window's help file; and the
// host's login dialog, which checks passwords through PELMO55.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <functional>

#include "host/login_dialog.h"
#include "platform/core/interaction.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "support/db_fixture.h"

namespace {

/// Calls `open`, which shows the modal dialog named `name`, runs `step` on that dialog and then
/// closes it. Fails when no such dialog opened, so the step's checks never ran.
void whileOpen(const QString& name, const std::function<void(QDialog&)>& step,
               const std::function<void()>& open) {
    // Stays false unless the right dialog was on top when the timer fired, which is what the check
    // at the end reports.
    bool ran = false;
    QTimer timer;  // dies with this call: a dialog that never opened leaves no step behind
    // Single shot, so the step runs once even when the dialog's event loop keeps turning.
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A modal dialog of another name is rejected too. Otherwise open() would wait in that
        // dialog's event loop and the test would hang instead of failing.
        if (!dialog || dialog->objectName() != name) {
            if (dialog) dialog->reject();
            return;
        }
        // Set before the step runs: a failed ASSERT inside the step returns only from the step,
        // and the dialog still counts as opened and still gets closed below.
        ran = true;
        step(*dialog);
        // Closing by reject makes open() return along its cancel path. The calendar test relies on
        // this, so a step that needs the dialog accepted can't use this helper.
        dialog->reject();
    });
    // The timer must be started before open(), which blocks. With a delay of 0 it fires on the
    // first turn of the event loop that the modal dialog runs.
    timer.start(0);
    open();
    EXPECT_TRUE(ran) << "no dialog " << name.toStdString() << " opened";
}

// Gives each test a database from DbTest and the same starting globals: application NORVA, process
// Norva:BrwOCP, group ADM. The rights tests use these same names for the rules they store and
// read.
class PelmoWindows : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        // Replaces the whole struct, since a successful login writes the user and group into it
        // and they would otherwise reach the next test.
        suite::PELMO = suite::PelmoGlobals{};
        suite::PELMO.APLICACION = "NORVA";
        suite::PELMO.PROCESO = "Norva:BrwOCP";
        suite::PELMO.GRUPO = "ADM";
    }
};

// Compares the counters of passwordWork() before and after each refused login. A refusal has to
// cost the same whether the user is unknown, inactive, blank or has merely given a wrong password,
// so that the work done does not tell which names exist.
TEST_P(PelmoWindows, AnUnknownUserCostsTheFirstAttemptWhatAWrongPasswordCosts) {
    // First of this suite's tests, so that no login has run in the process before it.
    ASSERT_TRUE(pelmo::addUser("ANA", "ADM", "clave"));
    ASSERT_TRUE(pelmo::addUser("LUIS", "CONS", "dos"));
    // LUIS keeps a stored password and only loses the active flag, so the InactiveUser case
    // reaches a real row that must still be refused.
    exec("UPDATE SUSR SET ACTIVO = 0 WHERE USUARIO = 'LUIS'");
    const pelmo::PasswordWork start = pelmo::passwordWork();
    host::LoginDialog dialog("ANA");
    const pelmo::PasswordWork asked = pelmo::passwordWork();
    EXPECT_TRUE(asked.decoyReady) << "the decoy is made before the first question";
    // At most one: the decoy costs one hash when this dialog makes it and none when the process
    // already has it.
    EXPECT_LE(asked.hashesMade - start.hashesMade, 1);

    // Each attempt, the first one included, checks one hash of today's settings and makes none.
    const struct {
        const char* name;
        const char* user;
    } attempts[] = {{"UnknownUser", "NADIE"},
                    {"WrongPassword", "ANA"},
                    {"InactiveUser", "LUIS"},
                    {"EmptyUser", ""},
                    {"UnknownAgain", "OTRO"}};
    // Filled by the WrongPassword case, which checks ANA's stored hash. The cases after it are
    // compared with this value; UnknownUser runs before it and so is not, which is why NADIE is
    // tried once more after the loop.
    QString wrongPasswordSettings;
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.name);
        const pelmo::PasswordWork before = pelmo::passwordWork();
        EXPECT_FALSE(pelmo::checkLogin(a.user, "mala"));
        const pelmo::PasswordWork after = pelmo::passwordWork();
        EXPECT_EQ(after.hashesMade, before.hashesMade);
        // Exactly one check per attempt. Refusing an unknown or blank user without checking any
        // hash would leave the counter where it was and fail here.
        EXPECT_EQ(after.checks, before.checks + 1);
        EXPECT_TRUE(after.lastCheckSettings.startsWith("$argon2id$v=19$m="))
            << after.lastCheckSettings.toStdString();
        if (QLatin1String(a.user) == QLatin1String("ANA")) {
            wrongPasswordSettings = after.lastCheckSettings;
        } else if (!wrongPasswordSettings.isEmpty()) {
            EXPECT_EQ(after.lastCheckSettings, wrongPasswordSettings);
        }
    }
    // Without this, an empty value would make the loop skip its comparisons and still pass.
    EXPECT_FALSE(wrongPasswordSettings.isEmpty());
    const pelmo::PasswordWork before = pelmo::passwordWork();
    EXPECT_FALSE(pelmo::checkLogin("NADIE", "mala"));
    EXPECT_EQ(pelmo::passwordWork().lastCheckSettings, wrongPasswordSettings)
        << "the decoy's settings are those of a stored hash";
    EXPECT_EQ(pelmo::passwordWork().checks, before.checks + 1);
}

// Changes combos and boxes in the open editor and reads the rules back through the LEERS functions
// while the dialog is still up. Nothing is accepted, and the helper finally rejects the dialog, so
// the values read can only come from storing at the moment of the change.
TEST_P(PelmoWindows, TheRightsEditorStoresEachChangeAtOnce) {
    ASSERT_TRUE(pelmo::setControlRule("ADM", "?Change:2", "Norva:BrwOCP", "NORVA", "2", "D"));
    // The order of the queue is the order of the table: ?Insert:2 is row 0 and ?Change:2 is row 1,
    // the one with the rule stored above.
    const pelmo::PELMOQUEUECTL controls = {{"?Insert:2"}, {"?Change:2"}};
    const pelmo::PELMOQUEUECMP fields = {{"?OCP:NRO_OC", "OCP"}};
    whileOpen(
        "PELMO045",
        [](QDialog& dialog) {
            auto* group = dialog.findChild<QComboBox*>("?Grupo");
            auto* table = dialog.findChild<QTableWidget*>("?Controles");
            auto* fieldTable = dialog.findChild<QTableWidget*>("?Campos");
            ASSERT_TRUE(group && table && fieldTable);
            EXPECT_EQ(group->currentData().toString(), "ADM");
            ASSERT_EQ(table->rowCount(), 2);
            // Looks the widget up at every call, so it stays valid if changing the group puts new
            // combos into the cells.
            auto cell = [table](int row, int column) {
                return static_cast<QComboBox*>(table->cellWidget(row, column));
            };
            // The stored rule of the group is shown.
            EXPECT_EQ(cell(1, 1)->currentData().toString(), "2");
            EXPECT_EQ(cell(1, 2)->currentData().toString(), "D");

            // setCurrentIndex emits the combo's change signal at once, so the rule can be read on
            // the next line. LEERSCC gives two characters, column 1 and then column 2, with a
            // blank for a part not set: "1 " after this change, "1O" after the next.
            cell(0, 1)->setCurrentIndex(cell(0, 1)->findData("1"));
            EXPECT_EQ(pelmo::LEERSCC("ADM", "?Insert:2", "Norva:BrwOCP", "NORVA"), "1 ");
            cell(0, 2)->setCurrentIndex(cell(0, 2)->findData("O"));
            EXPECT_EQ(pelmo::LEERSCC("ADM", "?Insert:2", "Norva:BrwOCP", "NORVA"), "1O");
            EXPECT_EQ(pelmo::LEERSPR("Norva:BrwOCP", "NORVA"), "1");

            static_cast<QCheckBox*>(fieldTable->cellWidget(0, 6))->setChecked(true);  // hide
            // The answer has 25 characters: 20 blanks, then five flags of which only the fourth is
            // set, by the box just ticked.
            EXPECT_EQ(pelmo::LEERSFC("ADM", "?OCP:NRO_OC", "OCP"), QString(20, ' ') + "00010");
            EXPECT_EQ(pelmo::LEERSFL("OCP").mid(18, 3), "110");

            // Another group shows its own (empty) rules and edits them apart.
            group->setCurrentIndex(group->findData(QString()));
            EXPECT_EQ(cell(0, 1)->currentData().toString(), "");
            // This edit is made under the group whose data is empty. It is then read back for
            // CONS, which has no rule of its own, while ADM still gets its own "2D".
            cell(1, 1)->setCurrentIndex(cell(1, 1)->findData("1"));
            EXPECT_EQ(pelmo::LEERSCC("CONS", "?Change:2", "Norva:BrwOCP", "NORVA"), "1 ");
            EXPECT_EQ(pelmo::LEERSCC("ADM", "?Change:2", "Norva:BrwOCP", "NORVA"), "2D");
        },
        [&] { pelmo::PELMO045(controls, fields); });
}

// The calendar speaks the windows' language, whatever the system's, and every button of it has a
// name a screen reader can read.
TEST_P(PelmoWindows, TheCalendarShowsSpanishNamesAndNamesItsButtons) {
    whileOpen(
        "O_CALENDAR",
        [](QDialog& dialog) {
            auto* calendar = dialog.findChild<QCalendarWidget*>("?Calendario");
            ASSERT_TRUE(calendar);
            auto* month = calendar->findChild<QAbstractButton*>("qt_calendar_monthbutton");
            ASSERT_TRUE(month);
            // The date passed to O_CALENDAR below is 15 March 2024, so the month shown is March in
            // Spanish.
            EXPECT_EQ(month->text(), "marzo");
            // Qt counts weekdays from 1, Monday.
            EXPECT_EQ(calendar->locale().dayName(1, QLocale::ShortFormat), "lun");
            for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
                // Buttons that would stay hidden when the dialog is shown are left out, as nobody
                // can reach them.
                if (!b->isVisibleTo(&dialog)) continue;
                // Either a text or an accessible name is enough; only a button with neither fails.
                EXPECT_FALSE(b->accessibleName().isEmpty() && b->text().isEmpty())
                    << b->objectName().toStdString();
            }
            EXPECT_EQ(
                calendar->findChild<QAbstractButton*>("qt_calendar_prevmonth")->accessibleName(),
                "Mes anterior");
            EXPECT_EQ(
                calendar->findChild<QAbstractButton*>("qt_calendar_nextmonth")->accessibleName(),
                "Mes siguiente");
        },
        [] { pelmo::O_CALENDAR(norva::dateToDay(QDate(2024, 3, 15))); });
}

TEST_P(PelmoWindows, TheCalendarGivesTheChosenDayOrTheGivenOneOnCancel) {
    const norva::Date given = norva::dateToDay(QDate(2024, 3, 15));
    // The step moves the selection to 2 April before the helper rejects the dialog, so getting 15
    // March back shows that the selection was dropped.
    whileOpen(
        "O_CALENDAR",
        [](QDialog& dialog) {
            auto* calendar = dialog.findChild<QCalendarWidget*>("?Calendario");
            ASSERT_TRUE(calendar);
            EXPECT_EQ(calendar->selectedDate(), QDate(2024, 3, 15));
            calendar->setSelectedDate(QDate(2024, 4, 2));
        },
        [&] { EXPECT_EQ(pelmo::O_CALENDAR(given), given); });

    // whileOpen always rejects, so the accepting case queues its own step. It must be queued
    // before O_CALENDAR is called, because that call returns only once the dialog is closed.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->findChild<QCalendarWidget*>("?Calendario")->setSelectedDate(QDate(2024, 4, 2));
        dialog->accept();
    });
    EXPECT_EQ(pelmo::O_CALENDAR(given), norva::dateToDay(QDate(2024, 4, 2)));
}

TEST_P(PelmoWindows, TheDocumentationWindowShowsTheHelpFileOrSaysThereIsNone) {
    QTemporaryDir help;
    ASSERT_TRUE(help.isValid());
    {
        // The inner block matters: QSettings writes its pending changes when it is destroyed, so
        // the file is on disk before O_TRAERTF looks for the folder. The path follows the
        // configuration folder and application name set in main.
        QSettings ini(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                          .filePath("Norva.INI"),
                      QSettings::IniFormat);
        ini.setValue("Ayuda/HelpDir", help.path());
    }
    // A window that has no page in the repository's help folder either (the folder the program
    // falls back on).
    norva::ScriptedInteraction messages;
    // From here messages are recorded instead of shown, so the first O_TRAERTF returns without
    // anyone having to close a box.
    norva::Interaction::install(&messages);
    pelmo::O_TRAERTF("Norva", "Norva:PruebaAyuda", "NORVA", "Norva_PruebaAyuda");
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, "sin documentación");
    EXPECT_EQ(messages.records()[0].caption, "Norva:PruebaAyuda");
    EXPECT_EQ(messages.records()[0].icon, norva::Icon::Information);

    // The page is named after the last argument of O_TRAERTF plus ".md".
    QFile file(help.filePath("Norva_PruebaAyuda.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Ordenes de compra\n\nLista de las *ordenes* abiertas.\n");
    file.close();
    EXPECT_EQ(pelmo::helpFile("../Norva_PruebaAyuda"), QString());  // never outside the folder
    QString shown;
    whileOpen(
        "O_TRAERTF",
        [&shown](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Norva:PruebaAyuda");
            // Plain text of the rendered page: the heading mark and the asterisks must be gone,
            // which the checks below use to tell Markdown from raw text.
            shown = dialog.findChild<QTextBrowser*>("?Documento")->toPlainText();
        },
        [] { pelmo::O_TRAERTF("Norva", "Norva:PruebaAyuda", "NORVA", "Norva_PruebaAyuda"); });
    EXPECT_TRUE(shown.startsWith("Ordenes de compra")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Lista de las ordenes abiertas.")) << shown.toStdString();
    // Still the one record of the first call: with a page to show there is no message.
    EXPECT_EQ(messages.records().size(), 1u);
    // messages is a local object, so its pointer must be taken out before the test returns.
    norva::Interaction::install(nullptr);
}

TEST_P(PelmoWindows, TheLoginAcceptsTheRightPasswordAndGivesUpAfterThreeWrongOnes) {
    ASSERT_TRUE(pelmo::addUser("ANA", "ADM", "clave"));
    // click() runs the connected slot before it returns, so the outcome of an attempt can be
    // checked on the next line.
    auto attempt = [](host::LoginDialog& dialog, const char* user, const char* password) {
        dialog.findChild<QLineEdit*>("?Usuario")->setText(user);
        dialog.findChild<QLineEdit*>("?Clave")->setText(password);
        dialog.findChild<QPushButton*>("?OkButton")->click();
    };
    {
        host::LoginDialog dialog("ANA");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("?Clave")->echoMode(), QLineEdit::Password);
        QTimer::singleShot(0, [&] {
            attempt(dialog, "ANA", "mala");
            EXPECT_TRUE(dialog.isVisible());
            // A wrong password empties the password field and leaves the dialog open for another
            // try.
            EXPECT_EQ(dialog.findChild<QLineEdit*>("?Clave")->text(), "");
            attempt(dialog, "ANA", "clave");
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(suite::PELMO.USUARIO.str(), "ANA");
        EXPECT_EQ(suite::PELMO.GRUPO.clip(), "ADM");
    }
    {
        host::LoginDialog dialog({});
        QTimer::singleShot(0, [&] {
            attempt(dialog, "ANA", "una");
            // The password is ANA's but the user does not exist. It counts as the second failure,
            // so the third attempt closes the dialog with kRefused, a result distinct from the
            // Rejected of the cancel button.
            attempt(dialog, "NADIE", "clave");
            attempt(dialog, "ANA", "tres");
        });
        EXPECT_EQ(dialog.exec(), host::LoginDialog::kRefused);
    }
    {
        host::LoginDialog dialog("ANA");
        QTimer::singleShot(0, [&] { dialog.findChild<QPushButton*>("?CancelButton")->click(); });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
}

NORVA_ON_ENGINES(PelmoWindows);

}  // namespace

int main(int argc, char** argv) {
    // The documentation settings go to a folder of this run, not the user's own.
    QTemporaryDir config;
    // Must be set before anything asks QStandardPaths for the configuration folder. The temporary
    // folder lives until main returns, so it covers every test.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // QApplication chooses its platform plugin while it is constructed, so this comes first. A
    // value already in the environment wins, which lets the windows be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Part of the path that AppConfigLocation gives, so the test and the code it calls find the
    // same settings file only if the name is set before the tests run.
    QApplication::setApplicationName("pelmo_ui_test");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
