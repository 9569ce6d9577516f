// Rows of the rights service written straight into its tables, for tests that need users with
// given rights.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <array>

#include "platform/core/file_manager.h"
#include "suite/tables.h"

namespace testsupport {

/// A user of a group, active unless told otherwise (no password).
inline void addUserRow(const QString& user, const QString& group, norva::Byte active = 1) {
    suite::SUSRTable row;
    row.USUARIO = user;
    row.GRUPO = group;
    row.ACTIVO = active;
    ASSERT_EQ(row.add(), norva::errc::NoError) << row.access().fileError().toStdString();
}

/// The user's insert, change, delete and view-only rights on a process ("*": every process).
inline void addRightsRow(const QString& user, const QString& application, const QString& process,
                         std::array<norva::Byte, 4> flags, norva::Byte refused = 0) {
    suite::SDERTable row;
    row.USUARIO = user;
    row.APLICACION = application;
    row.PROCESO = process;
    row.A_ADI = flags[0];
    row.A_MOD = flags[1];
    row.A_BOR = flags[2];
    row.A_VERONLY = flags[3];
    row.SINACCESO = refused;
    ASSERT_EQ(row.add(), norva::errc::NoError) << row.access().fileError().toStdString();
}

}  // namespace testsupport
