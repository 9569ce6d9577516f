// Reads sent to a hot standby of the PostgreSQL primary, where one is configured: the browse
// pages, look-ups, consultations and the report's reading pass. Everything else, and every read
// while this thread has a transaction open, stays on the primary.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include "platform/core/export.h"

namespace norva {

class IniManager;

/// The standby's connection string and how long a read waits for it to catch up.
struct ReadReplicaConfig {
    QString conninfo;          ///< empty: no replica, every read goes to the primary
    int catchUpWaitMs = 2000;  ///< past this, a read the standby has not caught up with goes
                               ///< to the primary
};

/// Takes "ConexionLectura" and "EsperaReplica" (seconds) of section "BaseDatos".
NORVA_CORE_API void readReplicaSettings(const IniManager& ini, ReadReplicaConfig* config);

class NORVA_CORE_API ReadReplica {
public:
    /// Chooses the standby for every thread (an empty connection string: none). Only a
    /// PostgreSQL primary has one.
    static void configure(const ReadReplicaConfig& config);
    static bool configured();
    static ReadReplicaConfig config();

    /// The standby's connection for a read of this thread, or null when the read goes to the
    /// primary: no standby configured or reachable, a transaction open on this thread, or the
    /// standby not replayed past the host's last write within the wait.
    static QSqlDatabase* readConnection();
    /// Whether `db` is this thread's standby connection.
    static bool isReplica(const QSqlDatabase& db);
    /// Counts the openings of this thread's standby connection: statements prepared on an
    /// earlier one are no longer valid.
    static int generation();

    /// The host wrote (a commit, or a write outside a transaction): later reads go to the
    /// standby only once it has replayed past the primary's position after that write.
    static void noteWrite();
    /// Later reads wait for the primary's current position (a read that a write follows).
    static void catchUpWithPrimary();
    /// Whether a read that failed on the standby is to be sent to the primary instead (a
    /// replication conflict, SQLSTATE 40001, or the standby lost); a lost standby connection is
    /// closed, to be opened again later.
    static bool retryOnPrimary(const QSqlError& error);

    /// Runs a statement on this thread's standby connection through runStatement(), with the
    /// response timeout watched as on the primary.
    static QSqlError run(QSqlQuery& query, const QString& sql = QString());

    /// Closes this thread's standby connection.
    static void closeThread();
};

/// While one lives on this thread, pass-through SELECT statements outside a transaction go to
/// the standby too (the consultations and the report's reading pass); page reads always do.
class NORVA_CORE_API ReplicaReads {
public:
    ReplicaReads();
    ~ReplicaReads();
    ReplicaReads(const ReplicaReads&) = delete;
    ReplicaReads& operator=(const ReplicaReads&) = delete;
    static bool active();
};

}  // namespace norva
