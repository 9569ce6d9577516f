// Routing of reads to a hot standby: each thread's own standby connection, and the host's last
// write position that a standby must have replayed before it serves a read (so that the host
// reads its own writes).
#include "platform/core/read_replica.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/core/context.h"
#include "platform/core/database.h"
#include "platform/core/errors.h"

namespace norva {

namespace {

std::mutex replicaMutex;
ReadReplicaConfig sharedReplica;
std::atomic<bool> replicaOn{false};
std::atomic<int> replicaGeneration{0};  // counts configure() calls
QAtomicInt replicaCounter;

// The primary's WAL position that the standby must have replayed before it serves a read.
std::atomic<quint64> requiredLsn{0};
// The host wrote since requiredLsn was last taken from the primary.
std::atomic<bool> wroteSince{false};

// A lost standby is tried again after this long; until then reads go to the primary.
constexpr qint64 kRetryOpenMs = 30000;

/// A WAL position as the server writes it ("16/B374D848"), or 0 when it is none.
quint64 parseLsn(const QString& text) {
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash <= 0) return 0;
    bool high = false, low = false;
    const quint64 h = text.left(slash).toULongLong(&high, 16);
    const quint64 l = text.mid(slash + 1).toULongLong(&low, 16);
    return high && low ? (h << 32) | l : 0;
}

struct ThreadReplica {
    QString name;
    QSqlDatabase db;
    int configuredAs = -1;   // the configure() generation it was opened for
    int generation = 0;      // counts this thread's openings
    quint64 replayed = 0;    // the standby's replay position when last asked
    bool unbounded = false;  // not in recovery: a primary named as the replica
    QElapsedTimer failedAt;  // when the standby last failed
    int failedFor = -1;      // the configure() generation it failed for
    quint64 gaveUpOn = 0;    // the position last waited for in vain
    int closeHook = -1;      // closes it with the thread's primary connection

    // At thread exit the file managers' statements may outlive this: the connection closes,
    // and Qt forgets its name when the process ends.
    ~ThreadReplica() {
        Database::removeOnClose(closeHook);
        if (db.isOpen()) db.close();
    }

    void close() {
        if (name.isEmpty()) return;
        if (db.isOpen()) db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        name.clear();
        replayed = 0;
        unbounded = false;
    }

    bool open(const ReadReplicaConfig& replica, int configuredGeneration) {
        close();
        // A standby that failed is left alone for a while, unless another one was chosen since.
        if (failedAt.isValid() && failedAt.elapsed() < kRetryOpenMs &&
            failedFor == configuredGeneration)
            return false;
        DatabaseConfig cfg = Database::config();
        cfg.conninfo = replica.conninfo;
        name = QStringLiteral("norva-replica-%1").arg(replicaCounter.fetchAndAddRelaxed(1));
        db = QSqlDatabase::addDatabase(Database::dialect().driverName(), name);
        QString error;
        if (!openOwnConnection(db, cfg, &error) ||
            !Database::dialect().setUpSession(db, &error, cfg.lockTimeoutMs)) {
            close();
            failedAt.start();
            failedFor = configuredGeneration;
            return false;
        }
        failedAt.invalidate();
        // Whatever closes the primary's connection (given back while idle, the thread's
        // connection closed) closes this one too, so that neither holds a server connection
        // the other gave back.
        if (closeHook < 0) closeHook = Database::onClose([this] { close(); });
        configuredAs = configuredGeneration;
        ++generation;
        return true;
    }

    /// Asks the standby how far it has replayed; false when it did not answer.
    bool askReplayed() {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        AnswerDeadline deadline(db, Database::config().responseTimeoutMs);
        const bool ok =
            q.exec(QStringLiteral("SELECT pg_is_in_recovery(), pg_last_wal_replay_lsn()::text")) &&
            q.next();
        deadline.end();
        if (!ok) {
            close();
            failedAt.start();
            failedFor = configuredAs;
            return false;
        }
        unbounded = !q.value(0).toBool();
        replayed = std::max(replayed, parseLsn(q.value(1).toString()));
        return true;
    }
};

thread_local ThreadReplica threadReplica;
// How many ReplicaReads scopes the running context has open: a report's reading pass in one
// window sends no other window's reads to the standby.
const ContextLocal<int> replicaReadsDepth;

/// The primary's current WAL position, read on this thread's connection; 0 when unknown.
quint64 primaryPosition() {
    QSqlDatabase& db = Database::connection();
    if (!db.isOpen()) return 0;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (runStatement(q, QStringLiteral("SELECT pg_current_wal_insert_lsn()::text")).isValid() ||
        !q.next())
        return 0;
    return parseLsn(q.value(0).toString());
}

void raiseRequired(quint64 lsn) {
    quint64 seen = requiredLsn.load();
    while (lsn > seen && !requiredLsn.compare_exchange_weak(seen, lsn)) {
    }
}

}  // namespace

void readReplicaSettings(const IniManager& ini, ReadReplicaConfig* config) {
    const QString section = QStringLiteral("BaseDatos");
    const QString conninfo = ini.fetch(section, QStringLiteral("ConexionLectura")).trimmed();
    if (!conninfo.isEmpty()) config->conninfo = conninfo;
    bool number = false;
    const double wait = ini.fetch(section, QStringLiteral("EsperaReplica")).toDouble(&number);
    if (number && wait >= 0 && wait < 2e6)
        config->catchUpWaitMs = static_cast<int>(std::ceil(wait * 1000));
}

void ReadReplica::configure(const ReadReplicaConfig& config) {
    threadReplica.close();
    std::lock_guard lock(replicaMutex);
    sharedReplica = config;
    replicaOn = !config.conninfo.trimmed().isEmpty();
    ++replicaGeneration;
    requiredLsn = 0;
    wroteSince = false;
}

bool ReadReplica::configured() { return replicaOn.load(); }

ReadReplicaConfig ReadReplica::config() {
    std::lock_guard lock(replicaMutex);
    return sharedReplica;
}

QSqlDatabase* ReadReplica::readConnection() {
    if (!replicaOn.load() || Database::config().engine != Engine::PostgreSQL ||
        Transaction::active())
        return nullptr;
    ThreadReplica& tr = threadReplica;
    const int configuredGeneration = replicaGeneration.load();
    ReadReplicaConfig replica;
    {
        std::lock_guard lock(replicaMutex);
        replica = sharedReplica;
    }
    if (tr.name.isEmpty() || tr.configuredAs != configuredGeneration || !tr.db.isOpen()) {
        if (!tr.open(replica, configuredGeneration)) return nullptr;
    }
    // The host's writes since the position was last taken: the primary's position now is at or
    // past every one of their commits.
    if (wroteSince.exchange(false)) {
        const quint64 now = primaryPosition();
        if (now == 0) {
            wroteSince = true;  // not known: read the primary this time
            return nullptr;
        }
        raiseRequired(now);
    }
    const quint64 required = requiredLsn.load();
    if (tr.unbounded || tr.replayed >= required) return &tr.db;
    // A position already waited for in vain is asked about once more, without waiting again:
    // a standby that lags far behind does not make every read wait.
    const int waitMs = tr.gaveUpOn == required ? 0 : replica.catchUpWaitMs;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (!tr.askReplayed()) return nullptr;
        if (tr.unbounded || tr.replayed >= required) return &tr.db;
        if (waited.elapsed() >= waitMs) {
            tr.gaveUpOn = required;
            return nullptr;
        }
        QThread::msleep(
            static_cast<unsigned long>(std::min<qint64>(20, waitMs - waited.elapsed() + 1)));
    }
}

bool ReadReplica::isReplica(const QSqlDatabase& db) {
    return !threadReplica.name.isEmpty() && db.connectionName() == threadReplica.name;
}

int ReadReplica::generation() { return threadReplica.generation; }

void ReadReplica::noteWrite() {
    if (replicaOn.load(std::memory_order_relaxed)) wroteSince.store(true);
}

void ReadReplica::catchUpWithPrimary() {
    if (!replicaOn.load() || Database::config().engine != Engine::PostgreSQL) return;
    wroteSince = false;
    const quint64 now = primaryPosition();
    if (now == 0) {
        wroteSince = true;
        return;
    }
    raiseRequired(now);
}

bool ReadReplica::retryOnPrimary(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("40001")) return true;
    // The standby gone (no answer, a connection failure): read the primary, open it later.
    if (error.type() == QSqlError::ConnectionError || code.startsWith(QLatin1String("08")) ||
        code.startsWith(QLatin1String("57P")) || !threadReplica.db.isOpen() || code.isEmpty()) {
        threadReplica.failedFor = threadReplica.configuredAs;
        threadReplica.close();
        threadReplica.failedAt.start();
        return true;
    }
    return false;
}

QSqlError ReadReplica::run(QSqlQuery& query, const QString& sql) {
    AnswerDeadline deadline(threadReplica.db, Database::config().responseTimeoutMs);
    QSqlError e = runStatement(query, sql);
    if (deadline.end()) e = deadline.error();
    return e;
}

void ReadReplica::closeThread() { threadReplica.close(); }

ReplicaReads::ReplicaReads() { ++*replicaReadsDepth; }
ReplicaReads::~ReplicaReads() { --*replicaReadsDepth; }
bool ReplicaReads::active() { return *replicaReadsDepth > 0; }

}  // namespace norva
