// The scripted interaction service, the stop facility and halt, and messages raised inside a
// transaction.
#include "platform/core/interaction.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <functional>

#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

namespace {

using norva::Icon;
using norva::ScriptedInteraction;
namespace button = norva::button;

// Calls to norva::message and norva::stop go to whichever interaction is installed, and a scripted
// one records them and supplies answers instead of a user. The scripts here are local objects or
// fixture members, so they are uninstalled with nullptr when done, except in a death test, whose
// process ends. The later cases add an open transaction: plain notices wait until it has ended,
// while a question or a stop rolls it back first. A probe notes for each message whether a
// transaction was active when it was shown.
TEST(ScriptedInteraction, RecordsEveryMessageAndAnswersInOrderThenWithTheDefault) {
    ScriptedInteraction s;
    norva::Interaction::install(&s);
    s.answerNext(button::No);
    EXPECT_EQ(norva::message("¿Desea continuar?", "Norva", Icon::Question, button::Yes | button::No,
                             button::Yes),
              button::No);
    EXPECT_EQ(norva::message("Proceso Terminado", "Aviso", Icon::Information, button::Ok),
              button::Ok);
    EXPECT_EQ(norva::message("x", "", Icon::None, button::Yes | button::Cancel, button::Cancel),
              button::Cancel);
    const auto r = s.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].text, "¿Desea continuar?");
    EXPECT_EQ(r[0].caption, "Norva");
    EXPECT_EQ(r[0].icon, Icon::Question);
    EXPECT_EQ(r[0].buttons, button::Yes | button::No);
    EXPECT_EQ(r[1].answer, button::Ok);
    norva::Interaction::install(nullptr);
}

TEST(ErrorManager, AFileErrorSaysWhatFailedAndWhatToDoWithTheReportBehindDetalles) {
    struct Case {
        int code;
        const char* operation;
        const char* shown;
    };
    // The first three codes each have wording of their own. In the last case the sentence follows
    // the operation, so Delete gives "No se pudo borrar". In the shown text a bar separates what
    // happened from what to do about it.
    const Case cases[] = {
        {norva::errc::DuplicateKey, "Add",
         "No se pudo grabar: ya existe un registro con la misma clave.|Revise el número o el "
         "código que identifica el registro y vuelva a intentarlo."},
        {norva::errc::RecordNotFound, "Put",
         "El registro ya no existe: otro usuario pudo haberlo borrado.|Refresque la lista y "
         "vuelva a intentarlo."},
        {norva::errc::RecordChanged, "Put",
         "Otro usuario cambió el registro mientras usted lo tenía abierto.|Refresque la lista y "
         "repita el cambio."},
        {norva::errc::FileSystemError, "Delete",
         "No se pudo borrar el registro en la base de datos.|Vuelva a intentarlo; si el "
         "problema sigue, informe a soporte con los Detalles."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        ScriptedInteraction s;
        norva::Interaction::install(&s);
        norva::ErrorManager errors;
        // The name set here comes back as the last part of the details, after "Procedimiento:".
        errors.setProcedureName("Norva:FrmOCPI");
        errors.throwFile("OCPI", c.operation, c.code, norva::errorTextFor(c.code),
                         "UNIQUE constraint failed: OCPI.CNSOCP");
        errors.setProcedureName();
        // Uninstalled before the assertions, because a failed ASSERT returns at once and would
        // leave the address of a destroyed script installed.
        norva::Interaction::install(nullptr);
        const auto r = s.records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].text, c.shown);
        EXPECT_EQ(r[0].caption, "Norva");
        // The technical report is kept out of the shown text. The markers take the error text, its
        // code and the operation in that order, so the first case ends its opening part with
        // "accediendo a OCPI en Add."
        EXPECT_EQ(r[0].details, QStringLiteral("Error: (%1 (%2)) accediendo a OCPI en %3.|UNIQUE "
                                               "constraint failed: OCPI.CNSOCP|Procedimiento: "
                                               "Norva:FrmOCPI")
                                    .arg(norva::errorTextFor(c.code))
                                    .arg(c.code)
                                    .arg(c.operation));
    }
}

// A bar inside an ordinary message is part of its text. Only a text built by withDetails is split,
// into what is shown and what goes to the details.
TEST(ScriptedInteraction, AMessageWithoutDetailsKeepsItsTextWhole) {
    ScriptedInteraction s;
    norva::Interaction::install(&s);
    norva::message("Proceso Terminado|OC 1008", "Fin del Proceso", Icon::Information);
    norva::stop(norva::withDetails("Falló", "DELETE FROM OCP"));
    norva::Interaction::install(nullptr);
    const auto r = s.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].text, "Proceso Terminado|OC 1008");
    EXPECT_TRUE(r[0].details.isEmpty());
    EXPECT_EQ(r[1].text, "Falló");
    EXPECT_EQ(r[1].details, "DELETE FROM OCP");
}

// No stop answer is set, so the script's default lets stop return. The stop text contains the
// clipboard's statement with more around it, so the final comparison would fail if stop copied its
// text there.
TEST(ScriptedInteraction, StopGoesOnWhenToldAndKeepsTheClipboard) {
    ScriptedInteraction s;
    norva::Interaction::install(&s);
    s.setClipboard("DELETE FROM OCP");
    norva::stop("File System Error DELETE FROM OCP  relation does not exist");
    ASSERT_EQ(s.records().size(), 1u);
    EXPECT_EQ(s.records()[0].kind, ScriptedInteraction::Record::Kind::Stop);
    EXPECT_EQ(s.clipboard(), "DELETE FROM OCP");
    norva::Interaction::install(nullptr);
}

// The block runs in a child process, so the script installed there never reaches the other tests.
// If stop returned instead of ending the process, the test would fail. The empty pattern accepts
// any error output.
TEST(ScriptedInteractionDeathTest, StopEndsTheProgramWhenTheUserDoesNotGoOn) {
    EXPECT_EXIT(
        {
            ScriptedInteraction s;
            norva::Interaction::install(&s);
            s.stopAnswer(false);
            norva::stop("fin");
        },
        ::testing::ExitedWithCode(1), "");
}

// No interaction is installed in the block, and the waiting message is looked for in the child's
// error output. It is raised while a transaction is open, so it is still waiting when halt is
// called. Ending the process does not run the destructors of local objects, so neither the
// settings nor the message can count on a scope closing.
TEST(HaltDeathTest, KeepsTheSettingsAndShowsTheWaitingMessagesBeforeTheProcessEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("Norva.INI");
    const QString db = dir.filePath("halt.sqlite");
    EXPECT_EXIT(
        {
            norva::IniManager settings;
            settings.init(ini);
            settings.update("Norva", "Ultimo", "guardado");
            norva::Database::configure({norva::Engine::SQLite, db, {}});
            norva::Transaction t;
            if (!t.ok()) std::_Exit(9);
            norva::message("Aviso en espera", "Norva", Icon::Information, button::Ok);
            norva::halt(3);
        },
        ::testing::ExitedWithCode(3), "Aviso en espera");
    // Reads the file with a fresh QSettings, so the value must have reached the disk before the
    // child ended.
    QSettings written(ini, QSettings::IniFormat);
    EXPECT_EQ(written.value("Norva/Ultimo").toString(), "guardado");
}

/// Records, with every message, whether a transaction was open while it was shown.
class ProbeInteraction : public ScriptedInteraction {
public:
    int message(const QString& text, const QString& caption, Icon icon, int buttons,
                int defaultButton) override {
        // Noted before the base class records the message, so entry i here belongs to record i.
        shownInTransaction.push_back(norva::Transaction::active());
        return ScriptedInteraction::message(text, caption, icon, buttons, defaultButton);
    }
    bool stop(const QString& text) override {
        shownInTransaction.push_back(norva::Transaction::active());
        return ScriptedInteraction::stop(text);
    }
    // Not emptied by the inherited clear, so a test that reuses the probe has to clear both.
    std::vector<bool> shownInTransaction;
};

/// Counts the file errors a table's managers report.
class CountingErrors : public norva::ErrorManager {
public:
    // Does not call the base class, so a reported error is counted and no message is raised for
    // it.
    void throwFile(const QString&, const QString&, int, const QString&, const QString&) override {
        ++reported;
    }
    int reported = 0;
};

// The probe goes in after the database is set up and comes out before it is torn down, so messages
// from the base fixture's own steps do not reach it. It is a member, so it must be uninstalled
// before the fixture is destroyed.
class DeferredMessageTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        norva::Interaction::install(&probe_);
    }
    void TearDown() override {
        norva::Interaction::install(nullptr);
        DbTest::TearDown();
    }
    // Returns the code instead of asserting, so a failure can stop the test itself and not just
    // this helper.
    int addAnnex(const QString& code) {
        suite::ANX.clear();
        suite::ANX.ANEXO = code;
        return suite::ANX.add();
    }
    QStringList texts() const {
        QStringList t;
        for (const auto& r : probe_.records()) t << r.text;
        return t;
    }
    ProbeInteraction probe_;
};

TEST_P(DeferredMessageTest, ANoticeWaitsForTheOutermostScopeToEnd) {
    // The two passes add different keys. A1 is committed and A2 is rolled back, which leaves the
    // single row counted at the end.
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        probe_.clear();
        probe_.shownInTransaction.clear();
        {
            norva::Transaction outer;
            ASSERT_EQ(addAnnex(commit ? "A1" : "A2"), 0);
            {
                norva::Transaction inner;
                // The call returns Ok at once although nothing has been shown, so only a message
                // whose answer is already known can wait.
                EXPECT_EQ(norva::message("uno", "Norva", Icon::Exclamation, button::Ok),
                          button::Ok);
                // Ending the inner scope must not release the notices, because the outer
                // transaction is still open.
                EXPECT_TRUE(inner.commit());
            }
            norva::message("dos");
            EXPECT_TRUE(texts().isEmpty()) << "nothing shows while the transaction is open";
            // Without a commit the outer scope rolls back as it closes, and the notices must
            // appear in that case too.
            if (commit) {
                EXPECT_TRUE(outer.commit());
            }
        }
        EXPECT_EQ(texts(), (QStringList{"uno", "dos"}));
        EXPECT_EQ(probe_.shownInTransaction, (std::vector<bool>{false, false}));
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ANX").toInt(), 1);
}

// A question cannot wait like a notice, because the caller needs the answer before it goes on. The
// order checked is rollback, then the waiting notice, then the question or stop, so both are shown
// with no transaction active.
TEST_P(DeferredMessageTest, AQuestionOrAStopInsideATransactionRollsItBackFirst) {
    struct AskCase {
        const char* what;
        std::function<void()> ask;
    };
    const std::vector<AskCase> cases = {
        {"question",
         [] {
             norva::message("¿Continuar?", "Norva", Icon::Question, button::Yes | button::No,
                            button::Yes);
         }},
        {"stop", [] { norva::stop("Error grave"); }},
    };
    for (const AskCase& c : cases) {
        SCOPED_TRACE(c.what);
        probe_.clear();
        probe_.shownInTransaction.clear();
        {
            norva::Transaction t;
            ASSERT_EQ(addAnnex("A1"), 0);
            norva::message("antes");
            c.ask();
            EXPECT_EQ(texts().size(), 2u) << "the waiting notice shows first, then the question";
            // This row is added after the rollback but inside the same scope. The count of 0 at
            // the end shows that it is not kept either, so half of the work cannot be saved by
            // mistake.
            ASSERT_EQ(addAnnex("A2"), 0);
            EXPECT_FALSE(t.commit()) << "the transaction was rolled back before the question";
            EXPECT_FALSE(t.error().isEmpty());
        }
        EXPECT_EQ(probe_.shownInTransaction, (std::vector<bool>{false, false}));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ANX").toInt(), 0);
    }
}

TEST_P(DeferredMessageTest, QuietRowOperationsTellTheErrorManagerNothing) {
    CountingErrors errors;
    // The binding belongs to the table's definition, not to one buffer, so it outlasts this test
    // unless it is undone at the end.
    norva::FileManager::bindErrors(suite::ANXTable::definition(), &errors);
    // With the table gone, every operation below fails in the database itself, and not merely for
    // want of a row.
    exec("DROP TABLE ANX");
    struct QuietCase {
        const char* what;
        std::function<int()> op;
        int reported;
    };
    // Each pair fails with the same code and keeps its error text. The quiet form differs only in
    // reporting nothing to the error manager.
    const std::vector<QuietCase> cases = {
        {"fetch", [] { return suite::ANX.fetch(suite::ANX.ANXLLAVE); }, 1},
        {"tryFetch", [] { return suite::ANX.tryFetch(suite::ANX.ANXLLAVE); }, 0},
        {"remove", [] { return suite::ANX.remove(); }, 1},
        {"tryRemove", [] { return suite::ANX.tryRemove(); }, 0},
    };
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(c.what);
        errors.reported = 0;
        suite::ANX.clear();
        suite::ANX.ANEXO = "A1";
        EXPECT_EQ(c.op(), norva::errc::FileSystemError);
        EXPECT_FALSE(suite::ANX.access().fileError().isEmpty());
        EXPECT_EQ(errors.reported, c.reported);
    }
    // The manager is a local object, so it is unbound before it is destroyed.
    norva::FileManager::bindErrors(suite::ANXTable::definition(), nullptr);
}

NORVA_ON_ENGINES(DeferredMessageTest);

}  // namespace
