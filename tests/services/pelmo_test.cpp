// PELMO55's rights service: the rights check with its flags, the rule texts the windows read at
// fixed positions, storing rules, users and password hashes.
#include "services/pelmo/pelmo.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QSqlQuery>

#include "platform/core/file_manager.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/rights_rows.h"

namespace {

// The application the rights and rules are stored under; "OTRA" stands for a different one in the
// tests.
const QString kApp = QStringLiteral("NORVA");

using testsupport::addRightsRow;
using testsupport::addUserRow;

// Starts each test with fresh PELMO globals and reads the stored rows with its own queries, so the
// checks do not rest on the service they test.
class PelmoTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // The base set-up may have skipped or failed; that ends only its own function, so it is
        // asked here.
        if (IsSkipped() || HasFatalFailure()) return;
        suite::PELMO = suite::PelmoGlobals{};
        suite::PELMO.APLICACION = kApp;
    }

    // Gives an empty string when the query fails or the user has no row.
    QString storedHash(const char* user) {
        QSqlQuery q(norva::Database::connection());
        q.prepare(QStringLiteral("SELECT CLAVE FROM SUSR WHERE USUARIO = ?"));
        q.addBindValue(QString::fromLatin1(user));
        if (!q.exec() || !q.next()) return {};
        return q.value(0).toString();
    }

    // Gives -1 when the query fails, so that a failure cannot pass for "no rows" where 0 is
    // expected.
    int rightsRows(const char* user) {
        QSqlQuery q(norva::Database::connection());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM SDER WHERE USUARIO = ?"));
        q.addBindValue(QString::fromLatin1(user));
        if (!q.exec() || !q.next()) return -1;
        return q.value(0).toInt();
    }

    // Same order as the flags given to addRightsRow: add, change, delete, view only. Expected and
    // stored values can then be compared as they are.
    std::array<int, 4> flags() const {
        return {suite::PELMO.A_ADI, suite::PELMO.A_MOD, suite::PELMO.A_BOR, suite::PELMO.A_VERONLY};
    }
};

TEST_P(PelmoTest, VerifiAnswersAndLeavesTheRightsOfTheRowThatApplies) {
    addUserRow("ANA", "ADM", 1);
    addUserRow("LUIS", "ADM", 0);  // inactive
    addUserRow("EVA", "CONS", 1);  // rights in another application only
    addRightsRow("ANA", kApp, "*", {0, 1, 0, 1});
    addRightsRow("ANA", kApp, "Norva:BrwOCP", {1, 0, 1, 0});
    // The last argument marks the row as refusing. All four flags are set on purpose: they must
    // not count once the row refuses.
    addRightsRow("ANA", kApp, "Norva:SlcOCP", {1, 1, 1, 1}, 1);
    addRightsRow("LUIS", kApp, "*", {1, 1, 1, 1});
    addRightsRow("EVA", QStringLiteral("OTRA"), "*", {1, 1, 1, 0});
    // The row helpers can fail fatally inside themselves without ending this test, so it stops
    // here before checking against half the rows.
    ASSERT_FALSE(HasFatalFailure());

    // A row for the exact process decides alone, whether it grants or refuses; "*" is used only
    // when there is none. So "norva:brwocp", which matches no row by its exact letters, gets the
    // flags of "*", {0, 1, 0, 1}, and not those of Norva:BrwOCP.
    const struct {
        const char* user;
        QString process, app;
        bool allowed;
        std::array<int, 4> flags;
    } cases[] = {
        {"ANA", "Norva:BrwOCP", kApp, true, {1, 0, 1, 0}},  // its own row wins over "*"
        {"ANA", "Norva:FrmOCP", kApp, true, {0, 1, 0, 1}},  // "*" covers the rest
        {"ANA", "PELMO045", kApp, true, {0, 1, 0, 1}},
        {"ANA", "Norva:SlcOCP", kApp, false, {0, 0, 0, 0}},  // its own row refuses
        {"ANA", "norva:brwocp", kApp, true, {0, 1, 0, 1}},   // names are exact: "*" again
        {"ANA",
         norva::padString("Norva:BrwOCP", 25),
         norva::padString(kApp, 12),
         true,
         {1, 0, 1, 0}},                                        // padded globals
        {"LUIS", "Norva:BrwOCP", kApp, false, {0, 0, 0, 0}},   // inactive user
        {"NADIE", "Norva:BrwOCP", kApp, false, {0, 0, 0, 0}},  // unknown user
        {"EVA", "Norva:BrwOCP", kApp, false, {0, 0, 0, 0}},    // no row in this application
        {"EVA", "Norva:BrwOCP", "OTRA", true, {1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.process.toStdString());
        // Flags left from an earlier window must not survive a refusal.
        suite::PELMO.A_ADI = suite::PELMO.A_MOD = suite::PELMO.A_BOR = suite::PELMO.A_VERONLY = 1;
        EXPECT_EQ(pelmo::O_VERIFI(c.process, c.app, QString::fromLatin1(c.user)), c.allowed);
        // After a refusal all four flags must be 0, not just the answer false: windows read the
        // flags by themselves.
        EXPECT_EQ(flags(), c.flags);
    }
}

// A window may hold a record in these buffers while a rights check runs. Each buffer gets a marker
// first, and the reads must leave it there.
TEST_P(PelmoTest, RightsReadsLeaveTheThreadsBuffersAlone) {
    addUserRow("ANA", "ADM", 1);
    addRightsRow("ANA", kApp, "*", {1, 1, 1, 0});
    suite::SUSR.clear();
    suite::SUSR.USUARIO = "VENTANA";
    suite::SDER.clear();
    suite::SDER.PROCESO = "en pantalla";
    suite::SSFC.clear();
    suite::SSFC.PROMPT = "en pantalla";
    ASSERT_TRUE(pelmo::O_VERIFI("Norva:BrwOCP", kApp, "ANA"));
    // The answer does not matter here, only that the read leaves SSFC as it was.
    pelmo::LEERSFC("ADM", "?OCP:NRO_OC", "OCP");
    EXPECT_EQ(suite::SUSR.USUARIO.str(), "VENTANA");
    EXPECT_EQ(suite::SDER.PROCESO.str(), "en pantalla");
    EXPECT_EQ(suite::SSFC.PROMPT.str(), "en pantalla");
}

TEST_P(PelmoTest, ControlRulesGiveKindAndLetterWithTheGroupsOwnRuleFirst) {
    const QString process = QStringLiteral("Norva:BrwOCP");
    // With no rules the process answers "0", and a control answers two blanks, never an empty
    // text, because callers read fixed positions.
    EXPECT_EQ(pelmo::LEERSPR(process, kApp), "0");
    EXPECT_EQ(pelmo::LEERSCC("ADM", "?Insert:2", process, kApp), "  ");

    // Character 1 of the text is the kind and character 2 the letter. An empty group stores the
    // rule for all groups, which a group's own rule overrides: for ?Insert:2, ADM gets "1D" and
    // CONS "2O".
    ASSERT_TRUE(pelmo::setControlRule("ADM", "?Insert:2", process, kApp, "1", "D"));
    ASSERT_TRUE(pelmo::setControlRule("", "?Insert:2", process, kApp, "2", "O"));
    ASSERT_TRUE(pelmo::setControlRule("", "?Delete:2", process, kApp, "1", ""));
    ASSERT_TRUE(pelmo::setControlRule("ADM", "?Change:2", process, kApp, "1", "d"));
    // "1" says that the process has control rules in this application. Trailing blanks in either
    // name make no difference, but another process or application stays at "0".
    EXPECT_EQ(pelmo::LEERSPR(process, kApp), "1");
    EXPECT_EQ(pelmo::LEERSPR(norva::padString(process, 25), norva::padString(kApp, 12)), "1");
    EXPECT_EQ(pelmo::LEERSPR("Norva:FrmOCP", kApp), "0");
    EXPECT_EQ(pelmo::LEERSPR(process, "OTRA"), "0");

    const struct {
        const char* group;
        const char* control;
        const char* text;
    } cases[] = {
        {"ADM", "?Insert:2", "1D"},                               // the group's own rule
        {"CONS", "?Insert:2", "2O"},                              // the all-groups rule
        {"", "?Insert:2", "2O"},     {"ADM", "?Delete:2", "1 "},  // blank letter: hides
        {"ADM", "?Change:2", "1d"},   // the letter as stored; the window compares in capitals
        {"CONS", "?Change:2", "  "},  // no rule
        {"ADM", "?Button13", "  "},
    };
    for (const auto& c : cases) {
        const QString text = pelmo::LEERSCC(c.group, c.control, process, kApp);
        EXPECT_EQ(text.toStdString(), c.text) << c.group << " " << c.control;
        // Read together, a window's rules are the same.
        std::map<QString, QString> rules;
        // The map holds only controls that have a rule, so an absent key stands for the two blanks
        // LEERSCC gives. A null or absent entry must not be taken for an error.
        ASSERT_TRUE(pelmo::controlRules(c.group, norva::padString(process, 25), kApp, &rules));
        const auto found = rules.find(QString::fromLatin1(c.control));
        EXPECT_EQ((found == rules.end() ? QStringLiteral("  ") : found->second).toStdString(),
                  c.text)
            << "together: " << c.group << " " << c.control;
    }
    EXPECT_EQ(pelmo::LEERSCC("ADM", "?Insert:2", "Norva:FrmOCP", kApp), "  ");

    // A blank kind and letter remove the rule; the all-groups rule applies again.
    ASSERT_TRUE(pelmo::setControlRule("ADM", "?Insert:2", process, kApp, "", ""));
    EXPECT_EQ(pelmo::LEERSCC("ADM", "?Insert:2", process, kApp), "2O");
    // ADM had two rules, for ?Insert:2 and ?Change:2. One row left shows that the blank rule was
    // deleted and not stored as blanks.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SSCC WHERE GRUPO = 'ADM'").toInt(), 1);
}

TEST_P(PelmoTest, FieldSwitchesStandAtCharacters19To21) {
    // The three switches follow 18 blanks: the 19th character says the table has field rules, the
    // 20th that some are by group, the 21st that the form is locked.
    const QString blanks(18, QLatin1Char(' '));
    EXPECT_EQ(pelmo::LEERSFL("OCP"), blanks + "000");

    pelmo::FieldRule hide;
    hide.hide = true;
    ASSERT_TRUE(pelmo::setFieldRule("", "?OCP:NRO_OC", "OCP", hide));
    EXPECT_EQ(pelmo::LEERSFL("OCP"), blanks + "100");  // the same rules for every group
    ASSERT_TRUE(pelmo::setFieldRule("ADM", "?OCP:VIA", "OCP", hide));
    EXPECT_EQ(pelmo::LEERSFL("OCP"), blanks + "110");  // now by group
    // Table names match whole: the rules of OCP do not reach OCPI, though its name starts the
    // same.
    EXPECT_EQ(pelmo::LEERSFL("OCPI"), blanks + "000");

    // The form's lock is set by an administrator on the table's row.
    exec("UPDATE SSFL SET BLOQUEADO = 1 WHERE ARCHIVO = 'OCP'");
    const QString text = pelmo::LEERSFL("OCP");
    // Fatal, since the positions read next mean nothing in a text of another length.
    ASSERT_EQ(text.size(), 21);
    // mid() counts from 0, so 18 is the 19th character.
    EXPECT_EQ(text.mid(18, 3), "111");

    // The cost imputation form passes an empty table name.
    ASSERT_TRUE(pelmo::setFieldRule("", "?OCPC:COSTO", "", hide));
    EXPECT_EQ(pelmo::LEERSFL(""), blanks + "100");
}

TEST_P(PelmoTest, FieldRulesGiveTwentyCharactersOfPromptAndFiveSwitches) {
    // Sets the first and fifth switches, "10001". With the rule for ADM, "01010", and the required
    // one, "00100", each of the five positions is covered.
    pelmo::FieldRule all;
    all.prompt = "Orden de compra";
    all.disable = true;
    all.disableWhileChanging = true;
    ASSERT_TRUE(pelmo::setFieldRule("", "?OCP:NRO_OC", "OCP", all));

    // The prompt has 29 characters and comes back as its first 20, "Un texto mas largo q", so the
    // switches still begin at the 21st.
    pelmo::FieldRule adm;
    adm.prompt = "Un texto mas largo que veinte";  // the column keeps 20 characters
    adm.optional = true;
    adm.hide = true;
    ASSERT_TRUE(pelmo::setFieldRule("ADM", "?OCP:NRO_OC", "OCP", adm));

    pelmo::FieldRule required;
    required.required = true;
    ASSERT_TRUE(pelmo::setFieldRule("ADM", "?OCP:VIA", "OCP", required));

    // A group's own rule replaces the all-groups rule whole; the two are not merged. ADM reads
    // "01010" for ?OCP:NRO_OC, without the first and fifth switches set for everyone. With no rule
    // the text is still 20 blanks and five zeros.
    const struct {
        const char* group;
        const char* field;
        const char* table;
        const char* text;
    } cases[] = {
        {"ADM", "?OCP:NRO_OC", "OCP", "Un texto mas largo q01010"},
        {"CONS", "?OCP:NRO_OC", "OCP", "Orden de compra     10001"},  // the all-groups rule
        {"", "?OCP:NRO_OC", "OCP", "Orden de compra     10001"},
        {"ADM", "?OCP:VIA", "OCP", "                    00100"},
        {"CONS", "?OCP:VIA", "OCP", "                    00000"},  // no rule
        {"ADM", "?OCP:NRO_OC", "OCPI", "                    00000"},
    };
    for (const auto& c : cases) {
        const QString text = pelmo::LEERSFC(c.group, c.field, c.table);
        EXPECT_EQ(text.size(), 25);
        EXPECT_EQ(text.toStdString(), c.text) << c.group << " " << c.field << " " << c.table;
    }

    // An empty rule removes the row.
    ASSERT_TRUE(pelmo::setFieldRule("ADM", "?OCP:NRO_OC", "OCP", pelmo::FieldRule{}));
    // With the row for ADM gone, its reads fall back to the all-groups rule, as they do for CONS.
    EXPECT_EQ(pelmo::LEERSFC("ADM", "?OCP:NRO_OC", "OCP"), "Orden de compra     10001");
}

TEST_P(PelmoTest, PasswordsAreStoredAsArgon2idHashesAndChecked) {
    ASSERT_TRUE(pelmo::addUser("ANA", "ADM", "s3creta ñ"));
    // Kept to compare with the second hash: the same password must not give the same text twice.
    const QString hash = storedHash("ANA");
    EXPECT_TRUE(hash.startsWith("$argon2id$")) << hash.toStdString();
    EXPECT_FALSE(hash.contains("s3creta"));
    // A second hash of the same password differs: it is salted.
    ASSERT_TRUE(pelmo::setPassword("ANA", "s3creta ñ"));
    EXPECT_NE(storedHash("ANA"), hash);

    // An inactive user can be given a password, but the login below must still refuse it.
    addUserRow("LUIS", "CONS", 0);
    ASSERT_TRUE(pelmo::setPassword("LUIS", "clave"));
    // Setting a password never creates a user, and an empty one is not stored.
    EXPECT_FALSE(pelmo::setPassword("NADIE", "clave"));
    EXPECT_FALSE(pelmo::setPassword("ANA", ""));

    // The wrong passwords include one that differs only in ñ against n, so accents must not be
    // folded away before hashing.
    const struct {
        const char* user;
        const char* password;
        bool ok;
    } cases[] = {
        {"ANA", "s3creta ñ", true}, {"ANA", "s3creta n", false},
        {"ANA", "", false},         {"ana", "s3creta ñ", false},  // user names are exact
        {"LUIS", "clave", false},                                 // inactive
        {"NADIE", "clave", false},  {"", "", false},
    };
    for (const auto& c : cases) {
        // Markers from before the login: a refusal must leave the user and group that were there,
        // and only a login that succeeds may replace them.
        suite::PELMO.USUARIO = "antes";
        suite::PELMO.GRUPO = "X";
        // The literals are UTF-8, where ñ takes two bytes; fromLatin1 would turn it into two
        // characters and the password would no longer match.
        EXPECT_EQ(pelmo::checkLogin(c.user, QString::fromUtf8(c.password)), c.ok)
            << c.user << " / " << c.password;
        EXPECT_EQ(suite::PELMO.USUARIO.str(), c.ok ? QString::fromLatin1(c.user) : "antes");
        // clip() drops the trailing blanks of the fixed-length group before comparing.
        EXPECT_EQ(suite::PELMO.GRUPO.clip(), c.ok ? "ADM" : "X");
    }
}

TEST_P(PelmoTest, AWeakHashIsMadeAgainAtLogin) {
    ASSERT_TRUE(pelmo::addUser("ANA", "ADM", "clave"));
    // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on failure,
    // so anything from 0 up will do.
    ASSERT_GE(sodium_init(), 0);
    char weak[crypto_pwhash_STRBYTES];
    // Hashes the five letters of "clave" at the lowest cost libsodium offers. The hash is genuine
    // and checks correctly; only its cost is out of date.
    ASSERT_EQ(
        crypto_pwhash_str(weak, "clave", 5, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
        0);
    QSqlQuery q(norva::Database::connection());
    // Written straight to the table, because setPassword would make a hash at the service's own
    // cost.
    q.prepare("UPDATE SUSR SET CLAVE = ? WHERE USUARIO = 'ANA'");
    q.addBindValue(QString::fromLatin1(weak));
    ASSERT_TRUE(q.exec());

    EXPECT_FALSE(pelmo::checkLogin("ANA", "otra"));
    EXPECT_EQ(storedHash("ANA"), QString::fromLatin1(weak));  // a failed login changes nothing
    // The plain password is at hand only during a login that succeeds, so this is the moment the
    // stored hash can be made again.
    ASSERT_TRUE(pelmo::checkLogin("ANA", "clave"));
    const QString rehashed = storedHash("ANA");
    EXPECT_NE(rehashed, QString::fromLatin1(weak));
    const QByteArray bytes = rehashed.toLatin1();
    // Gives 0 when the hash was made with exactly these limits, 1 when it should be made again and
    // -1 when the text is not a valid hash.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(bytes.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    // A second login proves that the new hash was made from the right password and did not lock
    // the user out.
    EXPECT_TRUE(pelmo::checkLogin("ANA", "clave"));
}

TEST_P(PelmoTest, OnlyTheFirstUserGetsEveryRightOnEveryProcess) {
    EXPECT_FALSE(pelmo::hasUsers());
    // On an empty user table there is nobody who could grant rights, so the first user gets them;
    // LUIS, added second, gets no row.
    ASSERT_TRUE(pelmo::addUser("ANA", "ADM", "uno"));
    EXPECT_TRUE(pelmo::hasUsers());
    ASSERT_TRUE(pelmo::addUser("LUIS", "CONS", "dos"));
    // One row is enough for the two different processes checked below, so it must be one that
    // covers them all.
    EXPECT_EQ(rightsRows("ANA"), 1);
    EXPECT_EQ(rightsRows("LUIS"), 0);

    EXPECT_TRUE(pelmo::O_VERIFI("Norva:BrwOCP", kApp, "ANA"));
    // The fourth flag is 0 because view-only restricts: having every right means add, change and
    // delete without it.
    EXPECT_EQ(flags(), (std::array<int, 4>{1, 1, 1, 0}));
    EXPECT_TRUE(pelmo::O_VERIFI("PELMO045", kApp, "ANA"));
    EXPECT_FALSE(pelmo::O_VERIFI("Norva:BrwOCP", kApp, "LUIS"));

    QString error;
    // An existing name is refused even with another group and password. The calls below refuse an
    // empty name, an empty password and a name of 31 characters.
    EXPECT_FALSE(pelmo::addUser("LUIS", "ADM", "tres", &error));
    EXPECT_EQ(error, "el usuario ya existe: LUIS");
    EXPECT_FALSE(pelmo::addUser("", "ADM", "tres", &error));
    EXPECT_FALSE(pelmo::addUser("PEDRO", "ADM", "", &error));
    EXPECT_FALSE(pelmo::addUser(QString(31, 'x'), "ADM", "tres", &error));
    // Still ANA and LUIS: none of the refused calls left a row behind.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SUSR").toInt(), 2);
}

TEST_P(PelmoTest, DemoUsersLogInWithTheirRights) {
    QString error;
    ASSERT_TRUE(pelmo::loadDemoUsers({}, &error)) << error.toStdString();
    ASSERT_TRUE(pelmo::checkLogin("ADMIN", "admin"));
    EXPECT_EQ(suite::PELMO.GRUPO.clip(), "ADM");
    EXPECT_TRUE(pelmo::O_VERIFI("Norva:BrwOCP", kApp, "ADMIN"));
    EXPECT_EQ(flags(), (std::array<int, 4>{1, 1, 1, 0}));
    EXPECT_TRUE(pelmo::O_VERIFI("PELMO045", kApp, "ADMIN"));

    // Logging in as the second user replaces the group left by ADMIN. This user may open the
    // browse for viewing only and has no access to PELMO045.
    ASSERT_TRUE(pelmo::checkLogin("CONSULTA", "consulta"));
    EXPECT_EQ(suite::PELMO.GRUPO.clip(), "CONS");
    EXPECT_TRUE(pelmo::O_VERIFI("Norva:BrwOCP", kApp, "CONSULTA"));
    EXPECT_EQ(flags(), (std::array<int, 4>{0, 0, 0, 1}));
    EXPECT_FALSE(pelmo::O_VERIFI("PELMO045", kApp, "CONSULTA"));
    // The password of one demo user must not open the other.
    EXPECT_FALSE(pelmo::checkLogin("CONSULTA", "admin"));

    // Each group comes once, in alphabetical order, which the comparison also checks.
    EXPECT_EQ(pelmo::userGroups(), (QStringList{"ADM", "CONS"}));
}

// Gives the TEST_P cases their engines, so each rule above is checked against every engine the
// macro names.
NORVA_ON_ENGINES(PelmoTest);

}  // namespace
