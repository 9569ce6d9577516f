// The host's main window: the module's procedures in a menu, each started in a context of its
// own so that their windows stand side by side; the open windows in "Ventana"; the session in the
// status bar.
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
    ~MainWindow() override;

    /// The module's main window ("Ordenes de Compra", the order browse), opened first once the
    /// host window shows, when `allowed` grants its process ("Norva:BrwOCP") to the user. False
    /// when it did not open.
    bool openMainProcedure(const std::function<bool(const QString& process)>& allowed);

    /// The folder the user manual is looked for from ("Ayuda", "Manual de usuario"): the
    /// program's own folder unless set.
    void setProgramFolder(const QString& folder) { programFolder_ = folder; }

    /// The code the program ends with: 0, or 1 after a stop ended it.
    int exitCode() const { return exitCode_; }

protected:
    /// Closing the host asks every open window to close first, as its own cancel would; a window
    /// the user keeps open keeps the host open.
    void closeEvent(QCloseEvent* event) override;

private:
    void openManual();
    void showAbout();
    void showWindowHelp();
    /// Rebuilds the "Ventana" menu from the open windows.
    void listWindows();
    /// Asks every window to close; when all did, ends the program with `exitCode`.
    void endProgram(int exitCode);

    QMenu* windowMenu_ = nullptr;
    QAction* windowHelp_ = nullptr;
    bool closing_ = false;  ///< the windows are being asked to close
    bool ending_ = false;   ///< every window closed: the host closes
    int exitCode_ = 0;

    Procedure main_ = nullptr;
    QString programFolder_;
};

/// The user manual's HTML page for a program in `programFolder`: the installed one
/// (`../share/norva/manual/index.html`) or the one built beside the build tree's programs
/// (`../manual/index.html`), whichever exists first; empty when neither does.
QString manualPath(const QString& programFolder);

/// The status bar text for the working company, warehouse, user and database.
QString sessionText(const QString& company, const QString& warehouse, const QString& user,
                    const QString& database);

}  // namespace host
