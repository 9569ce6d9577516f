// The host's main window: the module's procedures in a menu, the session in the status bar.
#pragma once

#include <QMainWindow>
#include <functional>

namespace host {

/// A window procedure exported by the module.
using Procedure = void (*)();

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// `find` gives the module's procedure exported under a name, or null; `session` is the text
    /// of the status bar.
    MainWindow(const std::function<Procedure(const char*)>& find, const QString& session,
               QWidget* parent = nullptr);
};

/// The status bar text for the working company, warehouse, user and database.
QString sessionText(const QString& company, const QString& warehouse, const QString& user,
                    const QString& database);

}  // namespace host
