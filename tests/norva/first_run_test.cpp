// The first run without a database: nothing is chosen beforehand, the demo's choice shows its
// public passwords, an empty database needs its first user; the database is made as chosen, or
// not at all.
#include "host/first_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

#include "suite/globals.h"
#include "suite/schema.h"
#include "support/ui_harness.h"

namespace {

// Two distinct values, so swapping ADMIN's password with CONSULTA's would show both in the
// dialog's text and at login. Neither may equal "admin", which a later test expects to be refused.
const pelmo::DemoPasswords kDemo{QStringLiteral("demo-a"), QStringLiteral("demo-c")};

class FirstRun : public ::testing::Test {
protected:
    // The application object has to exist before the dialog, since Qt cannot build a widget
    // without one. The globals are assigned afresh so that nothing an earlier test left in them
    // reaches this one. A fatal failure here makes gtest skip the test body.
    void SetUp() override {
        testsupport::ensureApplication();
        ASSERT_TRUE(dir_.isValid());
        suite::PELMO = suite::PelmoGlobals{};
        suite::PELMO.APLICACION = "NORVA";
        dialog_ =
            std::make_unique<host::FirstRunDialog>(QStringLiteral("/datos/norva.sqlite"), kDemo);
    }
    // TearDown runs before the fixture's members are destroyed, so the connection is closed before
    // dir_ deletes the folder holding the database file.
    void TearDown() override { norva::Database::closeThread(); }

    // The search covers nested children too and matches both type and object name; a widget that
    // exists under another class counts as not found. The failure message carries the name looked
    // for.
    template <typename T>
    T* child(const char* name) {
        T* widget = dialog_->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // setText also works on a disabled field, so typing proves nothing about whether the field is
    // enabled; tests check that separately.
    void type(const char* name, const QString& text) { child<QLineEdit>(name)->setText(text); }
    void create() { child<QPushButton>("?OkButton")->click(); }
    QString said() { return child<QLabel>("?Mensaje")->text(); }

    // Only builds the path: neither the file nor its parent folders are created, which leaves that
    // work to createFirstDatabase.
    norva::DatabaseConfig sqliteAt(const QString& relative) const {
        norva::DatabaseConfig config;
        config.engine = norva::Engine::SQLite;
        config.path = dir_.filePath(relative);
        return config;
    }
    // Reads through the thread's current connection, so a database must already have been opened.
    // The result is -1 when no row comes back, which keeps a failed query distinct from an empty
    // table's 0. The table name is joined into the SQL because identifiers cannot be bound as
    // parameters.
    qlonglong count(const char* table) {
        QSqlQuery q(norva::Database::connection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)));
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    QTemporaryDir dir_;
    std::unique_ptr<host::FirstRunDialog> dialog_;
};

TEST_F(FirstRun, NothingIsChosenBeforehandAndTheDemoSaysItsPasswordsArePublic) {
    dialog_->show();
    EXPECT_FALSE(child<QRadioButton>("?Demo")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("?Vacia")->isChecked());
    EXPECT_FALSE(child<QLineEdit>("?Usuario")->isEnabled());
    create();
    // Rejected is 0, also the result of a dialog that has not finished, so this shows only that
    // nothing was accepted. The message checked next shows that the click was handled.
    EXPECT_EQ(dialog_->result(), QDialog::Rejected) << "Crear without a choice makes nothing";
    EXPECT_EQ(said(), "Elija la base de demostración o una base vacía.");
    EXPECT_EQ(child<QLabel>("?DemoClaves")->text(),
              "Usuarios ADMIN (contraseña \"demo-a\") y CONSULTA (contraseña \"demo-c\"). Estas "
              "contraseñas son públicas: no use la demostración para datos reales.");
    child<QRadioButton>("?Demo")->click();
    create();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_TRUE(dialog_->choice().demo);
}

struct EmptyCase {
    const char* name;
    const char *user, *group, *password, *again;
    const char* message;  ///< empty when the choice is taken
};

// FirstRun already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FirstRunEmpty : public FirstRun, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(FirstRunEmpty, AnEmptyDatabaseNeedsItsFirstUserWithThePasswordTwice) {
    const EmptyCase& c = GetParam();
    dialog_->show();
    child<QRadioButton>("?Vacia")->click();
    EXPECT_TRUE(child<QLineEdit>("?Usuario")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("?Grupo")->text(), "ADM");
    type("?Usuario", c.user);
    // Replaces the suggested "ADM", so the NoGroup case really submits an empty group.
    type("?Grupo", c.group);
    type("?Clave", c.password);
    type("?Repita", c.again);
    create();
    EXPECT_EQ(said(), c.message);
    // Checked for refused and accepted input alike. The accepted password is still expected from
    // choice() further down, so it has to be kept apart from the field.
    EXPECT_TRUE(child<QLineEdit>("?Clave")->text().isEmpty()) << "no password stays on screen";
    if (*c.message) {
        EXPECT_EQ(dialog_->result(), QDialog::Rejected);
        return;
    }
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    const host::FirstRunChoice choice = dialog_->choice();
    EXPECT_FALSE(choice.demo);
    // " ANA " was typed, so the outer spaces are trimmed, while the space inside "clave secreta"
    // survives. These literals fit the Taken case alone; another accepted case would need the same
    // values.
    EXPECT_EQ(choice.user, "ANA");
    EXPECT_EQ(choice.group, "COMP");
    EXPECT_EQ(choice.password, "clave secreta");
}

// Each name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation. In NoPassword the two entries are equal, both empty, so the message must come from
// the emptiness check and not from the comparison.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRunEmpty,
    ::testing::Values(EmptyCase{"Taken", " ANA ", "COMP", "clave secreta", "clave secreta", ""},
                      EmptyCase{"NoUser", "  ", "ADM", "x", "x", "Indique el usuario y su grupo."},
                      EmptyCase{"NoGroup", "ANA", "", "x", "x", "Indique el usuario y su grupo."},
                      EmptyCase{"NoPassword", "ANA", "ADM", "", "", "Indique la contraseña."},
                      EmptyCase{"Mismatch", "ANA", "ADM", "uno", "dos",
                                "Las contraseñas no coinciden."}),
    [](const ::testing::TestParamInfo<EmptyCase>& info) { return std::string(info.param.name); });

TEST_F(FirstRun, TheDemoIsMadeWithItsUsersAndTheirConfiguredPasswords) {
    // Neither "nueva" nor "carpeta" exists yet, so success also requires creating nested folders.
    const norva::DatabaseConfig config = sqliteAt("nueva/carpeta/norva.sqlite");
    host::FirstRunChoice choice;
    choice.demo = true;
    QString message;
    ASSERT_TRUE(host::createFirstDatabase(config, choice, kDemo, &message))
        << message.toStdString();
    // No connection is opened here: the checks from this point on rely on the one
    // createFirstDatabase leaves in place for this thread.
    EXPECT_TRUE(suite::schemaExists());
    EXPECT_GT(count("OCP"), 0) << "the demo's orders";
    EXPECT_TRUE(pelmo::checkLogin("ADMIN", "demo-a"));
    EXPECT_TRUE(pelmo::checkLogin("CONSULTA", "demo-c"));
    EXPECT_FALSE(pelmo::checkLogin("ADMIN", "admin")) << "the configured password, not the default";
}

TEST_F(FirstRun, AnEmptyDatabaseHasItsFirstUserWithEveryRightAndNoDemoData) {
    const norva::DatabaseConfig config = sqliteAt("norva.sqlite");
    host::FirstRunChoice choice;
    choice.user = "ANA";
    choice.group = "COMP";
    choice.password = "clave secreta";
    QString message;
    ASSERT_TRUE(host::createFirstDatabase(config, choice, kDemo, &message))
        << message.toStdString();
    EXPECT_TRUE(suite::schemaExists());
    EXPECT_EQ(count("OCP"), 0);
    EXPECT_EQ(count("RQU"), 0);
    // kDemo was passed in this call too, so exactly one user shows that the demo accounts were
    // left out.
    EXPECT_EQ(count("SUSR"), 1);
    EXPECT_TRUE(pelmo::checkLogin("ANA", "clave secreta"));
    EXPECT_FALSE(pelmo::checkLogin("ADMIN", "demo-a"));
    EXPECT_TRUE(pelmo::O_VERIFI("Norva:BrwOCP", "NORVA", "ANA")) << "the first user's rights";
}

TEST_F(FirstRun, ADatabaseThatCannotBeMadeWholeLeavesNothingBehind) {
    // The first user refused after the schema was written, and a folder that cannot be made.
    host::FirstRunChoice refused;
    refused.user = "ANA";
    // Sixty letters exceed the length allowed for a group code, which makes the creation fail.
    refused.group = QString(60, QLatin1Char('G'));
    refused.password = "x";
    QString message;
    const norva::DatabaseConfig config = sqliteAt("nueva/norva.sqlite");
    EXPECT_FALSE(host::createFirstDatabase(config, refused, kDemo, &message));
    EXPECT_EQ(message, "No se pudo crear la base de datos: el código del grupo es demasiado largo");
    EXPECT_FALSE(QFileInfo::exists(config.path));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("nueva"))) << "the folder made for it is gone";

    // A regular file takes the name the folder would need, so creating the folder fails whatever
    // rights the test runs with.
    QFile file(dir_.filePath("archivo"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    host::FirstRunChoice demo;
    demo.demo = true;
    const norva::DatabaseConfig under = sqliteAt("archivo/norva.sqlite");
    EXPECT_FALSE(host::createFirstDatabase(under, demo, kDemo, &message));
    EXPECT_EQ(message, "No se pudo crear la base de datos: no se pudo crear la carpeta " +
                           dir_.filePath("archivo"));
}

}  // namespace
