// Every window the module exports, opened offscreen on the demo database through its export as
// the host would call it: the window is built from a description, and the description binds —
// its columns and keys exist on the server, its filters are statements the server takes, its
// look-ups are procedures that a sibling library exports, and its names are unique and
// registered in window order.
#include <elf.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <cstring>
#include <functional>

#include "platform/core/request.h"
#include "platform/ui/window_description.h"
#include "platform/ui/window_manager.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"
#include "suite/lifecycle.h"
#include "support/db_fixture.h"
#include "support/loaded_module.h"
#include "support/ui_harness.h"

using namespace suite;

namespace {

using norva::ColumnRef;
using norva::ControlDesc;
using norva::ControlKind;
using norva::WindowDescription;

/// Exports that open no window: the entry points, the window-less generation and the batch print
/// (which prints with the device the host set, without asking).
const QSet<QString> kWindowless = {"NORVA:INIT", "NORVA:KILL", "NORVA:SRCRQU", "NORVA:SRCOCP"};

/// The functions a shared library exports whose names start with `prefix`, read from its dynamic
/// symbol table.
QStringList exportedFunctions(const QString& path, const QByteArray& prefix) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray image = file.readAll();
    const char* base = image.constData();
    if (image.size() < static_cast<qsizetype>(sizeof(Elf64_Ehdr))) return {};
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
    QStringList names;
    for (int s = 0; s < header->e_shnum; ++s) {
        if (sections[s].sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr& strings = sections[sections[s].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + sections[s].sh_offset);
        const size_t count = sections[s].sh_size / sizeof(Elf64_Sym);
        for (size_t i = 0; i < count; ++i) {
            if (ELF64_ST_TYPE(symbols[i].st_info) != STT_FUNC || symbols[i].st_shndx == SHN_UNDEF)
                continue;
            const QByteArray name(base + strings.sh_offset + symbols[i].st_name);
            if (name.startsWith(prefix)) names << QString::fromLatin1(name);
        }
    }
    names.sort();
    return names;
}

/// An entry's check and the further checks it may choose.
std::vector<const norva::CodeCheck*> checksOf(const ControlDesc& c) {
    std::vector<const norva::CodeCheck*> checks;
    if (!c.check.isNull()) checks.push_back(&c.check);
    for (const norva::CodeCheck& other : c.alternatives) checks.push_back(&other);
    return checks;
}

/// Every typed column a control names, with what it is for (for the failure message).
void forEachColumn(const ControlDesc& c,
                   const std::function<void(const ColumnRef&, const QString&)>& visit) {
    if (!c.binding.column.isNull()) visit(c.binding.column, c.name);
    for (const ControlDesc::Display& shown : c.displays)
        if (shown.local.isEmpty()) visit(shown.column, shown.name);
    for (const norva::CodeCheck* check : checksOf(c)) {
        visit(check->keyColumn, c.name + " check");
        for (const auto& [column, value] : check->fill) visit(column, c.name + " fill");
    }
    if (!c.listTable.isNull()) visit(c.listTable, c.name);
    for (const norva::ListColumn& column : c.columns)
        if (!column.column.isNull()) visit(column.column, c.name + " " + column.header);
    for (const norva::ListOrder& order : c.orders)
        for (const auto& [column, value] : order.ranges) visit(column, c.name + " range");
    for (const auto& [child, parent] : c.parentColumns) {
        visit(child, c.name + " parent link");
        visit(parent, c.name + " parent link");
    }
}

class WindowBindingTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        testsupport::ensureApplication();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        loadDemo();
        QString error;
        ASSERT_TRUE(module_.load(NORVA_MODULE_PATH, &error)) << error.toStdString();
        ASSERT_TRUE(testsupport::startAdminSession(&error)) << error.toStdString();
    }
    void TearDown() override {
        module_.unload();
        DbTest::TearDown();
    }

    /// Whether the server has the column: a statement naming it reads no row and fails not.
    void expectOnServer(const ColumnRef& column, const QString& what) {
        const QString name = column.columnName();
        ASSERT_FALSE(name.isEmpty()) << what.toStdString() << ": the member is no column";
        QString error;
        EXPECT_TRUE(runs(
            QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(name, column.tableName()), &error))
            << what.toStdString() << ": " << error.toStdString();
    }

    /// Checks one open window against the description it was built from.
    void checkWindow(const QString& procedure, norva::WindowManager& w) {
        SCOPED_TRACE(procedure.toStdString());
        const WindowDescription* d = w.description();
        ASSERT_NE(d, nullptr) << "the window is not built from a description";
        EXPECT_EQ(w.procedureName(), d->process);
        EXPECT_FALSE(d->title.isEmpty());

        const QStringList names = d->names();
        QSet<QString> seen;
        for (const QString& name : names) {
            EXPECT_FALSE(seen.contains(name.toUpper())) << "twice: " << name.toStdString();
            seen.insert(name.toUpper());
        }
        EXPECT_EQ(w.controlNames(), names) << "registered in window order";
        for (const QString& name : d->ruledControls())
            EXPECT_TRUE(w.has(name)) << "ruled but not on the window: " << name.toStdString();

        for (const ControlDesc& c : d->controls) {
            forEachColumn(c, [&](const ColumnRef& column, const QString& what) {
                expectOnServer(column, what);
            });
            if (c.kind == ControlKind::List) {
                const norva::TableDef& table = c.listTable.buffer().def();
                for (const norva::ListOrder& order : c.orders) {
                    EXPECT_TRUE(order.key.index >= 0 &&
                                order.key.index < static_cast<int>(table.keys.size()))
                        << c.name.toStdString() << ": a key of another table";
                }
                for (const norva::ListColumn& column : c.columns) {
                    if (column.column.isNull()) continue;
                    EXPECT_EQ(column.column.tableName(), table.name)
                        << c.name.toStdString() << " " << column.header.toStdString();
                }
                QString error;
                if (!c.filter.isEmpty()) {
                    EXPECT_TRUE(runs(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                         .arg(table.name, c.filter),
                                     &error))
                        << c.name.toStdString() << ": " << error.toStdString();
                }
            }
            for (const norva::CodeCheck* check : checksOf(c)) {
                const norva::LookupCall& call = check->lookup;
                ASSERT_FALSE(call.isNull()) << c.name.toStdString();
                // One of the module's own windows as a look-up: an export of the module.
                if (call.procedure.startsWith("NORVA:", Qt::CaseInsensitive)) {
                    EXPECT_NE(module_.procedure<void (*)()>(
                                  call.procedure.toUpper().toLatin1().constData()),
                              nullptr)
                        << c.name.toStdString() << ": the module exports no "
                        << call.procedure.toStdString();
                    continue;
                }
                Dl_info where{};
                ASSERT_NE(dladdr(call.address(), &where), 0) << c.name.toStdString();
                EXPECT_STREQ(where.dli_sname, call.procedure.toUpper().toLatin1().constData())
                    << c.name.toStdString() << ": the look-up is not the export it names";
            }
        }
    }

    testsupport::LoadedModule module_;
    testsupport::ScriptedMessages messages_;
};

TEST_P(WindowBindingTest, EveryExportedWindowIsBuiltFromADescriptionThatBinds) {
    const QStringList exports = exportedFunctions(NORVA_MODULE_PATH, "NORVA:");
    ASSERT_TRUE(exports.contains("NORVA:SLCRQUOCP")) << "the module's exports were not read";
    int opened = 0;
    for (const QString& name : exports) {
        if (kWindowless.contains(name)) continue;
        auto procedure = module_.procedure<void (*)()>(name.toLatin1().constData());
        ASSERT_NE(procedure, nullptr) << name.toStdString();
        norva::GlobalRequest = 0;
        bool seen = false;
        testsupport::WindowDriver()
            .then([&](norva::WindowManager& w) {
                seen = true;
                checkWindow(name, w);
            })
            .close()
            .run(procedure);
        EXPECT_TRUE(seen) << name.toStdString() << " opened no window; messages: "
                          << messages_.texts().join(" | ").toStdString();
        opened += seen;
    }
    EXPECT_GT(opened, 0);
}

// A screen reader reads every control of the order windows by a name: never by the program's own
// name for it ("?OCP:NRO_OC"), never by nothing.
TEST_P(WindowBindingTest, TheOrderWindowsNameEveryControlForScreenReaders) {
    const QStringList windows = {"NORVA:BRWOCP",     "NORVA:FRMOCP",     "NORVA:FRMOCPI",
                                 "NORVA:FRMOCPC",    "NORVA:WINSLCOCP",  "NORVA:SLCOCP",
                                 "NORVA:SLCOCPASG",  "NORVA:SLCOCPIMPR", "NORVA:SLCOCPARMR",
                                 "NORVA:SLCOCPREIM", "NORVA:SLCOCPRMR"};
    for (const QString& name : windows) {
        auto procedure = module_.procedure<void (*)()>(name.toLatin1().constData());
        ASSERT_NE(procedure, nullptr) << name.toStdString();
        norva::GlobalRequest = 0;
        QStringList unnamed;
        bool seen = false;
        testsupport::WindowDriver()
            .then([&](norva::WindowManager& w) {
                seen = true;
                for (QWidget* c : w.dialog()->findChildren<QWidget*>()) {
                    auto* button = qobject_cast<QAbstractButton*>(c);
                    const bool control =
                        button || qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) ||
                        qobject_cast<QPlainTextEdit*>(c) || qobject_cast<QAbstractItemView*>(c);
                    // Headers, a combo box's own line and a table's corner are parts of another
                    // control, which carries the name.
                    if (!control || qobject_cast<QHeaderView*>(c) ||
                        qobject_cast<QComboBox*>(c->parentWidget()) ||
                        (button && qobject_cast<QAbstractItemView*>(c->parentWidget())))
                        continue;
                    const QString shown = button ? button->text() : QString();
                    const QString read = c->accessibleName();
                    if (read.startsWith(QLatin1Char('?')) || (read.isEmpty() && shown.isEmpty()))
                        unnamed << c->objectName();
                    // A notes box is read by the label above it, not by its hint.
                    if (qobject_cast<QPlainTextEdit*>(c) && read != QLatin1String("Observaciones"))
                        unnamed << c->objectName() + " (" + read + ")";
                }
            })
            .close()
            .run(procedure);
        EXPECT_TRUE(seen) << name.toStdString();
        EXPECT_EQ(unnamed, QStringList()) << name.toStdString();
    }
}

// Tab leaves a list for the next control, as it leaves any other control: a list that moved
// between its cells on Tab kept the keyboard user in it.
TEST_P(WindowBindingTest, TabLeavesEveryListOfTheOrderWindows) {
    for (const char* name : {"NORVA:BRWOCP", "NORVA:SLCOCP", "NORVA:SLCOCPRMR"}) {
        auto procedure = module_.procedure<void (*)()>(name);
        ASSERT_NE(procedure, nullptr) << name;
        norva::GlobalRequest = 0;
        QStringList kept;
        int lists = 0;
        testsupport::WindowDriver()
            .then([&](norva::WindowManager& w) {
                QApplication::setActiveWindow(w.dialog());
                for (QAbstractItemView* view : w.dialog()->findChildren<QAbstractItemView*>()) {
                    if (qobject_cast<QHeaderView*>(view) || !view->isVisibleTo(w.dialog()))
                        continue;
                    ++lists;
                    view->setFocus();
                    if (!view->hasFocus()) kept << view->objectName() + " (took no focus)";
                    QTest::keyClick(view, Qt::Key_Tab);
                    if (view->hasFocus()) kept << view->objectName();
                }
            })
            .close()
            .run(procedure);
        EXPECT_GT(lists, 0) << name;
        EXPECT_EQ(kept, QStringList()) << name;
    }
}

NORVA_ON_ENGINES(WindowBindingTest);

}  // namespace
