// What the printing tests share: the demo database on each engine with the working session of
// its company and warehouse "01", logged in to NORVA as ADMIN, the first user of the rights
// service (every right); and the fields of a line of the report's export file.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "support/db_fixture.h"
#include "support/ui_harness.h"

namespace testsupport {

/// A fixture that overrides SetUp calls this one first and returns right after it when
/// IsSkipped() or HasFatalFailure(). The classification's criteria start and end empty.
class DemoSessionTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ensureApplication();
        loadDemo();
        suite::GLO.CIAUSR = "01";
        suite::GLO.BODEGA = "01";
        suite::GLO.QCL.clear();
        suite::PELMO.APLICACION = "NORVA";
        suite::PELMO.USUARIO = "ADMIN";
        ASSERT_TRUE(pelmo::addUser("ADMIN", "ADM", "secreta"));
    }
    void TearDown() override {
        suite::GLO.QCL.clear();
        DbTest::TearDown();
    }
};

/// The fields of one CSV line (RFC 4180 quoting).
inline QStringList csvFields(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

}  // namespace testsupport
