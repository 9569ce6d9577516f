// Texts with characters outside the Basic Multilingual Plane written through the record buffers
// and read back, on both engines.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "platform/core/file_manager.h"
#include "suite/tables.h"
#include "support/db_fixture.h"

using namespace suite;

namespace {

const QString kSmile = QStringLiteral("😀");  // one character, two UTF-16 units

class TextStorage : public testsupport::DbTest {
protected:
    /// The column as stored, read by the order number; on SQLite also checked to be the UTF-8
    /// bytes of the text (SQLite keeps whatever bytes it is given).
    QString stored(const QString& column, const QString& number) {
        QSqlQuery q(norva::Database::connection());
        q.prepare(QStringLiteral("SELECT %1 FROM OCP WHERE NRO_OC = ?").arg(column));
        q.addBindValue(number);
        if (!q.exec() || !q.next()) {
            ADD_FAILURE() << column.toStdString() << " of " << number.toStdString();
            return {};
        }
        const QString text = q.value(0).toString();
        if (!isPostgres()) {
            q.prepare(QStringLiteral("SELECT hex(%1) FROM OCP WHERE NRO_OC = ?").arg(column));
            q.addBindValue(number);
            EXPECT_TRUE(q.exec() && q.next());
            EXPECT_EQ(q.value(0).toString(), QString::fromLatin1(text.toUtf8().toHex().toUpper()))
                << column.toStdString() << " holds bytes that are not the UTF-8 of its text";
        }
        return text;
    }
};

TEST_P(TextStorage, TextsLongerThanTheBufferAreCutOnACharacterAndStoredAsHeld) {
    const struct {
        const char* name;
        QString given;  // into CNSOCP, CSTRING(41): 40 characters
        QString held;
    } cases[] = {
        {"pair across the cut", QStringLiteral("a") + kSmile.repeated(40),
         QStringLiteral("a") + kSmile.repeated(39)},
        {"pairs only", kSmile.repeated(41), kSmile.repeated(40)},
        {"as many as fit", QStringLiteral("b") + kSmile.repeated(39),
         QStringLiteral("b") + kSmile.repeated(39)},
        {"accented letters", QStringLiteral("ñ").repeated(41), QStringLiteral("ñ").repeated(40)},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString nro = QString::number(++number);
        OCP.clear();
        OCP.CNSOCP = c.given;
        OCP.NRO_OC = nro;
        OCP.OBSERVACIONES = c.given;
        EXPECT_EQ(OCP.CNSOCP.str(), c.held);
        ASSERT_EQ(OCP.add(), 0) << OCP.access().fileError().toStdString();
        EXPECT_EQ(stored(QStringLiteral("CNSOCP"), nro), c.held);
        EXPECT_EQ(stored(QStringLiteral("OBSERVACIONES"), nro), c.given);

        OCP.clear();
        OCP.CNSOCP = c.held;
        ASSERT_EQ(OCP.fetch(OCP.OCPLLAVE0), 0);
        EXPECT_EQ(OCP.NRO_OC.str(), nro);
        EXPECT_EQ(OCP.OBSERVACIONES.str(), c.given);
    }
}

TEST_P(TextStorage, EveryTextColumnTakesAndGivesBackAsManyCharactersAsItsBufferHolds) {
    // Each text column filled to the buffer's capacity with two-unit characters: the column's
    // width must take them all, and a fetch must give them all back.
    const norva::TableDef& def = OCP.def();
    OCP.clear();
    std::vector<QString> held(def.columns.size());
    for (int i = 0; i < OCP.columnCount(); ++i) {
        if (def.columns[i].type != norva::ColumnType::CString) continue;
        held[i] = kSmile.repeated(def.columns[i].size - 1);
        OCP.setValue(i, held[i] + kSmile);
        ASSERT_EQ(OCP.value(i).toString(), held[i]) << def.columns[i].name.toStdString();
    }
    ASSERT_EQ(OCP.add(), 0) << OCP.access().fileError().toStdString();
    OCP.clear();
    OCP.CNSOCP = held[def.columnIndex(QStringLiteral("CNSOCP"))];
    ASSERT_EQ(OCP.fetch(OCP.OCPLLAVE0), 0);
    for (int i = 0; i < OCP.columnCount(); ++i) {
        if (def.columns[i].type != norva::ColumnType::CString) continue;
        EXPECT_EQ(OCP.value(i).toString(), held[i]) << def.columns[i].name.toStdString();
        QSqlQuery q(norva::Database::connection());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT LENGTH(%1) FROM OCP").arg(def.columns[i].name)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), def.columns[i].size - 1) << def.columns[i].name.toStdString();
    }
}

NORVA_ON_ENGINES(TextStorage);

}  // namespace
