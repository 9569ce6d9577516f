// What the tests of reads sent to a hot standby share (scripts/pg_replica_test.sh starts the
// primary and the standby and sets NORVA_TEST_REPLICA_PG, the standby for NORVA's role, and
// NORVA_TEST_REPLICA_ADMIN, the standby as its superuser).
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QVariant>

#include "platform/core/database.h"

namespace testsupport {

inline QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

/// A connection of the test's own, outside the host's routing.
class OwnConnection {
public:
    explicit OwnConnection(const QString& conninfo) {
        norva::DatabaseConfig config;
        config.engine = norva::Engine::PostgreSQL;
        config.conninfo = conninfo;
        name_ = QStringLiteral("replica-test-%1").arg(++counter_);
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        QString error;
        opened_ = norva::openOwnConnection(db_, config, &error);
        error_ = error;
    }
    ~OwnConnection() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    bool opened() const { return opened_; }
    QString error() const { return error_; }
    QVariant scalar(const QString& sql) {
        QSqlQuery q(db_);
        if (!q.exec(sql) || !q.next()) {
            error_ = q.lastError().text();
            return {};
        }
        return q.value(0);
    }
    bool exec(const QString& sql) {
        QSqlQuery q(db_);
        if (q.exec(sql)) return true;
        error_ = q.lastError().text();
        return false;
    }

private:
    static inline int counter_ = 0;
    QString name_;
    QSqlDatabase db_;
    bool opened_ = false;
    QString error_;
};

/// Sets the standby's replay delay (recovery_min_apply_delay) and waits until it is in force.
inline bool setStandbyDelay(OwnConnection& admin, const QString& delay) {
    if (!admin.exec(
            QStringLiteral("ALTER SYSTEM SET recovery_min_apply_delay = '%1'").arg(delay)) ||
        !admin.exec(QStringLiteral("SELECT pg_reload_conf()")))
        return false;
    for (int i = 0; i < 100; ++i) {
        if (admin.scalar(QStringLiteral("SHOW recovery_min_apply_delay")).toString() == delay)
            return true;
        QThread::msleep(50);
    }
    return false;
}

/// Waits until the standby has replayed everything the primary holds now.
inline bool standbyCaughtUp(OwnConnection& primary, OwnConnection& admin) {
    const QString lsn =
        primary.scalar(QStringLiteral("SELECT pg_current_wal_insert_lsn()::text")).toString();
    if (lsn.isEmpty()) return false;
    for (int i = 0; i < 400; ++i) {
        if (admin.scalar(QStringLiteral("SELECT pg_last_wal_replay_lsn() >= '%1'::pg_lsn").arg(lsn))
                .toBool())
            return true;
        QThread::msleep(25);
    }
    return false;
}

}  // namespace testsupport
