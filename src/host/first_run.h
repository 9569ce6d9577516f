// The first run without a database: the user chooses the demo database, whose passwords are
// public and shown, or an empty database with its first user. Nothing is created before that
// choice.
#pragma once

#include <QDialog>

#include "platform/core/database.h"
#include "services/pelmo/pelmo.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace host {

/// What the first run creates.
struct FirstRunChoice {
    bool demo = false;
    QString user, group, password;  ///< the first user of an empty database
};

class FirstRunDialog : public QDialog {
    Q_OBJECT
public:
    /// `database` is shown as where the database will be; `demo` are the demo's passwords,
    /// shown with the choice of the demo.
    FirstRunDialog(const QString& database, const pelmo::DemoPasswords& demo,
                   QWidget* parent = nullptr);
    /// The choice made, once accepted.
    FirstRunChoice choice() const { return choice_; }

private:
    void tryAccept();
    void showChoice();

    QRadioButton* demo_;
    QRadioButton* empty_;
    QLineEdit* user_;
    QLineEdit* group_;
    QLineEdit* password_;
    QLineEdit* again_;
    QLabel* message_;
    FirstRunChoice choice_;
};

/// Creates the SQLite database `config` names, which does not exist yet: the schema and then
/// the demo data with its users, or the first user. False, with the message for the user, when
/// it could not; the file and the folders made for it are then removed.
bool createFirstDatabase(const norva::DatabaseConfig& config, const FirstRunChoice& choice,
                         const pelmo::DemoPasswords& demo, QString* message);

}  // namespace host
