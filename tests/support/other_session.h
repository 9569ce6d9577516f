// Another user's session for tests of concurrent writes: a thread with its own connection to
// the case's database that begins a write transaction, runs one statement and holds the
// transaction until it is released.
#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <future>
#include <thread>

#include "platform/core/database.h"

namespace testsupport {

class OtherSession {
public:
    /// Returns once the statement ran (or failed); the transaction commits when `release` is
    /// ready, and the destructor waits for that.
    OtherSession(const QString& statement, std::shared_future<void> release) {
        thread_ = std::thread([this, statement, release] {
            {
                QSqlQuery q(norva::Database::connection());
                const bool begun = q.exec(norva::Database::dialect().beginWrite());
                const bool ran = begun && q.exec(statement);
                error_ = ran ? QString() : q.lastError().text();
                ready_.set_value();
                release.wait();
                if (ran) q.exec(QStringLiteral("COMMIT"));
            }
            norva::Database::closeThread();
        });
        ready_.get_future().wait();
    }
    ~OtherSession() { thread_.join(); }
    OtherSession(const OtherSession&) = delete;
    OtherSession& operator=(const OtherSession&) = delete;
    /// Why its statement did not run; empty when it holds its transaction.
    QString error() const { return error_; }

private:
    std::promise<void> ready_;
    QString error_;
    std::thread thread_;
};

}  // namespace testsupport
