// The host's main window.
#include "host/main_window.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace host {

namespace {

struct MenuProcedure {
    const char* symbol;
    const char* label;
};

// The module's procedures the user starts from the menu, in menu order.
const MenuProcedure menuProcedures[] = {
    {"NORVA:SLCRQUOCP", "Requisiciones"},
    {"NORVA:BRWOCP", "Complementar Ordenes de Compra"},
    {"NORVA:WINSLCOCP", "Consulta de Ordenes de Compra"},
    {"NORVA:WINRPTOCP", "Impresion de Ordenes de Compra"},
    {"NORVA:SLCOCPRMR", "Ordenes de Compra Recibidas"},
};

}  // namespace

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
        connect(action, &QAction::triggered, this, [procedure] { procedure(); });
    }
    if (procedures->actions().isEmpty())
        procedures->addAction(QStringLiteral("(sin procedimientos)"))->setEnabled(false);
    procedures->addSeparator();
    QAction* quit = procedures->addAction(QStringLiteral("Salir"));
    quit->setObjectName(QStringLiteral("Salir"));
    connect(quit, &QAction::triggered, this, &QMainWindow::close);

    auto* status = new QLabel(session, this);
    status->setObjectName(QStringLiteral("Sesion"));
    statusBar()->addPermanentWidget(status, 1);
    resize(900, 600);
}

QString sessionText(const QString& company, const QString& warehouse, const QString& user,
                    const QString& database) {
    return QStringLiteral("Compañía: %1   Bodega: %2   Usuario: %3   Base de datos: %4")
        .arg(company, warehouse, user, database);
}

}  // namespace host
