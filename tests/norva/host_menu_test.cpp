// The host's main window: the order browse is the module's main window, first in the
// "Procedimientos" menu as "Ordenes de Compra" and opened first when the user may open it; a
// procedure started from the menu starts without a request left by an earlier window. "Ayuda",
// "Manual de usuario" opens the manual installed or built beside the program.
#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QUrl>

#include "host/main_window.h"
#include "platform/core/interaction.h"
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

/// Receives the URLs the desktop services are asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

/// Writes a page at `relative` under `root`.
void writePage(const QString& root, const QString& relative) {
    const QString path = QDir(root).filePath(relative);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
}

struct ManualLayout {
    const char* name;
    const char* page;  ///< where the manual lies under the prefix; empty: nowhere
};

class HostManual : public ::testing::TestWithParam<ManualLayout> {};

TEST_P(HostManual, TheHelpMenuOpensTheManualBesideTheProgram) {
    testsupport::ensureApplication();
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString bin = QDir(prefix.path()).filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString relative = QString::fromLatin1(GetParam().page);
    if (!relative.isEmpty()) writePage(prefix.path(), relative);
    // A manual in the current folder is not the program's.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    writePage(elsewhere.path(), "manual/index.html");
    writePage(elsewhere.path(), "share/norva/manual/index.html");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QDir(elsewhere.path()).filePath("manual")));

    const QString expected =
        relative.isEmpty() ? QString()
                           : QFileInfo(QDir(prefix.path()).filePath(relative)).canonicalFilePath();
    EXPECT_EQ(host::manualPath(bin), expected);

    host::MainWindow window(&find, QString());
    window.setProgramFolder(bin);
    auto* help = window.menuBar()->findChild<QMenu*>("Ayuda");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), "Ayuda");
    QAction* manual = window.findChild<QAction*>("ManualDeUsuario");
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->text(), "Manual de usuario");
    EXPECT_TRUE(help->actions().contains(manual));

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    norva::ScriptedInteraction dialogs;
    norva::Interaction::install(&dialogs);
    manual->trigger();
    norva::Interaction::install(nullptr);
    QDesktopServices::unsetUrlHandler("file");
    QDir::setCurrent(before);

    if (expected.isEmpty()) {
        EXPECT_TRUE(catcher.urls.isEmpty());
        ASSERT_EQ(dialogs.records().size(), 1u);
        EXPECT_EQ(dialogs.records()[0].text,
                  "No se encontró el manual de usuario; constrúyalo con scripts/manual.sh o "
                  "instale el paquete norva");
    } else {
        ASSERT_EQ(catcher.urls.size(), 1);
        EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(expected));
        EXPECT_TRUE(dialogs.records().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, HostManual,
    ::testing::Values(ManualLayout{"Installed", "share/norva/manual/index.html"},
                      ManualLayout{"BuildTree", "manual/index.html"}, ManualLayout{"Missing", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#include "host_menu_test.moc"
