// The host's main window: the order browse is the module's main window, first in the
// "Procedimientos" menu as "Ordenes de Compra" and opened first when the user may open it; a
// procedure started from the menu starts without a request left by an earlier window.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "host/main_window.h"
#include "platform/core/request.h"
#include "support/ui_harness.h"

namespace {

QStringList opened;
norva::Long requestSeen = -1;

void browse() {
    opened << "NORVA:BRWOCP";
    requestSeen = norva::GlobalRequest;
}
void requisitions() { opened << "NORVA:SLCRQUOCP"; }

host::Procedure find(const char* name) {
    if (qstrcmp(name, "NORVA:BRWOCP") == 0) return &browse;
    if (qstrcmp(name, "NORVA:SLCRQUOCP") == 0) return &requisitions;
    return nullptr;
}

TEST(HostMainWindow, TheOrderBrowseIsTheModulesMainWindow) {
    testsupport::ensureApplication();
    opened.clear();
    host::MainWindow window(&find, QString());
    auto* procedures = window.menuBar()->findChild<QMenu*>("Procedimientos");
    ASSERT_NE(procedures, nullptr);
    ASSERT_GE(procedures->actions().size(), 2);
    QAction* first = procedures->actions().front();
    EXPECT_EQ(first->text(), "Ordenes de Compra");
    EXPECT_EQ(first->objectName(), "NORVA:BRWOCP");

    // Opened first only with the right to its process.
    QStringList asked;
    EXPECT_FALSE(window.openMainProcedure([&](const QString& process) {
        asked << process;
        return false;
    }));
    EXPECT_TRUE(opened.isEmpty());
    norva::GlobalRequest = norva::ViewRecord;  // left by an earlier window
    EXPECT_TRUE(window.openMainProcedure([&](const QString& process) {
        asked << process;
        return true;
    }));
    EXPECT_EQ(asked, (QStringList{"Norva:BrwOCP", "Norva:BrwOCP"}));
    EXPECT_EQ(opened, QStringList{"NORVA:BRWOCP"});
    EXPECT_EQ(requestSeen, 0);

    norva::GlobalRequest = norva::DeleteRecord;
    first->trigger();
    EXPECT_EQ(requestSeen, 0) << "the menu starts a procedure without a request";

    host::MainWindow without([](const char*) -> host::Procedure { return nullptr; }, QString());
    EXPECT_FALSE(without.openMainProcedure([](const QString&) { return true; }));
}

}  // namespace
