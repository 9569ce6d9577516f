// The connection to the database: how the PostgreSQL connection string is read, the limits of
// every wait, the statement cache and the one line a user reads for a failure.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <vector>

#include "platform/core/database.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/statement_runner.h"
#include "suite/tables.h"
#include "support/commit_proxy.h"
#include "support/db_fixture.h"

namespace {

using norva::Engine;
using norva::PgConnInfo;

const QString kLocked = QString::fromUtf8(norva::failure::kLocked);

// ---- The connection string, read by libpq

struct ConnString {
    const char* name;
    const char* conninfo;
    bool readable;
    const char* label;  ///< without the password; null when not readable
};

void PrintTo(const ConnString& c, std::ostream* os) { *os << c.name; }

class ConnectionString : public ::testing::TestWithParam<ConnString> {};

TEST_P(ConnectionString, IsReadAsLibpqReadsItAndShownWithoutThePassword) {
    const ConnString& c = GetParam();
    PgConnInfo info;
    QString error;
    ASSERT_EQ(info.parse(QString::fromUtf8(c.conninfo), &error), c.readable) << error.toStdString();
    if (!c.readable) {
        EXPECT_FALSE(error.contains("S3cr")) << error.toStdString();
        EXPECT_TRUE(error.startsWith("la cadena de conexión de PostgreSQL no se puede leer"))
            << error.toStdString();
        return;
    }
    EXPECT_EQ(info.withoutPassword(), QString::fromUtf8(c.label));
    EXPECT_FALSE(info.withoutPassword().contains("S3cr"));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ConnectionString,
    ::testing::Values(
        ConnString{"Pairs", "host=db.example port=5433 dbname=norva user=ana password=S3cr3t", true,
                   "user=ana dbname=norva host=db.example port=5433"},
        ConnString{"Uri", "postgresql://ana:S3cr3t@db.example:5433/norva", true,
                   "user=ana dbname=norva host=db.example port=5433"},
        ConnString{"UriWithQuery",
                   "postgres://ana:S3cr%3Bt@db.example/norva?sslmode=disable&"
                   "application_name=mi%20app",
                   true,
                   "user=ana dbname=norva host=db.example application_name='mi app' "
                   "sslmode=disable"},
        ConnString{"QuotedPassword", "host=h password='S3cr \\'t;x' dbname='a b'", true,
                   "dbname='a b' host=h"},
        ConnString{"Service", "service=norva", true, "service=norva"},
        ConnString{"PasswordOnly", "password=S3cr3t", true, ""},
        ConnString{"MultiHost",
                   "host=127.0.0.1,127.0.0.1 port=5432,5433 dbname=norva user=ana "
                   "target_session_attrs=read-write password=S3cr3t",
                   true,
                   "user=ana dbname=norva host=127.0.0.1,127.0.0.1 port=5432,5433 "
                   "target_session_attrs=read-write"},
        ConnString{"MultiHostUri",
                   "postgresql://ana:S3cr3t@127.0.0.1:5432,127.0.0.1:5433/norva?"
                   "target_session_attrs=read-write",
                   true,
                   "user=ana dbname=norva host=127.0.0.1,127.0.0.1 port=5432,5433 "
                   "target_session_attrs=read-write"},
        ConnString{"MissingEquals", "host=h password=S3cr et", false, nullptr},
        ConnString{"BadPercentInUri", "postgresql://ana:S3cr%ZZ@h/norva", false, nullptr},
        ConnString{"UnknownKey", "host=h S3cret=1", false, nullptr}),
    [](const ::testing::TestParamInfo<ConnString>& info) { return std::string(info.param.name); });

// ---- The line a user reads

struct Failure {
    const char* name;
    Engine engine;
    const char* code;
    const char* databaseText;
    const char* shown;
};

void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class FailureText : public ::testing::TestWithParam<Failure> {
protected:
    void SetUp() override {
        norva::DatabaseConfig config;
        config.engine = GetParam().engine;
        norva::Database::configure(config);
    }
};

TEST_P(FailureText, IsOneLineInSpanishForAFailingDatabase) {
    const Failure& c = GetParam();
    const QSqlError error(
        c.engine == Engine::SQLite ? "Unable to fetch row" : "QPSQL: Unable to create query",
        QString::fromUtf8(c.databaseText), QSqlError::StatementError, QString::fromLatin1(c.code));
    const QString shown = norva::failureText(error);
    EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    EXPECT_FALSE(shown.contains('\n'));
    EXPECT_FALSE(shown.contains("Unable"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureText,
    ::testing::Values(
        Failure{"SqliteBusy", Engine::SQLite, "5", "database is locked",
                "La base de datos está bloqueada por otro proceso"},
        Failure{"SqliteLockedShared", Engine::SQLite, "262", "database table is locked",
                "La base de datos está bloqueada por otro proceso"},
        Failure{"SqliteCorrupt", Engine::SQLite, "11", "database disk image is malformed",
                "La base de datos está dañada"},
        Failure{"SqliteNotADatabase", Engine::SQLite, "26", "file is not a database",
                "La base de datos está dañada"},
        Failure{"SqliteFull", Engine::SQLite, "13", "database or disk is full",
                "El disco de la base de datos está lleno"},
        Failure{"SqliteStatement", Engine::SQLite, "1", "no such table: OCPX",
                "no such table: OCPX"},
        Failure{"PgLockTimeout", Engine::PostgreSQL, "55P03",
                "ERROR:  canceling statement due to lock timeout\nCONTEXT:  while locking tuple "
                "(0,1) in relation \"rqu\"\n(55P03)",
                "La base de datos está bloqueada por otro proceso"},
        Failure{"PgShutdown", Engine::PostgreSQL, "57P01",
                "FATAL:  terminating connection due to administrator command\n(57P01)",
                "El servidor de la base de datos terminó la conexión"},
        Failure{"PgLost", Engine::PostgreSQL, "08006",
                "server closed the connection unexpectedly\n\tThis probably means the server "
                "terminated abnormally\n",
                "Se perdió la conexión con el servidor de la base de datos"},
        Failure{"PgDataCorrupted", Engine::PostgreSQL, "XX001",
                "ERROR:  invalid page in block 0 of relation base/1/2\n(XX001)",
                "La base de datos está dañada"},
        Failure{"PgDiskFull", Engine::PostgreSQL, "53100",
                "ERROR:  could not extend file: No space left on device\n(53100)",
                "El disco del servidor de la base de datos está lleno"},
        Failure{"PgStatementWithoutItsCodeLine", Engine::PostgreSQL, "42P01",
                "ERROR:  relation \"ocpx\" does not exist\nLINE 1: SELECT * FROM OCPX\n"
                "                      ^\n(42P01)",
                "relation \"ocpx\" does not exist"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// ---- Waits with a limit, on each engine

/// The database with short waits: a lock held elsewhere is given up after 0.3 s, a statement
/// without an answer after 1 s.
class ConnectionWaits : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        config_.lockTimeoutMs = 300;
        config_.responseTimeoutMs = 1000;
        norva::Database::configure(config_);
        ASSERT_TRUE(norva::Database::open());
        exec("INSERT INTO GCS (PREFIJO, ACTUAL, MAXIMO) VALUES ('OCP', 0, 99999)");
    }

    void TearDown() override {
        for (pid_t pid : stopped_) kill(pid, SIGCONT);
        if (other_.isValid()) {
            other_.close();
            other_ = QSqlDatabase();
            QSqlDatabase::removeDatabase("other-session");
        }
        DbTest::TearDown();
    }

    /// Another session on the same database.
    QSqlDatabase& other() {
        if (!other_.isValid()) {
            other_ = QSqlDatabase::addDatabase(isPostgres() ? "QPSQL" : "QSQLITE", "other-session");
            if (isPostgres())
                other_.setConnectOptions(config_.conninfo);
            else
                other_.setDatabaseName(config_.path);
            EXPECT_TRUE(other_.open()) << other_.lastError().text().toStdString();
        }
        return other_;
    }

    void otherExec(const QString& sql) {
        QSqlQuery q(other());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    /// Freezes a server process (SIGSTOP: the kernel still answers its socket, keep-alives
    /// included) until the case ends.
    void freeze(pid_t pid) {
        ASSERT_GT(pid, 0);
        // Should this process end before it lets the server go, the server goes on anyway (the
        // other tests share it).
        ASSERT_TRUE(QProcess::startDetached(
            "sh", {"-c", QStringLiteral("sleep 30; kill -CONT %1 2>/dev/null").arg(pid)}));
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        stopped_.push_back(pid);
    }

    static pid_t parentOf(pid_t pid) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("PPid:")) return line.mid(5).trimmed().toInt();
        return -1;
    }

    /// The number series drawn as the generation draws it.
    norva::StatementOutcome draw() {
        return norva::runBoundStatement(
            "UPDATE GCS SET ACTUAL = ACTUAL + 1 WHERE PREFIJO = ? RETURNING ACTUAL", {"OCP"});
    }

    QSqlDatabase other_;
    std::vector<pid_t> stopped_;
};

TEST_P(ConnectionWaits, ALockHeldByAnotherSessionEndsTheWriteWithOneMessage) {
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('C1', 'OC-1')");
    // SQLite: another writer holds the database; PostgreSQL: the order's row.
    otherExec(isPostgres() ? "BEGIN" : "BEGIN IMMEDIATE");
    if (isPostgres()) otherExec("SELECT * FROM OCP WHERE CNSOCP = 'C1' FOR UPDATE");

    suite::OCP.clear();
    suite::OCP.CNSOCP = "C1";
    suite::OCP.NRO_OC = "OC-2";
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(suite::OCP.tryChange(), norva::errc::FileSystemError);
    // Without a lock timeout PostgreSQL waits as long as the other session holds the row.
    EXPECT_LT(clock.elapsed(), 20000) << "the wait ends at the lock timeout of 0.3 s";
    EXPECT_EQ(suite::OCP.access().fileError(), kLocked);
    EXPECT_TRUE(
        norva::Database::dialect().isDatabaseFailure(norva::ErrorStatus::current().fileErrorCode));

    // A transaction that cannot begin says the same.
    if (!isPostgres()) {
        norva::Transaction transaction;
        EXPECT_FALSE(transaction.ok());
        EXPECT_EQ(transaction.error(), kLocked);
    }
    otherExec("ROLLBACK");
    EXPECT_EQ(suite::OCP.tryChange(), 0) << "the connection works once the lock is gone";
}

TEST_P(ConnectionWaits, AStatementTheServerRefusedIsNotKeptForTheNextRun) {
    // A refused prepare: on PostgreSQL inside a transaction a failed statement aborted; on
    // either engine a table that does not exist yet.
    if (isPostgres()) {
        norva::Transaction transaction;
        ASSERT_TRUE(transaction.ok());
        QSqlQuery failing(norva::Database::connection());
        EXPECT_TRUE(norva::runStatement(failing, "SELECT * FROM NO_SUCH_TABLE").isValid());
        EXPECT_FALSE(draw().ok) << "refused inside the aborted transaction";
    }
    const QString later = "INSERT INTO LATER (X) VALUES (?)";
    EXPECT_FALSE(norva::runBoundStatement(later, {1}).ok);

    const norva::StatementOutcome drawn = draw();
    EXPECT_TRUE(drawn.ok) << drawn.error.toStdString();
    EXPECT_EQ(scalar("SELECT ACTUAL FROM GCS").toInt(), 1);
    exec("CREATE TABLE LATER (X INTEGER)");
    EXPECT_TRUE(norva::runBoundStatement(later, {1}).ok);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM LATER").toInt(), 1);
}

/// A server that stops answering in the middle of a statement.
struct Freeze {
    const char* name;
    bool postmasterToo;  ///< the cancel request then gets no answer either
};

TEST_P(ConnectionWaits, AFrozenServerEndsTheStatementAfterTheResponseTimeout) {
    if (!isPostgres()) GTEST_SKIP() << "SQLite has no server";
    const Freeze cases[] = {{"Backend", false}, {"BackendAndPostmaster", true}};
    for (const Freeze& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t backend = scalar("SELECT pg_backend_pid()").toInt();
        ASSERT_EQ(draw().ok, true);
        freeze(backend);
        if (c.postmasterToo) freeze(parentOf(backend));
        QElapsedTimer clock;
        clock.start();
        const norva::StatementOutcome drawn = draw();
        const qint64 took = clock.elapsed();
        for (pid_t pid : stopped_) kill(pid, SIGCONT);
        stopped_.clear();
        EXPECT_FALSE(drawn.ok);
        EXPECT_EQ(drawn.error, "La base de datos no respondió en 1 s");
        EXPECT_TRUE(norva::Database::dialect().isDatabaseFailure(drawn.nativeCode));
        EXPECT_LT(took, 20000) << "the limit is 1 s and then 2 s for the cancel";
        // The connection was given up; the next one works.
        norva::Database::closeThread();
        EXPECT_TRUE(draw().ok);
    }
}

TEST_P(ConnectionWaits, ALostConnectionClosesWithoutDriverWarnings) {
    if (!isPostgres()) GTEST_SKIP() << "the server ends the connection: PostgreSQL only";
    // Statements prepared on the connection: a file manager's and the bound statements'.
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('C1', 'OC-1')");
    suite::OCP.clear();
    suite::OCP.CNSOCP = "C1";
    ASSERT_EQ(suite::OCP.fetch(suite::OCP.OCPLLAVE0), 0);
    ASSERT_TRUE(draw().ok);
    const int backend = scalar("SELECT pg_backend_pid()").toInt();

    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    norva::StatementOutcome drawn;
    int fetched = 0;
    QString fetchError;
    {
        // Inside a transaction the lost connection stays lost (outside one the next statement
        // would open another).
        norva::Transaction transaction;
        ASSERT_TRUE(transaction.ok());
        otherExec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
        drawn = draw();
        suite::OCP.clear();
        suite::OCP.CNSOCP = "C1";
        fetched = suite::OCP.tryFetch(suite::OCP.OCPLLAVE0);
        fetchError = suite::OCP.access().fileError();
        EXPECT_FALSE(transaction.commit());
        EXPECT_FALSE(transaction.outcomeUnknown()) << "no COMMIT was sent";
    }
    norva::Database::closeThread();
    qInstallMessageHandler(previous);

    EXPECT_FALSE(drawn.ok);
    EXPECT_TRUE(drawn.error == QString::fromUtf8(norva::failure::kServerStopped) ||
                drawn.error == QString::fromUtf8(norva::failure::kConnectionLost))
        << drawn.error.toStdString();
    EXPECT_EQ(fetched, norva::errc::FileSystemError);
    EXPECT_EQ(fetchError, QString::fromUtf8(norva::failure::kConnectionLost));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_P(ConnectionWaits, BuffersEndedInsideAFailedTransactionFreeTheirStatementsQuietly) {
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('C1', 'OC-1')");
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    {
        norva::Transaction transaction;
        ASSERT_TRUE(transaction.ok());
        {
            // A buffer of its own, as a routine keeps for one chain of writes.
            suite::OCPTable order;
            order.CNSOCP = "C1";
            EXPECT_EQ(order.fetch(suite::OCPTable::OCPLLAVE0), 0);
            QSqlQuery failing(norva::Database::connection());
            EXPECT_TRUE(norva::runStatement(failing, "SELECT * FROM NO_SUCH_TABLE").isValid());
        }  // ends while the transaction can only be rolled back
        EXPECT_FALSE(transaction.commit());
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    suite::OCPTable again;
    again.CNSOCP = "C1";
    EXPECT_EQ(again.fetch(suite::OCPTable::OCPLLAVE0), 0);
}

TEST_P(ConnectionWaits, TheUriFormConnectsAndNoFailureShowsThePassword) {
    if (!isPostgres()) GTEST_SKIP() << "a PostgreSQL connection string";
    PgConnInfo info;
    ASSERT_TRUE(info.parse(config_.conninfo, nullptr));
    QUrl url;
    url.setScheme("postgresql");
    url.setHost(info.value("host"));
    url.setPort(info.value("port").toInt());
    url.setPath('/' + info.value("dbname"));
    url.setUserName(info.value("user"));
    url.setPassword("S3cr;t ' x");  // the test server trusts its users: any password goes
    QUrlQuery query;
    query.addQueryItem("options", info.value("options"));
    url.setQuery(query);
    const QString uri = url.toString(QUrl::FullyEncoded);

    norva::DatabaseConfig byUri = config_;
    byUri.conninfo = uri;
    norva::Database::configure(byUri);
    QString error;
    ASSERT_TRUE(norva::Database::open(&error)) << error.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM GCS").toInt(), 1) << "the case's own schema";

    for (const QString& wrong :
         {QString(uri).replace('/' + info.value("dbname"), "/no_such_database"),
          QString(config_.conninfo + " password='S3cr;t' dbname=no_such_database"),
          QString("postgresql://ana:S3cr;t@127.0.0.1:1/norva")}) {
        norva::DatabaseConfig bad = config_;
        bad.conninfo = wrong;
        norva::Database::configure(bad);
        EXPECT_FALSE(norva::Database::open(&error));
        EXPECT_FALSE(error.contains("S3cr")) << error.toStdString();
        EXPECT_FALSE(error.contains("Unable")) << error.toStdString();
    }
    norva::Database::configure(config_);
}

// ---- A connection given back while idle

/// Lets the main thread's event loop run for `ms` milliseconds.
void idleFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

TEST_P(ConnectionWaits, AnIdleConnectionIsGivenBackAndReopenedAtTheNextStatement) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "connection_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    config_.idleReleaseMs = 200;
    norva::Database::configure(config_);
    ASSERT_TRUE(norva::Database::open());
    int closes = 0;
    const int hook = norva::Database::onClose([&] { ++closes; });
    const auto backend = [&] {
        return isPostgres() ? scalar("SELECT pg_backend_pid()").toInt() : 0;
    };
    const auto sessionsOf = [&](int pid) {
        QSqlQuery q(other());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1").arg(pid));
        return q.next() ? q.value(0).toInt() : -1;
    };

    // Statements prepared on the connection: a file manager's and a cached one.
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('C1', 'OC-1')");
    const auto fetchOrder = [] {
        suite::OCP.clear();
        suite::OCP.CNSOCP = "C1";
        return suite::OCP.fetch(suite::OCP.OCPLLAVE0);
    };
    ASSERT_EQ(fetchOrder(), 0);
    ASSERT_TRUE(draw().ok);
    const int first = backend();

    // Busy: a statement every 50 ms keeps it.
    for (int i = 0; i < 8; ++i) {
        idleFor(50);
        ASSERT_TRUE(draw().ok);
    }
    EXPECT_EQ(closes, 0);

    // Idle: given back, and the server's session ends.
    idleFor(600);
    EXPECT_EQ(closes, 1);
    if (isPostgres()) {
        int left = sessionsOf(first);
        for (int i = 0; i < 100 && left != 0; ++i, QThread::msleep(20)) left = sessionsOf(first);
        EXPECT_EQ(left, 0) << "the server still has the idle session";
    }

    // The next statements open a new connection and prepare their statements again.
    EXPECT_EQ(fetchOrder(), 0);
    EXPECT_EQ(QString(suite::OCP.NRO_OC), "OC-1");
    const norva::StatementOutcome drawn = draw();
    EXPECT_TRUE(drawn.ok) << drawn.error.toStdString();
    if (isPostgres()) EXPECT_NE(backend(), first);

    // An open transaction keeps its connection however long it waits.
    const int second = backend();
    const int closed = closes;
    {
        norva::Transaction t;
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE(draw().ok);
        idleFor(600);
        EXPECT_EQ(closes, closed);
        ASSERT_TRUE(draw().ok);
        EXPECT_TRUE(t.commit()) << t.error().toStdString();
    }
    if (isPostgres()) EXPECT_EQ(backend(), second);
    EXPECT_EQ(scalar("SELECT ACTUAL FROM GCS WHERE PREFIJO = 'OCP'").toInt(), 12);
    norva::Database::removeOnClose(hook);
}

TEST_P(ConnectionWaits, AStatementThePoolerLostSaysSessionPoolingIsNeeded) {
    if (!isPostgres()) GTEST_SKIP() << "prepared statements by name: PostgreSQL only";
    // A pooler in transaction mode runs the EXECUTE on a server connection that never saw the
    // PREPARE; forgetting every prepared statement of the session does the same to it.
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('C1', 'OC-1')");
    QSqlQuery q(norva::Database::connection());
    ASSERT_FALSE(norva::prepareStatement(q, "SELECT NRO_OC FROM OCP WHERE CNSOCP = ?").isValid());
    exec("DEALLOCATE ALL");
    q.addBindValue("C1");
    const QSqlError e = norva::runStatement(q);
    ASSERT_TRUE(e.isValid());
    EXPECT_EQ(e.nativeErrorCode(), "26000");
    EXPECT_EQ(norva::failureText(e), QString::fromUtf8(norva::failure::kSessionPoolingNeeded));
    EXPECT_TRUE(norva::Database::dialect().isDatabaseFailure(e.nativeErrorCode()));
}

// ---- A server that stops, a failover

/// The connection string with other servers (and more keys) in place of the test server.
QString withServers(const QString& conninfo, const QString& hosts, const QString& ports,
                    const QString& more = QString()) {
    PgConnInfo info;
    EXPECT_TRUE(info.parse(conninfo, nullptr));
    QStringList parts;
    for (const auto& [key, value] : info.pairs) {
        if (key == "host" || key == "port" || key == "hostaddr") continue;
        QString v = value;
        v.replace('\\', "\\\\").replace('\'', "\\'");
        parts << key + "='" + v + "'";
    }
    parts << "host='" + hosts + "'"
          << "port='" + ports + "'";
    if (!more.isEmpty()) parts << more;
    return parts.join(' ');
}

/// A loopback port where nothing listens.
int deadPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

QString reconnectedTo(int port) {
    return QStringLiteral("Se perdió la conexión con el servidor; se reconectó con 127.0.0.1:%1")
        .arg(port);
}

TEST_P(ConnectionWaits, AMultiHostStringReachesTheFirstServerThatTakesWrites) {
    if (!isPostgres()) GTEST_SKIP() << "a PostgreSQL connection string";
    PgConnInfo info;
    ASSERT_TRUE(info.parse(config_.conninfo, nullptr));
    const QString port = info.value("port");
    const QString ports = QString::number(deadPort()) + ',' + port;
    struct Case {
        const char* attrs;
        bool opens;  ///< the test server takes writes and is no standby
    };
    for (const Case& c :
         {Case{"target_session_attrs=read-write", true}, Case{"target_session_attrs=primary", true},
          Case{"target_session_attrs=standby", false}}) {
        SCOPED_TRACE(c.attrs);
        norva::DatabaseConfig multi = config_;
        multi.conninfo = withServers(config_.conninfo, "127.0.0.1,127.0.0.1", ports, c.attrs);
        norva::Database::configure(multi);
        QString error;
        // The hosts, the ports and the attribute reach libpq as written: the first server does
        // not answer, the second is reached only when it is of the kind asked for.
        ASSERT_EQ(norva::Database::open(&error), c.opens) << error.toStdString();
        if (c.opens) {
            EXPECT_EQ(scalar("SELECT inet_server_port()").toString(), port);
        }
    }
    norva::Database::configure(config_);
}

TEST_P(ConnectionWaits, ALostConnectionIsOpenedAgainAtTheNextActionAndToldOnce) {
    if (!isPostgres()) GTEST_SKIP() << "the server ends the connection: PostgreSQL only";
    PgConnInfo info;
    ASSERT_TRUE(info.parse(config_.conninfo, nullptr));
    const int port = info.value("port").toInt();
    norva::DatabaseConfig multi = config_;
    multi.conninfo = withServers(config_.conninfo, "127.0.0.1,127.0.0.1",
                                 QStringLiteral("%1,%2").arg(deadPort()).arg(port),
                                 "target_session_attrs=read-write");
    norva::Database::configure(multi);
    ASSERT_TRUE(norva::Database::open());
    norva::ScriptedInteraction ui;
    norva::Interaction::install(&ui);
    exec("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('C1', 'OC-1')");
    const auto fetchOrder = [] {
        suite::OCP.clear();
        suite::OCP.CNSOCP = "C1";
        return suite::OCP.tryFetch(suite::OCP.OCPLLAVE0);
    };
    const auto endBackend = [&](int pid) {
        otherExec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        for (int i = 0; i < 200; ++i, QThread::msleep(10)) {
            QSqlQuery q(other());
            q.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1").arg(pid));
            if (q.next() && q.value(0).toInt() == 0) return;
        }
        ADD_FAILURE() << "the backend did not end";
    };
    struct Case {
        const char* name;
        bool inTransaction;  ///< the loss meets a statement of an open transaction
    };
    for (const Case& c : {Case{"LostWhileIdle", false}, Case{"LostInsideATransaction", true}}) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ASSERT_EQ(fetchOrder(), 0);
        ASSERT_TRUE(draw().ok);
        const int before = scalar("SELECT pg_backend_pid()").toInt();
        const int drawnBefore = scalar("SELECT ACTUAL FROM GCS WHERE PREFIJO = 'OCP'").toInt();
        if (c.inTransaction) {
            norva::Transaction t;
            ASSERT_TRUE(t.ok());
            endBackend(before);
            // The action that meets the loss is not done, and nothing of it goes on elsewhere.
            EXPECT_FALSE(draw().ok);
            EXPECT_NE(fetchOrder(), 0);
            EXPECT_FALSE(t.commit());
            EXPECT_FALSE(t.outcomeUnknown());
            EXPECT_TRUE(ui.records().empty()) << "the reconnection waits for the next action";
        } else {
            endBackend(before);
        }
        // The next action opens a new connection, prepares its statements again and tells
        // the user once which server it reached.
        EXPECT_EQ(fetchOrder(), 0);
        EXPECT_EQ(QString(suite::OCP.NRO_OC), "OC-1");
        const norva::StatementOutcome drawn = draw();
        EXPECT_TRUE(drawn.ok) << drawn.error.toStdString();
        EXPECT_NE(scalar("SELECT pg_backend_pid()").toInt(), before);
        EXPECT_EQ(scalar("SELECT ACTUAL FROM GCS WHERE PREFIJO = 'OCP'").toInt(), drawnBefore + 1)
            << "nothing of the lost transaction was done again";
        const auto told = ui.records();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].text, reconnectedTo(port));
    }
    norva::Interaction::install(nullptr);
    norva::Database::configure(config_);
}

TEST_P(ConnectionWaits, AScanWhoseConnectionWasOpenedAgainFailsInsteadOfEndingEarly) {
    if (!isPostgres()) GTEST_SKIP() << "the server ends the connection: PostgreSQL only";
    for (const char* key : {"C1", "C2", "C3"})
        exec(QStringLiteral("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES ('%1', '%1')").arg(key));
    norva::ScriptedInteraction ui;
    norva::Interaction::install(&ui);
    suite::OCP.clear();
    suite::OCP.set(suite::OCP.OCPLLAVE0);
    ASSERT_EQ(suite::OCP.next(), 0);
    EXPECT_EQ(QString(suite::OCP.CNSOCP), "C1");
    // The server ends the connection while the scan stands on its first row; another table's
    // statement opens it again.
    const int backend = scalar("SELECT pg_backend_pid()").toInt();
    otherExec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
    for (int i = 0; i < 200; ++i, QThread::msleep(10)) {
        QSqlQuery q(other());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1").arg(backend));
        if (q.next() && q.value(0).toInt() == 0) break;
    }
    ASSERT_TRUE(draw().ok);
    EXPECT_EQ(ui.records().size(), 1u) << "the reconnection is told";
    // The rest of the scan went with the old connection: its next step fails, never reads as
    // the end of the rows.
    EXPECT_EQ(suite::OCP.next(), norva::errc::FileSystemError);
    EXPECT_EQ(suite::OCP.access().fileError(), QString::fromUtf8(norva::failure::kConnectionLost));
    suite::OCP.set(suite::OCP.OCPLLAVE0);
    int rows = 0;
    while (suite::OCP.next() == 0) ++rows;
    EXPECT_EQ(rows, 3) << "a new scan reads them all";
    norva::Interaction::install(nullptr);
}

TEST_P(ConnectionWaits, ACommitWhoseAnswerWasLostIsCheckedOnTheServerReachedAgain) {
    if (!isPostgres()) GTEST_SKIP() << "the server ends the connection: PostgreSQL only";
    PgConnInfo info;
    ASSERT_TRUE(info.parse(config_.conninfo, nullptr));
    testsupport::CommitProxy proxy;
    ASSERT_TRUE(proxy.start(info.value("port").toInt()));
    norva::DatabaseConfig relayed = config_;
    relayed.conninfo = withServers(config_.conninfo, "127.0.0.1", QString::number(proxy.port()));
    norva::Database::configure(relayed);
    ASSERT_TRUE(norva::Database::open());
    norva::ScriptedInteraction ui;
    norva::Interaction::install(&ui);
    using Drop = testsupport::CommitProxy::Drop;
    struct Case {
        const char* name;
        Drop drop;
        bool unknown;
        int stored;
    };
    int n = 0;
    for (const Case& c : {Case{"AnswerLostAfterTheCommit", Drop::AfterCommit, true, 1},
                          Case{"LostBeforeTheCommitArrived", Drop::BeforeCommit, true, 0},
                          Case{"Answered", Drop::Never, false, 1}}) {
        SCOPED_TRACE(c.name);
        ui.clear();
        const QString key = QStringLiteral("K%1").arg(++n);
        {
            norva::Transaction t;
            ASSERT_TRUE(t.ok());
            ASSERT_TRUE(norva::runBoundStatement("INSERT INTO OCP (CNSOCP, NRO_OC) VALUES (?, ?)",
                                                 {key, key})
                            .ok);
            proxy.dropAtNextCommit(c.drop);
            EXPECT_EQ(t.commit(), !c.unknown);
            EXPECT_EQ(t.outcomeUnknown(), c.unknown);
        }
        EXPECT_EQ(norva::Database::lastWriteUnknown(), c.unknown);
        ASSERT_TRUE(norva::Database::reopenAfterLoss());
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT COUNT(*) FROM OCP WHERE CNSOCP = '%1'").arg(key)).toInt(),
            c.stored);
        const auto told = ui.records();
        ASSERT_EQ(told.size(), c.unknown ? 1u : 0u);
        if (c.unknown) {
            EXPECT_EQ(told[0].text, reconnectedTo(proxy.port()));
        }
    }
    norva::Interaction::install(nullptr);
    norva::Database::configure(config_);
}

NORVA_ON_ENGINES(ConnectionWaits);

TEST(WaitSettings, TheIdleTimeIsReadInSecondsFromBaseDatos) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* text;
        int ms;
    };
    int file = 0;
    for (const Case& c :
         {Case{"TiempoInactividad=0.2\n", 200}, Case{"TiempoInactividad=600\n", 600000},
          Case{"TiempoInactividad=no\n", 300000}, Case{"", 300000},
          Case{"EsperaConmutacion=90\n", 300000}}) {
        SCOPED_TRACE(c.text);
        // A file of its own per case: QSettings keeps what it read of a file.
        const QString path = dir.filePath(QStringLiteral("Norva%1.INI").arg(++file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[BaseDatos]\n") + c.text);
        file.close();
        norva::IniManager ini;
        ini.init(path);
        norva::DatabaseConfig config;
        norva::readWaitSettings(ini, &config);
        EXPECT_EQ(config.idleReleaseMs, c.ms);
        EXPECT_EQ(config.failoverWaitMs,
                  QByteArray(c.text).startsWith("EsperaConmutacion") ? 90000 : 60000);
        ini.kill();
    }
}

TEST(SilentServer, AServerThatAcceptsAndNeverAnswersEndsTheOpenAtTheConnectTimeout) {
    // A socket that listens and never answers: the kernel completes the connection.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);

    norva::DatabaseConfig config;
    config.engine = Engine::PostgreSQL;
    config.conninfo = QStringLiteral("host=127.0.0.1 port=%1 dbname=norva user=norva")
                          .arg(ntohs(address.sin_port));
    config.connectTimeoutS = 2;
    norva::Database::configure(config);
    QString error;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(norva::Database::open(&error));
    EXPECT_LT(clock.elapsed(), 20000) << "the limit is 2 s; without one libpq waits for good";
    EXPECT_TRUE(error.startsWith("el servidor de la base de datos no respondió en 2 s"))
        << error.toStdString();
    close(listener);
}

}  // namespace
