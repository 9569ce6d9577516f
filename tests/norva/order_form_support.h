// What the order form tests share: the demo database on each engine, the working session, users
// with chosen rights, and loading an order with its supplier as the order browse leaves them.
#pragma once

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/core/database.h"
#include "platform/core/file_manager.h"
#include "platform/core/request.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "support/db_fixture.h"
#include "support/rights_rows.h"
#include "support/ui_harness.h"

namespace testsupport {

/// Another host working on the same database at the same time: `work` runs on a thread of its
/// own, with its own connection and record buffers, in one transaction that it keeps open
/// `holdMs` milliseconds after the work before it commits. The constructor returns once the
/// work has run (its locks are held then); the destructor waits for the commit.
class OtherHost {
public:
    explicit OtherHost(std::function<void()> work, int holdMs = 0) {
        std::promise<void> ran;
        std::future<void> done = ran.get_future();
        thread_ = std::thread([work = std::move(work), holdMs, ran = std::move(ran)]() mutable {
            {
                norva::Transaction transaction;
                EXPECT_TRUE(transaction.ok()) << transaction.error().toStdString();
                work();
                ran.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                EXPECT_TRUE(transaction.commit()) << transaction.error().toStdString();
            }
            norva::Database::closeThread();
        });
        done.wait();
    }
    ~OtherHost() { join(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    /// Runs a statement on the other host's connection (call it inside `work`).
    static void exec(const QString& sql) {
        QSqlQuery q(norva::Database::connection());
        const QSqlError e = norva::runStatement(q, sql);
        EXPECT_FALSE(e.isValid()) << sql.toStdString() << ": " << e.text().toStdString();
    }
    /// Locks an order as another host's write to it does (no lock on SQLite, whose write
    /// transaction holds the whole database).
    static void lockOrder(const QString& key) {
        exec(QStringLiteral("SELECT CNSOCP FROM OCP WHERE CNSOCP = '%1'").arg(key) +
             norva::Database::dialect().lockRows());
    }

private:
    std::thread thread_;
};

class OrderFormTest : public DbTest {
protected:
    void SetUp() override {
        ensureApplication();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        loadDemo();
        norva::GlobalRequest = 0;
        suite::GLO.CIAUSR = "01";
        suite::GLO.BODEGA = "01";
        suite::GLO.IDSEDE = "1";
        suite::GLO.USUARIO = "ADMIN";
        suite::PELMO = suite::PelmoGlobals{};
        suite::PELMO.APLICACION = "NORVA";
        suite::PELMO.USUARIO = "ADMIN";
        suite::PELMO.GRUPO = "ADM";
        // The first user of the rights service holds every right of the application.
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));
    }
    void TearDown() override {
        norva::GlobalRequest = 0;
        DbTest::TearDown();
    }
    /// Works as a user of group ADM with these insert, change, delete and view-only rights on
    /// `process`.
    void workAs(const QString& user, const QString& process, std::array<norva::Byte, 4> rights) {
        addUserRow(user, "ADM");
        addRightsRow(user, "NORVA", process, rights);
        suite::PELMO.USUARIO = user;
    }
    /// The order of a number (OC-1001) in the OCP buffer and its supplier in PRO, as the order
    /// browse leaves them; the request the next form opens with.
    void openOrder(const QString& number, norva::Long request) {
        suite::OCP.clear();
        suite::OCP.COMPANIA = "01";
        suite::OCP.BODEGA = "01";
        suite::OCP.NRO_OC = number;
        ASSERT_EQ(suite::OCP.fetch(suite::OCPTable::OCPLLAVE), norva::errc::NoError)
            << number.toStdString();
        suite::PRO.clear();
        suite::PRO.IDTERCERO = suite::OCP.IDTERCERO;
        if (suite::PRO.fetch(suite::PROTable::PROLLAVE) != norva::errc::NoError) suite::PRO.clear();
        norva::GlobalRequest = request;
    }
    /// The order numbers the order browse's list shows, top to bottom.
    static QStringList numbers(norva::WindowManager& w) {
        QStringList texts;
        for (int r = 0; r < listRowCount(w, "?Browse:1"); ++r)
            texts << cellText(w, "?Browse:1", r, 0).trimmed();
        return texts;
    }
    /// Chooses the order of a number in the order browse's list (double-click).
    static void pickOrder(norva::WindowManager& w, const QString& number) {
        const int row = static_cast<int>(numbers(w).indexOf(number));
        ASSERT_GE(row, 0) << number.toStdString();
        pickRow(w, "?Browse:1", row);
    }
    QString text(const QString& sql) { return scalar(sql).toString(); }
    int count(const QString& sql) { return scalar(sql).toInt(); }

    ScriptedMessages messages_;
};

}  // namespace testsupport
