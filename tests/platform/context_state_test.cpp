// What a procedure context has of its own on the thread's shared connection: its request and
// response, error status and procedure name, its transaction scopes, and its files, which close
// when it ends; and what a yield settles: no transaction may span it, and no statement stays
// half read across it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <future>
#include <memory>
#include <optional>

#include "platform/core/context.h"
#include "platform/core/database.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/read_replica.h"
#include "platform/core/request.h"
#include "platform/core/table_macros.h"
#include "support/db_fixture.h"
#include "support/other_session.h"

namespace {

using norva::Context;
using norva::Database;
using norva::Transaction;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "context_state_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

struct Observed {
    norva::Long request = -1;
    norva::Long response = -1;
    int status = -1;
    QString procedure = QStringLiteral("(not run)");
    bool replicaReads = true;
};

Observed observe(const norva::ErrorManager& errors) {
    return {norva::GlobalRequest, norva::GlobalResponse, norva::ErrorStatus::current().code,
            errors.procedureName(), norva::ReplicaReads::active()};
}

TEST(ContextState, EachContextHasItsOwnRequestResponseErrorStatusProcedureNameAndReadingPass) {
    ensureApplication();
    norva::ErrorManager errors;
    norva::GlobalRequest = norva::SelectRecord;
    norva::GlobalResponse = norva::RequestCancelled;
    norva::ErrorStatus::current().code = norva::errc::RecordNotFound;
    errors.setProcedureName(QStringLiteral("Raiz"));

    bool go[2] = {};
    Observed atStart[2], afterOther[2];
    Context::Id ids[2];
    for (int i = 0; i < 2; ++i) {
        ids[i] = Context::start([&, i] {
            atStart[i] = observe(errors);
            norva::GlobalRequest = i == 0 ? norva::ChangeRecord : norva::InsertRecord;
            norva::GlobalResponse = norva::RequestCompleted;
            norva::ErrorStatus::current().code =
                i == 0 ? norva::errc::DuplicateKey : norva::errc::RecordChanged;
            errors.setProcedureName(i == 0 ? QStringLiteral("Norva:BrwOCP")
                                           : QStringLiteral("Norva:SlcOCPimpr"));
            // The first one waits inside a reading pass that may go to a standby.
            std::optional<norva::ReplicaReads> pass;
            if (i == 0) pass.emplace();
            Context::waitUntil([&] { return go[i]; });
            afterOther[i] = observe(errors);
        });
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(atStart[i].request, 0) << "a context starts with its own, blank request";
        EXPECT_EQ(atStart[i].response, 0);
        EXPECT_EQ(atStart[i].status, 0);
        EXPECT_EQ(atStart[i].procedure, QString());
        EXPECT_FALSE(atStart[i].replicaReads) << "another window's reading pass is not this one's";
    }
    // The first context resumes after the second one set its own values.
    go[0] = go[1] = true;
    for (int i = 0; i < 2; ++i) Context::post(ids[i], [] {});
    EXPECT_EQ(afterOther[0].request, norva::ChangeRecord);
    EXPECT_EQ(afterOther[0].status, norva::errc::DuplicateKey);
    EXPECT_EQ(afterOther[0].procedure, QStringLiteral("Norva:BrwOCP"));
    EXPECT_TRUE(afterOther[0].replicaReads);
    EXPECT_EQ(afterOther[1].request, norva::InsertRecord);
    EXPECT_EQ(afterOther[1].status, norva::errc::RecordChanged);
    EXPECT_EQ(afterOther[1].procedure, QStringLiteral("Norva:SlcOCPimpr"));
    const Observed root = observe(errors);
    EXPECT_EQ(root.request, norva::SelectRecord) << "the thread's own stack keeps its values";
    EXPECT_EQ(root.response, norva::RequestCancelled);
    EXPECT_EQ(root.status, norva::errc::RecordNotFound);
    EXPECT_EQ(root.procedure, QStringLiteral("Raiz"));
    EXPECT_FALSE(root.replicaReads);
    errors.setProcedureName(QString());
    norva::GlobalRequest = norva::GlobalResponse = 0;
}

// A small table of the tests' own.
#define CTXT_COLUMNS(X) X(CLAVE, CString, 11) X(VALOR, CString, 21)
#define CTXT_KEYS(K) K(CTXTLLAVE, ::norva::KeyKind::Primary, "CLAVE")
NORVA_DECLARE_TABLE(, CTXT, CTXT_COLUMNS, CTXT_KEYS)
#define CTXT CTXTTable::current()
NORVA_DEFINE_TABLE(CTXT, CTXT_COLUMNS, CTXT_KEYS)

class ContextDbTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        ensureApplication();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        exec(QStringLiteral(
            "CREATE TABLE CTXT (CLAVE VARCHAR(10) NOT NULL PRIMARY KEY, VALOR VARCHAR(20) "
            "NOT NULL DEFAULT '')"));
    }
    void TearDown() override {
        Context::unwindAll();
        DbTest::TearDown();
    }
    /// The keys in CTXT, in order, comma-separated.
    QString keys() {
        QSqlQuery q(Database::connection());
        q.exec(QStringLiteral("SELECT CLAVE FROM CTXT ORDER BY CLAVE"));
        QStringList found;
        while (q.next()) found << q.value(0).toString();
        return found.join(',');
    }
    /// Inserts a row through the shared connection; whether it was written.
    static bool insert(const QString& key) {
        QSqlQuery q(Database::connection());
        q.prepare(QStringLiteral("INSERT INTO CTXT (CLAVE, VALOR) VALUES (?, 'x')"));
        q.addBindValue(key);
        return !norva::runStatement(q).isValid();
    }
};

// A context that asks its user with its transaction suspended keeps its scopes meanwhile; a
// transaction another context begins and commits then is that context's own, and is kept.
TEST_P(ContextDbTest, ATransactionSuspendedToAskStaysItsContextsOwn) {
    bool answered = false;
    bool firstCommitted = true;
    bool activeWhileAsking = true;
    const Context::Id asking = Context::start([&] {
        Transaction t;
        ASSERT_TRUE(t.ok());
        EXPECT_TRUE(insert(QStringLiteral("A1")));
        Transaction::suspendForAsking();
        Context::waitUntil([&] { return answered; });
        Transaction::resumeAfterAsking();
        EXPECT_TRUE(insert(QStringLiteral("A2")));
        firstCommitted = t.commit();
    });
    ASSERT_TRUE(Context::alive(asking));

    bool secondCommitted = false;
    Context::start([&] {
        activeWhileAsking = Transaction::active();
        Transaction t;
        ASSERT_TRUE(t.ok()) << t.error().toStdString();
        EXPECT_TRUE(Transaction::active());
        EXPECT_TRUE(insert(QStringLiteral("B1")));
        secondCommitted = t.commit();
        EXPECT_FALSE(Transaction::active());
    });
    EXPECT_FALSE(activeWhileAsking) << "another context's suspended scopes are not this one's";
    EXPECT_TRUE(secondCommitted);
    EXPECT_FALSE(Transaction::active()) << "nor the thread's own stack's";

    answered = true;
    Context::post(asking, [] {});
    EXPECT_FALSE(Context::alive(asking));
    EXPECT_FALSE(firstCommitted) << "the chain rolled back before it asked stays rolled back";
    EXPECT_EQ(keys(), QStringLiteral("B1"));
}

// A statement half read when its context yields is reset: it holds no read snapshot while the
// context waits, so that the writes of the thread's other contexts, after another connection
// wrote, neither wait nor fail. The reads of a file manager go on from where they were.
TEST_P(ContextDbTest, TwoContextsWritingInTurnNeverWaitOnEachOther) {
    // Any lock wait would fail at once.
    config_.lockTimeoutMs = 1;
    Database::configure(config_);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(insert(QStringLiteral("R%1").arg(i, 2, 10, QChar('0'))));

    bool resumeReader = false;
    QStringList readAcross;
    bool readerWrote = false;
    const Context::Id reader = Context::start([&] {
        norva::Statement half(Database::connection());
        ASSERT_TRUE(half.prepare(QStringLiteral("SELECT CLAVE FROM CTXT ORDER BY CLAVE")));
        ASSERT_TRUE(half.exec());
        ASSERT_TRUE(half.next());
        CTXT.sql(
            QStringLiteral("SELECT CLAVE, VALOR FROM CTXT WHERE CLAVE LIKE 'R%' ORDER BY CLAVE"));
        ASSERT_EQ(CTXT.next(), 0);
        readAcross << CTXT.CLAVE;
        Context::waitUntil([&] { return resumeReader; });
        while (CTXT.next() == 0) readAcross << CTXT.CLAVE;
        Transaction t;
        readerWrote = t.ok() && insert(QStringLiteral("A1")) && t.commit();
    });
    ASSERT_TRUE(Context::alive(reader));

    // Another user's session writes and commits meanwhile.
    {
        std::promise<void> release;
        release.set_value();
        testsupport::OtherSession other(QStringLiteral("INSERT INTO CTXT (CLAVE) VALUES ('X1')"),
                                        release.get_future().share());
        ASSERT_EQ(other.error(), QString());
    }

    QString writerError = QStringLiteral("(not run)");
    Context::start([&] {
        Transaction t;
        if (!t.ok()) {
            writerError = t.error();
            return;
        }
        if (!insert(QStringLiteral("B1")))
            writerError = norva::lastStatementError().text();
        else if (!t.commit())
            writerError = t.error();
        else
            writerError.clear();
    });
    EXPECT_EQ(writerError, QString()) << "the second context's write waited or failed";

    resumeReader = true;
    Context::post(reader, [] {});
    EXPECT_FALSE(Context::alive(reader));
    EXPECT_TRUE(readerWrote);
    ASSERT_EQ(readAcross.size(), 30) << "the file manager's read went on after the yield";
    EXPECT_EQ(readAcross.front(), QStringLiteral("R00"));
    EXPECT_EQ(readAcross.back(), QStringLiteral("R29"));
    EXPECT_TRUE(keys().contains(QStringLiteral("A1,B1")));
}

/// Notes, when the context's slot it lives in goes, whether the context's files were closed.
struct Probe {
    static inline bool* closed = nullptr;
    static inline bool closedBefore = false;
    ~Probe() {
        if (closed) closedBefore = *closed;
    }
};
const norva::ContextLocal<Probe> probe;

// A context that ends closes the files its procedures opened, buffers or not, before any of its
// objects goes, the earliest made included; the thread's connection stays open for the others.
TEST_P(ContextDbTest, AContextsFilesCloseAtItsEndButNotTheConnection) {
    ASSERT_TRUE(insert(QStringLiteral("K1")));
    ASSERT_TRUE(insert(QStringLiteral("K2")));
    auto outliving = std::make_unique<CTXTTable>();
    CTXT.CLAVE = QStringLiteral("root");
    CTXTTable* rootBuffer = &CTXT;
    CTXTTable* contextBuffer = nullptr;
    int readInside = -1;
    // The hook stays registered with the connection after the test: what it sets outlives it.
    static bool closed;
    closed = false;
    Probe::closed = &closed;
    Probe::closedBefore = false;
    Context::start([&] {
        probe.get();  // made before the context's buffers and files
        Database::onClose([] { closed = true; });
        contextBuffer = &CTXT;
        EXPECT_EQ(&CTXTTable::thread(), contextBuffer);
        EXPECT_EQ(QString(CTXT.CLAVE), QString()) << "a context starts with blank buffers";
        outliving->sql(QStringLiteral("SELECT CLAVE, VALOR FROM CTXT ORDER BY CLAVE"));
        readInside = outliving->next();
        CTXT.sql(QStringLiteral("SELECT CLAVE, VALOR FROM CTXT ORDER BY CLAVE"));
        CTXT.next();
    });
    EXPECT_EQ(readInside, 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Probe::closedBefore) << "the files closed before the context's first object went";
    Probe::closed = nullptr;
    EXPECT_NE(contextBuffer, rootBuffer);
    EXPECT_EQ(&CTXT, rootBuffer);
    EXPECT_EQ(QString(CTXT.CLAVE), QStringLiteral("root"));
    EXPECT_EQ(outliving->next(), norva::errc::RecordNotAvailable)
        << "the read the ended context left open was closed";
    EXPECT_TRUE(Database::connection().isOpen());
    EXPECT_EQ(keys(), QStringLiteral("K1,K2"));
    outliving.reset();
    CTXT.clear();
}

NORVA_ON_ENGINES(ContextDbTest);

// A transaction open while the thread gives a context the turn would let that context write
// inside it or wait on its locks: a programming error, stopped where it shows. A context's wait
// inside its transaction is one; a context that finds the thread's connection inside another's
// transaction when it begins its own (it was resumed from inside that transaction) is another.
struct Misstep {
    const char* name;
    void (*run)();
    const char* message;
};

class ContextStateDeathTest : public ::testing::TestWithParam<Misstep> {};

TEST_P(ContextStateDeathTest, StopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ensureApplication();
            QTemporaryDir dir;
            Database::configure(
                {norva::Engine::SQLite, dir.filePath(QStringLiteral("t.sqlite")), {}});
            GetParam().run();
        },
        GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Missteps, ContextStateDeathTest,
    ::testing::Values(Misstep{"WaitingInsideATransaction",
                              [] {
                                  Context::start([] {
                                      Transaction t;
                                      if (!t.ok()) return;
                                      Context::waitUntil([] { return false; });
                                  });
                              },
                              "yielded with a database transaction open"},
                      Misstep{"BeginningInsideAnothersTransaction",
                              [] {
                                  Transaction outer;
                                  if (!outer.ok()) return;
                                  Context::start([] { Transaction inner; });
                              },
                              "another procedure context's transaction is open"}),
    [](const ::testing::TestParamInfo<Misstep>& info) { return std::string(info.param.name); });

}  // namespace
