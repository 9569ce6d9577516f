// The host's main window.
#include "host/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include "platform/core/interaction.h"
#include "platform/core/request.h"
#include "platform/ui/procedure_start.h"
#include "platform/ui/window_manager.h"

namespace host {

namespace {

// Builds the host's main window, whose menus start the module's procedures and the look-ups of its
// libraries. Each table entry is resolved through the caller's `find`, and an entry without a
// function gets no menu action. Started procedures open windows tracked by norva::WindowManager,
// from which listWindows rebuilds the window menu. Closing takes two passes: closeEvent or the
// program-end hook calls endProgram, which first closes the procedures' windows and then closes
// this one with ending_ set.
struct MenuProcedure {
    const char* symbol;
    const char* label;
};

// The module's main window, and the process whose right opening it first needs.
const MenuProcedure mainProcedure = {"NORVA:BRWOCP", "Ordenes de Compra"};
const char* const mainProcess = "Norva:BrwOCP";

// The module's procedures the user starts from the menu, in menu order: the main window first.
const MenuProcedure menuProcedures[] = {
    mainProcedure,
    {"NORVA:SLCRQUOCP", "Requisiciones"},
    {"NORVA:WINSLCOCP", "Consulta de Ordenes de Compra"},
    {"NORVA:SLCOCP", "Consulta General de Ordenes de Compra"},
    {"NORVA:SLCOCPASG", "Consulta de Asignaciones de Ordenes de Compra"},
    {"NORVA:SLCOCPIMPR", "Ordenes de Compra a Imprimir"},
    {"NORVA:SLCOCPREIM", "Ordenes de Compra a Imprimir o Reimprimir"},
    {"NORVA:SLCOCPARMR", "Ordenes de Compra a Recibir"},
    {"NORVA:WINRPTOCP", "Impresion de Ordenes de Compra"},
    {"NORVA:SLCOCPRMR", "Ordenes de Compra Recibidas"},
};

// takesText must agree with the procedure's real signature: a looked-up symbol carries no type,
// and the call is cast by this flag alone.
struct TableLookup {
    const char* symbol;
    const char* label;
    bool takesText;  ///< called with a text argument (empty: no narrowing)
};

// The sibling libraries' look-ups, opened to browse their tables.
const TableLookup tableLookups[] = {
    {"JOLDA1:SLCFUNCATG", "Compradores", false},
    {"JOLDA1:SLCPROCATG", "Proveedores", false},
    {"JOLDA1:BRWMND", "Monedas", false},
    {"JOLDA1:BRWUNC", "Unidades Comerciales", false},
    {"MOSKE2:BRWANX", "Anexos", false},
    {"MOSKE2:BRWVIA", "Medios de Transporte", false},
    {"JOLDAC:SLCFPF", "Formas de Pago", true},
    {"JOLDAC:SLCIPFCT", "Códigos de Imputación", false},
    {"JOLDA0:BRWDTS", "Valores de Dimensión", false},
    {"JOLDA0:BRWDTX", "Valores de Dimensión por Compañía", false},
    {"MOSKE1:SLCARTRLP1", "Artículos", true},
    {"WESTO5:SLCMAQ", "Activos", false},
    {"ZEMBA:BRWPLT", "Plantillas de Impresión", false},
};

}  // namespace

// `find` is used only while the constructor runs, but the actions keep the function pointers it
// returned. The module must therefore stay loaded for as long as this window exists.
MainWindow::MainWindow(const std::function<Procedure(const char*)>& find, const QString& session,
                       QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("NORVA - Ordenes de Compra"));
    setObjectName(QStringLiteral("MainWindow"));

    QMenu* procedures = menuBar()->addMenu(QStringLiteral("Procedimientos"));
    procedures->setObjectName(QStringLiteral("Procedimientos"));
    for (const MenuProcedure& entry : menuProcedures) {
        const Procedure procedure = find(entry.symbol);
        if (!procedure) continue;
        QAction* action = procedures->addAction(QString::fromUtf8(entry.label));
        action->setObjectName(QString::fromLatin1(entry.symbol));
        // A procedure started from the menu opens with no request, whatever a window left.
        connect(action, &QAction::triggered, this, [procedure] {
            norva::GlobalRequest = 0;
            norva::startFromHost(procedure);
        });
        // main_ comes from the same look-up as the menu entry; openMainProcedure tests it before
        // starting anything.
        if (qstrcmp(entry.symbol, mainProcedure.symbol) == 0) main_ = procedure;
    }
    // Tested before the separator and "Salir" are added, since either would make the list
    // non-empty.
    if (procedures->actions().isEmpty())
        procedures->addAction(QStringLiteral("(sin procedimientos)"))->setEnabled(false);
    procedures->addSeparator();
    QAction* quit = procedures->addAction(QStringLiteral("Salir"));
    quit->setObjectName(QStringLiteral("Salir"));
    // Goes through close(), so leaving from the menu takes the same path in closeEvent as the
    // window's own close button.
    connect(quit, &QAction::triggered, this, &QMainWindow::close);

    // Each look-up found among the libraries the module loaded, opened to browse (no request).
    QMenu* tables = menuBar()->addMenu(QStringLiteral("Tablas"));
    tables->setObjectName(QStringLiteral("Tablas"));
    for (const TableLookup& entry : tableLookups) {
        const Procedure procedure = find(entry.symbol);
        if (!procedure) continue;
        QAction* action = tables->addAction(QString::fromUtf8(entry.label));
        action->setObjectName(QString::fromLatin1(entry.symbol));
        const bool takesText = entry.takesText;
        connect(action, &QAction::triggered, this, [procedure, takesText] {
            norva::GlobalRequest = 0;
            // The closure gives startFromHost a call without arguments in both cases; a look-up
            // that takes text gets its own signature back just before it is called.
            norva::startFromHost([procedure, takesText] {
                if (takesText)
                    reinterpret_cast<void (*)(const char*)>(procedure)("");
                else
                    procedure();
            });
        });
    }
    if (tables->actions().isEmpty())
        tables->addAction(QStringLiteral("(sin tablas)"))->setEnabled(false);

    // The open windows, kept current as they open and close; choosing one brings it forward.
    windowMenu_ = menuBar()->addMenu(QStringLiteral("Ventana"));
    windowMenu_->setObjectName(QStringLiteral("Ventana"));
    connect(&norva::WindowList::instance(), &norva::WindowList::changed, this,
            &MainWindow::listWindows);
    // Rebuilt again as the menu opens, so the titles and the check mark are read fresh even if
    // nothing signalled a change.
    connect(windowMenu_, &QMenu::aboutToShow, this, &MainWindow::listWindows);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Ayuda"));
    help->setObjectName(QStringLiteral("Ayuda"));
    windowHelp_ = help->addAction(QStringLiteral("Ayuda de la ventana"));
    windowHelp_->setObjectName(QStringLiteral("AyudaDeLaVentana"));
    connect(windowHelp_, &QAction::triggered, this, &MainWindow::showWindowHelp);
    QAction* manual = help->addAction(QStringLiteral("Manual de usuario"));
    manual->setObjectName(QStringLiteral("ManualDeUsuario"));
    connect(manual, &QAction::triggered, this, &MainWindow::openManual);
    help->addSeparator();
    QAction* about = help->addAction(QStringLiteral("Acerca de NORVA"));
    about->setObjectName(QStringLiteral("AcercaDeNorva"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    // The front window may have changed since the last listing, so the help entry is set again
    // each time the menu opens.
    connect(help, &QMenu::aboutToShow, this, [this] {
        norva::WindowManager* front = norva::WindowManager::front();
        windowHelp_->setEnabled(front && front->hasHelp());
    });
    // Fills the menu before the first change is signalled, so it starts with its placeholder when
    // no window is open.
    listWindows();

    // A stop that ends the program closes the windows as the host's own close does.
    norva::setProgramEnd([self = QPointer<MainWindow>(this)](int exitCode) {
        if (!self) return;
        // Waits for the event loop, so the code that asked for the stop can return before the
        // windows close. The window may be destroyed meanwhile, hence the second test of the
        // pointer.
        QTimer::singleShot(0, self, [self, exitCode] {
            if (self) self->endProgram(exitCode);
        });
    });

    // A permanent widget is not covered by temporary status messages, so the session stays
    // visible; the stretch of 1 lets it fill the bar.
    auto* status = new QLabel(session, this);
    status->setObjectName(QStringLiteral("Sesion"));
    statusBar()->addPermanentWidget(status, 1);
    resize(900, 600);
}

// Takes back the hook set in the constructor, so no program end is sent to a window that is gone.
MainWindow::~MainWindow() { norva::setProgramEnd(nullptr); }

// Returns false when the module lacks the procedure, in which case `allowed` is not asked, or when
// `allowed` refuses the process. True means the procedure was started.
bool MainWindow::openMainProcedure(const std::function<bool(const QString& process)>& allowed) {
    if (!main_ || !allowed(QString::fromLatin1(mainProcess))) return false;
    norva::GlobalRequest = 0;
    norva::startFromHost(main_);
    return true;
}

// Rebuilds the whole list each time: clear() deletes the old actions together with their
// connections, so nothing has to be matched against the previous state.
void MainWindow::listWindows() {
    windowMenu_->clear();
    norva::WindowManager* front = norva::WindowManager::front();
    for (norva::WindowManager* w : norva::WindowManager::windows()) {
        // A single & in a menu text marks a shortcut letter and is not shown; doubling it turns "A
        // & B" into "A && B", which displays as "A & B".
        QString title = w->title();
        QAction* action =
            windowMenu_->addAction(title.replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setCheckable(true);
        action->setChecked(w == front);
        // The window may close between the listing and the click; the guarded pointer is then null
        // and the action does nothing.
        connect(action, &QAction::triggered, this, [window = QPointer<norva::WindowManager>(w)] {
            if (window) window->bringToFront();
        });
    }
    if (windowMenu_->isEmpty())
        windowMenu_->addAction(QStringLiteral("(sin ventanas)"))->setEnabled(false);
    // The constructor connects this method before it creates the help entry, hence the test.
    if (windowHelp_) {
        norva::WindowManager* shown = norva::WindowManager::front();
        windowHelp_->setEnabled(shown && shown->hasHelp());
    }
}

// Checks the front window again, because the entry's enabled state dates from the last refresh.
void MainWindow::showWindowHelp() {
    norva::WindowManager* front = norva::WindowManager::front();
    if (!front || !front->hasHelp()) return;
    // The page opens as the window's own help button opens it, in the window's context.
    front->inContext([window = QPointer<norva::WindowManager>(front)] {
        if (window) window->ShowHelp();
    });
}

void MainWindow::showAbout() {
    // NORVA_VERSION must expand to a string literal, since it is joined to the text at compile
    // time.
    norva::message(QStringLiteral("NORVA, Ordenes de Compra|Versión " NORVA_VERSION),
                   QStringLiteral("Acerca de NORVA"), norva::Icon::Information);
}

// Accepts at once when no procedure window is open or endProgram has finished its work. Otherwise
// this close is refused and endProgram asks the windows to close; if all do, it calls close()
// again, which arrives here with ending_ set.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (ending_ || norva::WindowManager::windows().empty()) {
        event->accept();
        return;
    }
    event->ignore();
    endProgram(0);
}

// A call made while a closing is under way is ignored, so the exit code of the first call is the
// one kept.
void MainWindow::endProgram(int exitCode) {
    if (closing_) return;
    closing_ = true;
    norva::WindowManager::closeAll([self = QPointer<MainWindow>(this), exitCode](bool all) {
        // Closed from the event loop, once the context that asked has given the thread back.
        QTimer::singleShot(0, [self, exitCode, all] {
            if (!self) return;
            // Reset before `all` is tested: if some window stayed open, the program goes on and a
            // later close can try again.
            self->closing_ = false;
            if (!all) return;
            // The last window closing ends the event loop; the program's end gives the code.
            self->ending_ = true;
            // Set before close(), because the caller reads exitCode() after the event loop ends
            // and lets a nonzero value replace the loop's own result.
            self->exitCode_ = exitCode;
            self->close();
        });
    });
}

void MainWindow::openManual() {
    // programFolder_, when set, replaces the folder of the running program as the starting point
    // of the search.
    const QString folder =
        programFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder_;
    const QString page = manualPath(folder);
    if (page.isEmpty()) {
        norva::message(QStringLiteral("No se encontró el manual de usuario; constrúyalo con "
                                      "scripts/manual.sh o instale el paquete norva"),
                       QStringLiteral("Manual de usuario"), norva::Icon::Exclamation);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        norva::message(QStringLiteral("No se pudo abrir el manual de usuario: ") + page,
                       QStringLiteral("Manual de usuario"), norva::Icon::Exclamation);
}

// Tries the two places in order, relative to the program's folder: from /usr/bin, first
// /usr/share/norva/manual/index.html, then /usr/manual/index.html. The result has ".." and
// symbolic links resolved; it is empty when neither is a file, which openManual reports to the
// user.
QString manualPath(const QString& programFolder) {
    const QDir bin(programFolder);
    for (const char* relative : {"../share/norva/manual/index.html", "../manual/index.html"}) {
        const QFileInfo page(bin.filePath(QLatin1String(relative)));
        if (page.isFile()) return page.canonicalFilePath();
    }
    return {};
}

// All four values are filled in by one arg() call; in chained calls, a database path containing
// "%1" could be taken for a marker.
QString sessionText(const QString& company, const QString& warehouse, const QString& user,
                    const QString& database) {
    return QStringLiteral("Compañía: %1   Bodega: %2   Usuario: %3   Base de datos: %4")
        .arg(company, warehouse, user, database);
}

}  // namespace host
